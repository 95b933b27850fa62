#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/LineaDeComandos.h"
#include "support/Montaje.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// Runs of the program on SQLite files made the way other programs make them: with the sqlite3
// command-line tool, its CSV import, tables without column types, views, NULLs, keys stored as
// text or as numbers, dates in other forms, and foreign keys of the file's own. The files are
// made and read back with that tool, never with the program's own code.
namespace {

namespace P = ProgramaEnProceso;
using Lineas = std::vector<std::string>;

// The three tables a voucher's run reads and writes besides the voucher headers, typed as
// another program might type them: no date collation, no NOT NULL.
const char* const kInsumosStockConfiguracion = R"sql(
CREATE TABLE V_Mv_CpteInsumos (TC TEXT, IdComprobante TEXT, IdComplemento INTEGER,
  Renglon INTEGER, IdArticulo TEXT, Descripcion TEXT, IdUnidad TEXT, Cantidad REAL, Costo REAL,
  Importe REAL, CLASEPRECIO INTEGER);
CREATE TABLE V_MV_STOCK (TC TEXT, IDCOMPROBANTE TEXT, IDCOMPLEMENTO INTEGER, SECUENCIA REAL,
  FECHA TEXT, IDARTICULO TEXT, DESCRIPCION TEXT, IDUNIDAD TEXT, CANTIDAD REAL, COSTO REAL,
  PRECIOVENTA REAL, CLASEPRECIO INTEGER, IDDEPOSITO TEXT, IDMOTIVOSTOCK TEXT,
  CUENTAPROVEEDOR TEXT);
CREATE TABLE TA_CONFIGURACION (Grupo TEXT, Clave TEXT, Valor TEXT);
)sql";

class ArchivoAjenoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        ASSERT_TRUE(carpeta_.isValid());
        ASSERT_TRUE(QDir(carpeta_.path()).mkdir(QStringLiteral("programa")));
    }

    QString Archivo() const { return carpeta_.filePath(QStringLiteral("ajena.db")); }
    QString Programa() const { return carpeta_.filePath(QStringLiteral("programa")); }

    // A CSV file beside the database, for the tool's .import.
    void Csv(const char* nombre, const char* texto) {
        QFile f(carpeta_.filePath(QString::fromLatin1(nombre)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
    }

    // The sqlite3 tool on the file, in its folder, the script on its standard input; what it
    // printed. The test fails when the tool is missing or the script fails.
    QString Sqlite3(const QString& guion) {
        QProcess herramienta;
        herramienta.setWorkingDirectory(carpeta_.path());
        herramienta.start(QStringLiteral("sqlite3"),
                          {QStringLiteral("-bail"), QStringLiteral("-batch"), Archivo()});
        if (!herramienta.waitForStarted(10000)) {
            ADD_FAILURE() << "sqlite3 no está instalado (scripts/instalar-dependencias.sh)";
            return {};
        }
        herramienta.write(guion.toUtf8());
        herramienta.closeWriteChannel();
        EXPECT_TRUE(herramienta.waitForFinished(30000));
        const QByteArray errores = herramienta.readAllStandardError();
        EXPECT_EQ(herramienta.exitCode(), 0) << errores.toStdString() << guion.toStdString();
        EXPECT_TRUE(errores.isEmpty()) << errores.toStdString();
        return QString::fromUtf8(herramienta.readAllStandardOutput()).trimmed();
    }
    QString Sqlite3(const char* guion) { return Sqlite3(QString::fromUtf8(guion)); }

    P::Salida Corre(const QString& opcion,
                    const QList<std::pair<const char*, const char*>>& ajustes = {}) {
        QProcessEnvironment entorno = P::Entorno(Programa());
        for (const auto& [variable, valor] : ajustes)
            entorno.insert(QString::fromLatin1(variable), QString::fromLatin1(valor));
        return P::Corre({opcion, QStringLiteral("@DbName=%1;").arg(Archivo())}, entorno);
    }

    // The movements as "IDCOMPROBANTE|IDCOMPLEMENTO|SECUENCIA|IDARTICULO|CANTIDAD".
    Lineas Movimientos() {
        const QString filas = Sqlite3(
            "SELECT IDCOMPROBANTE, quote(IDCOMPLEMENTO), SECUENCIA, IDARTICULO, CANTIDAD "
            "FROM V_MV_STOCK ORDER BY 1, 2, 3, rowid;");
        Lineas lineas;
        if (!filas.isEmpty())
            for (const QString& fila : filas.split(u'\n')) lineas.push_back(fila.toStdString());
        return lineas;
    }

    QTemporaryDir carpeta_;
};

// A view in place of the voucher table: the cut-off compares as a date on its column too.
TEST_F(ArchivoAjenoTest, ConLasCabecerasEnUnaVistaElCorteSeComparaComoFecha) {
    Sqlite3(QStringLiteral(R"sql(
CREATE TABLE cabeceras (TC TEXT, IDCOMPROBANTE TEXT, IdComplemento INTEGER, FECHA TEXT,
  ANULADA INTEGER, Cuenta TEXT);
CREATE VIEW V_MV_Cpte AS SELECT * FROM cabeceras;
INSERT INTO cabeceras VALUES ('RM', 'VIEJO', 1, '2002-11-20 10:00:00', 0, 'C'),
  ('RM', 'CORTE', 1, '2003-03-01 00:00:00', 0, 'C'), ('RM', 'NUEVO', 1, '2004-01-01', 0, 'C');
)sql") + QString::fromLatin1(kInsumosStockConfiguracion) +
            QStringLiteral(R"sql(
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Cantidad)
  VALUES ('RM', 'VIEJO', 1, 1, 'A', 1), ('RM', 'CORTE', 1, 1, 'A', 1), ('RM', 'NUEVO', 1, 1, 'A', 1);
)sql"));
    const QString objetos = Sqlite3("SELECT type, name FROM sqlite_master ORDER BY name;");

    const P::Salida s = Corre(QStringLiteral("--batch"));
    EXPECT_EQ(s.codigo, CodigoSalida::Bien) << s.Todo();
    EXPECT_EQ(Movimientos(), Lineas{"NUEVO|1|1.0|A|-1.0"});
    EXPECT_EQ(Sqlite3("SELECT type, name FROM sqlite_master ORDER BY name;"), objetos)
        << "the file itself must not change";
}

// Voucher keys the selection's join cannot match with the movements the run writes for them:
// a second run must find those movements and write none again.
struct CasoClaves {
    const char* nombre;
    const char* guion;  // the voucher headers and line items of one pending voucher, or more
    int movimientos;    // what the first run writes
};

void PrintTo(const CasoClaves& caso, std::ostream* os) {
    *os << caso.nombre;
}

class ClavesQueLaUnionNoVe : public ArchivoAjenoTest,
                             public ::testing::WithParamInterface<CasoClaves> {};

TEST_P(ClavesQueLaUnionNoVe, LaSegundaCorridaNoEscribeDeNuevo) {
    const CasoClaves& caso = GetParam();
    Csv("cpte.csv",
        "TC,IDCOMPROBANTE,IdComplemento,FECHA,ANULADA,Cuenta\n"
        "RM,0001-00000001,1,2004-01-05 00:00:00,0,C1\n"
        "RM,0001-00000002,2,2004-01-06 00:00:00,0,C2\n");
    Csv("insumos.csv",
        "TC,IdComprobante,IdComplemento,Renglon,IdArticulo,Descripcion,IdUnidad,Cantidad,Costo,"
        "Importe,CLASEPRECIO\n"
        "RM,0001-00000001,1,1,A1,uno,UN,2,1,1,1\n"
        "RM,0001-00000001,1,2,A2,dos,UN,3,1,1,1\n"
        "RM,0001-00000002,2,1,A3,tres,UN,4,1,1,1\n");
    Sqlite3(caso.guion);

    const P::Salida primera = Corre(QStringLiteral("--batch"));
    EXPECT_EQ(primera.codigo, CodigoSalida::Bien) << primera.Todo();
    const Lineas escritos = Movimientos();
    EXPECT_EQ(escritos.size(), size_t(caso.movimientos));
    EXPECT_EQ(DelResumenDeLote(primera.errores, "movimientos escritos"), caso.movimientos);

    const P::Salida segunda = Corre(QStringLiteral("--batch"));
    EXPECT_EQ(segunda.codigo, CodigoSalida::Bien) << segunda.Todo();
    EXPECT_EQ(Movimientos(), escritos) << "the second run wrote the movements again";
    EXPECT_EQ(DelResumenDeLote(segunda.errores, "movimientos escritos"), 0) << segunda.Todo();
}

INSTANTIATE_TEST_SUITE_P(
    Archivos, ClavesQueLaUnionNoVe,
    ::testing::Values(
        // NULL = NULL is never true: the join cannot see the movement the run wrote.
        CasoClaves{"IdComplementoNulo", R"sql(
CREATE TABLE V_MV_Cpte (TC TEXT, IDCOMPROBANTE TEXT, IdComplemento INTEGER, FECHA TEXT,
  ANULADA INTEGER, Cuenta TEXT);
CREATE TABLE V_Mv_CpteInsumos (TC TEXT, IdComprobante TEXT, IdComplemento INTEGER,
  Renglon INTEGER, IdArticulo TEXT, Descripcion TEXT, IdUnidad TEXT, Cantidad REAL, Costo REAL,
  Importe REAL, CLASEPRECIO INTEGER);
CREATE TABLE V_MV_STOCK (TC TEXT, IDCOMPROBANTE TEXT, IDCOMPLEMENTO INTEGER, SECUENCIA REAL,
  FECHA TEXT, IDARTICULO TEXT, DESCRIPCION TEXT, IDUNIDAD TEXT, CANTIDAD REAL, COSTO REAL,
  PRECIOVENTA REAL, CLASEPRECIO INTEGER, IDDEPOSITO TEXT, IDMOTIVOSTOCK TEXT,
  CUENTAPROVEEDOR TEXT);
CREATE TABLE TA_CONFIGURACION (Grupo TEXT, Clave TEXT, Valor TEXT);
INSERT INTO V_MV_Cpte VALUES ('RM', 'N-1', NULL, '2004-02-01', 0, 'C');
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Cantidad)
  VALUES ('RM', 'N-1', NULL, 1, 'A', 1), ('RM', 'N-1', NULL, 2, 'B', 2);
)sql",
                   2},
        // The CSV import leaves the key "1" as text in a column without a type; the run writes
        // the number 1 into a stock table without column types, and text never equals a number.
        CasoClaves{"ClavesDeCsvEnColumnasSinTipo", R"sql(
CREATE TABLE V_MV_Cpte (TC TEXT, IDCOMPROBANTE TEXT, IdComplemento, FECHA TEXT, ANULADA INTEGER,
  Cuenta TEXT);
.import --csv --skip 1 cpte.csv V_MV_Cpte
.import --csv insumos.csv V_Mv_CpteInsumos
CREATE TABLE V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, FECHA, IDARTICULO,
  DESCRIPCION, IDUNIDAD, CANTIDAD, COSTO, PRECIOVENTA, CLASEPRECIO, IDDEPOSITO, IDMOTIVOSTOCK,
  CUENTAPROVEEDOR);
CREATE TABLE TA_CONFIGURACION (Grupo, Clave, Valor);
)sql",
                   3},
        // The other way round: a voucher number stored as a number, written back as text.
        CasoClaves{"NumeroDeComprobanteGuardadoComoNumero", R"sql(
CREATE TABLE V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta);
INSERT INTO V_MV_Cpte VALUES ('RM', 1201, 1, '2004-01-07', 0, 'C4');
.import --csv insumos.csv V_Mv_CpteInsumos
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Cantidad)
  VALUES ('RM', '1201', '1', '1', 'A4', '5');
