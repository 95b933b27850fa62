// The database fixture and the schema it builds, on every backend.

#include <gtest/gtest.h>

#include "components/ClsDatos.h"
#include "components/Recordset.h"
#include "components/Transaccion.h"
#include "support/BasePrueba.h"

namespace {

// These names go into SQL as they stand, without passing through Tabla(), so their letter case has
// to match the catalog where the server compares it.
const QStringList kTablas = {QStringLiteral("V_MV_Cpte"), QStringLiteral("V_Mv_CpteInsumos"),
                             QStringLiteral("V_MV_STOCK"), QStringLiteral("TA_CONFIGURACION")};

// The marker takes the article as an SQL expression, quotes included, so a caller can pass either
// a quoted code or a bare NULL. Everything else is fixed: running it twice repeats TC,
// IDCOMPROBANTE, IDCOMPLEMENTO and SECUENCIA.
const QString kMovimiento = QStringLiteral(
    "INSERT INTO V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, FECHA, IDARTICULO, "
    "DESCRIPCION, IDUNIDAD, CANTIDAD, COSTO, PRECIOVENTA, CLASEPRECIO, IDDEPOSITO, "
    "IDMOTIVOSTOCK, CUENTAPROVEEDOR) VALUES ('RM', '0001-00000001', 1, 1, "
    "'2003-03-05 00:00:00', %1, 'Caño galvanizado ½\"', 'MT', -2.5, 3.1, 4.55, 1, '   1', "
    "'   1', 'CLI-0001')");

// The selection of pending delivery notes, as the back-fill run writes it, with the table
// names and the cut-off as the component spells them for the connection.
QString Pendientes(ClsDatos& d) {
    const QString cpte = d.NombreDeTabla(QStringLiteral("V_MV_Cpte"));
    const QString stock = d.NombreDeTabla(QStringLiteral("V_MV_Stock"));
    // The outer join gives NULL stock columns to a voucher without movements, and the test on TC
    // keeps just those. All three key columns take part, so a movement of another IdComplemento
    // does not hide a voucher. The cut-off is strict: a voucher dated exactly on it stays out.
    return QStringLiteral(
               "SELECT  %1.* FROM %2 LEFT OUTER JOIN %3 ON %2.IdComplemento = %3.IdComplemento "
               "AND %2.TC = %3.TC AND %2.IDCOMPROBANTE = %3.IDCOMPROBANTE WHERE (%3.TC IS NULL) "
               "AND %2.TC = 'RM' AND (%2.FECHA > %4) AND (%2.ANULADA = 0)")
        .arg(d.NombreDeTabla(QStringLiteral("v_mv_cpte")), cpte, stock,
             d.LiteralDeCorte(QStringLiteral("01/03/2003")));
}

// Number and date are pasted between quotes as given, so neither may contain a quote. The
// statement ends without a semicolon; callers that chain several add it themselves. The doubled
// quote in the name is stored as one: D'Alessandro.
QString Cabecera(const QString& numero, const QString& fecha, int complemento = 1) {
    return QStringLiteral(
               "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta, "
               "RazonSocial, Total) VALUES ('RM', '%1', %2, '%3', 0, 'CLI-0001', "
               "'Construcciones D''Alessandro', 10.5)")
        .arg(numero)
        .arg(complemento)
        .arg(fecha);
}

class BasePruebaTest : public PruebaConBase {};

TEST_P(BasePruebaTest, UnaBaseNuevaTieneLasCuatroTablasVacias) {
    for (const QString& tabla : kTablas)
        EXPECT_EQ(Base().Valor(QStringLiteral("SELECT COUNT(*) FROM ") + tabla).toInt(), 0)
            << tabla.toStdString();
}

TEST_P(BasePruebaTest, GuardaYDevuelveUnaFilaDeCadaTabla) {
    // All the inserts travel in one string, separated by semicolons. Inside an SQL literal each
    // pair of quotes stands for one, so the four after "x 2" are stored as two, which is what the
    // description read below must show.
    Base().Ejecuta(
        Cabecera(QStringLiteral("0001-00000001"), QStringLiteral("2003-03-05 00:00:00")) +
        QStringLiteral(";"
                       "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, "
                       "Renglon, IdArticulo, Descripcion, IdUnidad, Cantidad, Costo, "
                       "Importe, CLASEPRECIO) VALUES ('RM', '0001-00000001', 1, 1, "
                       "'TOR-14X2', 'Tornillo 1/4\" x 2'''' acero', 'UN', 6, 0.13, "
                       "0.21, 1);"
                       "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES "
                       "('DATOS', 'TituloClientes', 'Clientes');") +
        kMovimiento.arg(QStringLiteral("'CAN-GALV-12'")));

    // Any letter case names a table, except where the server compares names with regard to
    // it (MariaDB on Linux): there the catalog's spelling.
    EXPECT_EQ(Base()
                  .Valor(QStringLiteral("SELECT RazonSocial FROM ") +
                         Base().Tabla(QStringLiteral("v_mv_cpte")))
                  .toString(),
              QStringLiteral("Construcciones D'Alessandro"));
    EXPECT_EQ(Base()
                  .Valor(QStringLiteral("SELECT Descripcion FROM ") +
                         Base().Tabla(QStringLiteral("V_MV_CPTEINSUMOS")))
                  .toString(),
              QStringLiteral("Tornillo 1/4\" x 2'' acero"));
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT Valor FROM TA_CONFIGURACION")).toString(),
              QStringLiteral("Clientes"));

