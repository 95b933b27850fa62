#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// What the system needs of its environment: its own directory, its command line, a
// file-exists test, immediate termination, and numbered text files opened for appending.
namespace Plataforma {

// The directory the program was started from, without a trailing separator.
// Ajustes::carpetaPrograma replaces it when set.
QString DirectorioPrograma();

// The command-line argument text without the program's name: the arguments joined by one
// space. The front-end sets it after taking out the options it recognises.
QString LineaDeComandos();
void FijaLineaDeComandos(const QString& texto);

// True when a regular file exists at the path; hidden files and folders do not count.
bool ExisteArchivo(const QString& ruta);

// Ends the program at once, with no further event processed. Tests replace the action.
[[noreturn]] void TerminaYa(int codigo);
void FijaTerminacion(std::function<void(int)> accion);

// Text in the system's single-byte code page (Windows-1252 unless set otherwise).
QByteArray ATextoAnsi(const QString& texto);
QString DesdeTextoAnsi(const QByteArray& bytes);

// Numbered text files, as the classic runtime offers them. Failures raise ErrorSistema.
qint16 ArchivoLibre();
void AbreParaAgregar(const QString& ruta, qint16 numero);
void ImprimeLinea(qint16 numero, const QString& texto);  // text, then CR LF
void Cierra(qint16 numero);
bool EstaAbierto(qint16 numero);

}  // namespace Plataforma
