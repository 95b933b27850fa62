/*
 * Makes a test folder read-only or short of space through Linux mounts, and undoes it in the
 * destructor. ruta_, montado_ and permisos_ keep what there is to undo, so one object serves one
 * folder.
 */
#include "support/Montaje.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

namespace {
QString Error(const char* que) {
    // errno must still be that of the failed call, so nothing that can change it may run before
    // this.
    return QStringLiteral("%1 no es posible aquí: %2")
        .arg(QLatin1String(que), QString::fromLocal8Bit(std::strerror(errno)));
}
}  // namespace

Montaje::~Montaje() {
    // A lazy detach succeeds even while files under the folder are open.
    if (montado_) ::umount2(ruta_.constData(), MNT_DETACH);
    if (permisos_) QFile::setPermissions(QFile::decodeName(ruta_), *permisos_);
}

QString Montaje::SoloLectura(const QString& carpeta) {
    ruta_ = QFile::encodeName(carpeta);
    if (::mount(ruta_.constData(), ruta_.constData(), nullptr, MS_BIND, nullptr) == 0) {
        // Set before the remount, so the destructor removes the bind even if the remount fails.
        montado_ = true;
        // Linux ignores MS_RDONLY when a bind is created; only this second call makes it
        // read-only.
        if (::mount(nullptr, ruta_.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) == 0)
            return {};
        return Error("mount -o remount,bind,ro");
    }
    // A privileged user writes through any permission.
    if (::geteuid() == 0) return Error("mount --bind");
    permisos_ = QFile::permissions(carpeta);
    QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::ExeOwner);
    return {};
}

QString Montaje::Memoria(const QString& carpeta, int kb) {
    ruta_ = QFile::encodeName(carpeta);
    const QByteArray opciones = "size=" + QByteArray::number(kb) + "k";
    montado_ = ::mount("tmpfs", ruta_.constData(), "tmpfs", 0, opciones.constData()) == 0;
    return montado_ ? QString() : Error("mount -t tmpfs");
}

void Montaje::Rellena(const QString& ruta, qsizetype bytes) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
    ASSERT_EQ(f.write(QByteArray(bytes, 'x')), bytes) << f.errorString().toStdString();
}

qsizetype DelResumenDeLote(const QByteArray& errores, const char* fila) {
    const QRegularExpression patron(QString::fromUtf8(fila) + QStringLiteral(":\\s+(\\d+)"));
    const QRegularExpressionMatch m = patron.match(QString::fromUtf8(errores));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}
