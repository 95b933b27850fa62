#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/LineaDeComandos.h"
#include "app/corrida/ProcesoRemitos.h"
#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/Transaccion.h"
#include "components/soporte/Ajustes.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"
#include "support/InterfazGuionada.h"
#include "support/ProgramaEnProceso.h"
#include "support/PruebaDeCorrida.h"
#include "support/RemitosDePrueba.h"

// The run's server session ended by the server (an administrator's pg_terminate_backend or
// KILL, a shutdown) at the moments a run cannot see coming: while the start-up loads the options,
// while the configuration key is written, and while the pending vouchers are read. The
// session ends itself from inside the statement, so the moment is exact. And a table that
// another session keeps locked.
namespace {

namespace P = ProgramaEnProceso;
using namespace RemitosDePrueba;

const char* const kRemitosABC = R"sql(
INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) VALUES
 ('RM', 'A', 1, '2004-01-05 00:00:00', 0, 'CA'),
 ('RM', 'B', 1, '2004-01-06 00:00:00', 0, 'CB'),
 ('RM', 'C', 1, '2004-01-07 00:00:00', 0, 'CC');
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Cantidad)
 VALUES ('RM', 'A', 1, 1, 'A1', 1), ('RM', 'A', 1, 2, 'A2', 2),
 ('RM', 'B', 1, 1, 'B1', 1), ('RM', 'B', 1, 2, 'B2', 2), ('RM', 'B', 1, 3, 'B3', 3),
 ('RM', 'C', 1, 1, 'C1', 1), ('RM', 'C', 1, 2, 'C2', 2);
INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('DATOS', 'TituloClientes', 'Clientes');
CREATE SEQUENCE llamadas;
)sql";

const QStringList kTodos{"A:1:-1", "A:2:-2", "B:1:-1", "B:2:-2", "B:3:-3", "C:1:-1", "C:2:-2"};

const QString kPerdida = QStringLiteral(
    "Proceso Finalizado!\nCon errores: se perdió la conexión con la base de datos; no se "
    "pudieron leer los remitos pendientes");

class SesionTest : public PruebaDeCorrida {
  protected:
    void SetUp() override {
        PruebaDeCorrida::SetUp();
        if (!Lista()) return;
        Base().Ejecuta(QString::fromUtf8(kRemitosABC));
        // Without the key a statement run twice would show as a repeated movement.
        // corta_sesion(n): from its n-th call in a session of the run's role, that session is
        // ended; the fixture's own connection (another role) is never touched.
        if (MariaDb()) {
            Base().Ejecuta(QStringLiteral("ALTER TABLE V_MV_STOCK DROP PRIMARY KEY"));
            Base().EjecutaSentencia(
                QStringLiteral("CREATE FUNCTION corta_sesion(n integer) RETURNS integer BEGIN "
                               "IF SUBSTRING_INDEX(USER(), '@', 1) = '%1' THEN IF "
                               "NEXTVAL(llamadas) >= n THEN KILL CONNECTION_ID(); END IF; END IF; "
                               "RETURN 1; END")
                    .arg(Base().Usuario()));
            return;
        }
        Base().Ejecuta(
            QStringLiteral("ALTER TABLE V_MV_STOCK DROP CONSTRAINT v_mv_stock_pkey;"
                           "CREATE FUNCTION corta_sesion(n integer) RETURNS boolean LANGUAGE "
                           "plpgsql AS 'BEGIN IF session_user = ''%1'' THEN IF "
                           "nextval(''llamadas'') >= n THEN PERFORM "
                           "pg_terminate_backend(pg_backend_pid()); END IF; END IF; "
                           "RETURN true; END';"
                           "GRANT USAGE ON SEQUENCE llamadas TO %1")
                .arg(Base().Usuario()));
    }
    bool MariaDb() const { return GetParam() == Backend::MariaDb; }

