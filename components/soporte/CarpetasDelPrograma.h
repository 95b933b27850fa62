#pragma once

#include <QProcessEnvironment>
#include <QString>

class Plataforma;

// Where the program keeps its files and looks for its settings. Its files (KALTERON.LOG,
// consultas.cvx, the run journal) go in the program folder when that can be written. An
// installed copy's folder cannot (/usr/bin): they go in the user's state folder instead,
// $XDG_STATE_HOME/remitos-stock, by default ~/.local/state/remitos-stock. A folder named by
// REMITOS_CARPETA is used as given, written or not.
namespace CarpetasDelPrograma {

/// The folder for the program's files, without a trailing separator.
QString DeArchivos(const Plataforma& plataforma,
                   const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment());
/// Whether DeArchivos is the user's state folder rather than the program folder.
bool EsLaDeEstado(const Plataforma& plataforma);
/// The user's state folder for the program: $XDG_STATE_HOME/remitos-stock, or
/// ~/.local/state/remitos-stock when that variable is unset or not an absolute path.
QString DeEstado(const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment());
/// Where the INI defaults are also looked for: $XDG_CONFIG_HOME/remitos-stock, or
/// ~/.config/remitos-stock.
QString DeConfiguracion(
    const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment());
/// True when the process may create and write files in the folder.
bool SePuedeEscribir(const QString& carpeta);
/// Makes the folder and its missing parents, new ones for the user alone. Empty when the
/// folder is there; otherwise why it could not be made, with its full path.
QString Crea(const QString& carpeta);

}  // namespace CarpetasDelPrograma