    const auto movimientos =
        Base().Filas(QStringLiteral("SELECT DESCRIPCION, CANTIDAD, IDDEPOSITO, SECUENCIA FROM ") +
                     Base().Tabla(QStringLiteral("V_MV_Stock")));
    // Stops here if the row is missing, because the lines below index into it.
    ASSERT_EQ(movimientos.size(), 1);
    EXPECT_EQ(movimientos[0][0].toString(), QStringLiteral("Caño galvanizado ½\""));
    EXPECT_DOUBLE_EQ(movimientos[0][1].toDouble(), -2.5);
    // The three leading spaces belong to the value; a column or driver that trimmed them would
    // break this comparison.
    EXPECT_EQ(movimientos[0][2].toString(), QStringLiteral("   1"));
    EXPECT_DOUBLE_EQ(movimientos[0][3].toDouble(), 1.0);
}

TEST_P(BasePruebaTest, CadaBaseEsNuevaEIndependiente) {
    // The row goes in before the second database is created, so a shared or copied database would
    // show a count of 1 in the new one instead of 0.
    Base().Ejecuta(
        Cabecera(QStringLiteral("0001-00000001"), QStringLiteral("2003-03-05 00:00:00")));
    auto otra = BasePrueba::Crea(GetParam());
    ASSERT_NE(otra, nullptr);
    EXPECT_NE(otra->BaseDeDatos(), Base().BaseDeDatos());
    EXPECT_NE(otra->Carpeta(), Base().Carpeta());
    EXPECT_EQ(otra->Valor(QStringLiteral("SELECT COUNT(*) FROM V_MV_Cpte")).toInt(), 0);
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT COUNT(*) FROM V_MV_Cpte")).toInt(), 1);
}

TEST_P(BasePruebaTest, ElEsquemaRechazaMovimientosRepetidosOSinArticulo) {
    Base().Ejecuta(kMovimiento.arg(QStringLiteral("'CAN-GALV-12'")));
    QString error;
    // Only the article differs from the row already stored, so the refusal has to come from the
    // four key columns.
    EXPECT_FALSE(Base().Intenta(kMovimiento.arg(QStringLiteral("'OTRO'")), &error))
        << "the same TC, IDCOMPROBANTE, IDCOMPLEMENTO and SECUENCIA twice";
    EXPECT_FALSE(error.isEmpty());
    // With the table emptied, the next insert cannot fail as a duplicate; the NULL article is the
    // only reason left for a refusal.
    Base().Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK"));
    EXPECT_FALSE(Base().Intenta(kMovimiento.arg(QStringLiteral("NULL"))));
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT COUNT(*) FROM V_MV_STOCK")).toInt(), 0);
}

TEST_P(BasePruebaTest, LaConfiguracionAdmiteClavesRepetidas) {
    // Both rows share Clave and differ in Grupo, so a unique key on Clave alone would refuse the
    // second one.
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('DATOS', 'CFondo', '1');"
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('COLORES', 'CFondo', '2')"));
    EXPECT_EQ(
        Base()
            .Valor(QStringLiteral("SELECT COUNT(*) FROM TA_CONFIGURACION WHERE CLAVE = 'CFondo'"))
            .toInt(),
        2);
}

