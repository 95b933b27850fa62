#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A socket listening on the loopback interface that never accepts: the system completes each
// connection's handshake and then nothing ever comes (the port of a hung server, a firewall
// that swallows the packets after the handshake). Puerto() is 0 when it could not listen.
class ServidorMudo {
  public:
    ServidorMudo() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof dir;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&dir), largo) != 0 ||
            ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&dir), &largo) != 0)
            return;
        puerto_ = ntohs(dir.sin_port);
    }
    ~ServidorMudo() {
        if (fd_ >= 0) ::close(fd_);
    }
    ServidorMudo(const ServidorMudo&) = delete;
    ServidorMudo& operator=(const ServidorMudo&) = delete;
    int Puerto() const { return puerto_; }

  private:
    int fd_ = -1;
    int puerto_ = 0;
};
