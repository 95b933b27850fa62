#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "app/corrida/Corte.h"
#include "app/corrida/ProcesoRemitos.h"
#include "app/corrida/RecorridoEnBloques.h"
#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/Transaccion.h"
#include "components/soporte/Ajustes.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"
#include "support/InterfazGuionada.h"
#include "support/PruebaDeCorrida.h"

// The back-fill run where the database server behaves unlike the embedded file: rejected
// statements inside a voucher's transaction, the server's date order, exact decimals, and
// the connection lost in the middle of a run.
namespace {

// Whether this process still holds the file open: the run owns its log, so once the run is
// over no descriptor may lead to it, whatever broke on the way.
bool AbiertoEnEsteProceso(const QString& ruta) {
    const QString buscado = QFileInfo(ruta).canonicalFilePath();
    if (buscado.isEmpty()) return false;
    const QDir descriptores(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : descriptores.entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget() == buscado) return true;
    return false;
}

class ProcesoServidorTest : public PruebaDeCorrida {
  protected:
    void SetUp() override {
        PruebaDeCorrida::SetUp();
        if (Lista()) Base().Conecta(Datos());
    }

    // The run log's lines, in the order the vouchers were processed.
    QStringList Log() {
        QFile f(QDir(Base().Carpeta()).filePath(QStringLiteral("KALTERON.LOG")));
        if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<sin log>")};
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

// ---- A rejected statement inside a voucher, on every backend ----

class RechazoTest : public ProcesoServidorTest {};

// The database refuses the movement of a line item (here: a quantity of 666), by a check, a
// trigger, or a clause that rolls the whole transaction back. The voucher is written whole or
// not at all: none of its movements is kept, it stays pending and the message names it with
// the database's reason; the vouchers before and after it in the same transaction are written.
TEST_P(RechazoTest, UnInsumoRechazadoDejaSuRemitoEnteroPendiente) {
    const bool sqlite = GetParam() == Backend::Sqlite;
    struct Forma {
        const char* nombre;
        const char* sql;  // "" for the server's check
    };
    const std::vector<Forma> formas =
        sqlite
            ? std::vector<
                  Forma>{{"RAISE(ABORT)",
                          "CREATE TRIGGER sin_666 BEFORE INSERT ON V_MV_STOCK WHEN NEW.CANTIDAD = "
                          "-666 BEGIN SELECT RAISE(ABORT, 'cantidad no admitida'); END"},
                         {"RAISE(ROLLBACK)",
                          "CREATE TRIGGER sin_666 BEFORE INSERT ON V_MV_STOCK WHEN NEW.CANTIDAD = "
                          "-666 BEGIN SELECT RAISE(ROLLBACK, 'cantidad no admitida'); END"},
                         {"RAISE(FAIL)",
                          "CREATE TRIGGER sin_666 BEFORE INSERT ON V_MV_STOCK WHEN NEW.CANTIDAD = "
                          "-666 BEGIN SELECT RAISE(FAIL, 'cantidad no admitida'); END"}}
            : std::vector<Forma>{{"CHECK", ""}};
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
        "('RM', 'A', 1, '2004-01-31 00:00:00', 0), ('RM', 'R', 1, '2004-02-01 00:00:00', 0), "
        "('RM', 'S', 1, '2004-02-02 00:00:00', 0);"
        "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, "
        "Cantidad) VALUES ('RM', 'A', 1, 1, 'A1', 1), ('RM', 'S', 1, 1, 'S1', 1), "
        "('RM', 'S', 1, 2, 'S2', 2)"));
    const std::pair<const char*, std::vector<int>> casos[] = {{"el primero", {1}},
                                                              {"uno del medio", {3}},
                                                              {"el último", {5}},
                                                              {"todos", {1, 2, 3, 4, 5}}};
    for (const Forma& forma : formas) {
        SCOPED_TRACE(forma.nombre);
        if (sqlite) {
            Datos().Ejecuta(QStringLiteral("DROP TRIGGER IF EXISTS sin_666"));
            Datos().Ejecuta(QString::fromLatin1(forma.sql));
        } else {
            Base().Ejecuta(QStringLiteral(
                "ALTER TABLE V_MV_STOCK ADD CONSTRAINT sin_666 CHECK (CANTIDAD <> -666)"));
        }
        for (const auto& [nombre, rechazados] : casos) {
            SCOPED_TRACE(nombre);
            Base().Ejecuta(
                QStringLiteral("DELETE FROM V_MV_STOCK; DELETE FROM V_Mv_CpteInsumos "
                               "WHERE IdComprobante = 'R'"));
            for (int renglon = 1; renglon <= 5; ++renglon) {
                const bool rechazado =
                    std::find(rechazados.begin(), rechazados.end(), renglon) != rechazados.end();
                Base().Ejecuta(QStringLiteral("INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, "
                                              "IdComplemento, Renglon, IdArticulo, Cantidad) "
                                              "VALUES ('RM', 'R', 1, %1, 'R%1', %2)")
                                   .arg(renglon)
                                   .arg(rechazado ? 666 : renglon));
            }
            interfaz_.mensajes.clear();
            ProcesoRemitos proceso(Sistema(), interfaz_);
            ASSERT_TRUE(proceso.Ejecuta());
            EXPECT_EQ(Movimientos(), (QStringList{"A:1:-1", "S:1:-1", "S:2:-2"}));
            ASSERT_EQ(interfaz_.mensajes.size(), 1);
            const QString& mensaje = interfaz_.mensajes.first();
            EXPECT_TRUE(mensaje.startsWith(QStringLiteral(
                "Proceso Finalizado!\nCon errores: 1 remito(s) rechazado(s) por la base de datos, "
                "sin ningún movimiento escrito, quedan pendientes (RMR")))
                << mensaje.toStdString();
            EXPECT_TRUE(mensaje.contains(sqlite ? QStringLiteral("cantidad no admitida")
                                                : QStringLiteral("sin_666")))
                << mensaje.toStdString();
            EXPECT_EQ(proceso.Resumen().remitosCompletados, 2);
            EXPECT_EQ(proceso.Resumen().remitosRechazados, 1);
            EXPECT_EQ(proceso.Resumen().fallasRemito, 0);
            EXPECT_TRUE(Datos().EstaConectado());
            EXPECT_FALSE(Datos().EnTransaccion());
        }
    }
}

// A column that refuses NULL with a clause that rolls the whole transaction back, as a file
// made elsewhere may declare it: the good vouchers of the run are all written, the bad one
// alone stays pending, run after run.
TEST_P(RechazoTest, UnaClausulaQueDeshaceTodoNoCuestaLosDemas) {
    if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "a clause of the embedded engine";
    Base().Ejecuta(QStringLiteral(R"sql(
CREATE TABLE stock_nuevo (
    TC TEXT NOT NULL, IDCOMPROBANTE TEXT NOT NULL, IDCOMPLEMENTO INTEGER NOT NULL,
    SECUENCIA REAL NOT NULL, FECHA DATETIME, IDARTICULO TEXT NOT NULL ON CONFLICT ROLLBACK,
    DESCRIPCION TEXT, IDUNIDAD TEXT, CANTIDAD NUMERIC, COSTO NUMERIC, PRECIOVENTA NUMERIC,
    CLASEPRECIO INTEGER, IDDEPOSITO TEXT, IDMOTIVOSTOCK TEXT, CUENTAPROVEEDOR TEXT,
    PRIMARY KEY (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA));
DROP TABLE V_MV_STOCK;
ALTER TABLE stock_nuevo RENAME TO V_MV_STOCK;
CREATE INDEX IX_Stock_Comprobante ON V_MV_STOCK (IDCOMPLEMENTO, TC, IDCOMPROBANTE);
)sql"));
    QString sql;
    for (int n = 1; n <= 200; ++n) {
        sql += QStringLiteral(
                   "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, "
                   "ANULADA) VALUES ('RM', 'N%1', 1, '2004-02-01 00:00:00', 0);")
                   .arg(n, 3, 10, QLatin1Char('0'));
        sql += QStringLiteral(
                   "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, "
                   "Renglon, IdArticulo, Cantidad) VALUES ('RM', 'N%1', 1, 1, %2, 1), "
                   "('RM', 'N%1', 1, 2, 'B', 2);")
                   .arg(n, 3, 10, QLatin1Char('0'))
                   .arg(n == 100 ? QStringLiteral("NULL") : QStringLiteral("'A'"));
    }
    Base().Ejecuta(sql);
    for (int corrida = 1; corrida <= 2; ++corrida) {
        SCOPED_TRACE(corrida);
        interfaz_.mensajes.clear();
        ProcesoRemitos proceso(Sistema(), interfaz_);
        ASSERT_TRUE(proceso.Ejecuta());
        EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), 398);
        EXPECT_EQ(Base()
                      .Valor(QStringLiteral(
                          "SELECT count(*) FROM V_MV_STOCK WHERE IDCOMPROBANTE = 'N100'"))
                      .toInt(),
                  0);
        EXPECT_EQ(proceso.Resumen().remitosCompletados, corrida == 1 ? 199 : 0);
        EXPECT_EQ(proceso.Resumen().remitosRechazados, 1);
        EXPECT_EQ(proceso.Resumen().fallasRemito, 0);
        ASSERT_EQ(interfaz_.mensajes.size(), 1);
        EXPECT_TRUE(interfaz_.mensajes[0].contains(QStringLiteral("(RMN100")))
            << interfaz_.mensajes[0].toStdString();
        EXPECT_TRUE(interfaz_.mensajes[0].contains(QStringLiteral("NOT NULL")))
            << interfaz_.mensajes[0].toStdString();
    }
}

