#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "components/ClsDatos.h"
#include "components/Recordset.h"
#include "components/Transaccion.h"
#include "components/datos/sqlite/FechaSqlite.h"
#include "components/soporte/Ajustes.h"
#include "components/soporte/ErrorSistema.h"

// The embedded database's connection on files another program made: the re-check finds the
// rows written with the run's literals whatever the columns' types, the file's foreign keys
// hold, the cut-off is refused where the date order cannot read it, a view's date column
// compares as a date, and the system's tables are told from other objects.
namespace {

using Orden = Ajustes::OrdenFecha;

class SesionSqliteTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(carpeta_.isValid()); }

    QString Ruta() const { return carpeta_.filePath(QStringLiteral("ajena.db")); }

    // The file as another program leaves it: made through the library alone.
    void Crea(const char* guion) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(Ruta()).constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, guion, nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << guion;
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // A connection of the program to the file, in the given date order.
    std::unique_ptr<ClsDatos> Conecta(Orden orden = Orden::DiaMesAnio,
                                      ModoConexion modo = ModoConexion::LecturaEscritura) {
        auto d = std::make_unique<ClsDatos>();
        d->Configura(QStringLiteral("PostgreSQL Unicode"), orden);
        d->setBaseDeDatos(Ruta());
        d->Conecta(true, modo, QString());
        EXPECT_TRUE(d->EstaConectado()) << d->UltimoError().toStdString();
        return d;
    }

    QTemporaryDir carpeta_;
};

// ---- The re-check against doubling ----

ClavesDeTabla ClavesDeStock(std::vector<QVariantList> claves) {
    return {
        QStringLiteral("V_MV_STOCK"),
        {QStringLiteral("IdComplemento"), QStringLiteral("TC"), QStringLiteral("IDCOMPROBANTE")},
        {QStringLiteral("@"), QStringLiteral("'"), QStringLiteral("'")},
        std::move(claves)};
}

class RevisionTest : public SesionSqliteTest, public ::testing::WithParamInterface<const char*> {};

// Each key as the selection may deliver it from a file made elsewhere, written with the run's
// own literals into key columns of the declared type, is found again; a key that differs is
// not, and NULL finds only NULL.
TEST_P(RevisionTest, LoQueLaCorridaEscribeSeEncuentraOtraVez) {
    const QByteArray tipo = GetParam();
    Crea(QByteArray("CREATE TABLE V_MV_STOCK (IDCOMPLEMENTO " + tipo + ", TC " + tipo +
                    ", IDCOMPROBANTE " + tipo + ", SECUENCIA REAL)")
             .constData());
    const std::vector<QVariantList> escritas = {
        {qlonglong(1), QStringLiteral("RM"), QStringLiteral("A-1")},
        {QStringLiteral("1"), QStringLiteral("RM"), QStringLiteral("A-2")},  // text from a CSV
        {QVariant(), QStringLiteral("RM"), QStringLiteral("A-3")},
        {1.0, QStringLiteral("RM"), QStringLiteral("A-4")},
        {qlonglong(2), QStringLiteral("RM"), qlonglong(1201)},  // a number stored as one
        {QStringLiteral(" 7 "), QStringLiteral("RM"), QStringLiteral("0042")},
    };
    auto d = Conecta();
    for (const QVariantList& c : escritas)
        d->Ejecuta(QStringLiteral("INSERT INTO V_MV_STOCK (IDCOMPLEMENTO, TC, IDCOMPROBANTE, "
                                  "SECUENCIA) VALUES (%1, %2, %3, 1)")
                       .arg(d->FormatoSQL(c[0], QStringLiteral("@")),
                            d->FormatoSQL(c[1], QStringLiteral("'")),
                            d->FormatoSQL(c[2], QStringLiteral("'"))));
    EXPECT_EQ(d->TienenFilas(ClavesDeStock(escritas)), std::vector<bool>(escritas.size(), true));

    const std::vector<QVariantList> otras = {
        {QVariant(), QStringLiteral("RM"), QStringLiteral("A-1")},
        {qlonglong(2), QStringLiteral("RM"), QStringLiteral("A-1")},
        {qlonglong(1), QStringLiteral("RM"), QStringLiteral("A-3")},
        {qlonglong(1), QStringLiteral("FA"), QStringLiteral("A-1")},
        {qlonglong(2), QStringLiteral("RM"), QStringLiteral("1202")},
    };
    EXPECT_EQ(d->TienenFilas(ClavesDeStock(otras)), std::vector<bool>(otras.size(), false));
}