CREATE TABLE V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, FECHA, IDARTICULO,
  DESCRIPCION, IDUNIDAD, CANTIDAD, COSTO, PRECIOVENTA, CLASEPRECIO, IDDEPOSITO, IDMOTIVOSTOCK,
  CUENTAPROVEEDOR);
CREATE TABLE TA_CONFIGURACION (Grupo, Clave, Valor);
)sql",
                   1}),
    [](const ::testing::TestParamInfo<CasoClaves>& info) {
        return std::string(info.param.nombre);
    });

// A file without a primary key may list one voucher twice: its line items are written once.
TEST_F(ArchivoAjenoTest, UnRemitoRepetidoSeEscribeUnaVez) {
    Sqlite3(QStringLiteral(R"sql(
CREATE TABLE V_MV_Cpte (TC TEXT, IDCOMPROBANTE TEXT, IdComplemento INTEGER, FECHA TEXT,
  ANULADA INTEGER, Cuenta TEXT);
INSERT INTO V_MV_Cpte VALUES ('RM', 'DOBLE', 1, '2004-01-01', 0, 'C'),
  ('RM', 'DOBLE', 1, '2004-01-01', 0, 'C');
)sql") + QString::fromLatin1(kInsumosStockConfiguracion) +
            QStringLiteral(R"sql(
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Cantidad)
  VALUES ('RM', 'DOBLE', 1, 1, 'A', 1), ('RM', 'DOBLE', 1, 2, 'B', 2);
)sql"));
    const P::Salida s = Corre(QStringLiteral("--batch"));
    EXPECT_EQ(s.codigo, CodigoSalida::Bien) << s.Todo();
    EXPECT_EQ(Movimientos(), (Lineas{"DOBLE|1|1.0|A|-1.0", "DOBLE|1|2.0|B|-2.0"}));
    EXPECT_EQ(DelResumenDeLote(s.errores, "remitos ya completados"), 1) << s.Todo();
}

