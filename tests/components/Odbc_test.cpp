#include <gtest/gtest.h>

#include "components/ClsDatos.h"
#include "components/Transaccion.h"
#include "components/soporte/Ajustes.h"
#include "components/soporte/ErrorSistema.h"
#include "support/BasePrueba.h"

// The servers reached through unixODBC and their drivers: user names and passwords, literals
// under the server's own settings, and a connection lost.
namespace {

// What is asked of each server and its ODBC driver.
class OdbcServidorTest : public PruebaConBase {
  protected:
    bool MariaDb() const { return GetParam() == Backend::MariaDb; }
    // The session's user, without the host MariaDB adds (the name itself may hold '@').
    QString UsuarioActual(ClsDatos& d) const {
        return DelServidor(
            d, MariaDb() ? QStringLiteral("SELECT LEFT(USER(), CHAR_LENGTH(USER()) - "
                                          "CHAR_LENGTH(SUBSTRING_INDEX(USER(), '@', -1)) - 1)")
                         : QStringLiteral("SELECT current_user"));
    }
    QString BaseActual(ClsDatos& d) const {
        return DelServidor(d, MariaDb() ? QStringLiteral("SELECT DATABASE()")
                                        : QStringLiteral("SELECT current_database()"));
    }
};

// The driver reads a user name as written, braces included: characters that mean something
// in a connection string reach the server unchanged, and a ";" cannot smuggle in an attribute.
TEST_P(OdbcServidorTest, UsuarioConCaracteresDeLaCadenaOdbc) {
    const QString rol = Base().CreaRol(
        QStringLiteral("u@x=y,(z)!}{ ñ_%1").arg(Base().BaseDeDatos()), QStringLiteral("x"));
    const auto conecta = [&](ClsDatos& d, bool conServidor, const QString& usuario,
                             const QString& password) {
        d.setServidor(conServidor ? Base().Servidor() : QString());
        d.setBaseDeDatos(conServidor ? Base().BaseDeDatos() : Base().FuenteDeDatos());
        d.setUsuario(usuario);
        d.setPassword(password);
        d.Configura(Base().DriverOdbc(), Ajustes::OrdenFecha::DiaMesAnio);
        d.Conecta(!conServidor, ModoConexion::LecturaEscritura, QString());
    };
    for (const bool conServidor : {false, true}) {
        SCOPED_TRACE(conServidor ? "servidor" : "fuente de datos");
        ClsDatos d;
        conecta(d, conServidor, rol, QStringLiteral("x"));
        ASSERT_TRUE(d.EstaConectado()) << d.UltimoError().toStdString();
        EXPECT_EQ(UsuarioActual(d), rol);

        // Unescaped, this would be the program's user on the data source's database.
        ClsDatos otro;
        conecta(otro, conServidor,
                Base().Usuario() + QStringLiteral(";DATABASE=") + Base().BaseDeLaFuente(),
                Base().Password());
        EXPECT_FALSE(otro.EstaConectado())
            << (UsuarioActual(otro) + u'@' + BaseActual(otro)).toStdString();
    }
}

TEST_P(OdbcServidorTest, ClaveConCaracteresDeLaCadenaOdbc) {
    const QString clave = QStringLiteral("cl;a}v{e= 'x}+%41");
    const QString rol =
        Base().CreaRolConClave(QStringLiteral("c_%1").arg(Base().BaseDeDatos()), clave);
    const auto conecta = [&](ClsDatos& d, bool conServidor, const QString& password) {
        d.setServidor(conServidor ? Base().Servidor() : QString());
        d.setBaseDeDatos(conServidor ? Base().BaseDeDatos() : Base().FuenteDeDatos());
        d.setUsuario(rol);
        d.setPassword(password);
        d.Configura(Base().DriverOdbc(), Ajustes::OrdenFecha::DiaMesAnio);
        d.Conecta(!conServidor, ModoConexion::LecturaEscritura, QString());
    };
    {
        ClsDatos prueba;
        conecta(prueba, true, QStringLiteral("otra"));
        if (prueba.EstaConectado())
            GTEST_SKIP() << "the test server does not check the password of role "
                         << rol.toStdString() << ": its pg_hba.conf needs 'host all +"
                         << BasePrueba::kGrupoConClave
                         << " 127.0.0.1/32 scram-sha-256' before the trust line";
    }
    for (const bool conServidor : {false, true}) {
        ClsDatos d;
        conecta(d, conServidor, clave);
        ASSERT_TRUE(d.EstaConectado()) << conServidor << ": " << d.UltimoError().toStdString();
        EXPECT_EQ(UsuarioActual(d), rol);
        ClsDatos mal;
        conecta(mal, conServidor, clave.left(3));  // what an unescaped ";" would leave
        EXPECT_FALSE(mal.EstaConectado()) << conServidor;
        EXPECT_FALSE(mal.UltimoError().contains(clave.left(3))) << mal.UltimoError().toStdString();
    }
}

// ---- Literals under the server's settings ----

// A server that reads backslashes as escapes (PostgreSQL's old setting, still found;
// MariaDB's default) and one that reads them as plain characters: a text with backslashes and
// quotes must come back as it went, with as many characters as it had.
TEST_P(OdbcServidorTest, LiteralesExactosConYSinBarrasComoEscapes) {
    const QString textos[] = {
        QStringLiteral("C:\\ruta\\final\\"),
        QStringLiteral("\\'; DELETE FROM TA_CONFIGURACION; --"),
        QStringLiteral("dos \\\\ barras y \\n sin salto"),
        QStringLiteral("O'Brien \\ Ñandú € ½"),
        QString::fromUtf8("fuera del plano básico \xF0\x9F\x93\xA6 \\"),
    };
    for (const bool escapes : {true, false}) {
        SCOPED_TRACE(escapes ? "barras como escapes" : "barras como caracteres");
        ClsDatos d;
        Base().ConectaConBarras(d, escapes);
        ASSERT_TRUE(d.EstaConectado());
        for (const QString& t : textos) {
            d.Ejecuta(QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES "
                                     "('P', 'k', ") +
                      d.FormatoSQL(t, QStringLiteral("'")) + u')');
            EXPECT_EQ(DelServidor(d, QStringLiteral("SELECT Valor FROM TA_CONFIGURACION")), t);
            EXPECT_EQ(Base()
                          .Valor((MariaDb() ? QStringLiteral("SELECT CHAR_LENGTH(Valor) FROM ")
                                            : QStringLiteral("SELECT length(Valor) FROM ")) +
                                 QStringLiteral("TA_CONFIGURACION"))
                          .toInt(),
                      t.toUcs4().size());
            d.Ejecuta(QStringLiteral("DELETE FROM TA_CONFIGURACION"));
        }
    }
}

