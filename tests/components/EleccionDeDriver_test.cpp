/*
 * Checks how a host:port address leads to one of the installed ODBC drivers. Sondea finds the
 * server family from what answers at the address, DelPuerto from the port number and DeDriver from
 * a driver's name. Elige returns an Eleccion with the family and the driver, and Texto turns that
 * into the operator's line; an empty driver means that none was chosen. Test servers come from
 * environment variables, and the other cases use a mute local server or a port where nothing
 * answers.
 */
#include "components/datos/odbc/EleccionDeDriver.h"
#include "support/ServidorMudo.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

// The ODBC driver for a server given by address, when REMITOS_DRIVER_ODBC names none: told by
// what answers there (the test servers themselves), else by the port.
namespace {

using namespace EleccionDeDriver;

// A driver's name need not contain its server's: psqlODBC and FreeTDS are recognised too. Ninguna
// is the answer for a driver of no supported family.
TEST(EleccionDeDriverTest, FamiliaPorNombreYPorPuerto) {
    const struct {
        const char* driver;
        Familia familia;
    } drivers[] = {
        {"PostgreSQL Unicode", Familia::Postgres},
        {"PostgreSQL ANSI", Familia::Postgres},
        {"psqlODBC", Familia::Postgres},
        {"MariaDB Unicode", Familia::MariaDb},
        {"MySQL ODBC 8.0 Unicode Driver", Familia::MariaDb},
        {"ODBC Driver 18 for SQL Server", Familia::SqlServer},
        {"FreeTDS", Familia::SqlServer},
        {"SQLite3", Familia::Ninguna},
    };
    for (const auto& d : drivers)
        EXPECT_EQ(DeDriver(QString::fromUtf8(d.driver)), d.familia) << d.driver;
    EXPECT_EQ(DelPuerto(5432), Familia::Postgres);
    EXPECT_EQ(DelPuerto(3306), Familia::MariaDb);
    EXPECT_EQ(DelPuerto(1433), Familia::SqlServer);
    // The port must match as a whole number: 54329 begins with 5432 and still has no family.
    EXPECT_EQ(DelPuerto(54329), Familia::Ninguna);
}

// Each family's plain driver is listed before its Unicode one, so a choice that took the first
// match would return "PostgreSQL ANSI" or "MariaDB" and fail the tests.
const QStringList kInstalados = {QStringLiteral("PostgreSQL ANSI"), QStringLiteral("MariaDB"),
                                 QStringLiteral("PostgreSQL Unicode"),
                                 QStringLiteral("MariaDB Unicode")};

TEST(EleccionDeDriverTest, ElServidorQueResponde) {
    const QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    const struct {
        const char* variable;
        Familia familia;
        const char* driver;
    } servidores[] = {{"REMITOS_TEST_PG_SERVIDOR", Familia::Postgres, "PostgreSQL Unicode"},
                      {"REMITOS_TEST_MY_SERVIDOR", Familia::MariaDb, "MariaDB Unicode"}};
    // Counts the servers really tried, so that a run with neither variable set shows as skipped
    // and not as passed. One configured server is enough to run the test.
    int probados = 0;
    for (const auto& s : servidores) {
        const QString servidor = entorno.value(QString::fromLatin1(s.variable));
        if (servidor.isEmpty()) continue;
        ++probados;
        SCOPED_TRACE(s.variable);
        EXPECT_EQ(Sondea(servidor.section(u':', 0, -2), servidor.section(u':', -1).toInt()),
                  s.familia);
        const Eleccion e = Elige(servidor, kInstalados);
        EXPECT_EQ(e.familia, s.familia);
        EXPECT_EQ(e.driver, QString::fromUtf8(s.driver))
            << "the Unicode one, wherever it is listed";
        EXPECT_EQ(Texto(e, servidor),
                  QStringLiteral("driver ODBC \"%1\" (en %2 responde un servidor %3; "
                                 "REMITOS_DRIVER_ODBC indica otro)")
                      .arg(QString::fromUtf8(s.driver), servidor, NombreDe(s.familia)));
        // Installed drivers of the other server only: none fits, and the line says what is there.
        const QStringList otros = {s.familia == Familia::Postgres
                                       ? QStringLiteral("MariaDB Unicode")
                                       : QStringLiteral("PostgreSQL Unicode")};
        // The server is recognised but no installed driver speaks to it. The driver must stay
        // empty, because one of the other family could not log in.
        const Eleccion ninguno = Elige(servidor, otros);
        EXPECT_TRUE(ninguno.driver.isEmpty());
        EXPECT_EQ(Texto(ninguno, servidor),
                  QStringLiteral("ningún driver ODBC instalado es para %1 (en %2 responde un "
                                 "servidor %1); instalados: \"%3\"; indique el driver en "
                                 "REMITOS_DRIVER_ODBC")
                      .arg(NombreDe(s.familia), servidor, otros.first()));
    }
    if (probados == 0) GTEST_SKIP() << "sin servidores de prueba (scripts/ejecutar-pruebas.sh)";
}

TEST(EleccionDeDriverTest, NadaQueResponda) {
    ServidorMudo mudo;
    // Everything below needs a listening port, so the test stops here if the mute server has none.
    ASSERT_GT(mudo.Puerto(), 0);
    const QString servidor = QStringLiteral("127.0.0.1:%1").arg(mudo.Puerto());
    EXPECT_EQ(Sondea(QStringLiteral("127.0.0.1"), mudo.Puerto(), 400), Familia::Ninguna);
    const Eleccion e = Elige(servidor, kInstalados);
    // Something accepts the connection but never identifies itself, so no driver is picked even
    // though four are installed.
    EXPECT_TRUE(e.driver.isEmpty());
    EXPECT_EQ(Texto(e, servidor),
              QStringLiteral("no se pudo saber qué servidor hay en %1 (nada respondió como "
                             "PostgreSQL o MariaDB/MySQL); instalados: \"PostgreSQL ANSI\", "
                             "\"MariaDB\", \"PostgreSQL Unicode\", \"MariaDB Unicode\"; indique el "
                             "driver en REMITOS_DRIVER_ODBC")
                  .arg(servidor));
    // Split at "; ", the line has the reason in field 0, the installed drivers in field 1 and the
    // advice in field 2. Only field 1 changes when the list is empty.
    EXPECT_EQ(Texto(Elige(servidor, {}), servidor).section(QStringLiteral("; "), 1, 1),
              QStringLiteral("no hay ninguno instalado (odbcinst -q -d)"));
}

// Nothing listens on the port: its usual server decides.
TEST(EleccionDeDriverTest, PorElPuertoCuandoNadaEscucha) {
    for (int puerto : {3306, 5432}) {
        // A real server may be running on its usual port of this machine. It would be recognised
        // by its answer, so the choice by port could not be seen and that port is passed over.
        if (Sondea(QStringLiteral("127.0.0.1"), puerto, 400) != Familia::Ninguna) continue;
        const QString servidor = QStringLiteral("127.0.0.1:%1").arg(puerto);
        const Eleccion e = Elige(servidor, kInstalados);
        EXPECT_EQ(e.familia, DelPuerto(puerto));
        EXPECT_EQ(e.driver, DelPuerto(puerto) == Familia::Postgres
                                ? QStringLiteral("PostgreSQL Unicode")
                                : QStringLiteral("MariaDB Unicode"));
        // The reason must tell the operator that the family was deduced from the port, not
        // confirmed by an answer.
        EXPECT_EQ(e.motivo, QStringLiteral("nada respondió en %1, el puerto habitual de %2")
                                .arg(servidor, NombreDe(e.familia)));
    }
}

}  // namespace