// A session that takes no writes (SQLite's query_only, a read-only transaction on a server):
// the run stops at the first write refused, says why, and leaves every voucher pending,
// without trying each of the hundreds left.
TEST_P(RechazoTest, UnaSesionDeSoloLecturaDetieneLaCorridaEnLaPrimeraEscritura) {
    constexpr int kRemitos = 700;
    QString sql;
    for (int n = 1; n <= kRemitos; ++n) {
        sql += QStringLiteral(
                   "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, "
                   "ANULADA) VALUES ('RM', 'L%1', 1, '2004-02-01 00:00:00', 0);"
                   "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, "
                   "Renglon, IdArticulo, Cantidad) VALUES ('RM', 'L%1', 1, 1, 'A', 1);")
                   .arg(n);
    }
    Base().Ejecuta(sql);
    Datos().Ejecuta(GetParam() == Backend::Sqlite ? QStringLiteral("PRAGMA query_only = ON")
                    : GetParam() == Backend::Postgres
                        ? QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")
                        : QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    const ResumenProceso& r = proceso.Resumen();
    EXPECT_EQ(r.remitos, kRemitos);
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), 0);
    EXPECT_FALSE(r.motivoSinEscritura.isEmpty());
    EXPECT_EQ(r.remitosCompletados, 0);
    EXPECT_EQ(r.remitosRechazados, 0);
    // At most the one block that met the refusal is tried.
    EXPECT_GE(r.remitosSinIntentar, kRemitos - RecorridoEnBloques::kRemitosPorBloque);
    EXPECT_EQ(r.remitosSinIntentar + r.fallasRemito, kRemitos);
    EXPECT_FALSE(r.configuracionGrabada);
    ASSERT_EQ(interfaz_.mensajes.size(), 1);
    EXPECT_TRUE(interfaz_.mensajes.first().contains(
        QStringLiteral("la base de datos no admite escrituras (")))
        << interfaz_.mensajes.first().toStdString();
    EXPECT_TRUE(Datos().EstaConectado());
    EXPECT_FALSE(Datos().EnTransaccion());
}