// A text with NUL has no literal: the statement is refused before it is sent. The driver
// would cut it at the NUL and the server reject the rest as an unterminated quote.
TEST_P(OdbcServidorTest, UnTextoConNulNoSeManda) {
    ClsDatos d;
    Base().Conecta(d);
    const QString conNul = QStringLiteral("antes") + QChar(u'\0') + QStringLiteral("después");
    try {
        d.FormatoSQL(conNul, QStringLiteral("'"));
        FAIL() << "a literal was made of a text with NUL";
    } catch (const ErrorSistema& e) {
        EXPECT_EQ(e.numero, NroError::ArgumentoInvalido);
    }
    EXPECT_TRUE(d.EstaConectado());
}

// ---- The connection lost ----

// The server ends the session: before a statement (the server restarted, the session was
// killed) or inside the commit. Either way nothing of the open transaction is kept, the
// component says the connection is gone, and no later step reports success.
TEST_P(OdbcServidorTest, UnaConexionPerdidaNoConfirmaNada) {
    const QString fila = QStringLiteral(
        "INSERT INTO V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, IDARTICULO) "
        "VALUES ('RM', 'A', 1, %1, 'X')");
    // PostgreSQL says why the session ended; MariaDB's driver only that it is gone.
    const QString sqlState = MariaDb() ? QStringLiteral("08S01") : QStringLiteral("57P01");
    for (const bool enElCommit : {false, true}) {
        ClsDatos d;
        Base().Conecta(d);
        const QString sesion = Base().IdDeSesion(d);
        Transaccion t(d);
        d.Ejecuta(fila.arg(1));
        Base().TerminaSesion(sesion);
        if (!enElCommit) {
            try {
                d.Ejecuta(fila.arg(2));
                ADD_FAILURE() << "a statement ran on a terminated session";
            } catch (const ConexionPerdida& e) {
                EXPECT_EQ(e.sqlState, sqlState) << e.TextoCompleto().toStdString();
            }
            EXPECT_FALSE(d.EstaConectado());
        }
        EXPECT_THROW(t.Confirma(), ConexionPerdida) << "commit " << enElCommit;
        EXPECT_FALSE(d.EstaConectado());
        EXPECT_FALSE(d.EnTransaccion());
        EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Servidor, OdbcServidorTest, testing::ValuesIn(ServidoresDePrueba()),
                         NombreBackend);

// ---- Names in any letter case, on every backend ----

class NombresTest : public PruebaConBase {};

// Column names in any case on every backend. Table names too, except on a server that
// compares them with regard to case (MariaDB on Linux): there the component gives the
// catalog's spelling for any spelling of a table, and only that one reaches it.
TEST_P(NombresTest, TablasYCamposEnCualquierCaja) {
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
        "('RM', 'N-1', 3, '2004-01-05 00:00:00', 0)"));
    ClsDatos d;
    Base().Conecta(d);
    const bool sensibles = GetParam() == Backend::MariaDb;
    const std::pair<const char*, const char*> tablas[] = {{"v_mv_cpte", "V_MV_Cpte"},
                                                          {"V_MV_CPTE", "V_MV_Cpte"},
                                                          {"v_mv_cpteinsumos", "V_Mv_CpteInsumos"},
                                                          {"V_MV_Stock", "V_MV_STOCK"},
                                                          {"ta_configuracion", "TA_CONFIGURACION"}};
    for (const auto& [escrita, catalogo] : tablas)
        EXPECT_EQ(d.NombreDeTabla(QString::fromLatin1(escrita)),
                  QString::fromLatin1(sensibles ? catalogo : escrita))
            << escrita;
    if (sensibles) {
        try {
            DelServidor(d, QStringLiteral("SELECT COUNT(*) FROM v_mv_cpte"));
            ADD_FAILURE() << "the server took a table name in another letter case";
        } catch (const ErrorSistema& e) {
            EXPECT_EQ(e.sqlState, QStringLiteral("42S02")) << e.TextoCompleto().toStdString();
        }
    }
    Recordset rs;
    d.AbreRecordset(QStringLiteral("select tc, IdComprobante from ") +
                        d.NombreDeTabla(QStringLiteral("v_mv_cpte")),
                    rs);
    ASSERT_FALSE(rs.Bof());
    EXPECT_EQ(rs.Valor(QStringLiteral("TC")).toString(), QStringLiteral("RM"));
    EXPECT_EQ(rs.Valor(QStringLiteral("idcomprobante")).toString(), QStringLiteral("N-1"));
    EXPECT_EQ(rs.Valor(QStringLiteral("IDCOMPROBANTE")).toString(), QStringLiteral("N-1"));
    d.AbreRecordset(QStringLiteral("SELECT * FROM ") +
                        d.NombreDeTabla(QStringLiteral("V_MV_CPTE")) +
                        QStringLiteral(" WHERE idcomplemento = 3"),
                    rs);
    ASSERT_FALSE(rs.Bof());
    EXPECT_EQ(rs.Valor(QStringLiteral("IdComplemento")).toInt(), 3);
    EXPECT_EQ(rs.Valor(QStringLiteral("anulada")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bases, NombresTest, testing::ValuesIn(BackendsDePrueba()), NombreBackend);

}  // namespace