// Dates the cut-off cannot judge: the run says how many and which, and its status says so.
TEST_F(ArchivoAjenoTest, LasFechasIlegiblesSeInformanYElEstadoLoDice) {
    Sqlite3(QStringLiteral(R"sql(
CREATE TABLE V_MV_Cpte (TC TEXT, IDCOMPROBANTE TEXT, IdComplemento INTEGER, FECHA,
  ANULADA INTEGER, Cuenta TEXT);
INSERT INTO V_MV_Cpte VALUES ('RM', 'BUENA', 1, '2004-01-05 00:00:00', 0, 'C'),
  ('RM', 'GUIONES', 1, '05-01-2004', 0, 'C'), ('RM', 'ZONA', 1, '2004-01-05T10:00:00+02:00', 0, 'C'),
  ('RM', 'JULIANA', 1, 2453010.5, 0, 'C'), ('RM', 'VACIA', 1, '', 0, 'C'),
  ('RM', 'NULA', 1, NULL, 0, 'C'),
  ('RM', 'ANULADA', 1, 'nunca', 1, 'C'), ('FA', 'FACTURA', 1, 'nunca', 0, 'C');
)sql") + QString::fromLatin1(kInsumosStockConfiguracion) +
            QStringLiteral(R"sql(
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Cantidad)
  SELECT TC, IDCOMPROBANTE, 1, 1, 'A', 1 FROM V_MV_Cpte;
)sql"));
    const QStringList ilegibles = {QStringLiteral("RMGUIONES"), QStringLiteral("RMZONA"),
                                   QStringLiteral("RMJULIANA"), QStringLiteral("RMVACIA"),
                                   QStringLiteral("RMNULA")};

    const P::Salida s = Corre(QStringLiteral("--batch"));
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    EXPECT_EQ(DelResumenDeLote(s.errores, "remitos sin fecha legible"), 5) << s.Todo();
    const QString errores = QString::fromUtf8(s.errores);
    for (const QString& remito : ilegibles)
        EXPECT_TRUE(errores.contains(remito)) << remito.toStdString() << "\n" << s.Todo();
    EXPECT_FALSE(errores.contains(QStringLiteral("RMANULADA"))) << s.Todo();
    EXPECT_FALSE(errores.contains(QStringLiteral("FAFACTURA"))) << s.Todo();
    EXPECT_EQ(Movimientos(), Lineas{"BUENA|1|1.0|A|-1.0"});
    // The log keeps its one line per selected voucher.
    EXPECT_EQ(RemitosDePrueba::LeeArchivo(Programa() + QStringLiteral("/KALTERON.LOG")),
              QByteArray("RMBUENA\r\n"));

    Sqlite3("DELETE FROM V_MV_STOCK;");
    const P::Salida simulada = Corre(QStringLiteral("--dry-run"));
    EXPECT_EQ(simulada.codigo, CodigoSalida::ConFallas) << simulada.Todo();
    const QString salida = QString::fromUtf8(simulada.salida);
    for (const QString& remito : ilegibles)
        EXPECT_TRUE(salida.contains(remito)) << remito.toStdString() << "\n" << simulada.Todo();
    EXPECT_TRUE(QString::fromUtf8(simulada.errores)
                    .contains(QStringLiteral("5 remitos con fecha ilegible")))
        << simulada.Todo();
    EXPECT_EQ(salida.count(QStringLiteral("INSERT INTO")), 1) << simulada.Todo();
}

