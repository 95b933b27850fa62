#pragma once

#include <sql.h>

#include <QString>

struct ErrorSistema;

// What an ODBC driver says about a failure, read from its handles: the SQLSTATE tells a
// rejected statement from a lost connection and a lock that could not be had.
namespace DiagnosticoOdbc {

/// The first diagnostic record of a handle: its text, SQLSTATE and native code, as an
/// error of the data-access component with the statement that failed.
ErrorSistema Lee(SQLSMALLINT tipo, SQLHANDLE h, const QString& sentencia);
/// Connection failures and server shutdowns.
bool EsPerdidaDeConexion(const QString& sqlState);

}  // namespace DiagnosticoOdbc
