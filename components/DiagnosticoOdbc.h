#pragma once

#include <sql.h>

#include <QString>
#include <QVariant>

class QSqlQuery;
struct ErrorSistema;

// What an ODBC driver says about a failure, read from its handles: Qt's error text lacks the
// SQLSTATE, which tells a rejected statement from a lost connection.
namespace DiagnosticoOdbc {

// The native handle behind a Qt handle variant ("sqlite3*", or "SQLHANDLE" for ODBC).
template <typename Handle>
bool HandleDe(const QVariant& v, const char* tipo, Handle& h) {
    // Qt names ODBC handles by their underlying type, void*.
    const bool odbc = qstrcmp(tipo, "SQLHANDLE") == 0 && qstrcmp(v.typeName(), "void*") == 0;
    if (!v.isValid() || (qstrcmp(v.typeName(), tipo) != 0 && !odbc)) return false;
    h = *static_cast<Handle const*>(v.data());
    return h != nullptr;
}

// SQLSTATE and native code of the first diagnostic record of an ODBC handle.
void Lee(SQLSMALLINT tipo, SQLHANDLE h, QString& sqlState, QString& nativo);
// Fills the SQLSTATE and native code of an ODBC statement that failed.
void CompletaEstado(const QSqlQuery& q, ErrorSistema& e);
// Connection failures and server shutdowns.
bool EsPerdidaDeConexion(const QString& sqlState);

}  // namespace DiagnosticoOdbc