INSTANTIATE_TEST_SUITE_P(TiposDeColumna, RevisionTest,
                         ::testing::Values("", "INTEGER", "TEXT", "REAL", "NUMERIC", "BLOB",
                                           "VARCHAR(13)"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string t = info.param;
                             return t.empty() ? std::string("SinTipo") : t.substr(0, t.find('('));
                         });

// ---- The file's foreign keys ----

TEST_F(SesionSqliteTest, LasClavesForaneasDelArchivoSeCumplen) {
    Crea(
        "CREATE TABLE articulos (id TEXT PRIMARY KEY); INSERT INTO articulos VALUES ('A1');"
        "CREATE TABLE movimientos (articulo TEXT REFERENCES articulos (id));");
    auto d = Conecta();
    d->Ejecuta(QStringLiteral("INSERT INTO movimientos VALUES ('A1')"));
    EXPECT_THROW(d->Ejecuta(QStringLiteral("INSERT INTO movimientos VALUES ('NO-EXISTE')")),
                 ErrorSistema);
    EXPECT_EQ(d->Escalar(QStringLiteral("SELECT count(*) FROM movimientos"), {}).toInt(), 1);
}

// ---- The cut-off under each date order ----

TEST_F(SesionSqliteTest, UnCorteQueElOrdenNoLeeSeRechaza) {
    Crea("CREATE TABLE t (x)");
    for (const Orden orden : {Orden::DiaMesAnio, Orden::MesDiaAnio}) {
        auto d = Conecta(orden);
        EXPECT_EQ(d->LiteralDeCorte(QStringLiteral("01/03/2003")), QStringLiteral("'01/03/2003'"));
    }
    auto d = Conecta(Orden::AnioMesDia);
    EXPECT_EQ(d->LiteralDeCorte(QStringLiteral("2003/03/01")), QStringLiteral("'2003/03/01'"));
    try {
        d->LiteralDeCorte(QStringLiteral("01/03/2003"));
        ADD_FAILURE() << "year 1, month 3, day 2003 is no date";
    } catch (const ErrorSistema& e) {
        EXPECT_TRUE(e.descripcion.contains(QStringLiteral("01/03/2003")) &&
                    e.descripcion.contains(QStringLiteral("YMD")) &&
                    e.descripcion.contains(QStringLiteral("REMITOS_ORDEN_FECHA")))
            << e.descripcion.toStdString();
    }
}

// ---- Dates the cut-off can judge ----

struct CasoFecha {
    const char* valor;  // an SQL expression
    Orden orden;
    int esFecha;
    int ilegible = 1 - esFecha;  // never after the cut-off although no date
};

class EsFechaTest : public SesionSqliteTest, public ::testing::WithParamInterface<CasoFecha> {};

// Only a text the collation reads as a date compares as one; what never compares after the
// cut-off without being a date is what the run reports.
TEST_P(EsFechaTest, SoloUnTextoQueSeLeeComoFecha) {
    const CasoFecha& c = GetParam();
    Crea("CREATE TABLE t (x)");
    auto d = Conecta(c.orden);
    EXPECT_EQ(
        d->Escalar(QStringLiteral("SELECT REMITOS_ES_FECHA(%1)").arg(QString::fromUtf8(c.valor)),
                   {}),
        QVariant(qlonglong(c.esFecha)))
        << c.valor;
    EXPECT_EQ(d->Escalar(QStringLiteral("SELECT count(*) FROM (SELECT %1 AS FECHA) WHERE %2")
                             .arg(QString::fromUtf8(c.valor),
                                  d->CondicionDeFechaIlegible(QStringLiteral("FECHA"))),
                         {})
                  .toInt(),
              c.ilegible)
        << c.valor;
}

INSTANTIATE_TEST_SUITE_P(
    Valores, EsFechaTest,
    ::testing::Values(CasoFecha{"'2004-01-05'", Orden::DiaMesAnio, 1},
                      CasoFecha{"'2004-01-05 10:00:00.250'", Orden::DiaMesAnio, 1},
                      CasoFecha{"'05/01/2004'", Orden::DiaMesAnio, 1},
                      CasoFecha{"'31/01/2004'", Orden::MesDiaAnio, 0},
                      CasoFecha{"'2004/01/05'", Orden::AnioMesDia, 1},
                      CasoFecha{"'05/01/2004'", Orden::AnioMesDia, 0},
                      CasoFecha{"'05-01-2004'", Orden::DiaMesAnio, 0},
                      CasoFecha{"'2004-01-05T10:00:00+02:00'", Orden::DiaMesAnio, 0},
                      CasoFecha{"'31/02/2004'", Orden::DiaMesAnio, 0},
                      CasoFecha{"''", Orden::DiaMesAnio, 0},
                      CasoFecha{"NULL", Orden::DiaMesAnio, 0},
                      CasoFecha{"2453010.5", Orden::DiaMesAnio, 0},
                      CasoFecha{"20040105", Orden::DiaMesAnio, 0},
                      // Selected whatever it holds: every blob sorts after every text.
                      CasoFecha{"CAST('2004-01-05' AS BLOB)", Orden::DiaMesAnio, 0, 0}));