INSTANTIATE_TEST_SUITE_P(Bases, RechazoTest, testing::ValuesIn(BackendsDePrueba()), NombreBackend);

// ---- A text the server cannot hold ----

class NulTest : public ProcesoServidorTest {};

// A line item whose text holds NUL has no literal, but the movements are written by the
// database from its own rows: the text as it holds it, NUL and all, never cut short. (The
// plain path, one literal INSERT per movement, leaves such a voucher out whole.) PostgreSQL
// refuses NUL in every text type, so there the case cannot arise.
TEST_P(NulTest, UnInsumoConNulNoSeEscribeCortado) {
    const bool sqlite = GetParam() == Backend::Sqlite;
    Base().Ejecuta(
        QStringLiteral("INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) "
                       "VALUES ('RM', 'N', 1, '2004-02-01 00:00:00', 0);"
                       "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, "
                       "IdArticulo, Descripcion, Cantidad) VALUES ('RM', 'N', 1, 1, 'N1', "
                       "'antes', 1), ('RM', 'N', 1, 2, 'N2', %1, 2), "
                       "('RM', 'N', 1, 3, 'N3', 'después', 3)")
            .arg(sqlite ? QStringLiteral("'corta' || char(0) || 'aquí'")
                        : QStringLiteral("CONCAT('corta', CHAR(0 USING utf8mb4), 'aquí')")));
    ASSERT_EQ(Base()
                  .Valor(sqlite ? QStringLiteral("SELECT instr(CAST(Descripcion AS BLOB), X'00') "
                                                 "FROM V_Mv_CpteInsumos WHERE Renglon = 2")
                                : QStringLiteral("SELECT LOCATE(X'00', BINARY Descripcion) FROM "
                                                 "V_Mv_CpteInsumos WHERE Renglon = 2"))
                  .toInt(),
              6)
        << "the fixture must hold the NUL";
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    ASSERT_EQ(interfaz_.mensajes.size(), 1);
    EXPECT_EQ(Movimientos(), (QStringList{"N:1:-1", "N:2:-2", "N:3:-3"}));
    EXPECT_EQ(Base()
                  .Valor(sqlite ? QStringLiteral("SELECT instr(CAST(DESCRIPCION AS BLOB), X'00') "
                                                 "FROM V_MV_STOCK WHERE SECUENCIA = 2")
                                : QStringLiteral("SELECT LOCATE(X'00', BINARY DESCRIPCION) FROM "
                                                 "V_MV_STOCK WHERE SECUENCIA = 2"))
                  .toInt(),
              6);
    EXPECT_EQ(interfaz_.mensajes.first(), QStringLiteral("Proceso Finalizado!"));

    // The plain path cannot write it: the voucher is left out whole, with the reason.
    Base().Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK"));
    Datos().FijaSoloReferencia(true);
    interfaz_.mensajes.clear();
    ASSERT_TRUE(proceso.Ejecuta());
    EXPECT_EQ(Movimientos(), QStringList());
    ASSERT_EQ(interfaz_.mensajes.size(), 1);
    EXPECT_EQ(interfaz_.mensajes.first(),
              QStringLiteral("Proceso Finalizado!\nCon errores: 1 remito(s) rechazado(s) por la "
                             "base de datos, sin ningún movimiento escrito, quedan pendientes "
                             "(RMN, secuencia 2: Un texto con el carácter NUL no puede ir en una "
                             "sentencia)."));
}