// The cut-off as the component writes it for the server: '01/03/2003' where the server reads
// it by its date order, ISO where it would not read it at all (MariaDB).
TEST_P(BasePruebaTest, LasFechasSeComparanComoFechas) {
    // The dates tell the possible misreadings apart. Compared as text, all five start with "2" and
    // would exceed "01/03/2003". With day and month swapped the cut-off would be 3 January 2003,
    // and vouchers 2, 3, 4 and 5 would pass. Read as 1 March it leaves 4 and 5, since voucher 3
    // falls exactly on the limit and the comparison is strict.
    Base().Ejecuta(
        Cabecera(QStringLiteral("0001-00000001"), QStringLiteral("2002-12-31 23:59:00")) + u';' +
        Cabecera(QStringLiteral("0001-00000002"), QStringLiteral("2003-02-15 00:00:00")) + u';' +
        Cabecera(QStringLiteral("0001-00000003"), QStringLiteral("2003-03-01 00:00:00")) + u';' +
        Cabecera(QStringLiteral("0001-00000004"), QStringLiteral("2003-03-02 00:00:00")) + u';' +
        Cabecera(QStringLiteral("0001-00000005"), QStringLiteral("2004-01-02 08:00:00")));
    ClsDatos d;
    Base().Conecta(d);
    const auto filas = Base().Filas(QStringLiteral("SELECT IDCOMPROBANTE FROM V_MV_Cpte WHERE "
                                                   "FECHA > %1 ORDER BY IDCOMPROBANTE")
                                        .arg(d.LiteralDeCorte(QStringLiteral("01/03/2003"))));
    ASSERT_EQ(filas.size(), 2);
    EXPECT_EQ(filas[0][0].toString(), QStringLiteral("0001-00000004"));
    EXPECT_EQ(filas[1][0].toString(), QStringLiteral("0001-00000005"));
}

TEST_P(BasePruebaTest, ClsDatosSeConectaALaBaseDeLaPrueba) {
    // The row is written through the fixture's connection and read through the component's, so
    // finding it proves that both are on the same database.
    Base().Ejecuta(
        QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('DATOS', "
                       "'UsaConsultaLike', 'SI')"));
    ClsDatos datos;
    Base().Conecta(datos);
    ASSERT_TRUE(datos.EstaConectado());
    Recordset rs;
    datos.AbreRecordset(
        QStringLiteral("SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'UsaConsultaLike'"), rs);
    ASSERT_FALSE(rs.Bof());
    EXPECT_EQ(rs.Valor(QStringLiteral("Valor")).toString(), QStringLiteral("SI"));
}

// The demonstration data holds the cases that its header describes.
TEST_P(BasePruebaTest, LosDatosDeDemostracionTienenLosCasosDescritos) {
    Base().Ejecuta(BasePrueba::Guion(QStringLiteral("db/sqlite/demo.sql")));
    // Errors recorded while the script loads end the test here; otherwise the counts below would
    // be checked against half-loaded data.
    ASSERT_FALSE(HasFailure());

    ClsDatos d;
    Base().Conecta(d);
    const QString pendientesSql = Pendientes(d);
    // The selection becomes a derived table, which is why it needs the alias p. The ordering makes
    // the first number predictable.
    const auto pendientes =
        Base().Filas(QStringLiteral("SELECT TC, IDCOMPROBANTE, IdComplemento FROM (") +
                     pendientesSql + QStringLiteral(") p ORDER BY IDCOMPROBANTE, IdComplemento"));
    ASSERT_EQ(pendientes.size(), 30);
    QStringList numeros;
    for (const auto& fila : pendientes) numeros.append(fila[1].toString());
    EXPECT_EQ(numeros.first(), QStringLiteral("0001-00001201"));
    // Two pending rows share this number, so the number alone does not identify a voucher.
    EXPECT_EQ(numeros.count(QStringLiteral("0001-00001260")), 2);
    EXPECT_TRUE(numeros.contains(QStringLiteral("0001-00001261")));
    for (const char* excluido :
         {"0001-00001262", "0001-00001263", "0001-00001101", "0001-00001150", "0001-00001199",
          "0001-00001264", "0001-00001265", "0001-00000871", "0001-00000093"})
        EXPECT_FALSE(numeros.contains(QString::fromLatin1(excluido))) << excluido;

    // The line items that a run turns into movements: one per item and pending voucher.
    const QVariant movimientos =
        Base().Valor(QStringLiteral("SELECT COUNT(*) FROM (") + pendientesSql +
                     QStringLiteral(") p JOIN V_Mv_CpteInsumos i "
                                    "ON i.TC = p.TC AND i.IdComprobante = p.IDCOMPROBANTE"));
    EXPECT_EQ(movimientos.toInt(), 109);
    EXPECT_GE(Base().Valor(QStringLiteral("SELECT COUNT(*) FROM TA_CONFIGURACION")).toInt(), 3);
}

