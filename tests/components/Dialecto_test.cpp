/*
 * Checks the SQL text a Dialecto gives for each database server, with no connection opened. Each
 * test gets a Dialecto from Dialecto::De by server name and compares its statements or literals
 * with the expected text. FijaOrdenDeFechas and FijaBarrasComoEscapes change what the same object
 * writes afterwards, so their tests compare the text before and after the call. Literales() passes
 * the server's quoting rules to the free function LiteralSql, while the key tests at the end ask
 * the Dialecto itself for literals, conditions and ordered selects.
 */
#include "components/datos/Dialecto.h"
#include "components/soporte/ErrorSistema.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "components/datos/LiteralSql.h"
#include "support/ImprimeQt.h"

// Each server's dialect as the statements it sends: SQL Server cannot run here, so its
// dialect is checked on its texts, written by that server's documented rules.
namespace {

// MySQL and MariaDB give the same Servidor value, so code that branches on ElServidor treats both
// alike. A name that is not recognised, the empty one included, gives Generico and no error.
TEST(Dialecto, ElServidorSeReconocePorSuNombre) {
    const struct {
        const char* nombre;
        Dialecto::Servidor servidor;
    } casos[] = {
        {"PostgreSQL", Dialecto::Servidor::Postgres},
        {"MariaDB", Dialecto::Servidor::MariaDb},
        {"MySQL", Dialecto::Servidor::MariaDb},
        {"Microsoft SQL Server", Dialecto::Servidor::SqlServer},
        {"SQLite", Dialecto::Servidor::Generico},
        {"Informix", Dialecto::Servidor::Generico},
        {"", Dialecto::Servidor::Generico},
    };
    for (const auto& c : casos) {
        const Dialecto d = Dialecto::De(QString::fromLatin1(c.nombre));
        EXPECT_EQ(d.ElServidor(), c.servidor) << c.nombre;
        EXPECT_EQ(d.Conocido(), c.servidor != Dialecto::Servidor::Generico) << c.nombre;
        // The name is kept as it was given and not replaced by the family's: "MySQL" stays "MySQL"
        // although its Servidor is MariaDb.
        EXPECT_EQ(d.Nombre(), QString::fromLatin1(c.nombre));
    }
}

TEST(Dialecto, CadaServidorConSuSintaxis) {
    const Dialecto pg = Dialecto::De(QStringLiteral("PostgreSQL"));
    const Dialecto my = Dialecto::De(QStringLiteral("MariaDB"));
    const Dialecto ms = Dialecto::De(QStringLiteral("Microsoft SQL Server"));
    const Dialecto otro = Dialecto::De(QStringLiteral("Otro"));

    EXPECT_EQ(pg.PuntoDeGuardado(), QStringLiteral("SAVEPOINT remitos_sentencia"));
    EXPECT_EQ(pg.VuelveAlPunto(), QStringLiteral("ROLLBACK TO SAVEPOINT remitos_sentencia"));
    // The two texts must carry the same savepoint name. On SQL Server a ROLLBACK TRANSACTION that
    // names a savepoint undoes the work since that point and keeps the transaction open; without
    // the name it would end the whole transaction.
    EXPECT_EQ(ms.PuntoDeGuardado(), QStringLiteral("SAVE TRANSACTION remitos_sentencia"));
    EXPECT_EQ(ms.VuelveAlPunto(), QStringLiteral("ROLLBACK TRANSACTION remitos_sentencia"));
    EXPECT_TRUE(ms.LiberaPunto().isEmpty()) << "SQL Server has no RELEASE SAVEPOINT";
    // An empty text stands for a statement the dialect does not have, here and in the other checks
    // with isEmpty.
    EXPECT_TRUE(otro.PuntoDeGuardado().isEmpty());

    // The xact form of the advisory lock is held until the transaction commits or rolls back; the
    // plain pg_advisory_lock would stay with the session.
    EXPECT_TRUE(pg.BloqueoDeCorrida().startsWith(u"SELECT pg_advisory_xact_lock("));
    EXPECT_TRUE(ms.BloqueoDeCorrida().contains(u"sp_getapplock @Resource = 'remitos-stock'"));
    EXPECT_TRUE(ms.BloqueoDeCorrida().contains(u"@LockOwner = 'Transaction'"))
        << "the lock must end with the transaction";
    EXPECT_TRUE(ms.LiberaBloqueoDeCorrida().isEmpty());
    // The lock released is the one taken; a session lock outlives the transaction.
    const QString nombre = my.BloqueoDeCorrida().section(u'(', 1).section(u',', 0, 0);
    // The name is cut from the first parenthesis to the first comma, quotes included:
    // GET_LOCK('x', 5) would give 'x'. The release below must begin with that same text, or it
    // would leave the lock that was taken in place.
    EXPECT_TRUE(my.BloqueoDeCorrida().startsWith(u"SELECT GET_LOCK("));
    EXPECT_TRUE(
        my.LiberaBloqueoDeCorrida().startsWith(QStringLiteral("SELECT RELEASE_LOCK(") + nombre))
        << qPrintable(my.LiberaBloqueoDeCorrida());
    EXPECT_TRUE(otro.BloqueoDeCorrida().isEmpty());

    const QString c = QStringLiteral("IdComplemento = 1");
    EXPECT_EQ(pg.SeleccionParaActualizar(QStringLiteral("TC"), QStringLiteral("V_MV_Cpte"), c),
              QStringLiteral("SELECT TC FROM V_MV_Cpte WHERE IdComplemento = 1 FOR UPDATE"));
    // SQL Server takes the lock through a table hint, which belongs between the table and WHERE,
    // where PostgreSQL appends FOR UPDATE. UPDLOCK makes a second reader with the same hint wait,
    // and HOLDLOCK keeps the range read until the transaction ends.
    EXPECT_EQ(ms.SeleccionParaActualizar(QStringLiteral("TC"), QStringLiteral("V_MV_Cpte"), c),
              QStringLiteral("SELECT TC FROM V_MV_Cpte WITH (UPDLOCK, HOLDLOCK) WHERE "
                             "IdComplemento = 1"));
    EXPECT_TRUE(
        otro.SeleccionParaActualizar(QStringLiteral("TC"), QStringLiteral("t"), c).isEmpty());

    EXPECT_EQ(pg.SesionDeSoloLectura(),
              QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    EXPECT_EQ(my.SesionDeSoloLectura(), QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
    EXPECT_TRUE(ms.SesionDeSoloLectura().isEmpty()) << "rolled back instead";
}

// Both arguments are seconds: the limit for a statement, then the limit for waiting on a lock.
// PostgreSQL and SQL Server take milliseconds, so 360 and 1 become 360000 and 1000, while
// MariaDB's variables take seconds as they are.
TEST(Dialecto, TiemposDeEsperaEnCadaServidor) {
    EXPECT_EQ(Dialecto::De(QStringLiteral("PostgreSQL")).TiempoDeEspera(360, 1),
              (QStringList{"SET statement_timeout = 360000", "SET lock_timeout = 1000"}));
    EXPECT_EQ(Dialecto::De(QStringLiteral("MariaDB")).TiempoDeEspera(360, 1),
              QStringList{"SET SESSION max_statement_time = 360, innodb_lock_wait_timeout = 1, "
                          "lock_wait_timeout = 1"});
    // Only the lock wait has a SET here; the 360 does not appear in the text.
    EXPECT_EQ(Dialecto::De(QStringLiteral("Microsoft SQL Server")).TiempoDeEspera(360, 1),
              QStringList{"SET LOCK_TIMEOUT 1000"});
    // A statement limit of 0 lifts the lock limit too, although the second argument is still 1.
    // For SQL Server -1 means wait for ever, whereas 0 would mean not to wait at all.
    EXPECT_EQ(Dialecto::De(QStringLiteral("Microsoft SQL Server")).TiempoDeEspera(0, 1),
              QStringList{"SET LOCK_TIMEOUT -1"})
        << "no limit";
    EXPECT_TRUE(Dialecto::De(QStringLiteral("Otro")).TiempoDeEspera(360, 1).isEmpty())
        << "ODBC's own query time-out instead";
}

TEST(Dialecto, ElCorteComoLoLeeElServidor) {
    for (const char* nombre : {"PostgreSQL", "Microsoft SQL Server", "Otro"})
        EXPECT_EQ(
            Dialecto::De(QString::fromLatin1(nombre)).LiteralDeCorte(QStringLiteral("01/03/2003")),
            QStringLiteral("'01/03/2003'"))
            << nombre << ": read under the server's own date-order setting";
    // No date-order setting on MariaDB: the date the operator's order reads, in ISO form.
    Dialecto my = Dialecto::De(QStringLiteral("MariaDB"));
    // Until FijaOrdenDeFechas is called the day comes first, so 01/03/2003 is 1 March; with the
    // month first the same text becomes 3 January.
    EXPECT_EQ(my.LiteralDeCorte(QStringLiteral("01/03/2003")), QStringLiteral("'2003-03-01'"));
    my.FijaOrdenDeFechas(Ajustes::OrdenFecha::MesDiaAnio);
    EXPECT_EQ(my.LiteralDeCorte(QStringLiteral("01/03/2003")), QStringLiteral("'2003-01-03'"));
    my.FijaOrdenDeFechas(Ajustes::OrdenFecha::AnioMesDia);
    EXPECT_THROW(my.LiteralDeCorte(QStringLiteral("01/03/2003")), ErrorSistema)
        << "year 1, month 3, day 2003: no date to write";
}

TEST(Dialecto, LiteralesDeTextoDeCadaServidor) {
    // Once the compiler has read it, the text holds a quote, a lone backslash, a backslash right
    // before a line break, and characters outside Latin-1, one of them outside the basic plane.
    const QString texto = QStringLiteral("O'Brien \\ a\\\nb € 😀");
    Dialecto my = Dialecto::De(QStringLiteral("MariaDB"));
    // MariaDB reads backslashes as escapes unless told otherwise, so each one is doubled along
    // with the quote.
    EXPECT_EQ(LiteralSql(texto, QStringLiteral("'"), my.Literales()),
              QStringLiteral("'O''Brien \\\\ a\\\\\nb € 😀'"));
    my.FijaBarrasComoEscapes(false);  // NO_BACKSLASH_ESCAPES
    EXPECT_EQ(LiteralSql(texto, QStringLiteral("'"), my.Literales()),
              QStringLiteral("'O''Brien \\ a\\\nb € 😀'"));
    Dialecto pg = Dialecto::De(QStringLiteral("PostgreSQL"));
    EXPECT_EQ(LiteralSql(texto, QStringLiteral("'"), pg.Literales()),
              QStringLiteral("'O''Brien \\ a\\\nb € 😀'"));
    // PostgreSQL starts with plain backslashes. Once they count as escapes, the literal gets the E
    // prefix and doubled backslashes, so its reading no longer depends on the session's setting.
    pg.FijaBarrasComoEscapes(true);
    EXPECT_EQ(LiteralSql(texto, QStringLiteral("'"), pg.Literales()),
              QStringLiteral("E'O''Brien \\\\ a\\\\\nb € 😀'"));
    // SQL Server: Unicode literals, and a backslash before a line break would join the lines.
    const Dialecto ms = Dialecto::De(QStringLiteral("Microsoft SQL Server"));
    // The literal closes after the backslash and a second one opens with the line break. Joined by
    // +, the two give the original characters, because no backslash is followed by a line break
    // inside one literal.
    EXPECT_EQ(LiteralSql(texto, QStringLiteral("'"), ms.Literales()),
              QStringLiteral("N'O''Brien \\ a\\' + N'\nb € 😀'"));
    // The cut falls before the carriage return, so the CR LF pair stays whole in the second part.
    EXPECT_EQ(LiteralSql(QStringLiteral("c:\\\r\n"), QStringLiteral("'"), ms.Literales()),
              QStringLiteral("N'c:\\' + N'\r\n'"));
}

TEST(Dialecto, FechasQueSeLeenIgualEnCualquierIdioma) {
    const QDateTime f(QDate(2003, 3, 5), QTime(10, 11, 12, 345));
    // With a space in place of the T, SQL Server's datetime reads the date by the session's date
    // order, and 2003-03-05 could become 3 May. The T form is read as 5 March under any language.
    EXPECT_EQ(LiteralSql(f, QStringLiteral("'"),
                         Dialecto::De(QStringLiteral("Microsoft SQL Server")).Literales()),
              QStringLiteral("'2003-03-05T10:11:12.345'"));
    EXPECT_EQ(
        LiteralSql(f, QStringLiteral("'"), Dialecto::De(QStringLiteral("PostgreSQL")).Literales()),
        QStringLiteral("'2003-03-05 10:11:12.345'"));
}

}  // namespace

namespace {
// A key compared with a VARCHAR column on SQL Server goes as a plain literal where every code
// page holds it; against a national column, or with other characters, as N'...'.
TEST(Dialecto, LaClaveSegunElTipoDeSuColumna) {
    // Comparing a VARCHAR column with N'...' makes SQL Server convert the column, which can keep
    // it from seeking in an index; hence the plain literal where no character can be lost. A
    // backslash before a line break still takes the split N'...' form, and an invalid QVariant
    // gives NULL whatever the delimiter.
    const Dialecto ss = Dialecto::De(QStringLiteral("Microsoft SQL Server"));
    const struct {
        QVariant valor;
        const char* delimitador;
        bool nacional;
        const char* esperado;
    } casos[] = {
        {QStringLiteral("0001-00000001"), "'", false, "'0001-00000001'"},
        {QStringLiteral("O'Brien"), "'", false, "'O''Brien'"},
        {QStringLiteral("0001-00000001"), "'", true, "N'0001-00000001'"},
        {QStringLiteral("Ñandú"), "'", false, "N'Ñandú'"},
        {QStringLiteral("a\\\nb"), "'", false, "N'a\\' + N'\nb'"},
        {QVariant(1), "@", false, "1"},
        {QVariant(), "'", false, "NULL"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.esperado);
        EXPECT_EQ(
            ss.LiteralDeClave(caso.valor, QString::fromLatin1(caso.delimitador), caso.nacional)
                .toStdString(),
            caso.esperado);
    }
    // Elsewhere the connection's own literal, whatever the column.
    EXPECT_EQ(Dialecto::De(QStringLiteral("PostgreSQL"))
                  .LiteralDeClave(QStringLiteral("RM"), QStringLiteral("'"), false),
              QStringLiteral("'RM'"));
}
}  // namespace

namespace {
// One key's condition takes each column's literal by that column's type, a column the catalog
// did not type taken for national; a key's rows come in the order of the columns given, their
// names bracketed as the catalog spells them.
TEST(Dialecto, LaCondicionYElOrdenDeUnaClave) {
    const Dialecto ss = Dialecto::De(QStringLiteral("Microsoft SQL Server"));
    // The four lists go together by position. The last has two flags for three columns, so
    // IDCOMPROBANTE counts as national: RM stays a plain literal and 0001 becomes N'0001'.
    const QString condicion = ss.CondicionDeClave(
        {QStringLiteral("IdComplemento"), QStringLiteral("TC"), QStringLiteral("IDCOMPROBANTE")},
        {QStringLiteral("@"), QStringLiteral("'"), QStringLiteral("'")},
        {1, QStringLiteral("RM"), QStringLiteral("0001")}, {false, false});
    EXPECT_EQ(condicion, QStringLiteral("IdComplemento = 1 AND TC = 'RM' AND IDCOMPROBANTE = "
                                        "N'0001'"));
    // A closing bracket inside a name is doubled, or it would end the name early: x]y is written
    // [x]]y].
    EXPECT_EQ(ss.FilasEnOrden(QStringLiteral("T"), QStringLiteral("a = 1"),
                              {QStringLiteral("Renglon"), QStringLiteral("x]y")}),
              QStringLiteral("SELECT * FROM T WHERE a = 1 ORDER BY [Renglon], [x]]y]"));
    // With no columns the whole ORDER BY is left out, since the keyword alone would be a syntax
    // error.
    EXPECT_EQ(ss.FilasEnOrden(QStringLiteral("T"), QStringLiteral("a = 1"), {}),
              QStringLiteral("SELECT * FROM T WHERE a = 1"));
}
}  // namespace
