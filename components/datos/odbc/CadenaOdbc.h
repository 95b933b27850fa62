#pragma once

#include <QString>

// The connection string of an ODBC connection, built so that no value can end its attribute
// early or bring in another one.
namespace CadenaOdbc {

/// An attribute value; in braces when it could end the attribute. The PostgreSQL driver takes
/// the braces off the password only, and decodes "+" and "%xx" in a password without them;
/// every other value it reads as written, so those get braces only when nothing else keeps
/// the attribute whole.
QString Valor(const QString& valor, bool esPassword = false);

/// "DRIVER={driver};SERVER=host[;PORT=n][;DATABASE=base]" for a server given as "host" or
/// "host:port"; user and password are added by the caller. Microsoft's drivers for SQL
/// Server read no PORT: theirs is "SERVER=host,port".
QString DeServidor(const QString& driver, const QString& servidor, const QString& base);

/// The host and the port (0 when none is given) of a server given as "host" or "host:port".
void HostYPuerto(const QString& servidor, QString& host, int& puerto);

}  // namespace CadenaOdbc
