/*
 * Keeps the three standard descriptors occupied and reports whether output really got out. Protege
 * notes in salidaCerrada_ that stdout was closed, and EscribeSalida has to ask that flag first,
 * since a write to /dev/null succeeds.
 */
#include "app/Descriptores.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Descriptores {

namespace {
bool salidaCerrada_ = false;
}

void Protege() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        if (fd == 1) salidaCerrada_ = true;
        const int nulo = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // open returns the lowest free number, which is normally fd itself; then nothing is left
        // to copy, and closing nulo would close the stream again.
        if (nulo >= 0 && nulo != fd) {
            ::dup2(nulo, fd);
            ::close(nulo);
        }
    }
}

bool SalidaCerrada() {
    return salidaCerrada_;
}

bool EscribeSalida(const QByteArray& texto, QString& falla) {
    if (salidaCerrada_) {
        falla = QStringLiteral("la salida estándar está cerrada");
        return false;
    }
    // Cleared so that an old error isn't quoted as the cause.
    errno = 0;
    const bool escrita = std::fwrite(texto.constData(), 1, static_cast<size_t>(texto.size()),
                                     stdout) == static_cast<size_t>(texto.size());
    if (escrita && std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    const int error = errno;
    falla = QStringLiteral("no se pudo escribir la salida estándar");
    if (error != 0)
        falla += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) + u')';
    return false;
}

}  // namespace Descriptores
