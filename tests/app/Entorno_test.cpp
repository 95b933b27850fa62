#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <optional>

#include "app/LineaDeComandos.h"
#include "app/ProcesoRemitos.h"
#include "components/Ajustes.h"
#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"
#include "support/InterfazGuionada.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// Faults of the program's surroundings: a program folder that cannot be written, a disk that
// fills up under the run log or the query-definition file, and a database file that another
// program keeps locked for longer than the run waits.
namespace {

namespace P = ProgramaEnProceso;
using namespace RemitosDePrueba;

const QByteArray kAvisoLog = "no se pudo escribir el registro KALTERON.LOG";

// A file system over a test's folder, taken off when the test ends. Only a privileged user
// may mount; an unprivileged one gets a read-only folder from its permissions instead.
class Montaje {
  public:
    Montaje() = default;
    Montaje(const Montaje&) = delete;
    Montaje& operator=(const Montaje&) = delete;
    ~Montaje() {
        if (montado_) ::umount2(ruta_.constData(), MNT_DETACH);
        if (permisos_) QFile::setPermissions(QFile::decodeName(ruta_), *permisos_);
    }

    // The folder itself, read-only. Empty on success, else why not.
    QString SoloLectura(const QString& carpeta) {
        ruta_ = QFile::encodeName(carpeta);
        if (::mount(ruta_.constData(), ruta_.constData(), nullptr, MS_BIND, nullptr) == 0) {
            montado_ = true;
            if (::mount(nullptr, ruta_.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) == 0)
                return {};
            return Error("mount -o remount,bind,ro");
        }
        if (::geteuid() == 0) return Error("mount --bind");
        permisos_ = QFile::permissions(carpeta);
        QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::ExeOwner);
        return {};
    }
    // An empty memory file system of kb kilobytes in place of the folder.
    QString Memoria(const QString& carpeta, int kb) {
        ruta_ = QFile::encodeName(carpeta);
        const QByteArray opciones = "size=" + QByteArray::number(kb) + "k";
        montado_ = ::mount("tmpfs", ruta_.constData(), "tmpfs", 0, opciones.constData()) == 0;
        return montado_ ? QString() : Error("mount -t tmpfs");
    }

  private:
    static QString Error(const char* que) {
        return QStringLiteral("%1 no es posible aquí: %2")
            .arg(QLatin1String(que), QString::fromLocal8Bit(std::strerror(errno)));
    }
    QByteArray ruta_;
    bool montado_ = false;
    std::optional<QFileDevice::Permissions> permisos_;
};

void Rellena(const QString& ruta, qsizetype bytes) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
    ASSERT_EQ(f.write(QByteArray(bytes, 'x')), bytes) << f.errorString().toStdString();
}

