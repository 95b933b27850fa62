#include "components/soporte/ErrorSistema.h"

#include <gtest/gtest.h>

namespace {

// The operator's line shows the codes the database gave, and no empty place for one it did
// not: SQLite gives a code and no SQLSTATE, a driver may give a state and no code.
TEST(ErrorSistemaTest, TextoCompletoShowsOnlyTheCodesGiven) {
    const struct {
        const char* sqlState;
        const char* nativo;
        const char* sentencia;
        const char* esperado;
    } casos[] = {
        {"", "", "", "Error -2147467259: falla"},
        {"", "2067", "", "Error -2147467259: falla [código 2067]"},
        {"23505", "", "", "Error -2147467259: falla [SQLSTATE 23505]"},
        {"23505", "7", "INSERT",
         "Error -2147467259: falla [SQLSTATE 23505, código 7] — sentencia: INSERT"},
        {"", "19", "INSERT", "Error -2147467259: falla [código 19] — sentencia: INSERT"},
    };
    for (const auto& c : casos) {
        ErrorSistema e(NroError::BaseDeDatos, QStringLiteral("falla"));
        e.sqlState = QString::fromLatin1(c.sqlState);
        e.nativo = QString::fromLatin1(c.nativo);
        e.sentencia = QString::fromLatin1(c.sentencia);
        EXPECT_EQ(e.TextoCompleto().toStdString(), c.esperado);
    }
}

// What a driver may repeat of the connection string loses its password attribute, and
// nothing else: not the user named like the password, not a word that holds it.
TEST(ErrorSistemaTest, SinAtributoDePasswordRemovesOnlyTheAttribute) {
    const struct {
        const char* texto;
        const char* esperado;
    } casos[] = {
        {"DSN=empresa;UID=ana;PWD=ana;", "DSN=empresa;UID=ana;"},
        {"DSN=empresa;PWD=ne;UID=ana", "DSN=empresa;UID=ana"},
        {"No hay conexión: DRIVER={X};pwd = clave", "No hay conexión: DRIVER={X};"},
        {"SERVER=h;PWD={a;b}}c};DATABASE=d", "SERVER=h;DATABASE=d"},
        {"SERVER=h;Password={sin cierre", "SERVER=h;"},
        {"UID=ana;PASSWORD=x;", "UID=ana;"},
        {"connection to server failed: password authentication failed for user \"ne\"",
         "connection to server failed: password authentication failed for user \"ne\""},
        {"NOPWD=1;XPWD=2", "NOPWD=1;XPWD=2"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(SinAtributoDePassword(QString::fromUtf8(c.texto)).toStdString(), c.esperado)
            << c.texto;
}

}  // namespace