// ---- A view's date column ----

TEST_F(SesionSqliteTest, LaColumnaDeUnaVistaSeComparaComoFecha) {
    Crea(
        "CREATE TABLE cabeceras (alta TEXT, n INTEGER);"
        "INSERT INTO cabeceras VALUES ('2002-11-20', 1), ('2003-03-01', 2), ('2003-03-02', 3),"
        " ('2010-01-01 08:00', 4);"
        "CREATE VIEW V_MV_Cpte AS SELECT n, alta AS Fecha FROM cabeceras;"
        "CREATE VIEW sin_fecha AS SELECT n FROM cabeceras;");
    auto d = Conecta();
    const QString objetos = QStringLiteral("SELECT group_concat(name) FROM main.sqlite_master");
    const QVariant antes = d->Escalar(objetos, {});
    for (int vez = 0; vez < 2; ++vez) EXPECT_TRUE(d->ComparaComoFecha("V_MV_Cpte", "FECHA"));
    EXPECT_EQ(d->Escalar(QStringLiteral("SELECT group_concat(n) FROM (SELECT n FROM V_MV_Cpte "
                                        "WHERE FECHA > '01/03/2003' ORDER BY n)"),
                         {}),
              QVariant(QStringLiteral("3,4")));
    // Nothing to cover: a view without the column, an object that does not exist.
    EXPECT_TRUE(d->ComparaComoFecha("sin_fecha", "FECHA"));
    EXPECT_TRUE(d->ComparaComoFecha("no_existe", "FECHA"));
    EXPECT_EQ(d->Escalar(QStringLiteral("SELECT count(*) FROM temp.sqlite_master"), {}).toInt(), 1);
    EXPECT_EQ(d->Escalar(objetos, {}), antes) << "the file itself must not change";
}

// ---- Line items of a table without an index ----

// Each key's rows as "Renglon:IdArticulo" in the order read, keys separated by "|".
std::string Insumos(ClsDatos& d, const std::vector<QVariantList>& claves) {
    std::vector<Recordset> leidos =
        d.LeePorClaves({QStringLiteral("V_Mv_CpteInsumos"),
                        {QStringLiteral("TC"), QStringLiteral("IdComprobante")},
                        {QStringLiteral("'"), QStringLiteral("'")},
                        claves});
    QStringList texto;
    for (Recordset& rs : leidos) {
        QStringList filas;
        for (; !rs.Eof(); rs.MoveNext())
            filas << rs.Valor(QStringLiteral("Renglon")).toString() + u':' +
                         rs.Valor(QStringLiteral("IdArticulo")).toString();
        texto << filas.join(u',');
    }
    return texto.join(u'|').toStdString();
}

// Without an index a key's rows are found through a map of the keys made once, not by
// reading the table per key: the same rows in the same (rowid) order as with an index, by
// the columns' own collation and affinity; the map follows what another connection commits
// and what a rollback takes back.
TEST_F(SesionSqliteTest, SinIndiceLosInsumosSonLosMismosYEnElMismoOrden) {
    Crea(
        "CREATE TABLE V_Mv_CpteInsumos (TC TEXT COLLATE NOCASE, IdComprobante VARCHAR(13),"
        " Renglon INTEGER, IdArticulo TEXT);"
        "INSERT INTO V_Mv_CpteInsumos VALUES ('RM', 'A', 2, 'a2'), ('FA', 'A', 1, 'f1'),"
        " ('rm', 'A', 1, 'a1'), ('RM', 42, 1, 'n1'), ('RM', 'B ', 1, 'b1'), ('RM', 'A', 3, 'a3');");
    const std::vector<QVariantList> claves = {{QStringLiteral("RM"), QStringLiteral("A")},
                                              {QStringLiteral("RM"), QStringLiteral("42")},
                                              {QStringLiteral("RM"), QStringLiteral("B")},
                                              {QStringLiteral("RM"), QStringLiteral("Z")}};
    const std::string esperado = "2:a2,1:a1,3:a3|1:n1||";
    auto d = Conecta();
    EXPECT_EQ(Insumos(*d, claves), esperado);
    EXPECT_EQ(d->Escalar(QStringLiteral("SELECT count(*) FROM temp.sqlite_master WHERE type = "
                                        "'table' AND name LIKE 'remitos_mapa%'"),
                         {})
                  .toInt(),
              1)
        << "no map was made for a table without an index";

    // Another program adds a line item; a rollback takes the map made in its transaction.
    Crea("INSERT INTO V_Mv_CpteInsumos VALUES ('RM', 'Z', 1, 'z1');");
    {
        Transaccion deshecha(*d);  // rolled back at the end of the block
        EXPECT_EQ(Insumos(*d, claves), esperado + "1:z1");
    }
    EXPECT_EQ(Insumos(*d, claves), esperado + "1:z1");

    // The same with an index, read by the table's own index.
    Crea("CREATE INDEX ix ON V_Mv_CpteInsumos (TC, IdComprobante);");
    auto conIndice = Conecta();
    EXPECT_EQ(Insumos(*conIndice, claves), esperado + "1:z1");
    EXPECT_EQ(
        conIndice->Escalar(QStringLiteral("SELECT count(*) FROM temp.sqlite_master"), {}).toInt(),
        0);
}

