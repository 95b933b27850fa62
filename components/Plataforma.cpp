/*
 * Finds the program's directory, recognises plain visible files and ends the process, with a
 * replaceable action tried first.
 */
#include "components/Plataforma.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

Plataforma::Plataforma(QString carpetaPropia) : carpetaPropia_(std::move(carpetaPropia)) {}

QString Plataforma::DirectorioPrograma() const {
    if (!carpetaPropia_.isEmpty()) return QFileInfo(carpetaPropia_).absoluteFilePath();
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral(".")).absoluteFilePath();
}

bool Plataforma::ExisteArchivo(const QString& ruta) {
    if (ruta.isEmpty()) return false;
    const QFileInfo info(ruta);
    return info.exists() && info.isFile() && !info.isHidden();
}

void Plataforma::TerminaYa(int codigo) const {
    // The replacement runs first and can leave by throwing; if it returns, the process still ends
    // below.
    if (terminar_) terminar_(codigo);
    // _exit does not flush stdio buffers, so pending output would be lost without this.
    std::fflush(nullptr);
    ::_exit(codigo);
}