// A count of the batch summary ("  movimientos escritos:      12"); -1 without the row.
qsizetype DelResumen(const QByteArray& errores, const char* fila) {
    const QRegularExpression patron(QString::fromUtf8(fila) + QStringLiteral(":\\s+(\\d+)"));
    const QRegularExpressionMatch m = patron.match(QString::fromUtf8(errores));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Pending vouchers L-<desde> to L-<hasta>, one line item each: a log line of 14 bytes each.
QString Pendientes(Backend backend, int desde, int hasta) {
    const QString serie =
        backend == Backend::Sqlite
            ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT ") + QString::number(desde) +
                  QStringLiteral(" UNION ALL SELECT i + 1 FROM n WHERE i < ") +
                  QString::number(hasta) +
                  QStringLiteral(") SELECT printf('L-%08d', i) AS nro FROM n")
            : QStringLiteral("SELECT 'L-' || lpad(i::text, 8, '0') AS nro FROM generate_series(") +
                  QString::number(desde) + u',' + QString::number(hasta) + QStringLiteral(") i");
    return QStringLiteral(
               "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) "
               "SELECT 'RM', nro, 1, '2004-03-01 00:00:00', 0, 'CLI' FROM (") +
           serie +
           QStringLiteral(
               ") s; INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, "
               "IdArticulo, Descripcion, IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO) "
               "SELECT 'RM', nro, 1, 1, 'M1', 'Masivo', 'UN', 1, 1, 1, 1 FROM (") +
           serie + QStringLiteral(") s");
}

// The number of lines of a log of L-vouchers; each must be whole, valid and there once.
qsizetype LineasEnteras(const QByteArray& log) {
    EXPECT_TRUE(log.isEmpty() || log.endsWith("\r\n"))
        << "una línea cortada: ..." << log.right(20).toStdString();
    QSet<QByteArray> vistas;
    const QRegularExpression linea(QStringLiteral("^RML-\\d{8}\r$"));
    for (const QByteArray& l : log.split('\n')) {
        if (l.isEmpty()) continue;
        EXPECT_TRUE(linea.match(QString::fromLatin1(l)).hasMatch()) << l.toStdString();
        EXPECT_FALSE(vistas.contains(l)) << "repetida: " << l.toStdString();
        vistas.insert(l);
    }
    return vistas.size();
}

// ---- The program folder: the built program in batch mode ----

class CarpetaTest : public PruebaConBase {
  protected:
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        PruebaConBase::SetUp();
    }
    static P::Salida Lote(const BasePrueba& base) {
        return P::Corre({QStringLiteral("--batch"), P::Parametros(base)},
                        P::Entorno(base.Carpeta()));
    }
    QString EnCarpeta(const char* nombre) { return QDir(Base().Carpeta()).filePath(nombre); }

    // What the batch run writes when nothing around it fails: the same data in a database and
    // folder of their own.
    struct Referencia {
        P::Salida salida;
        QStringList movimientos, configuracion;
        QByteArray consultas;
    };
    Referencia CorridaSinFallas(const char* datos) {
        Referencia r;
        auto copia = BasePrueba::Crea(GetParam());
        if (!copia) {
            ADD_FAILURE() << "sin base de referencia";
            return r;
        }
        copia->Ejecuta(QString::fromUtf8(datos));
        r.salida = Lote(*copia);
        EXPECT_EQ(r.salida.codigo, CodigoSalida::Bien) << r.salida.Todo();
        r.movimientos = Movimientos(*copia);
        r.configuracion = Configuracion(*copia);
        r.consultas = LeeArchivo(QDir(copia->Carpeta()).filePath(QStringLiteral("consultas.cvx")));
        return r;
    }
};

TEST_P(CarpetaTest, CarpetaDeSoloLecturaEscribeCadaMovimientoYAvisaDelRegistro) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    const Referencia referencia = CorridaSinFallas(kRemitos);
    Montaje montaje;
    const QString error = montaje.SoloLectura(Base().Carpeta());
    if (!error.isEmpty()) GTEST_SKIP() << error.toStdString();
    ASSERT_FALSE(QFile(EnCarpeta("prueba")).open(QIODevice::WriteOnly))
        << "la carpeta debe rechazar la escritura";

    const P::Salida s = Lote(Base());
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    EXPECT_TRUE(s.errores.endsWith("Proceso Finalizado!\nCon errores: " + kAvisoLog + ".\n"))
        << s.Todo();
    EXPECT_EQ(Movimientos(Base()), referencia.movimientos);
    EXPECT_EQ(Configuracion(Base()), referencia.configuracion);
    EXPECT_EQ(DelResumen(s.errores, "movimientos escritos"),
              DelResumen(referencia.salida.errores, "movimientos escritos"));
    EXPECT_TRUE(Archivos(Base().Carpeta()).isEmpty())
        << Archivos(Base().Carpeta()).join(u' ').toStdString();
}

