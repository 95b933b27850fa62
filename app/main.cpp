#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "app/Avisos.h"
#include "app/AvisosDeQt.h"
#include "app/Descriptores.h"
#include "app/Deshacer.h"
#include "app/FrmProceso.h"
#include "app/Interrupcion.h"
#include "app/LineaDeComandos.h"
#include "app/Lote.h"
#include "app/PasswordEnArgumentos.h"
#include "app/Simulacion.h"
#include "app/TraduccionQt.h"
#include "components/soporte/Ajustes.h"
#include "components/soporte/ErrorSistema.h"
#include "components/soporte/Plataforma.h"
#include "services/ModGlobal.h"

namespace {

void Imprime(std::FILE* destino, const QString& texto) {
    std::fputs(JuegoDeCaracteres::DelEntorno().Codifica(texto + u'\n').constData(), destino);
}

// The help or the version on stdout; lost (a full disk, stdout closed) it is a failure.
int Muestra(const QByteArray& texto) {
    QString falla;
    if (Descriptores::EscribeSalida(texto, falla)) return CodigoSalida::Bien;
    Imprime(stderr, QStringLiteral("remitos-stock: ") + falla);
    return CodigoSalida::ConFallas;
}

// The arguments as the locale spells them: a Latin-1 session passes Latin-1 bytes.
QStringList Argumentos(int argc, char** argv) {
    QStringList argumentos;
    for (int i = 1; i < argc; ++i)
        argumentos << JuegoDeCaracteres::DelEntorno().Decodifica(QByteArray(argv[i]));
    return argumentos;
}

// Once read, the password leaves the process's arguments, which every user can list.
void OcultaPassword(char** argv, const LineaDeComandos& linea) {
    QList<qsizetype> indices;
    for (qsizetype i : linea.deLaCadena) indices << i + 1;
    PasswordEnArgumentos::Oculta(argv, indices);
}

void Nombra() {
    // Message boxes without a title of their own carry this name. Only the name is set, not a
    // display name, so the window's own title reaches the title bar unchanged.
    QCoreApplication::setApplicationName(QStringLiteral("remitos-stock"));
    QCoreApplication::setApplicationVersion(QStringLiteral(REMITOS_VERSION));
}

// Without a display the toolkit would abort with a report of its own plugins; the operator is
// told instead that the job can run without a window.
bool HayPantalla(int argc, char** argv) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(variable)) return true;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0) return true;
    return false;
}

int Ventana(int argc, char** argv) {
    if (!HayPantalla(argc, argv)) {
        Imprime(stderr, LineaDeComandos::TextoSinPantalla(QString()));
        return CodigoSalida::Uso;
    }
    // Asked for from cron on a platform that shows nothing, the program says one line only.
    AvisosDeQt::CallaCarpetaDeEjecucion();
    QApplication app(argc, argv);
    // A platform that shows nothing would leave the program waiting on a window nobody sees.
    if (!FrmProceso::HayPantalla()) {
        Imprime(stderr, LineaDeComandos::TextoSinPantalla(QGuiApplication::platformName()));
        return CodigoSalida::Uso;
    }
    AvisosDeQt::Restablece();
    Nombra();
    const auto traduccion = InstalaTraduccionDeQt();
    // The toolkit has taken out its own options (-platform and the like) by now.
    const LineaDeComandos linea = LineaDeComandos::Interpreta(Argumentos(argc, argv));
    OcultaPassword(argv, linea);
    ModGlobal::Sistema sistema;
    sistema.LaPlataforma().FijaLineaDeComandos(linea.parametros);

    FrmProceso ventana(sistema);
    try {
        ventana.Carga();
    } catch (const FinDelPrograma& fin) {
        // The parameter string is not repeated: it may hold a password. Started from a menu,
        // nobody reads stderr: a box says it where the operator is.
        const AvisoSinConexion aviso = AvisoSinConexion::De(sistema, linea.parametros, fin.motivo);
        Imprime(stderr, aviso.Linea(linea.modo));
        if (!Lote::EsTerminal(stderr)) ventana.MuestraSinConexion(aviso);
        return CodigoSalida::SinConexion;
    } catch (const ErrorSistema& error) {
        ventana.MuestraErrorFatal(error);
        return CodigoSalida::Inesperado;
    }
    // A signal between runs ends the program; one during a run ends it after the run.
    Interrupcion::Instala();
    QTimer senales;
    QObject::connect(&senales, &QTimer::timeout, &app, [&ventana] {
        if (Interrupcion::Senal() != 0 && !ventana.Proceso().Corriendo())
            QCoreApplication::exit(Interrupcion::CodigoDeSalida(Interrupcion::Senal()));
    });
    senales.start(100);
    ventana.show();
    return app.exec();
}

