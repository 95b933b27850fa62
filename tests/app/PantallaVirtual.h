#pragma once

// A real X display for the tests that start the window program: a virtual X server of the
// test's own, and the ways an operator starts the program on it (from a terminal, from a
// menu where nobody reads stderr). Header-only, for the app tests that need it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include "support/ProgramaEnProceso.h"

class PantallaVirtual {
  public:
    // Starts the server; Lista() says whether it runs (false without Xvfb installed).
    PantallaVirtual() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return;
        // A display number drawn at random, not the lowest free one: a server of another test
        // that is ending removes its socket late, and one started on its number meanwhile would
        // lose its own. The server writes the number to stdout once it takes clients.
        for (int intento = 0; intento < 8 && display_.isEmpty(); ++intento) {
            const QString numero = QString::number(100 + QRandomGenerator::global()->bounded(800));
            servidor_.start(xvfb, {u':' + numero, QStringLiteral("-displayfd"), QStringLiteral("1"),
                                   QStringLiteral("-screen"), QStringLiteral("0"),
                                   QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                   QStringLiteral("tcp")});
            if (!servidor_.waitForStarted(5000)) return;
            QByteArray leido;
            (void)QTest::qWaitFor(
                [&] {
                    leido += servidor_.readAllStandardOutput();
                    return leido.contains('\n') || servidor_.state() != QProcess::Running;
                },
                10000);
            if (!leido.trimmed().isEmpty() && servidor_.state() == QProcess::Running) {
                display_ = u':' + QString::fromLatin1(leido.trimmed());
                return;
            }
            // That number was taken: the server ended; another is tried.
            if (servidor_.state() != QProcess::NotRunning) {
                servidor_.kill();
                servidor_.waitForFinished(5000);
            }
        }
    }
    ~PantallaVirtual() {
        if (servidor_.state() == QProcess::NotRunning) return;
        servidor_.terminate();
        if (!servidor_.waitForFinished(5000)) servidor_.kill();
        servidor_.waitForFinished(5000);
    }
    PantallaVirtual(const PantallaVirtual&) = delete;
    PantallaVirtual& operator=(const PantallaVirtual&) = delete;

    bool Lista() const { return !display_.isEmpty(); }
    QString Display() const { return display_; }

    // The system's environment on this display, with carpeta as the program folder.
    QProcessEnvironment Entorno(const QString& carpeta) const {
        QProcessEnvironment entorno = ProgramaEnProceso::Entorno(carpeta);
        entorno.insert(QStringLiteral("DISPLAY"), display_);
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), carpeta);
        // The display has no session bus; without this the bus library would try to start
        // one through the display, and leak what it allocated for that.
        entorno.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        return entorno;
    }

    // The windows on the display whose title is exactly titulo (xdotool's ids).
    QStringList Ventanas(const QString& titulo) const {
        QProcess xdotool;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("DISPLAY"), display_);
        xdotool.setProcessEnvironment(entorno);
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--name"), u'^' + QRegularExpression::escape(titulo) + u'$'});
        if (!xdotool.waitForFinished(5000)) return {};
        return QString::fromLatin1(xdotool.readAllStandardOutput())
            .split(u'\n', Qt::SkipEmptyParts);
    }

    // Sends a key (xdotool's name, "Return") to the window: focused first, as the operator's
    // click would, since no window manager gives it the focus.
    bool Pulsa(const QString& ventana, const QString& tecla) const {
        QProcess xdotool;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("DISPLAY"), display_);
        xdotool.setProcessEnvironment(entorno);
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("windowfocus"), QStringLiteral("--sync"), ventana,
                       QStringLiteral("key"), QStringLiteral("--clearmodifiers"), tecla});
        return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
    }

    static bool HayXdotool() {
        return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    }

  private:
    QProcess servidor_;
    QString display_;
};

// The program started in a terminal of its own (script(1)), so that its stderr is a terminal
// as in an operator's shell. Both streams arrive together in salida. Empty programa: the
// command is not run (no script(1) installed); codigo stays -1.
inline ProgramaEnProceso::Salida CorreEnTerminal(const QStringList& argumentos,
                                                 const QProcessEnvironment& entorno,
                                                 int milisegundos = 60000) {
    ProgramaEnProceso::Salida s;
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty()) return s;
    QString orden = QStringLiteral("exec '") + ProgramaEnProceso::Ruta() + u'\'';
    for (QString a : argumentos)
        orden += QStringLiteral(" '") + a.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    QProcess proceso;
    proceso.setProcessEnvironment(entorno);
    proceso.start(script, {QStringLiteral("-qec"), orden, QStringLiteral("/dev/null")});
    if (proceso.waitForFinished(milisegundos))
        s.codigo = proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -2;
    else
        proceso.kill(), proceso.waitForFinished(5000);
    s.salida = proceso.readAllStandardOutput();
    return s;
}
