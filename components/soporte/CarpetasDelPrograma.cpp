#include "components/soporte/CarpetasDelPrograma.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "components/soporte/Plataforma.h"

namespace CarpetasDelPrograma {
namespace {

const QString kNombre = QStringLiteral("remitos-stock");

// A base folder of the user's (XDG base directories): the variable when it holds an absolute
// path, which is all the standard admits, else its default under the home folder.
QString BaseDelUsuario(const QProcessEnvironment& entorno, const char* variable,
                       const char* defecto) {
    const QString valor = entorno.value(QString::fromLatin1(variable));
    if (QDir::isAbsolutePath(valor)) return QDir::cleanPath(valor);
    const QString casa = entorno.value(QStringLiteral("HOME"), QDir::homePath());
    return QDir::cleanPath(casa + u'/' + QString::fromLatin1(defecto));
}

}  // namespace

bool SePuedeEscribir(const QString& carpeta) {
    const QFileInfo info(carpeta);
    return info.isDir() && ::access(QFile::encodeName(carpeta).constData(), W_OK | X_OK) == 0;
}

bool EsLaDeEstado(const Plataforma& plataforma) {
    return !plataforma.CarpetaFijada() && !SePuedeEscribir(plataforma.DirectorioPrograma());
}

QString DeArchivos(const Plataforma& plataforma, const QProcessEnvironment& entorno) {
    return EsLaDeEstado(plataforma) ? DeEstado(entorno) : plataforma.DirectorioPrograma();
}

QString DeEstado(const QProcessEnvironment& entorno) {
    return BaseDelUsuario(entorno, "XDG_STATE_HOME", ".local/state") + u'/' + kNombre;
}

QString DeConfiguracion(const QProcessEnvironment& entorno) {
    return BaseDelUsuario(entorno, "XDG_CONFIG_HOME", ".config") + u'/' + kNombre;
}

QString Crea(const QString& carpeta) {
    if (QFileInfo(carpeta).isDir()) return {};
    // Parents first, each one only if missing; the log's folder is the user's own business.
    const QString padre = QFileInfo(carpeta).absolutePath();
    if (padre != carpeta) {
        const QString error = Crea(padre);
        if (!error.isEmpty()) return error;
    }
    if (::mkdir(QFile::encodeName(carpeta).constData(), 0700) == 0 || errno == EEXIST) return {};
    return QStringLiteral("No se pudo crear la carpeta %1: %2")
        .arg(carpeta, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace CarpetasDelPrograma