INSTANTIATE_TEST_SUITE_P(Bases, NulTest, testing::Values(Backend::Sqlite, Backend::MariaDb),
                         NombreBackend);

// ---- On the PostgreSQL server only ----

// What PostgreSQL and its driver have and MariaDB has not: a date order of the session that
// the server reads '01/03/2003' by (MariaDB reads no such literal: the program writes the
// cut-off there in ISO form, see ProcesoRemitosTest), and a driver setting of the data
// source that undoes the whole transaction on any error (MariaDB's driver has none; the
// server undoes the failed statement alone).
class PostgresTest : public ProcesoServidorTest {};

// The cut-off '01/03/2003' travels as text and the server reads it in its own date order,
// set here for the database, so that the run's own new connection takes it. The run asks the
// server first: where the server's date is the one REMITOS_ORDEN_FECHA means, the run
// follows it; where it is another date or none, nothing at all is written (no movement, no
// configuration key, no run log) and the one message says what the server read, by which
// setting, and how to go on. The movement's date is written so that no order misreads it.
TEST_P(PostgresTest, ElCorteSigueElOrdenDeFechasDelServidor) {
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
        "('RM', 'F-2003-01-02', 1, '2003-01-02 08:00:00', 0),"
        "('RM', 'F-2003-02-15', 1, '2003-02-15 09:15:00', 0),"
        "('RM', 'F-2003-03-01', 1, '2003-03-01 00:00:00', 0),"
        "('RM', 'F-2004-01-05', 1, '2004-01-05 12:30:45', 0);"
        "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, "
        "Cantidad) SELECT TC, IDCOMPROBANTE, IdComplemento, 1, 'X', 1 FROM V_MV_Cpte"));
    using Orden = Ajustes::OrdenFecha;
    const QStringList dmy{"RMF-2004-01-05"};
    const QStringList mdy{"RMF-2003-02-15", "RMF-2003-03-01", "RMF-2004-01-05"};
    const struct {
        const char* estilo;
        Orden orden;
        QStringList elegidos;  // empty: the run stops before the selection
        QStringList dice;      // what its one message says then
    } casos[] = {
        {"ISO, DMY", Orden::DiaMesAnio, dmy, {}},
        {"SQL, DMY", Orden::DiaMesAnio, dmy, {}},
        {"German", Orden::DiaMesAnio, dmy, {}},
        {"ISO, MDY", Orden::MesDiaAnio, mdy, {}},
        {"Postgres, MDY", Orden::MesDiaAnio, mdy, {}},
        // A fresh cluster's own setting, with the program's default order.
        {"ISO, MDY",
         Orden::DiaMesAnio,
         {},
         {"el servidor lee la fecha de corte '01/03/2003' como 3 de enero de 2003 (DateStyle = "
          "ISO, MDY), no como 1 de marzo de 2003 (REMITOS_ORDEN_FECHA=DMY)",
          "no se escribió nada", "Ponga el servidor o la base de datos en DMY",
          "REMITOS_ORDEN_FECHA=MDY para seguir al servidor"}},
        {"ISO, DMY",
         Orden::MesDiaAnio,
         {},
         {"como 1 de marzo de 2003 (DateStyle = ISO, DMY), no como 3 de enero de 2003 "
          "(REMITOS_ORDEN_FECHA=MDY)",
          "Ponga el servidor o la base de datos en MDY",
          "REMITOS_ORDEN_FECHA=DMY para seguir al servidor"}},
        // In year-month-day order '01/03/2003' is no date at all.
        {"ISO, YMD",
         Orden::DiaMesAnio,
         {},
         {"el servidor no lee la fecha de corte '01/03/2003' como una fecha (DateStyle = ISO, "
          "YMD: ",
          "Ponga el servidor o la base de datos en DMY"}},
        {"ISO, YMD",
         Orden::AnioMesDia,
         {},
         {"no es una fecha en el orden de REMITOS_ORDEN_FECHA=YMD"}},
    };
    const QString log = QDir(Base().Carpeta()).filePath(QStringLiteral("KALTERON.LOG"));
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.estilo) + " / " +
                     Ajustes::NombreDe(caso.orden).toStdString());
        Base().Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK; DELETE FROM TA_CONFIGURACION; "
                                      "ALTER DATABASE %1 SET DateStyle = '%2'")
                           .arg(Base().BaseDeDatos(), QLatin1String(caso.estilo)));
        Ajustes ajustes = AjustesDePrueba();
        ajustes.ordenFecha = caso.orden;
        NuevoSistema(ajustes);
        Base().Conecta(Datos());
        QFile::remove(log);
        interfaz_.mensajes.clear();
        ProcesoRemitos proceso(Sistema(), interfaz_);
        ASSERT_TRUE(proceso.Ejecuta());
        ASSERT_EQ(interfaz_.mensajes.size(), 1);
        const QString mensaje = interfaz_.mensajes.first();
        const int escritos =
            Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt();
        if (caso.elegidos.isEmpty()) {
            EXPECT_EQ(escritos, 0);
            EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM TA_CONFIGURACION")).toInt(),
                      0)
                << "the configuration key was written";
            EXPECT_FALSE(QFile::exists(log)) << "the run log was opened";
            EXPECT_TRUE(proceso.Resumen().HuboFallas()) << "the status must be 4";
            EXPECT_FALSE(mensaje.contains(u'\n')) << mensaje.toStdString();
            for (const QString& parte : caso.dice)
                EXPECT_TRUE(mensaje.contains(parte))
                    << mensaje.toStdString() << "\n  lacks: " << parte.toStdString();
            continue;
        }
        EXPECT_EQ(mensaje, QStringLiteral("Proceso Finalizado!")) << mensaje.toStdString();
        QStringList elegidos = Log();
        elegidos.sort();
        EXPECT_EQ(elegidos, caso.elegidos);
        EXPECT_EQ(escritos, caso.elegidos.size());
        EXPECT_EQ(
            Base()
                .Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK s JOIN V_MV_Cpte c ON "
                                      "c.TC = s.TC AND c.IDCOMPROBANTE = s.IDCOMPROBANTE AND "
                                      "c.IdComplemento = s.IDCOMPLEMENTO WHERE s.FECHA = c.FECHA"))
                .toInt(),
            caso.elegidos.size())
            << "a movement's date differs from its voucher's";
        // The summary states the cut-off as the server read it.
        EXPECT_TRUE(proceso.Resumen().corte.contains(
            Corte::EnPalabras(caso.orden == Orden::DiaMesAnio ? QDate(2003, 3, 1)
                                                              : QDate(2003, 1, 3)) +
            QStringLiteral(" (DateStyle = ")))
            << proceso.Resumen().corte.toStdString();
    }
}