    // A view in place of a table (the original renamed to guardada), whose column columna
    // calls corta_sesion(n) for every row; and back again. The program's user may read it.
    void ConVista(const QString& tabla, const QString& guardada, const QString& columnas,
                  const QString& columna, int n) {
        const QString vista =
            QStringLiteral(
                "CREATE VIEW %1 AS SELECT %2, CASE WHEN corta_sesion(%3) %4 THEN %5 "
                "END AS %5 FROM %6")
                .arg(tabla, columnas)
                .arg(n)
                .arg(MariaDb() ? QStringLiteral("= 1") : QString(), columna, guardada);
        if (MariaDb()) {
            Base().Ejecuta(QStringLiteral("RENAME TABLE %1 TO %2;").arg(tabla, guardada) + vista);
            return;
        }
        Base().Ejecuta(QStringLiteral("ALTER TABLE %1 RENAME TO %2;").arg(tabla, guardada) + vista +
                       QStringLiteral(";GRANT SELECT ON %1 TO %2").arg(tabla, Base().Usuario()));
    }
    void SinVista(const QString& tabla, const QString& guardada) {
        Base().Ejecuta(QStringLiteral("DROP VIEW %1;").arg(tabla) +
                       (MariaDb() ? QStringLiteral("RENAME TABLE %1 TO %2")
                                  : QStringLiteral("ALTER TABLE %1 RENAME TO %2"))
                           .arg(guardada, tabla));
    }
    // Triggers that end the run's session when it writes a row of the configuration table.
    // PostgreSQL enables and disables its trigger; MariaDB has no such switch, so its
    // triggers are made and dropped.
    void CortaAlGrabar(bool activo) {
        if (MariaDb()) {
            Base().Ejecuta(
                QStringLiteral("DROP TRIGGER IF EXISTS corta_insercion;"
                               "DROP TRIGGER IF EXISTS corta_cambio"));
            if (activo)
                Base().Ejecuta(QStringLiteral(
                    "CREATE TRIGGER corta_insercion AFTER INSERT ON TA_CONFIGURACION FOR EACH ROW "
                    "SET @corta = corta_sesion(1);"
                    "CREATE TRIGGER corta_cambio AFTER UPDATE ON TA_CONFIGURACION FOR EACH ROW "
                    "SET @corta = corta_sesion(1)"));
            return;
        }
        Base().Ejecuta(QStringLiteral("ALTER TABLE TA_CONFIGURACION %1 TRIGGER corta")
                           .arg(activo ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE")));
    }

    QByteArray Log() {
        return LeeArchivo(QDir(Base().Carpeta()).filePath(ProcesoRemitos::kNombreLog));
    }
    // With the fault gone and a new connection, one more run completes everything once.
    void LaSiguienteCompleta(ProcesoRemitos& proceso) {
        Reconecta();
        interfaz_ = InterfazGuionada();
        ASSERT_TRUE(proceso.Ejecuta());
        EXPECT_EQ(interfaz_.mensajes, QStringList{ProcesoRemitos::kMensajeFinal});
        EXPECT_EQ(Movimientos(), kTodos);
        EXPECT_EQ(Configuracion(Base()),
                  (QStringList{"DATOS|DescargaStockRemitos|SI", "DATOS|TituloClientes|Clientes"}));
    }
};

// The built program: the first option read ends the session. The start-up goes on without
// the connection, each later read of an option and the key's write are asked about, and the
// run ends its loops at once.
TEST_P(SesionTest, CortadaAlCargarLasOpcionesDelArranque) {
    if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
    ConVista(QStringLiteral("TA_CONFIGURACION"), QStringLiteral("configuracion_guardada"),
             QStringLiteral("Grupo, Clave"), QStringLiteral("Valor"), 1);
    const QStringList configuracion = Configuracion(Base());
    const auto lote = [&] {
        return P::Corre({QStringLiteral("--batch"), P::Parametros(Base())}, P::Entorno(Base()));
    };
    const P::Salida s = lote();
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    const QString errores = QString::fromUtf8(s.errores);
    EXPECT_GE(errores.count(QStringLiteral("remitos-stock: error en Cfg: ")), 1) << s.Todo();
    EXPECT_EQ(errores.count(QStringLiteral("remitos-stock: error en ")),
              errores.count(QStringLiteral("remitos-stock: error en Cfg: ")) +
                  errores.count(QStringLiteral("remitos-stock: error en GrabaDfg: ")))
        << s.Todo();
    EXPECT_TRUE(
        s.errores.endsWith((kPerdida + "; no se grabó la clave DescargaStockRemitos.\n").toUtf8()))
        << s.Todo();
    EXPECT_TRUE(Movimientos().isEmpty());
    EXPECT_EQ(Configuracion(Base()), configuracion);
    EXPECT_EQ(Log(), QByteArray());

    SinVista(QStringLiteral("TA_CONFIGURACION"), QStringLiteral("configuracion_guardada"));
    const P::Salida otra = lote();
    EXPECT_EQ(otra.codigo, CodigoSalida::Bien) << otra.Todo();
    EXPECT_EQ(Movimientos(), kTodos);
}

// The key's row is written and the session ends before it is committed: the write is asked
// about, whatever the answer nothing of it stays, and every later statement finds the
// connection gone.
TEST_P(SesionTest, CortadaAlGrabarLaClave) {
    if (!MariaDb())
        Base().Ejecuta(QStringLiteral(
            "CREATE FUNCTION corta_al_grabar() RETURNS trigger LANGUAGE plpgsql AS "
            "'BEGIN PERFORM corta_sesion(1); RETURN NULL; END';"
            "CREATE TRIGGER corta AFTER INSERT OR UPDATE ON TA_CONFIGURACION FOR EACH ROW "
            "EXECUTE FUNCTION corta_al_grabar()"));
    const struct {
        const char* nombre;
        const char* fila;  // the key's row before the run, if any
        std::vector<qint16> respuestas;
    } casos[] = {
        {"fila nueva, Abortar", nullptr, {Respuesta::Abortar}},
        {"fila existente, Reintentar y luego Ignorar",
         "INSERT INTO TA_CONFIGURACION VALUES ('VIEJO', 'DescargaStockRemitos', 'NO')",
         {Respuesta::Reintentar, Respuesta::Reintentar, Respuesta::Ignorar}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CortaAlGrabar(false);
        Base().Ejecuta(
            QStringLiteral("DELETE FROM V_MV_STOCK;"
                           "DELETE FROM TA_CONFIGURACION WHERE Clave = 'DescargaStockRemitos'"));
        if (caso.fila) Base().Ejecuta(QString::fromLatin1(caso.fila));
        CortaAlGrabar(true);
        QFile::remove(QDir(Base().Carpeta()).filePath(ProcesoRemitos::kNombreLog));
        const QStringList configuracion = Configuracion(Base());
        Reconecta();
        interfaz_ = InterfazGuionada();
        for (qint16 r : caso.respuestas) interfaz_.interlocutor.Agrega(r);

        ProcesoRemitos proceso(Sistema(), interfaz_);
        ASSERT_TRUE(proceso.Ejecuta());
        EXPECT_EQ(interfaz_.interlocutor.Procedimientos(),
                  std::vector<QString>(caso.respuestas.size(), QStringLiteral("GrabaDfg")));
        EXPECT_EQ(interfaz_.mensajes,
                  QStringList{kPerdida + "; no se grabó la clave DescargaStockRemitos."});
        EXPECT_FALSE(Datos().EstaConectado());
        EXPECT_EQ(Configuracion(Base()), configuracion);
        EXPECT_TRUE(Movimientos().isEmpty());
        EXPECT_EQ(Log(), QByteArray());

        CortaAlGrabar(false);
        LaSiguienteCompleta(proceso);
    }
}

// The selection ends the session at its first row or in the middle of its rows: no voucher
// of a selection cut short is taken for the whole list.
TEST_P(SesionTest, CortadaAlLeerLaSeleccion) {
    for (const int fila : {1, 3}) {
        SCOPED_TRACE(fila);
        Base().Ejecuta(QStringLiteral("ALTER SEQUENCE llamadas RESTART"));
        ConVista(QStringLiteral("V_MV_Cpte"), QStringLiteral("cabeceras"),
                 QStringLiteral("TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA"),
                 QStringLiteral("Cuenta"), fila);
        Base().Ejecuta(
            QStringLiteral("DELETE FROM V_MV_STOCK;"
                           "DELETE FROM TA_CONFIGURACION WHERE Clave = 'DescargaStockRemitos'"));
        QFile::remove(QDir(Base().Carpeta()).filePath(ProcesoRemitos::kNombreLog));
        Reconecta();
        interfaz_ = InterfazGuionada();
        ProcesoRemitos proceso(Sistema(), interfaz_);
        ASSERT_TRUE(proceso.Ejecuta());
        EXPECT_EQ(interfaz_.mensajes, QStringList{kPerdida + u'.'});
        EXPECT_TRUE(interfaz_.interlocutor.Preguntas().empty());
        EXPECT_EQ(interfaz_.cesiones, 1) << "no voucher was started";
        EXPECT_EQ(Log(), QByteArray());
        EXPECT_TRUE(Movimientos().isEmpty());
        // The key was written before the selection.
        EXPECT_EQ(Configuracion(Base()),
                  (QStringList{"DATOS|DescargaStockRemitos|SI", "DATOS|TituloClientes|Clientes"}));

        SinVista(QStringLiteral("V_MV_Cpte"), QStringLiteral("cabeceras"));
        LaSiguienteCompleta(proceso);
    }
}

// Another session holds the movements' table locked for longer than the run's time-out (360
// seconds at start-up, one here): the insert gives up once, no voucher keeps part of its
// movements, the rest are left pending without another wait each, the message says on what
// the run waited, and the connection stays usable.
TEST_P(SesionTest, TablaBloqueadaPorOtraSesionMasQueElTiempoDeEspera) {
    Base().Ejecuta(QStringLiteral("DELETE FROM V_Mv_CpteInsumos WHERE IdComprobante <> 'A'"));
    Reconecta();
    Datos().Conexion()->setCommandTimeout(1);
    ProcesoRemitos proceso(Sistema(), interfaz_);
    {
        ClsDatos otra;
        Base().Conecta(otra);
        // Others may still read the table, not write it; until the transaction ends
        // (PostgreSQL) or the session does (MariaDB).
        Transaccion bloqueo(otra);
        otra.Ejecuta(MariaDb() ? QStringLiteral("LOCK TABLES V_MV_STOCK READ")
                               : QStringLiteral("LOCK TABLE V_MV_STOCK IN EXCLUSIVE MODE"));
        ASSERT_TRUE(proceso.Ejecuta());
    }
    ASSERT_EQ(interfaz_.mensajes.size(), 1);
    // The block's one statement reads the line items and the movements and writes the
    // movements: which of its tables is held is not known, and the message says so.
    EXPECT_TRUE(interfaz_.mensajes.first().startsWith(
        QStringLiteral("Proceso Finalizado!\nCon errores: se agotó la espera de un bloqueo (otra "
                       "sesión tiene bloqueada una tabla que la sentencia necesita (")))
        << interfaz_.mensajes.first().toStdString();
    EXPECT_TRUE(interfaz_.mensajes.first().contains(u"V_MV_STOCK", Qt::CaseInsensitive))
        << interfaz_.mensajes.first().toStdString();
    EXPECT_EQ(proceso.Resumen().remitosRechazados, 0) << "a wait is no rejected voucher";
    // The vouchers of the block that waited stay pending.
    EXPECT_EQ(proceso.Resumen().fallasRemito, proceso.Resumen().remitos);
    EXPECT_TRUE(Movimientos().isEmpty());
    EXPECT_TRUE(Datos().EstaConectado());
    EXPECT_FALSE(Datos().EnTransaccion());

    // Same connection, lock gone: the voucher is still pending and gets both movements once.
    interfaz_ = InterfazGuionada();
    ASSERT_TRUE(proceso.Ejecuta());
    EXPECT_EQ(interfaz_.mensajes, QStringList{ProcesoRemitos::kMensajeFinal});
    EXPECT_EQ(Movimientos(), (QStringList{"A:1:-1", "A:2:-2"}));
}

INSTANTIATE_TEST_SUITE_P(Servidor, SesionTest, testing::ValuesIn(ServidoresDePrueba()),
                         NombreBackend);

}  // namespace
