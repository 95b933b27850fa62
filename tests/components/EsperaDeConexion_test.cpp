#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include "components/ClsDatos.h"
#include "support/ServidorMudo.h"

// A server that takes the connection and never says a word (the port of a hung server, a
// firewall that swallows the packets after the handshake): the login gives up after its
// limit with every driver, and the reason names the server and the seconds.
namespace {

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
    ServidorMudo mudo;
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