// A column of dates kept as text compares with the cut-off as text: no date order reads it,
// and the run says so instead of selecting by the letters.
TEST_P(PostgresTest, UnaFechaGuardadaComoTextoNoSeComparaEnSilencio) {
    Base().Ejecuta(QStringLiteral(
        "ALTER TABLE V_MV_Cpte ALTER COLUMN FECHA TYPE text USING to_char(FECHA, 'DD/MM/YYYY');"
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
        "('RM', 'T', 1, '05/01/2004', 0)"));
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    ASSERT_EQ(interfaz_.mensajes.size(), 1);
    EXPECT_TRUE(interfaz_.mensajes.first().contains(
        QStringLiteral("es de tipo text: el servidor compara el corte como texto")))
        << interfaz_.mensajes.first().toStdString();
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), 0);
}

// A data source may tell the driver to undo the whole transaction on any error (rollback
// level "transaction"; the driver's own default undoes the statement only). Then a rejected
// line item takes the voucher's earlier movements with it: the voucher must get none at all
// and be reported pending, never be counted as written nor half written by a later commit.
TEST_P(PostgresTest, UnaFuenteQueDeshaceTodoNoDejaRemitosAMedias) {
    Base().Ejecuta(QStringLiteral(
        "ALTER TABLE V_MV_STOCK ADD CONSTRAINT sin_666 CHECK (CANTIDAD <> -666);"
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
        "('RM', 'R', 1, '2004-02-01 00:00:00', 0), ('RM', 'S', 1, '2004-02-02 00:00:00', 0);"
        "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, "
        "Cantidad) VALUES ('RM', 'R', 1, 1, 'R1', 1), ('RM', 'R', 1, 2, 'R2', 666), "
        "('RM', 'R', 1, 3, 'R3', 3), ('RM', 'S', 1, 1, 'S1', 1), ('RM', 'S', 1, 2, 'S2', 2)"));
    const QString ini = QDir(Base().Carpeta()).filePath(QStringLiteral("odbc.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[remitos_transaccion]\nDriver = %1\nServername = 127.0.0.1\n"
                               "Port = %2\nDatabase = %3\nProtocol = 7.4-1\n")
                    .arg(Sistema().LosAjustes().driverOdbc, Base().Servidor().section(u':', -1),
                         Base().BaseDeDatos())
                    .toUtf8());
    }
    const QByteArray previo = qgetenv("ODBCINI");
    qputenv("ODBCINI", ini.toLocal8Bit());
    ClsDatos& datos = Datos();
    datos.Desconecta();
    datos.setServidor(QString());
    datos.setBaseDeDatos(QStringLiteral("remitos_transaccion"));
    datos.Conecta(true, ModoConexion::LecturaEscritura, QString());
    qputenv("ODBCINI", previo);
    ASSERT_TRUE(datos.EstaConectado()) << datos.UltimoError().toStdString();

    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    EXPECT_EQ(Movimientos(), (QStringList{"S:1:-1", "S:2:-2"}));
    EXPECT_EQ(proceso.Resumen().movimientos, 2);
    ASSERT_EQ(interfaz_.mensajes.size(), 1);
    EXPECT_TRUE(interfaz_.mensajes.first().startsWith(QStringLiteral(
        "Proceso Finalizado!\nCon errores: 1 remito(s) rechazado(s) por la base de datos, sin "
        "ningún movimiento escrito, quedan pendientes (RMR")))
        << interfaz_.mensajes.first().toStdString();
    EXPECT_TRUE(interfaz_.mensajes.first().contains(QStringLiteral("sin_666")));
    EXPECT_TRUE(datos.EstaConectado());
    EXPECT_FALSE(datos.EnTransaccion());
}