// The fixture's own connection stores and reads texts exactly and reads a backslash in its
// literals as a plain character on every backend (on MariaDB Qt's driver would not, see
// BasePrueba.h).
TEST_P(BasePruebaTest, SuConexionGuardaYLeeLosTextosByteAByte) {
    // The texts ending in a backslash, or with one before a quote, matter most: if the server took
    // the backslash as an escape, the closing quote of the literal would be swallowed. The others
    // cover accents, Japanese, a character beyond 16 bits and control characters.
    const char* const textos[] = {"SI",    "HIE-Ø8", "CLI-ÚNICO", "ØÙÚÛ", "a\\b",
                                  "fin\\", "\\'",    "ペン",      "a😀b",  "tab\tcr\rlf\n"};
    for (const char* texto : textos) {
        const QString t = QString::fromUtf8(texto);
        SCOPED_TRACE(texto);
        // Deleting first leaves a single row, so the reads below need no condition. Quotes are
        // doubled, as standard SQL asks, and backslashes are left alone.
        Base().Ejecuta(QStringLiteral("DELETE FROM TA_CONFIGURACION; INSERT INTO "
                                      "TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('G', 'k', "
                                      "'%1')")
                           .arg(QString(t).replace(u'\'', QStringLiteral("''"))));
        // Comparing the hexadecimal form shows what the server really holds, whatever the driver
        // does when decoding: "SI" must give 5349. The plain read after it checks the way back, so
        // two conversion errors that cancel out cannot pass.
        EXPECT_EQ(Base()
                      .Valor(QStringLiteral("SELECT %1 FROM TA_CONFIGURACION")
                                 .arg(Base().Hex(QStringLiteral("Valor"))))
                      .toString(),
                  QString::fromLatin1(t.toUtf8().toHex().toUpper()));
        EXPECT_EQ(Base().Valor(QStringLiteral("SELECT Valor FROM TA_CONFIGURACION")).toString(), t);
    }
}

// Each test above runs once per backend in the list, with the backend as its parameter.
INSTANTIATE_TEST_SUITE_P(Bases, BasePruebaTest, testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

// ---- On a server ----

class BaseDeServidorTest : public PruebaConBase {};

// A server's database goes with the fixture even while a session of the program is still on
// it inside a transaction (a test that ends early leaves one behind). An SQLite file goes
// with its folder.
TEST_P(BaseDeServidorTest, LaBaseSeBorraAunConUnaSesionAbierta) {
    auto otra = BasePrueba::Crea(GetParam());
    ASSERT_TRUE(otra);
    const QString nombre = otra->BaseDeDatos();
    // Each server keeps its list of databases in a catalog of its own. The question is asked
    // through Base(), whose connection outlives the database being removed.
    const QString existe =
        GetParam() == Backend::MariaDb
            ? QStringLiteral(
                  "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE "
                  "SCHEMA_NAME = '%1'")
                  .arg(nombre)
            : QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(nombre);
    ASSERT_EQ(Base().Valor(existe).toInt(), 1);
    ClsDatos sesion;
    otra->Conecta(sesion);
    // The insert stays uncommitted, so the session is inside a transaction that has touched a
    // table when the database has to go.
    Transaccion abierta(sesion);
    sesion.Ejecuta(kMovimiento.arg(QStringLiteral("'CAN-GALV-12'")));
    // Destroying the fixture object is what drops the database; the count of 0 below confirms it
    // while the session object still exists.
    otra.reset();
    EXPECT_EQ(Base().Valor(existe).toInt(), 0);
    EXPECT_FALSE(HasFailure()) << "the fixture could not drop its database";
}

// Uses the list of servers instead of all backends, because the catalog queries above exist only
// there.
INSTANTIATE_TEST_SUITE_P(Servidor, BaseDeServidorTest, testing::ValuesIn(ServidoresDePrueba()),
                         NombreBackend);

}  // namespace
