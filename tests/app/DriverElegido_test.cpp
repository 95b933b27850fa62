/*
 * Runs the program in batch mode against each test server with no driver named, and judges it by
 * exit code, error output and the movements table. One test leaves the installed drivers as they
 * are and expects the matching one to be announced and the run to finish. The other gives the
 * child process a driver list holding just the other server's entry, and expects a single error
 * line and an untouched table.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "support/BasePrueba.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// A server given by address with REMITOS_DRIVER_ODBC unset, as the README's first example
// for each server gives it: the program picks the installed driver by what answers there,
// and says which; when none of those installed fits, the line lists them and the variable.
namespace {

namespace P = ProgramaEnProceso;
using namespace RemitosDePrueba;

// The section of one driver in odbcinst.ini, as the test servers' script wrote it.
QString SeccionDelDriver(const QString& driver) {
    // An unreadable file and a missing section both give an empty string, which the caller must
    // check.
    QFile archivo(
        QDir(qEnvironmentVariable("ODBCSYSINI")).filePath(QStringLiteral("odbcinst.ini")));
    if (!archivo.open(QIODevice::ReadOnly)) return {};
    const QString texto = QString::fromUtf8(archivo.readAll());
    // The brackets keep a longer driver name that begins alike from matching.
    const qsizetype desde = texto.indexOf(u'[' + driver + u']');
    if (desde < 0) return {};
    const qsizetype hasta = texto.indexOf(QStringLiteral("\n["), desde);
    // The +1 keeps the section's final newline: from 10 with the next break at 50, 41 characters
    // are taken. The last section has no next header, and -1 takes the rest.
    return texto.mid(desde, hasta < 0 ? -1 : hasta - desde + 1);
}

class DriverElegidoTest : public PruebaConBase {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from here, so no database is made when the program is absent.
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        PruebaConBase::SetUp();
    }
    QProcessEnvironment SinVariable() {
        QProcessEnvironment entorno = P::Entorno(Base().Carpeta());
        entorno.remove(QStringLiteral("REMITOS_DRIVER_ODBC"));
        return entorno;
    }
    // Anything else counts as PostgreSQL in the expected texts, so the suite must be given these
    // two servers alone.
    bool MariaDb() const { return GetParam() == Backend::MariaDb; }
};

TEST_P(DriverElegidoTest, ElDelServidorQueRespondeYLoDice) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    const P::Salida s = P::Corre({QStringLiteral("--batch"), P::Parametros(Base())}, SinVariable());
    EXPECT_EQ(s.codigo, 0) << s.Todo();
    const QString primera = QString::fromUtf8(s.errores).section(u'\n', 0, 0);
    EXPECT_EQ(primera,
              QStringLiteral("remitos-stock: driver ODBC \"%1\" (en %2 responde un "
                             "servidor %3; REMITOS_DRIVER_ODBC indica otro)")
                  .arg(Base().DriverOdbc(), Base().Servidor(),
                       MariaDb() ? QStringLiteral("MariaDB/MySQL") : QStringLiteral("PostgreSQL")));
    EXPECT_TRUE(s.errores.endsWith("Proceso Finalizado!\n")) << s.Todo();
    // Rows written show that the chosen driver carried the work, beyond being named.
    EXPECT_FALSE(Movimientos(Base()).isEmpty());
}

TEST_P(DriverElegidoTest, NingunoInstaladoSirveYLaLineaLosNombra) {
    const QString otro =
        MariaDb() ? QStringLiteral("PostgreSQL Unicode") : QStringLiteral("MariaDB Unicode");
    const QString seccion = SeccionDelDriver(otro);
    ASSERT_FALSE(seccion.isEmpty()) << "sin la sección de " << otro.toStdString();
    const QString carpeta = QDir(Base().Carpeta()).filePath(QStringLiteral("odbc-otro"));
    ASSERT_TRUE(QDir().mkpath(carpeta));
    QFile odbcinst(QDir(carpeta).filePath(QStringLiteral("odbcinst.ini")));
    ASSERT_TRUE(odbcinst.open(QIODevice::WriteOnly));
    odbcinst.write(seccion.toUtf8());
    // Closing flushes the section to disk before the child process reads it.
    odbcinst.close();
    QProcessEnvironment entorno = SinVariable();
    // Changed for the child alone; the test's own process keeps its full driver list.
    entorno.insert(QStringLiteral("ODBCSYSINI"), carpeta);
    // Taken before the run, to compare with afterwards.
    const QStringList movimientos = Movimientos(Base());

    const P::Salida s = P::Corre({QStringLiteral("--batch"), P::Parametros(Base())}, entorno);
    EXPECT_EQ(s.codigo, 3) << s.Todo();
    EXPECT_EQ(s.errores.count('\n'), 1) << s.Todo();
    EXPECT_TRUE(s.errores.contains(
        QStringLiteral("No hay conexión con la base de datos: ningún driver ODBC instalado es "
                       "para %1 (en %2 responde un servidor %1); instalados: \"%3\"; indique el "
                       "driver en REMITOS_DRIVER_ODBC.")
            .arg(MariaDb() ? QStringLiteral("MariaDB/MySQL") : QStringLiteral("PostgreSQL"),
                 Base().Servidor(), otro)
            .toUtf8()))
        << s.Todo();
    // This needs a non-empty password, since any text contains the empty one.
    EXPECT_FALSE(s.errores.contains(Base().Password().toUtf8()));
    EXPECT_EQ(Movimientos(Base()), movimientos);
}

INSTANTIATE_TEST_SUITE_P(Servidor, DriverElegidoTest, testing::ValuesIn(ServidoresDePrueba()),
                         NombreBackend);

}  // namespace