INSTANTIATE_TEST_SUITE_P(Servidor, PostgresTest, testing::Values(Backend::Postgres), NombreBackend);

// ---- On every server ----

class ServidorTest : public ProcesoServidorTest {
  protected:
    // A column's value as the server writes it as text.
    QString ComoTextoDelServidor(const QString& columna) const {
        return GetParam() == Backend::MariaDb ? QStringLiteral("CAST(%1 AS CHAR)").arg(columna)
                                              : columna + QStringLiteral("::text");
    }
};

// Exact decimals arrive as text and go back as text: no digit passes through a double.
TEST_P(ServidorTest, LosDecimalesVuelvenExactos) {
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
        "('RM', 'D', 1, '2004-02-01 00:00:00', 0);"
        "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, "
        "Cantidad, Costo, Importe) VALUES "
        "('RM', 'D', 1, 1, 'D1', 12345678901234.5678, 0.0001, 99999999999999.9999),"
        "('RM', 'D', 1, 2, 'D2', -0.0001, 1234567890.1234, 0),"
        "('RM', 'D', 1, 3, 'D3', 0.5, NULL, -99999999999999.9999)"));
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    QStringList filas;
    for (const QVariantList& f :
         Base().Filas(QStringLiteral("SELECT %1, %2, COALESCE(%3, 'NULL'), %4 FROM V_MV_STOCK "
                                     "ORDER BY SECUENCIA")
                          .arg(ComoTextoDelServidor(QStringLiteral("SECUENCIA")),
                               ComoTextoDelServidor(QStringLiteral("CANTIDAD")),
                               ComoTextoDelServidor(QStringLiteral("COSTO")),
                               ComoTextoDelServidor(QStringLiteral("PRECIOVENTA")))))
        filas << QStringLiteral("%1 %2 %3 %4")
                     .arg(f[0].toString(), f[1].toString(), f[2].toString(), f[3].toString());
    EXPECT_EQ(filas, (QStringList{"1 -12345678901234.5678 0.0001 99999999999999.9999",
                                  "2 0.0001 1234567890.1234 0.0000",
                                  "3 -0.5000 NULL -99999999999999.9999"}));
    EXPECT_EQ(interfaz_.mensajes, QStringList{QStringLiteral("Proceso Finalizado!")});
}

