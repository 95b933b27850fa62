#include "app/Descriptores.h"

#include <fcntl.h>
#include <unistd.h>

namespace Descriptores {

namespace {
bool salidaCerrada_ = false;
}

void Protege() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        if (fd == 1) salidaCerrada_ = true;
        const int nulo = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (nulo >= 0 && nulo != fd) {
            ::dup2(nulo, fd);
            ::close(nulo);
        }
    }
}

bool SalidaCerrada() {
    return salidaCerrada_;
}

}  // namespace Descriptores