// A setting the program does not know would silently take its default: it is a usage error,
// told before anything is opened or written.
bool AjustesAdmitidos() {
    const QString error = Ajustes::ValoresDesconocidos();
    if (error.isEmpty()) return true;
    Imprime(stderr, QStringLiteral("remitos-stock: ") + error +
                        QStringLiteral(" (vea: remitos-stock --help)"));
    return false;
}

// Without a window no display is needed: a core application is enough.
int SinVentana(int argc, char** argv, const LineaDeComandos& linea) {
    AvisosDeQt::CallaCarpetaDeEjecucion();  // run from cron: no session, no runtime folder
    QCoreApplication app(argc, argv);
    Nombra();
    try {
        ModGlobal::Sistema sistema;
        switch (linea.modo) {
            case LineaDeComandos::Modo::Simulacion:
                return Simulacion::Corre(sistema, linea);
            case LineaDeComandos::Modo::Corridas:
                return Deshacer::Lista(sistema, linea);
            case LineaDeComandos::Modo::Deshacer:
                Interrupcion::Instala();
                return Deshacer::Corre(sistema, linea);
            default:
                Interrupcion::Instala();
                return Lote::Corre(sistema, linea);
        }
    } catch (const ErrorSistema& error) {
        Imprime(stderr, QStringLiteral("remitos-stock: ") + error.TextoCompleto());
    } catch (const std::exception& error) {
        Imprime(stderr, QStringLiteral("remitos-stock: error inesperado: ") +
                            JuegoDeCaracteres::DelEntorno().Decodifica(QByteArray(error.what())));
    }
    return CodigoSalida::Inesperado;
}

}  // namespace

int main(int argc, char** argv) {
    Descriptores::Protege();
    // Read before the toolkit starts, which may set a locale of its own.
    JuegoDeCaracteres::DelEntorno();
    const LineaDeComandos linea = LineaDeComandos::Interpreta(Argumentos(argc, argv));
    switch (linea.modo) {
        case LineaDeComandos::Modo::Ayuda:
            return Muestra(JuegoDeCaracteres::DelEntorno().Codifica(LineaDeComandos::TextoAyuda()));
        case LineaDeComandos::Modo::Version:
            return Muestra(
                JuegoDeCaracteres::DelEntorno().Codifica(LineaDeComandos::TextoVersion() + u'\n'));
        case LineaDeComandos::Modo::ErrorDeUso:
            Imprime(stderr, linea.TextoErrorDeUso());
            return CodigoSalida::Uso;
        case LineaDeComandos::Modo::Lote:
        case LineaDeComandos::Modo::Simulacion:
        case LineaDeComandos::Modo::Corridas:
        case LineaDeComandos::Modo::Deshacer:
            OcultaPassword(argv, linea);
            if (!AjustesAdmitidos()) return CodigoSalida::Uso;
            return SinVentana(argc, argv, linea);
        case LineaDeComandos::Modo::Ventana:
            break;
    }
    if (!AjustesAdmitidos()) return CodigoSalida::Uso;
    return Ventana(argc, argv);
}