// ---- The server lost during a run ----

const char* const kTresRemitos = R"sql(
INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES
 ('RM', 'A', 1, '2004-01-05 00:00:00', 0),
 ('RM', 'B', 1, '2004-01-06 00:00:00', 0),
 ('RM', 'C', 1, '2004-01-07 00:00:00', 0);
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Cantidad)
 VALUES ('RM', 'A', 1, 1, 'A1', 1), ('RM', 'A', 1, 2, 'A2', 2),
 ('RM', 'B', 1, 1, 'B1', 1), ('RM', 'B', 1, 2, 'B2', 2), ('RM', 'B', 1, 3, 'B3', 3),
 ('RM', 'C', 1, 1, 'C1', 1), ('RM', 'C', 1, 2, 'C2', 2);
)sql";

// Without the key a statement run twice would show as a repeated movement.
const char* const kSinClavePostgres = R"sql(
ALTER TABLE V_MV_STOCK DROP CONSTRAINT v_mv_stock_pkey;
-- A session that writes the movement of B2 ends itself, at once or when it commits.
CREATE FUNCTION termina_sesion() RETURNS trigger LANGUAGE plpgsql
 AS 'BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END';
)sql";
const char* const kSinClaveMariaDb = "ALTER TABLE V_MV_STOCK DROP PRIMARY KEY";

const QStringList kTodosLosMovimientos{"A:1:-1", "A:2:-2", "B:1:-1", "B:2:-2",
                                       "B:3:-3", "C:1:-1", "C:2:-2"};

