#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>

#include "components/ClsDatos.h"

// A server that takes the connection and never says a word (the port of a hung server, a
// firewall that swallows the packets after the handshake): the login gives up after its
// limit with every driver, and the reason names the server and the seconds.
namespace {

// A socket listening on the loopback interface that never accepts: the system completes
// each connection's handshake and then nothing ever comes.
class Mudo {
  public:
    Mudo() {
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
    ~Mudo() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Puerto() const { return puerto_; }

  private:
    int fd_ = -1;
    int puerto_ = 0;
};

struct Driver {
    const char* nombre;
    QString driver;  // as the program is given it (REMITOS_DRIVER_ODBC)
};

std::vector<Driver> Drivers() {
    std::vector<Driver> drivers = {{"psqlODBC", QStringLiteral("PostgreSQL Unicode")},
                                   {"MariaDB", QStringLiteral("MariaDB Unicode")}};
    // The TDS driver of SQL Server, where its package (tdsodbc) is installed, by its path:
    // the tests' own driver list does not name it.
    const QString tds = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
    if (QFile::exists(tds)) drivers.push_back({"FreeTDS", tds});
    return drivers;
}

TEST(EsperaDeConexionTest, UnServidorQueNoRespondeSeDejaAlPlazoYSeNombra) {
    Mudo mudo;
    ASSERT_GT(mudo.Puerto(), 0) << "no listening socket on 127.0.0.1";
    const QString servidor = QStringLiteral("127.0.0.1:%1").arg(mudo.Puerto());
    constexpr int kPlazo = 2;
    for (const Driver& d : Drivers()) {
        SCOPED_TRACE(d.nombre);
        ClsDatos datos;
        datos.Configura(d.driver, Ajustes::OrdenFecha::DiaMesAnio);
        datos.FijaEsperaDeConexion(kPlazo);
        datos.setServidor(servidor);
        datos.setBaseDeDatos(QStringLiteral("empresa"));
        datos.setUsuario(QStringLiteral("admin"));
        datos.setPassword(QStringLiteral("clave"));
        QElapsedTimer reloj;
        reloj.start();
        datos.Conecta(false, ModoConexion::LecturaEscritura, QString());
        const qint64 ms = reloj.elapsed();
        EXPECT_FALSE(datos.EstaConectado());
        // A driver that keeps the limit ends at it; one that does not is left a little later.
        EXPECT_GE(ms, kPlazo * 1000 - 100);
        EXPECT_LT(ms, kPlazo * 1000 + 3000) << "waited " << ms << " ms";
        EXPECT_TRUE(
            datos.UltimoError().startsWith(QStringLiteral("el servidor %1 no respondió en %2 s (")
                                               .arg(servidor)
                                               .arg((ms + 500) / 1000)))
            << datos.UltimoError().toStdString();
        EXPECT_FALSE(datos.UltimoError().contains(QStringLiteral("clave")));
        std::printf("  %s: %lld ms\n", d.nombre, static_cast<long long>(ms));
    }
}

}  // namespace
