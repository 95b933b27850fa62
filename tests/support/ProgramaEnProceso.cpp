/*
 * Runs the built remitos-stock program as a child process and collects its exit code and output.
 * Entorno prepares an environment tied to one test's folder, Parametros writes a test database's
 * connection settings as text, and Corre blocks until the program ends or its time is up.
 */
#include "support/ProgramaEnProceso.h"

#include <QFile>
#include <QProcess>

#include "support/BasePrueba.h"

namespace ProgramaEnProceso {

QString Ruta() {
    return QStringLiteral(REMITOS_BINARY_DIR "/remitos-stock");
}

bool Existe() {
    return QFile::exists(Ruta());
}

QProcessEnvironment Entorno(const QString& carpeta) {
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        entorno.remove(QString::fromLatin1(variable));
    entorno.insert(QStringLiteral("REMITOS_CARPETA"), carpeta);
    // The user's own INI defaults and state folder stay out of the tests.
    entorno.insert(QStringLiteral("XDG_CONFIG_HOME"), carpeta + QStringLiteral("/.xdg-config"));
    entorno.insert(QStringLiteral("XDG_STATE_HOME"), carpeta + QStringLiteral("/.xdg-state"));
    // With no driver for the folder, a REMITOS_DRIVER_ODBC inherited from the system environment
    // stays as it was.
    const QString driver = BasePrueba::DriverDeLaCarpeta(carpeta);
    if (!driver.isEmpty()) entorno.insert(QStringLiteral("REMITOS_DRIVER_ODBC"), driver);
    return entorno;
}

QProcessEnvironment Entorno(const BasePrueba& base) {
    QProcessEnvironment entorno = Entorno(base.Carpeta());
    FijaDriver(entorno, base);
    return entorno;
}

void FijaDriver(QProcessEnvironment& entorno, const BasePrueba& base) {
    if (base.EsServidor()) entorno.insert(QStringLiteral("REMITOS_DRIVER_ODBC"), base.DriverOdbc());
}

QString Parametros(const BasePrueba& base) {
    if (base.backend() == Backend::Sqlite)
        return QStringLiteral("@DbName=%1;").arg(base.BaseDeDatos());
    // The four-argument arg replaces all the markers in one pass, so a password containing "%1" is
    // kept literally.
    return QStringLiteral("@Server=%1; @DbName=%2; @Usuario=%3; @Password=%4;")
        .arg(base.Servidor(), base.BaseDeDatos(), base.Usuario(), base.Password());
}

Salida Corre(const QStringList& argumentos, const QProcessEnvironment& entorno, int milisegundos) {
    QProcess proceso;
    proceso.setProcessEnvironment(entorno);
    proceso.start(Ruta(), argumentos);
    Salida s;
    // Also false when the program could not start; codigo then keeps its initial value, as after a
    // timeout.
    if (!proceso.waitForFinished(milisegundos)) {
        proceso.kill();
        proceso.waitForFinished(5000);
    } else {
        // A crash gives -2, since exitCode means nothing without a normal exit.
        s.codigo = proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -2;
    }
    s.salida = proceso.readAllStandardOutput();
    s.errores = proceso.readAllStandardError();
    return s;
}

}  // namespace ProgramaEnProceso