// The session ends between two vouchers (an administrator ends it), while the insert of a
// line item runs (a trigger ends its own session) or, on PostgreSQL, at the commit (a
// deferred trigger; MariaDB runs nothing at commit, so there that moment cannot be caught).
TEST_P(ServidorTest, PerderElServidorTerminaLaCorridaYLaSiguienteLaCompleta) {
    enum Momento { EntreRemitos, EntreInsumos, AlConfirmar };
    const bool mariadb = GetParam() == Backend::MariaDb;
    std::vector<std::pair<const char*, Momento>> casos = {{"entre dos remitos", EntreRemitos},
                                                          {"entre dos insumos", EntreInsumos}};
    if (!mariadb) casos.push_back({"al confirmar el remito", AlConfirmar});
    Base().Ejecuta(QString::fromUtf8(kTresRemitos));
    Base().Ejecuta(QString::fromUtf8(mariadb ? kSinClaveMariaDb : kSinClavePostgres));
    for (const auto& [nombre, momento] : casos) {
        SCOPED_TRACE(nombre);
        Base().Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK"));
        QFile::remove(QDir(Base().Carpeta()).filePath(QStringLiteral("KALTERON.LOG")));
        Reconecta();
        interfaz_ = InterfazGuionada();
        if (momento == EntreInsumos && mariadb)
            Base().EjecutaSentencia(
                QStringLiteral("CREATE TRIGGER termina AFTER INSERT ON V_MV_STOCK FOR EACH ROW "
                               "BEGIN IF NEW.IDARTICULO = 'B2' THEN KILL CONNECTION_ID(); END IF; "
                               "END"));
        else if (momento == EntreInsumos)
            Base().Ejecuta(
                QStringLiteral("CREATE TRIGGER termina AFTER INSERT ON V_MV_STOCK FOR EACH ROW "
                               "WHEN (NEW.IDARTICULO = 'B2') EXECUTE FUNCTION termina_sesion()"));
        if (momento == AlConfirmar)
            Base().Ejecuta(
                QStringLiteral("CREATE CONSTRAINT TRIGGER termina AFTER INSERT ON V_MV_STOCK "
                               "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                               "WHEN (NEW.IDARTICULO = 'B2') EXECUTE FUNCTION termina_sesion()"));
        const QString sesion = Base().IdDeSesion(Datos());
        if (momento == EntreRemitos)
            interfaz_.alCeder = [&](int cesion) {
                // After the first voucher, before the second.
                if (cesion == 3) Base().TerminaSesion(sesion);
            };
        ProcesoRemitos proceso(Sistema(), interfaz_);
        ASSERT_TRUE(proceso.Ejecuta());
        Base().Ejecuta(mariadb ? QStringLiteral("DROP TRIGGER IF EXISTS termina")
                               : QStringLiteral("DROP TRIGGER IF EXISTS termina ON V_MV_STOCK"));

        // Vouchers travel to the server in blocks, each logged and yielded for before the
        // block's line items are read; commits fall between vouchers only, and several may
        // share one. So each voucher has all its movements or none, the one whose insert lost
        // the server none, and no voucher was yielded for twice.
        const QStringList log = Log();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(interfaz_.cesiones, 1 + log.size()) << "a voucher was started twice";
        const QStringList movimientos = Movimientos();
        for (const QString& remito :
             {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            QStringList suyos, todos;
            for (const QString& m : movimientos)
                if (m.startsWith(remito + u':')) suyos << m;
            for (const QString& m : kTodosLosMovimientos)
                if (m.startsWith(remito + u':')) todos << m;
            EXPECT_TRUE(suyos.isEmpty() || suyos == todos) << remito.toStdString();
            if (!log.contains(QStringLiteral("RM") + remito) ||
                (momento != EntreRemitos && remito == u"B")) {
                EXPECT_TRUE(suyos.isEmpty())
                    << "the interrupted voucher must have no movement: " << remito.toStdString();
            }
        }

        EXPECT_EQ(interfaz_.estados.last(), QString());
        EXPECT_FALSE(AbiertoEnEsteProceso(proceso.RutaLog)) << proceso.RutaLog.toStdString();
        ASSERT_EQ(interfaz_.mensajes.size(), 1);
        EXPECT_TRUE(interfaz_.mensajes[0].startsWith(QStringLiteral("Proceso Finalizado!\n")));
        EXPECT_TRUE(interfaz_.mensajes[0].contains(
            QStringLiteral("se perdió la conexión con la base de datos")))
            << interfaz_.mensajes[0].toStdString();
        EXPECT_FALSE(Datos().EstaConectado());
        // Every voucher left without movements is counted as left, however far it got.
        qsizetype sinMovimientos = 0;
        for (const char* remito : {"A:", "B:", "C:"})
            if (movimientos.filter(QLatin1String(remito)).isEmpty()) ++sinMovimientos;
        EXPECT_TRUE(interfaz_.mensajes[0].contains(
            QStringLiteral("se perdió la conexión con la base de datos: quedan pendientes %1 "
                           "remito(s)")
                .arg(sinMovimientos)))
            << interfaz_.mensajes[0].toStdString();

        // A new connection, a new run: it completes what was left.
        Reconecta();
        interfaz_ = InterfazGuionada();
        ASSERT_TRUE(proceso.Ejecuta());
        EXPECT_EQ(Movimientos(), kTodosLosMovimientos);
        EXPECT_EQ(interfaz_.mensajes, QStringList{QStringLiteral("Proceso Finalizado!")});
    }
}

// Runs on one database take turns by the run lock; a run on another database of the same
// server is no reason to wait. Another session holds the lock as a run does (in its open
// transaction), on this database and on another one; the run here may wait one second.
TEST_P(ServidorTest, ElBloqueoDeCorridaEsDeLaBaseNoDelServidor) {
    Base().Ejecuta(QString::fromUtf8(kTresRemitos));
    auto otraBase = BasePrueba::Crea(GetParam());
    ASSERT_TRUE(otraBase);
    const std::pair<const char*, BasePrueba*> casos[] = {{"en esta base", &Base()},
                                                         {"en otra base", otraBase.get()}};
    for (const auto& [nombre, donde] : casos) {
        SCOPED_TRACE(nombre);
        const bool aqui = donde == &Base();
        Base().Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK"));
        ClsDatos otra;
        donde->Conecta(otra);
        Transaccion bloqueo(otra);
        otra.TomaBloqueoDeCorrida();
        Reconecta();
        Datos().Conexion()->setCommandTimeout(1);
        interfaz_ = InterfazGuionada();
        ProcesoRemitos proceso(Sistema(), interfaz_);
        ASSERT_TRUE(proceso.Ejecuta());
        if (aqui) {
            EXPECT_TRUE(Movimientos().isEmpty()) << "the lock of this database did not hold";
            EXPECT_EQ(proceso.Resumen().movimientos, 0);
            ASSERT_EQ(interfaz_.mensajes.size(), 1);
            EXPECT_TRUE(interfaz_.mensajes[0].startsWith(
                QStringLiteral("Proceso Finalizado!\nCon errores: se agotó la espera de un "
                               "bloqueo (otra corrida del proceso está escribiendo en la base de "
                               "datos")))
                << interfaz_.mensajes[0].toStdString();
        } else {
            EXPECT_EQ(Movimientos(), kTodosLosMovimientos);
            EXPECT_EQ(interfaz_.mensajes, QStringList{ProcesoRemitos::kMensajeFinal});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servidor, ServidorTest, testing::ValuesIn(ServidoresDePrueba()),
                         NombreBackend);

}  // namespace
