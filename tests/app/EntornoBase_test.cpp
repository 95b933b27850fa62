#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/LineaDeComandos.h"
#include "app/corrida/ProcesoRemitos.h"
#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/soporte/Ajustes.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"
#include "support/InterfazGuionada.h"
#include "support/Montaje.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// Faults around the embedded database's file: a disk that fills up under it during a run,
// and another program that keeps it locked for longer than the run waits.
namespace {

namespace P = ProgramaEnProceso;
using namespace RemitosDePrueba;

// ---- The database file on a disk that fills up ----

// A voucher whose movements outgrow the embedded database's page cache, so they reach the
// file before the commit, and a small one after it.
QString GrandeYChico(int insumos) {
    return QStringLiteral(
               "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) "
               "VALUES ('RM', 'GRANDE', 1, '2004-03-01 00:00:00', 0, 'C'), "
               "('RM', 'CHICO', 1, '2004-03-02 00:00:00', 0, 'C');"
               "WITH RECURSIVE r(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM r WHERE j < ") +
           QString::number(insumos) +
           QStringLiteral(
               ") INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, "
               "IdArticulo, Descripcion, IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO) "
               "SELECT 'RM', 'GRANDE', 1, j, 'M' || j, printf('%.90c', 'x'), 'UN', j, 1, 1, 1 "
               "FROM r; INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, "
               "IdArticulo, Cantidad) VALUES ('RM', 'CHICO', 1, 1, 'C1', 1)");
}

// A full disk makes the embedded database undo the whole open transaction by itself. The
// movements after that point must not be written one by one: the voucher would keep part
// of them, be counted as pending, and never be selected again.
TEST(BaseEnDiscoLlenoTest, NingunRemitoQuedaAMediasYLaCorridaSiguienteCompleta) {
    if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
    constexpr int kInsumos = 25000;
    auto base = BasePrueba::Crea(Backend::Sqlite);
    ASSERT_TRUE(base);
    base->Ejecuta(GrandeYChico(kInsumos));
    const QString disco = QFileInfo(base->BaseDeDatos()).path() + QStringLiteral("/disco");
    ASSERT_TRUE(QDir().mkdir(disco));
    Montaje montaje;
    const qint64 tamanio = QFileInfo(base->BaseDeDatos()).size();
    const QString error = montaje.Memoria(disco, int(tamanio / 1024) + 16 * 1024);
    if (!error.isEmpty()) GTEST_SKIP() << error.toStdString();
    const QString archivo = disco + QStringLiteral("/remitos.db");
    ASSERT_TRUE(QFile::copy(base->BaseDeDatos(), archivo));
    // About 1 MB left: far less than the big voucher's movements.
    Montaje::Rellena(disco + QStringLiteral("/relleno"), 15 * 1024 * 1024);

    const QStringList argumentos{QStringLiteral("--batch"),
                                 QStringLiteral("@DbName=%1;").arg(archivo)};
    const auto contar = [&](QVariant* integridad = nullptr) {
        ClsDatos d;
        d.setBaseDeDatos(archivo);
        d.Conecta(true, ModoConexion::LecturaEscritura, QString());
        EXPECT_TRUE(d.EstaConectado()) << d.UltimoError().toStdString();
        if (integridad) *integridad = d.Escalar(QStringLiteral("PRAGMA integrity_check"), {});
        QList<qlonglong> n;
        for (const char* remito : {"GRANDE", "CHICO"})
            n << d.Escalar(QStringLiteral("SELECT count(DISTINCT SECUENCIA) FROM V_MV_STOCK "
                                          "WHERE IDCOMPROBANTE = ?"),
                           {QString::fromLatin1(remito)})
                     .toLongLong();
        return n;
    };
    const P::Salida s = P::Corre(argumentos, P::Entorno(base->Carpeta()));
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    QVariant integridad;
    const QList<qlonglong> primera = contar(&integridad);
    EXPECT_EQ(integridad.toString(), u"ok");
    EXPECT_TRUE(primera[0] == 0 || primera[0] == kInsumos) << "GRANDE a medias: " << primera[0];
    EXPECT_EQ(DelResumenDeLote(s.errores, "movimientos escritos"), primera[0] + primera[1])
        << s.Todo();
    EXPECT_EQ(DelResumenDeLote(s.errores, "remitos completados"),
              (primera[0] > 0) + (primera[1] > 0))
        << s.Todo();

    ASSERT_TRUE(QFile::remove(disco + QStringLiteral("/relleno")));
    const P::Salida otra = P::Corre(argumentos, P::Entorno(base->Carpeta()));
    EXPECT_EQ(otra.codigo, CodigoSalida::Bien) << otra.Todo();
    EXPECT_EQ(contar(), (QList<qlonglong>{kInsumos, 1}));
    EXPECT_EQ(DelResumenDeLote(otra.errores, "movimientos escritos"),
              kInsumos + 1 - primera[0] - primera[1]);
}

// ---- The database file locked by another program ----

// Two vouchers with line items and one without.
const char* const kTresRemitos = R"sql(
INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) VALUES
 ('RM', 'B-1', 1, '2004-01-05 00:00:00', 0, 'C1'),
 ('RM', 'B-2', 1, '2004-01-06 00:00:00', 0, 'C2'),
 ('RM', 'B-3', 1, '2004-01-07 00:00:00', 0, 'C3');
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Cantidad)
 VALUES ('RM', 'B-1', 1, 1, 'X1', 1), ('RM', 'B-1', 1, 2, 'X2', 2), ('RM', 'B-2', 1, 1, 'Y1', 3);
INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('OTRO', 'DescargaStockRemitos', 'NO');
)sql";

// Another program's connection to the same file, with a lock of its own.
class OtroPrograma {
  public:
    explicit OtroPrograma(const QString& archivo) {
        sqlite3_open_v2(QFile::encodeName(archivo).constData(), &h_, SQLITE_OPEN_READWRITE,
                        nullptr);
    }
    ~OtroPrograma() { sqlite3_close(h_); }
    OtroPrograma(const OtroPrograma&) = delete;
    OtroPrograma& operator=(const OtroPrograma&) = delete;
    bool Ejecuta(const char* sql) {
        char* error = nullptr;
        const bool bien = sqlite3_exec(h_, sql, nullptr, nullptr, &error) == SQLITE_OK;
        if (!bien) ADD_FAILURE() << sql << ": " << (error ? error : "?");
        sqlite3_free(error);
        return bien;
    }

  private:
    sqlite3* h_ = nullptr;
};

class BloqueoTest : public testing::Test {
  protected:
    void SetUp() override {
        base_ = BasePrueba::Crea(Backend::Sqlite);
        ASSERT_TRUE(base_);
        Ajustes ajustes = Ajustes::DesdeEntorno();
        ajustes.carpetaPrograma = base_->Carpeta();
        sistema_ = std::make_unique<ModGlobal::Sistema>(ajustes);
        base_->Conecta(sistema_->Datos());
        // The start-up's 360 seconds, shortened: the lock outlasts it all the same.
        sistema_->Datos().Conexion()->setCommandTimeout(1);
        sistema_->FijaInterlocutor(&interfaz_.interlocutor);
        base_->Ejecuta(QString::fromUtf8(kTresRemitos));
    }
    void TearDown() override {
        // The system's connection goes before its database.
        sistema_.reset();
        base_.reset();
    }
    QStringList Log() {
        const QByteArray log =
            LeeArchivo(QDir(base_->Carpeta()).filePath(QStringLiteral("KALTERON.LOG")));
        return QString::fromLatin1(log).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    std::unique_ptr<BasePrueba> base_;
    InterfazGuionada interfaz_;
    std::unique_ptr<ModGlobal::Sistema> sistema_;
};

TEST_F(BloqueoTest, ArchivoBloqueadoNoEscribeNadaYLaCorridaSiguienteCompleta) {
    const struct {
        const char* nombre;
        const char* toma;  // what the other program holds during the run
        qint16 respuesta;
        bool seleccionLeida;
        const char* motivoDeLaEspera;  // what the message adds to the wait
    } casos[] = {
        // The first voucher's transaction waits; the other two are left pending at once.
        {"otro escritor", "BEGIN IMMEDIATE", Respuesta::Abortar, true,
         ": 2 remito(s) quedan pendientes sin intentarse; 1 remito(s) sin confirmar, quedan "
         "pendientes"},
        {"acceso exclusivo", "BEGIN EXCLUSIVE", Respuesta::Ignorar, false, ""},
        // The run's own transaction starts, but its commit waits for the reader in vain.
        {"un lector sin terminar", "BEGIN; SELECT count(*) FROM V_MV_STOCK", Respuesta::Ignorar,
         true, "; 2 remito(s) sin confirmar, quedan pendientes"},
    };
    const QStringList configuracion = Configuracion(*base_);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        base_->Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK"));
        QFile::remove(QDir(base_->Carpeta()).filePath(QStringLiteral("KALTERON.LOG")));
        interfaz_ = InterfazGuionada();
        interfaz_.interlocutor.Agrega(caso.respuesta);
        ProcesoRemitos proceso(*sistema_, interfaz_);
        {
            OtroPrograma otro(base_->BaseDeDatos());
            ASSERT_TRUE(otro.Ejecuta(caso.toma));
            ASSERT_TRUE(proceso.Ejecuta());
            ASSERT_TRUE(otro.Ejecuta("ROLLBACK"));
        }
        EXPECT_EQ(base_->Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), 0);
        EXPECT_EQ(Configuracion(*base_), configuracion);
        EXPECT_EQ(base_->Valor(QStringLiteral("PRAGMA integrity_check")).toString(), u"ok");
        EXPECT_FALSE(sistema_->Datos().EnTransaccion());
        ASSERT_FALSE(interfaz_.interlocutor.Preguntas().empty());
        for (const QString& procedimiento : interfaz_.interlocutor.Procedimientos())
            EXPECT_EQ(procedimiento, u"GrabaDfg");
        // The run waits once for the lock, says on what, and leaves the rest pending.
        const QString espera =
            QStringLiteral("otro programa tiene bloqueada la base de datos (database is locked)");
        const QString motivo =
            caso.seleccionLeida
                ? QStringLiteral("se agotó la espera de un bloqueo (") + espera + u')' +
                      QString::fromUtf8(caso.motivoDeLaEspera)
                : QStringLiteral("no se pudieron leer los remitos pendientes (") + espera + u')';
        EXPECT_EQ(interfaz_.mensajes,
                  QStringList{QStringLiteral("Proceso Finalizado!\nCon errores: ") + motivo +
                              QStringLiteral("; no se grabó la clave DescargaStockRemitos.")});
        EXPECT_EQ(Log().size(), caso.seleccionLeida ? 3 : 0);

        // The lock is gone: the next run writes each movement once.
        interfaz_ = InterfazGuionada();
        ASSERT_TRUE(proceso.Ejecuta());
        EXPECT_EQ(interfaz_.mensajes, QStringList{QStringLiteral("Proceso Finalizado!")});
        EXPECT_EQ(Movimientos(*base_),
                  (QStringList{"RM|B-1|1|1|2004-01-05 00:00:00|X1|NULL|NULL|-1|NULL|NULL|NULL|   "
                               "1|   1|C1",
                               "RM|B-1|1|2|2004-01-05 00:00:00|X2|NULL|NULL|-2|NULL|NULL|NULL|   "
                               "1|   1|C1",
                               "RM|B-2|1|1|2004-01-06 00:00:00|Y1|NULL|NULL|-3|NULL|NULL|NULL|   "
                               "1|   1|C2"}));
        EXPECT_EQ(Configuracion(*base_),
                  QStringList{QStringLiteral("DATOS|DescargaStockRemitos|SI")});
        base_->Ejecuta(QStringLiteral("UPDATE TA_CONFIGURACION SET Grupo = 'OTRO', Valor = 'NO'"));
    }
}

}  // namespace
