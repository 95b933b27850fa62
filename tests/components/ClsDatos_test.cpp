/*
 * Exercises ClsDatos, Recordset and Transaccion against real databases. Two tests cover
 * connections that must fail; the others run once for each backend offered to the tests. In those,
 * datos_ is the connection under test, while Base() usually prepares rows and reads results back,
 * so what datos_ wrote is not judged only by its own reading. Recordsets are followed from opening
 * through moving, reading and updating, and transactions through confirming, undoing and leaving
 * scope.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include "components/ClsDatos.h"
#include "components/Transaccion.h"
#include "components/soporte/Ajustes.h"
#include "support/BasePrueba.h"

namespace {

TEST(ClsDatosSqlite, NoCreaNiAbreLoQueNoEsUnaBase) {
    QTemporaryDir carpeta;
    const QString falta = carpeta.filePath(QStringLiteral("no-existe.db"));
    const QString basura = carpeta.filePath(QStringLiteral("basura.sqlite"));
    {
        QFile f(basura);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // SQLite opens a file without looking at its contents and notices a wrong header only on
        // first reading it, so connecting has to read something to reject this one.
        f.write("esto no es una base de datos, solo texto suficiente para no parecer vacía");
    }
    for (const QString& ruta : {falta, basura}) {
        ClsDatos d;
        d.setBaseDeDatos(ruta);
        // A failed connection does not throw: the caller learns of it from EstaConectado and finds
        // the reason in UltimoError.
        d.Conecta(true, ModoConexion::LecturaEscritura, QString());
        EXPECT_FALSE(d.EstaConectado()) << ruta.toStdString();
        EXPECT_FALSE(d.UltimoError().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(falta)) << "a missing file must never be created";
}

TEST(ClsDatosSqlite, SinBaseNiServidorNoHayConexion) {
    ClsDatos d;
    d.Conecta(true, ModoConexion::LecturaEscritura, QString());
    EXPECT_FALSE(d.EstaConectado());
    // Conecta failed quietly, but running a statement without a connection does throw, so the
    // failure cannot pass for an empty result.
    EXPECT_THROW(d.Ejecuta(QStringLiteral("SELECT 1")), ErrorSistema);
}

class ClsDatosBase : public PruebaConBase {
  protected:
    void SetUp() override {
        PruebaConBase::SetUp();
        // Returning early from the parent's SetUp, as a skip does, ends only that function, so
        // this one must check for itself that there is a base to connect to.
        if (!base_) return;
        Base().Conecta(datos_);
    }
    ClsDatos datos_;
};

TEST_P(ClsDatosBase, LosLiteralesVuelvenExactos) {
    // The default locale belongs to the whole process, so the test puts the C locale back at its
    // end for those that follow.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // Each text holds something a server may treat specially. MariaDB, for one, takes a backslash
    // inside a literal as an escape by default, so a backslash before a quote could end the
    // literal early. The box symbol takes four bytes in UTF-8 and two units in a QString, and the
    // last text checks that leading blanks survive.
    const QString textos[] = {
        QStringLiteral("D'Alessandro"),
        QStringLiteral("barra \\ y barra-comilla \\' y \\\\"),
        QStringLiteral("X'); DELETE FROM TA_CONFIGURACION; --"),
        QStringLiteral("\"comillas\" y `acentos graves`"),
        QStringLiteral("Caño ½\" ñandú €"),
        QString::fromUtf8("fuera del plano básico: \xF0\x9F\x93\xA6"),
        QStringLiteral("tab\tnueva\nlínea"),
        QStringLiteral("   1"),
    };
    for (const QString& t : textos) {
        // The literal comes back with its quotes in place, so the statement adds none around it.
        const QString literal = datos_.FormatoSQL(t, QStringLiteral("'"));
        datos_.Ejecuta(QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) "
                                      "VALUES ('P', 'k', ") +
                       literal + u')');
        Recordset rs;
        datos_.AbreRecordset(QStringLiteral("SELECT Valor FROM TA_CONFIGURACION"), rs);
        // If the DELETE inside the third text ran as SQL, the row would be gone and the test would
        // stop here.
        ASSERT_FALSE(rs.Bof());
        EXPECT_EQ(rs.Valor(QStringLiteral("VALOR")).toString(), t) << literal.toStdString();
        // The SELECT has no WHERE, so each turn must leave the table empty for the next one to
        // read its own row.
        datos_.Ejecuta(QStringLiteral("DELETE FROM TA_CONFIGURACION"));
    }
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM TA_CONFIGURACION")).toInt(), 0);
    QLocale::setDefault(QLocale::c());
}

TEST_P(ClsDatosBase, NumerosYFechasVuelvenExactos) {
    // Numbers and the null go with this mark and are written without quotes, while the date goes
    // with a quote as its delimiter.
    const QString arroba = QStringLiteral("@");
    datos_.Ejecuta(
        QStringLiteral(
            "INSERT INTO V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, FECHA, "
            "IDARTICULO, CANTIDAD, COSTO, PRECIOVENTA) VALUES ('RM', 'A', ") +
        datos_.FormatoSQL(7, arroba) + u',' + datos_.FormatoSQL(QVariant(1.0f), arroba) + u',' +
        datos_.FormatoSQL(QDateTime(QDate(2003, 2, 1), QTime(10, 5, 0)), QStringLiteral("'")) +
        QStringLiteral(", 'X', ") + datos_.FormatoSQL(-2.5, arroba) + u',' +
        datos_.FormatoSQL(0.1, arroba) + u',' + datos_.FormatoSQL(QVariant(), arroba) + u')');
    Recordset rs;
    datos_.AbreRecordset(QStringLiteral("SELECT * FROM V_MV_STOCK"), rs);
    ASSERT_FALSE(rs.Bof());
    EXPECT_EQ(rs.Valor(QStringLiteral("IdComplemento")).toInt(), 7);
    EXPECT_EQ(rs.Valor(QStringLiteral("Secuencia")).toDouble(), 1.0);
    EXPECT_EQ(rs.Valor(QStringLiteral("Cantidad")).toDouble(), -2.5);
    // 0.1 has no exact binary form, so the literal must carry enough digits to give back the same
    // double; -2.5 would survive a shorter one.
    EXPECT_EQ(rs.Valor(QStringLiteral("Costo")).toDouble(), 0.1);
    EXPECT_TRUE(rs.Valor(QStringLiteral("PrecioVenta")).isNull());
    // The date keeps its day and month whatever the server's date order.
    const QString fecha = datos_.FormatoSQL(rs.Valor(QStringLiteral("FECHA")), QStringLiteral("'"));
    // Day 1 and month 2 could be swapped and still make a valid date, 2 January, so only the full
    // text shows that the order was kept.
    EXPECT_EQ(fecha, QStringLiteral("'2003-02-01 10:05:00'"));
}

TEST_P(ClsDatosBase, LectorComoLosDatosClasicos) {
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('A', 'uno', '1');"
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('A', 'dos', NULL);"));
    Recordset vacio;
    datos_.AbreRecordset(QStringLiteral("SELECT * FROM TA_CONFIGURACION WHERE Clave = 'x'"), vacio);
    // An empty result is at both ends at once, which is how callers tell it from one with rows.
    EXPECT_TRUE(vacio.Bof());
    EXPECT_TRUE(vacio.Eof());

    Recordset rs;
    datos_.AbreRecordset(QStringLiteral("SELECT * FROM TA_CONFIGURACION ORDER BY Clave DESC"), rs);
    EXPECT_FALSE(rs.Bof());
    rs.MoveFirst();
    // Descending order puts "uno" before "dos", and the column is found whatever the case of the
    // name asked for.
    EXPECT_EQ(rs.Valor(QStringLiteral("clave")).toString(), QStringLiteral("uno"));
    EXPECT_EQ(rs.Valor(QStringLiteral("CLAVE")).toString(), QStringLiteral("uno"));
    rs.MoveNext();
    EXPECT_TRUE(rs.Valor(QStringLiteral("Valor")).isNull());
    try {
        rs.Valor(QStringLiteral("NoExiste"));
        ADD_FAILURE();
    } catch (const ErrorSistema& e) {
        // An unknown column has its own error number, so a misspelt name is not taken for a null
        // value such as the one just read.
        EXPECT_EQ(e.numero, NroError::CampoInexistente);
    }
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    // Once past the last row, both moving on and reading throw; a loop has to test Eof first.
    EXPECT_THROW(rs.MoveNext(), ErrorSistema);
    EXPECT_THROW(rs.Valor(QStringLiteral("Clave")), ErrorSistema);

    // A failed open leaves nothing of what the recordset held before.
    rs.MoveFirst();
    // MoveFirst has just put rs back on a row, so being at both ends below can only come from the
    // failed open.
    EXPECT_THROW(datos_.AbreRecordset(QStringLiteral("SELECT * FROM NoHayTabla"), rs),
                 ErrorSistema);
    EXPECT_TRUE(rs.Bof());
    EXPECT_TRUE(rs.Eof());
    EXPECT_THROW(rs.Valor(QStringLiteral("Clave")), ErrorSistema);
}

// A reader of some columns keeps those (named in any case) in the order read, and no other.
TEST_P(ClsDatosBase, LectorDeColumnasGuardaSoloLasPedidas) {
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('A', 'uno', '1');"
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('B', 'dos', NULL);"));
    Recordset rs;
    datos_.AbreLectorDeColumnas(
        QStringLiteral("SELECT * FROM TA_CONFIGURACION ORDER BY Grupo"),
        {QStringLiteral("VALOR"), QStringLiteral("grupo"), QStringLiteral("NoExiste")}, rs);
    // Three names were asked for and two are kept: the one the query does not return is dropped
    // without an error. The order is that of the query, Grupo before Valor, although VALOR was
    // asked for first.
    ASSERT_EQ(rs.CantidadCampos(), 2);
    // Servers differ in the case they give column names, PostgreSQL folding unquoted ones to lower
    // case, so the comparison is made in capitals.
    EXPECT_EQ(rs.NombreCampo(0).toUpper(), QStringLiteral("GRUPO"));
    EXPECT_EQ(rs.NombreCampo(1).toUpper(), QStringLiteral("VALOR"));
    EXPECT_EQ(rs.Valor(QStringLiteral("Grupo")).toString(), QStringLiteral("A"));
    EXPECT_EQ(rs.Valor(QStringLiteral("Valor")).toString(), QStringLiteral("1"));
    // The query did return Clave, but a column that was not requested is as unknown to the
    // recordset as one that does not exist.
    EXPECT_THROW(rs.Valor(QStringLiteral("Clave")), ErrorSistema);
    rs.MoveNext();
    EXPECT_EQ(rs.Valor(QStringLiteral("Grupo")).toString(), QStringLiteral("B"));
    EXPECT_TRUE(rs.Valor(QStringLiteral("Valor")).isNull());
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
}

TEST_P(ClsDatosBase, ErrorDeSentenciaConCodigosYSinPassword) {
    try {
        datos_.Ejecuta(QStringLiteral("INSERT INTO NoHayTabla VALUES (1)"));
        FAIL();
    } catch (const ErrorSistema& e) {
        EXPECT_EQ(e.numero, NroError::BaseDeDatos);
        EXPECT_EQ(e.sentencia, QStringLiteral("INSERT INTO NoHayTabla VALUES (1)"));
        // Drivers differ in which code they fill in, so either one is enough.
        EXPECT_FALSE(e.nativo.isEmpty() && e.sqlState.isEmpty());
        // Every text contains the empty one, so without this condition the check would fail on a
        // base that has no password.
        if (!Base().Password().isEmpty()) {
            EXPECT_FALSE(e.TextoCompleto().contains(Base().Password()));
        }
    }
    EXPECT_TRUE(datos_.EstaConectado());
}

TEST_P(ClsDatosBase, EscritorAgregaYModificaSoloLaPrimeraFila) {
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('G', 'k', 'a');"
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('G', 'k', 'a');"));
    Recordset rs;
    // Writing needs these cursor and lock types; a recordset opened with the default ones is a
    // reader, as the end of the test shows.
    datos_.AbreRecordset(QStringLiteral("SELECT * FROM TA_CONFIGURACION WHERE Clave = 'k'"), rs,
                         datos_.Conexion(), TipoCursor::Dinamico, TipoBloqueo::Optimista);
    ASSERT_FALSE(rs.Bof());
    rs.MoveFirst();
    rs.Asigna(QStringLiteral("Valor"), QStringLiteral("b"));
    // Both rows match on every column, so a WHERE built from the values read would change the two
    // of them; the update has to single out one.
    rs.Update();
    // The recordset shows the new value without being opened again.
    EXPECT_EQ(rs.Valor(QStringLiteral("Valor")).toString(), QStringLiteral("b"));
    // Two identical rows: exactly one changed.
    EXPECT_EQ(Base()
                  .Valor(QStringLiteral("SELECT count(*) FROM TA_CONFIGURACION WHERE Valor = 'b'"))
                  .toInt(),
              1);

    // After AddNew the assigned values belong to a new row, and the same Update that modified a
    // row before now inserts one.
    rs.AddNew();
    rs.Asigna(QStringLiteral("Grupo"), QStringLiteral("DATOS"));
    rs.Asigna(QStringLiteral("Clave"), QStringLiteral("nueva"));
    rs.Asigna(QStringLiteral("Valor"), QStringLiteral("O'Brien"));
    rs.Update();
    EXPECT_EQ(Base()
                  .Valor(QStringLiteral("SELECT Valor FROM TA_CONFIGURACION WHERE Clave = 'nueva'"))
                  .toString(),
              QStringLiteral("O'Brien"));

    // A reader cannot write.
    Recordset lector;
    datos_.AbreRecordset(QStringLiteral("SELECT * FROM TA_CONFIGURACION"), lector);
    EXPECT_THROW(lector.AddNew(), ErrorSistema);
}

TEST_P(ClsDatosBase, EscritorDetectaLaFilaCambiada) {
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ('G', 'k', 'a')"));
    Recordset rs;
    datos_.AbreRecordset(QStringLiteral("SELECT * FROM TA_CONFIGURACION WHERE Clave = 'k'"), rs,
                         datos_.Conexion(), TipoCursor::Dinamico, TipoBloqueo::Optimista);
    rs.MoveFirst();
    // rs still holds the 'a' it read, while the table now says 'otro'.
    Base().Ejecuta(QStringLiteral("UPDATE TA_CONFIGURACION SET Valor = 'otro' WHERE Clave = 'k'"));
    rs.Asigna(QStringLiteral("Valor"), QStringLiteral("mio"));
    try {
        // Update has to compare the row with what was read; finding 'otro' instead of 'a', it
        // throws and writes nothing.
        rs.Update();
        FAIL() << "the other writer's value would have been overwritten";
    } catch (const ErrorSistema& e) {
        EXPECT_EQ(e.numero, NroError::ConflictoOptimista);
    }
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT Valor FROM TA_CONFIGURACION")).toString(),
              QStringLiteral("otro"));
}

TEST_P(ClsDatosBase, UnaSentenciaRechazadaNoDeshaceLaTransaccion) {
    const QString fila = QStringLiteral(
        "INSERT INTO V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, IDARTICULO) "
        "VALUES ('RM', 'A', 1, %1, 'X')");
    {
        Transaccion t(datos_);
        datos_.Ejecuta(fila.arg(1));
        // PostgreSQL refuses every further statement in a transaction once one fails, unless there
        // is a savepoint to go back to. The next insert and the final count of 2 show that only
        // the rejected statement was lost.
        EXPECT_THROW(datos_.Ejecuta(fila.arg(1)), ErrorSistema);  // duplicate key
        datos_.Ejecuta(fila.arg(2));
        t.Confirma();
        // Confirming ends the transaction at once, not when the guard leaves scope, and the guard
        // must then undo nothing.
        EXPECT_FALSE(datos_.EnTransaccion());
    }
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), 2);

    {
        Transaccion t(datos_);
        datos_.Ejecuta(fila.arg(3));
        // Row 3 is undone on request, so the count stays at 2.
        t.Deshace();
    }
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), 2);

    // A guard that goes out of scope unconfirmed undoes what it held, and only one opens
    // at a time.
    {
        Transaccion t(datos_);
        datos_.Ejecuta(fila.arg(4));
        EXPECT_TRUE(datos_.EnTransaccion());
        // The second guard throws while being built and leaves the first in charge, whose end of
        // scope then undoes row 4.
        EXPECT_THROW(Transaccion otra(datos_), ErrorSistema);
    }
    EXPECT_FALSE(datos_.EnTransaccion());
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), 2);
}

TEST_P(ClsDatosBase, ElCorteSeComparaComoFecha) {
    // The dates tell apart the ways of reading the cut-off 01/03/2003. As 1 March only 'd' is
    // later, since 'b' falls on that very day and the comparison is strict. As 3 January, 'b' and
    // 'c' would be chosen too, and compared as plain text all four would come after it.
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
        "('RM', 'a', 1, '1999-12-31 00:00:00', 0);"
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
        "('RM', 'b', 1, '2003-03-01 00:00:00', 0);"
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
        "('RM', 'c', 1, '2003-02-15 00:00:00', 0);"
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
        "('RM', 'd', 1, '2010-01-02 00:00:00', 0);"));
    // DateStyle belongs to the session, so it is set through datos_, the connection that runs the
    // query.
    if (GetParam() == Backend::Postgres)
        datos_.Ejecuta(QStringLiteral("SET DateStyle = 'ISO, DMY'"));
    Recordset rs;
    // The cut-off as the component writes it for this server (MariaDB reads no dd/mm/yyyy).
    datos_.AbreRecordset(QStringLiteral("SELECT IDCOMPROBANTE FROM V_MV_Cpte WHERE FECHA > %1 "
                                        "ORDER BY IDCOMPROBANTE")
                             .arg(datos_.LiteralDeCorte(QStringLiteral("01/03/2003"))),
                         rs);
    QStringList elegidos;
    // A recordset opens on its first row, so the loop needs no MoveFirst, and with no rows it ends
    // at once.
    for (; !rs.Eof(); rs.MoveNext())
        elegidos << rs.Valor(QStringLiteral("IDCOMPROBANTE")).toString();
    EXPECT_EQ(elegidos, QStringList{QStringLiteral("d")});
}

// The list of backends is worked out when the program starts, and each test above that uses the
// fixture runs once for each entry.
INSTANTIATE_TEST_SUITE_P(Bases, ClsDatosBase, ::testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