// ---- The system's tables ----

TEST_F(SesionSqliteTest, LasTablasQueFaltanSeNombran) {
    Crea(
        "CREATE TABLE v_mv_cpte (x); CREATE TABLE otra (x);"
        "CREATE VIEW V_MV_STOCK AS SELECT * FROM otra;");
    const QStringList delSistema = {QStringLiteral("V_MV_Cpte"), QStringLiteral("V_Mv_CpteInsumos"),
                                    QStringLiteral("V_MV_STOCK"),
                                    QStringLiteral("TA_CONFIGURACION")};
    auto d = Conecta();
    EXPECT_EQ(d->TablasQueFaltan(delSistema).join(u',').toStdString(),
              "V_Mv_CpteInsumos,TA_CONFIGURACION");
}

// Opening a file another program holds locked already waits: whoever listens hears of it
// then, before the connection is there, and the open succeeds once the lock is gone.
TEST_F(SesionSqliteTest, LaEsperaAlAbrirSeAvisa) {
    Crea("CREATE TABLE V_MV_STOCK (x);");
    sqlite3* otro = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Ruta()).constData(), &otro), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(otro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread suelta([otro] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        sqlite3_exec(otro, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    std::atomic<int> avisos{0};
    QString motivo;
    auto d = std::make_unique<ClsDatos>();
    d->Configura(QStringLiteral("PostgreSQL Unicode"), Orden::DiaMesAnio);
    d->setBaseDeDatos(Ruta());
    d->Conexion()->setCommandTimeout(10);
    d->AlEsperar([&](const QString& m, int, int limite) {
        ++avisos;
        motivo = m;
        EXPECT_EQ(limite, 10);
    });
    d->Conecta(true, ModoConexion::LecturaEscritura, QString());
    suelta.join();
    sqlite3_close(otro);
    EXPECT_TRUE(d->EstaConectado()) << d->UltimoError().toStdString();
    EXPECT_GE(avisos.load(), 1) << "the wait while opening was not told";
    EXPECT_TRUE(motivo.startsWith(QStringLiteral("otro programa tiene bloqueada la base de datos")))
        << motivo.toStdString();
}

// A file another program holds locked has its tables all the same.
TEST_F(SesionSqliteTest, UnArchivoBloqueadoNoPasaPorAjeno) {
    Crea(
        "CREATE TABLE V_MV_Cpte (x); CREATE TABLE V_Mv_CpteInsumos (x);"
        "CREATE TABLE V_MV_STOCK (x); CREATE TABLE TA_CONFIGURACION (x);");
    auto d = Conecta();
    d->Conexion()->setCommandTimeout(0);  // no wait for the lock
    sqlite3* otro = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Ruta()).constData(), &otro), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(otro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(d->Escalar(QStringLiteral("SELECT count(*) FROM V_MV_STOCK"), {}), ErrorSistema)
        << "the lock must be in the way";
    EXPECT_EQ(d->TablasQueFaltan({QStringLiteral("V_MV_Cpte"), QStringLiteral("V_Mv_CpteInsumos"),
                                  QStringLiteral("V_MV_STOCK"), QStringLiteral("TA_CONFIGURACION")})
                  .join(u',')
                  .toStdString(),
              "");
    sqlite3_exec(otro, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(otro);
}

}  // namespace
