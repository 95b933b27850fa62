#pragma once

#include <QByteArray>
#include <QString>

// The standard streams as the program was given them. One that was closed is opened on
// /dev/null before anything else is opened, so that no file the program opens (the database,
// the run log) takes its number and receives what is printed there.
namespace Descriptores {

/// Call first in main.
void Protege();
/// Standard output was closed when the program started.
bool SalidaCerrada();
/// Writes all of texto to standard output and flushes it. Output to nobody (stdout closed at
/// the start) or lost (a full disk) is a failure: false, with what happened in falla.
bool EscribeSalida(const QByteArray& texto, QString& falla);

}  // namespace Descriptores