// 16 KB of memory: 4 KB for a file the test removes later, 8 KB for consultas.cvx (4808
// bytes), 4 KB for the log: about 290 of the 400 lines.
TEST_P(CarpetaTest, DiscoLlenoBajoElRegistroSoloPierdeLineasEnteras) {
    constexpr int kCantidad = 400;
    Base().Ejecuta(Pendientes(GetParam(), 1, kCantidad));
    Montaje montaje;
    const QString error = montaje.Memoria(Base().Carpeta(), 16);
    if (!error.isEmpty()) GTEST_SKIP() << error.toStdString();
    Rellena(EnCarpeta("relleno"), 4096);

    const P::Salida s = Lote(Base());
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    EXPECT_TRUE(s.errores.endsWith("Proceso Finalizado!\nCon errores: " + kAvisoLog + ".\n"))
        << s.Todo();
    EXPECT_EQ(DelResumen(s.errores, "movimientos escritos"), kCantidad) << s.Todo();
    EXPECT_EQ(Base()
                  .Valor(QStringLiteral("SELECT count(DISTINCT IDCOMPROBANTE) FROM V_MV_STOCK "
                                        "WHERE SECUENCIA = 1 AND CANTIDAD = -1"))
                  .toInt(),
              kCantidad);
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), kCantidad);

    const QByteArray log = LeeArchivo(EnCarpeta("KALTERON.LOG"));
    const qsizetype lineas = LineasEnteras(log);
    EXPECT_GT(lineas, 0);
    EXPECT_LT(lineas, kCantidad) << "el disco debía llenarse durante la corrida";

    // With room again, the next run's line follows the last whole one.
    ASSERT_TRUE(QFile::remove(EnCarpeta("relleno")));
    Base().Ejecuta(Pendientes(GetParam(), kCantidad + 1, kCantidad + 1));
    const P::Salida otra = Lote(Base());
    EXPECT_EQ(otra.codigo, CodigoSalida::Bien) << otra.Todo();
    const QByteArray despues = LeeArchivo(EnCarpeta("KALTERON.LOG"));
    EXPECT_TRUE(despues.startsWith(log));
    EXPECT_TRUE(despues.endsWith("\r\nRML-00000401\r\n")) << despues.right(40).toStdString();
    EXPECT_EQ(LineasEnteras(despues), lineas + 1);
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(),
              kCantidad + 1);
}

// One page of memory left: three of the four query definitions fit whole, the fourth only in
// part. The start-up ends there, as documented, and the run goes on.
TEST_P(CarpetaTest, DiscoLlenoAlCrearConsultasDejaRegistrosEnterosYElProcesoCorre) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    const Referencia referencia = CorridaSinFallas(kRemitos);
    ASSERT_EQ(referencia.consultas.size(), 4 * 1202);
    Montaje montaje;
    const QString error = montaje.Memoria(Base().Carpeta(), 16);
    if (!error.isEmpty()) GTEST_SKIP() << error.toStdString();
    Rellena(EnCarpeta("relleno"), 12288);

    const P::Salida s = Lote(Base());
    // The log finds no room either.
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    EXPECT_TRUE(s.errores.endsWith("Proceso Finalizado!\nCon errores: " + kAvisoLog + ".\n"))
        << s.Todo();
    EXPECT_EQ(Movimientos(Base()), referencia.movimientos);
    EXPECT_EQ(Configuracion(Base()), referencia.configuracion);

    const QByteArray consultas = LeeArchivo(EnCarpeta("consultas.cvx"));
    EXPECT_EQ(consultas.size(), 3 * 1202) << "registros enteros solamente";
    EXPECT_EQ(consultas, referencia.consultas.left(consultas.size()));
}