// The cut-off '01/03/2003' under each date order: read as a date, or refused before anything
// is written; never a text before which every date falls.
TEST_F(ArchivoAjenoTest, UnCorteIlegibleNoSeleccionaNada) {
    Sqlite3(QStringLiteral(R"sql(
CREATE TABLE V_MV_Cpte (TC TEXT, IDCOMPROBANTE TEXT, IdComplemento INTEGER, FECHA TEXT,
  ANULADA INTEGER, Cuenta TEXT);
INSERT INTO V_MV_Cpte VALUES ('RM', 'ENERO', 1, '2003-01-02', 0, 'C'),
  ('RM', 'FEBRERO', 1, '2003-02-01', 0, 'C'), ('RM', 'NUEVO', 1, '2004-01-01', 0, 'C');
)sql") + QString::fromLatin1(kInsumosStockConfiguracion) +
            QStringLiteral(R"sql(
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Cantidad)
  SELECT TC, IDCOMPROBANTE, 1, 1, 'A', 1 FROM V_MV_Cpte;
)sql"));
    const struct {
        const char* orden;
        Lineas movidos;  // empty: the selection fails
    } casos[] = {
        {"DMY", {"NUEVO|1|1.0|A|-1.0"}},
        {"MDY", {"FEBRERO|1|1.0|A|-1.0", "NUEVO|1|1.0|A|-1.0"}},  // 3 January 2003
        {"YMD", {}},  // year 1, month 3, day 2003: no date
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.orden);
        Sqlite3("DELETE FROM V_MV_STOCK; DELETE FROM TA_CONFIGURACION;");
        const P::Salida simulada =
            Corre(QStringLiteral("--dry-run"), {{"REMITOS_ORDEN_FECHA", caso.orden}});
        EXPECT_EQ(QString::fromUtf8(simulada.salida).count(QStringLiteral("INSERT INTO")),
                  qsizetype(caso.movidos.size()))
            << simulada.Todo();
        const P::Salida s = Corre(QStringLiteral("--batch"), {{"REMITOS_ORDEN_FECHA", caso.orden}});
        EXPECT_EQ(Movimientos(), caso.movidos) << s.Todo();
        if (!caso.movidos.empty()) {
            EXPECT_EQ(s.codigo, CodigoSalida::Bien) << s.Todo();
            EXPECT_EQ(simulada.codigo, CodigoSalida::Bien) << simulada.Todo();
            continue;
        }
        EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
        EXPECT_EQ(simulada.codigo, CodigoSalida::ConFallas) << simulada.Todo();
        EXPECT_TRUE(simulada.salida.isEmpty()) << simulada.Todo();
        EXPECT_EQ(Sqlite3("SELECT count(*) FROM TA_CONFIGURACION;").trimmed(), QStringLiteral("0"))
            << "the configuration key was written";
        for (const P::Salida* salida : {&s, &simulada}) {
            const QString errores = QString::fromUtf8(salida->errores);
            // Stopped before anything was written, in one line.
            EXPECT_TRUE(errores.contains(QStringLiteral("no se escribió nada"))) << salida->Todo();
            EXPECT_EQ(errores.trimmed().count(u'\n'), 0) << salida->Todo();
            EXPECT_TRUE(errores.contains(QStringLiteral("REMITOS_ORDEN_FECHA")) &&
                        errores.contains(QStringLiteral("01/03/2003")))
                << "the reason: " << salida->Todo();
        }
    }
}

// The file's own foreign keys hold on the program's connection: a movement whose article the
// file does not know is refused, and its voucher with it (nothing of it is written).
TEST_F(ArchivoAjenoTest, LasClavesForaneasDelArchivoSeRespetan) {
    Sqlite3(R"sql(
CREATE TABLE articulos (id TEXT PRIMARY KEY);
INSERT INTO articulos VALUES ('A1');
CREATE TABLE V_MV_Cpte (TC TEXT, IDCOMPROBANTE TEXT, IdComplemento INTEGER, FECHA TEXT,
  ANULADA INTEGER, Cuenta TEXT);
CREATE TABLE V_Mv_CpteInsumos (TC TEXT, IdComprobante TEXT, IdComplemento INTEGER,
  Renglon INTEGER, IdArticulo TEXT, Descripcion TEXT, IdUnidad TEXT, Cantidad REAL, Costo REAL,
  Importe REAL, CLASEPRECIO INTEGER);
CREATE TABLE V_MV_STOCK (TC TEXT, IDCOMPROBANTE TEXT, IDCOMPLEMENTO INTEGER, SECUENCIA REAL,
  FECHA TEXT, IDARTICULO TEXT REFERENCES articulos (id), DESCRIPCION TEXT, IDUNIDAD TEXT,
  CANTIDAD REAL, COSTO REAL, PRECIOVENTA REAL, CLASEPRECIO INTEGER, IDDEPOSITO TEXT,
  IDMOTIVOSTOCK TEXT, CUENTAPROVEEDOR TEXT);
CREATE TABLE TA_CONFIGURACION (Grupo TEXT, Clave TEXT, Valor TEXT);
INSERT INTO V_MV_Cpte VALUES ('RM', 'R-1', 1, '2004-01-01', 0, 'C');
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Cantidad)
  VALUES ('RM', 'R-1', 1, 1, 'A1', 1), ('RM', 'R-1', 1, 2, 'NO-EXISTE', 2);
)sql");
    const P::Salida s = Corre(QStringLiteral("--batch"));
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    EXPECT_EQ(DelResumenDeLote(s.errores, "remitos rechazados"), 1) << s.Todo();
    EXPECT_EQ(Movimientos(), Lineas{});
    EXPECT_EQ(Sqlite3("PRAGMA foreign_key_check;"), QString());
}

}  // namespace
