#pragma once

#include <QString>
#include <QStringList>

// The ODBC driver for a server given as "host" or "host:port" when REMITOS_DRIVER_ODBC names
// none. The server is told by what answers at that address: a MariaDB or MySQL server greets
// first, a PostgreSQL server answers the request to negotiate encryption. When nothing
// answers, the port says it (5432, 3306, 1433). The driver is then one of those installed
// for that server, a Unicode one first.
namespace EleccionDeDriver {

enum class Familia { Ninguna, Postgres, MariaDb, SqlServer };

struct Eleccion {
    QString driver;  // empty: none of those installed fits
    Familia familia = Familia::Ninguna;
    QString motivo;  // how the server was told, for the operator
    QStringList instalados;
};

/// The drivers the driver manager lists (odbcinst.ini, ODBCSYSINI).
QStringList Instalados();
/// The server a driver is for, by its name.
Familia DeDriver(const QString& nombre);
/// The server a port is usually for.
Familia DelPuerto(int puerto);
/// What answers at host:puerto; Ninguna when nothing does, or nothing this program knows.
Familia Sondea(const QString& host, int puerto, int milisegundos = 1500);
/// The driver for servidor ("host" or "host:port") among instalados.
Eleccion Elige(const QString& servidor, const QStringList& instalados);
/// "PostgreSQL", "MariaDB/MySQL", "SQL Server".
QString NombreDe(Familia familia);
/// One line for the operator: the driver chosen and why, or that none fits, with the drivers
/// installed and the variable that names one.
QString Texto(const Eleccion& eleccion, const QString& servidor);

}  // namespace EleccionDeDriver
