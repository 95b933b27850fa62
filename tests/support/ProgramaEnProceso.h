#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

class BasePrueba;

// The built program run as a process, as the administrator runs it from a shell.
namespace ProgramaEnProceso {

struct Salida {
    int codigo = -1;  // exit status; -1 when it did not end in time, -2 when it crashed
    QByteArray salida, errores;

    // Both streams, for messages of a failed check.
    std::string Todo() const { return (salida + "\n--- stderr ---\n" + errores).toStdString(); }
};

QString Ruta();
bool Existe();

// The system's environment without any display, with carpeta as the program folder (run log,
// consultas.cvx). When carpeta is a database fixture's program folder, the program is given
// that backend's ODBC driver (REMITOS_DRIVER_ODBC), which it uses to reach the server.
QProcessEnvironment Entorno(const QString& carpeta);
// The same for the fixture's own program folder.
QProcessEnvironment Entorno(const BasePrueba& base);
// Sets REMITOS_DRIVER_ODBC to the fixture's driver, for any process that connects like the
// program does; nothing for SQLite.
void FijaDriver(QProcessEnvironment& entorno, const BasePrueba& base);

// The parameter string that names the fixture's database: the file for SQLite; server,
// database, user and password for a server.
QString Parametros(const BasePrueba& base);

Salida Corre(const QStringList& argumentos, const QProcessEnvironment& entorno,
             int milisegundos = 120000);

}  // namespace ProgramaEnProceso