INSTANTIATE_TEST_SUITE_P(Bases, CarpetaTest, testing::ValuesIn(BackendsDePrueba()), NombreBackend);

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
    Rellena(disco + QStringLiteral("/relleno"), 15 * 1024 * 1024);

    const QStringList argumentos{QStringLiteral("--batch"),
                                 QStringLiteral("@DbName=%1;").arg(archivo)};
    const auto contar = [&](QVariant* integridad = nullptr) {
        ClsDatos d;
        d.setBaseDeDatos(archivo);
        d.Conecta(true, 3, QString());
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
    EXPECT_EQ(DelResumen(s.errores, "movimientos escritos"), primera[0] + primera[1]) << s.Todo();
    EXPECT_EQ(DelResumen(s.errores, "remitos completados"), (primera[0] > 0) + (primera[1] > 0))
        << s.Todo();

    ASSERT_TRUE(QFile::remove(disco + QStringLiteral("/relleno")));
    const P::Salida otra = P::Corre(argumentos, P::Entorno(base->Carpeta()));
    EXPECT_EQ(otra.codigo, CodigoSalida::Bien) << otra.Todo();
    EXPECT_EQ(contar(), (QList<qlonglong>{kInsumos, 1}));
    EXPECT_EQ(DelResumen(otra.errores, "movimientos escritos"),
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
        ModGlobal::Reinicia();
        Ajustes::Actuales() = Ajustes::DesdeEntorno();
        Ajustes::Actuales().carpetaPrograma = base_->Carpeta();
        base_->Conecta(ModGlobal::Datos());
        // The start-up's 360 seconds, shortened: the lock outlasts it all the same.
        ModGlobal::Datos().Conexion()->setCommandTimeout(1);
        ModGlobal::Util().FijaInterlocutor(&interfaz_.interlocutor);
        base_->Ejecuta(QString::fromUtf8(kTresRemitos));
    }
    void TearDown() override {
        ModGlobal::Reinicia();
        Ajustes::Actuales() = Ajustes::DesdeEntorno();
        base_.reset();
    }
    QStringList Log() {
        const QByteArray log =
            LeeArchivo(QDir(base_->Carpeta()).filePath(QStringLiteral("KALTERON.LOG")));
        return QString::fromLatin1(log).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    std::unique_ptr<BasePrueba> base_;
    InterfazGuionada interfaz_;
};

TEST_F(BloqueoTest, ArchivoBloqueadoNoEscribeNadaYLaCorridaSiguienteCompleta) {
    const struct {
        const char* nombre;
        const char* toma;  // what the other program holds during the run
        qint16 respuesta;
        bool seleccionLeida;
    } casos[] = {
        {"otro escritor", "BEGIN IMMEDIATE", Respuesta::Abortar, true},
        {"acceso exclusivo", "BEGIN EXCLUSIVE", Respuesta::Ignorar, false},
        // The run's own transaction starts, but its commit waits for the reader in vain.
        {"un lector sin terminar", "BEGIN; SELECT count(*) FROM V_MV_STOCK", Respuesta::Ignorar,
         true},
    };
    const QStringList configuracion = Configuracion(*base_);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        base_->Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK"));
        QFile::remove(QDir(base_->Carpeta()).filePath(QStringLiteral("KALTERON.LOG")));
        interfaz_ = InterfazGuionada();
        interfaz_.interlocutor.Agrega(caso.respuesta);
        ProcesoRemitos proceso(interfaz_);
        {
            OtroPrograma otro(base_->BaseDeDatos());
            ASSERT_TRUE(otro.Ejecuta(caso.toma));
            ASSERT_TRUE(proceso.Ejecuta());
            ASSERT_TRUE(otro.Ejecuta("ROLLBACK"));
        }
        EXPECT_EQ(base_->Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), 0);
        EXPECT_EQ(Configuracion(*base_), configuracion);
        EXPECT_EQ(base_->Valor(QStringLiteral("PRAGMA integrity_check")).toString(), u"ok");
        EXPECT_FALSE(ModGlobal::Datos().EnTransaccion());
        ASSERT_FALSE(interfaz_.interlocutor.Preguntas().empty());
        for (const QString& procedimiento : interfaz_.interlocutor.Procedimientos())
            EXPECT_EQ(procedimiento, u"GrabaDfg");
        const QString motivo = caso.seleccionLeida
                                   ? QStringLiteral("2 remito(s) sin confirmar, quedan pendientes")
                                   : QStringLiteral("no se pudieron leer los remitos pendientes");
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
