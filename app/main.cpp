#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <exception>

#include "app/FrmProceso.h"
#include "app/LineaDeComandos.h"
#include "app/Lote.h"
#include "app/Simulacion.h"
#include "components/Ajustes.h"
#include "components/ErrorSistema.h"
#include "services/ModGlobal.h"

namespace {

void Imprime(std::FILE* destino, const QString& texto) {
    std::fputs(qUtf8Printable(texto + u'\n'), destino);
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
        Imprime(stderr, QStringLiteral("remitos-stock: no hay pantalla (DISPLAY vacía) para abrir "
                                       "la ventana; sin ventana: remitos-stock --batch "
                                       "\"@DbName=/ruta/base.db;\" (vea: remitos-stock --help)"));
        return CodigoSalida::Uso;
    }
    QApplication app(argc, argv);
    Nombra();
    // The toolkit has taken out its own options (-platform and the like) by now.
    const LineaDeComandos linea = LineaDeComandos::Interpreta(app.arguments().mid(1));
    ModGlobal::Sistema sistema;
    sistema.LaPlataforma().FijaLineaDeComandos(linea.parametros);

    FrmProceso ventana(sistema);
    try {
        ventana.Carga();
    } catch (const FinDelPrograma& fin) {
        // The window never shows. The parameter string is not repeated: it may hold a password.
        Imprime(stderr, LineaDeComandos::TextoSinConexion(fin.motivo, linea.modo));
        return CodigoSalida::SinConexion;
    } catch (const ErrorSistema& error) {
        ventana.MuestraErrorFatal(error);
        return CodigoSalida::Inesperado;
    }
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
    QCoreApplication app(argc, argv);
    Nombra();
    try {
        ModGlobal::Sistema sistema;
        return linea.modo == LineaDeComandos::Modo::Simulacion
                   ? Simulacion::Corre(sistema, linea.parametros)
                   : Lote::Corre(sistema, linea.parametros);
    } catch (const ErrorSistema& error) {
        Imprime(stderr, QStringLiteral("remitos-stock: ") + error.TextoCompleto());
    } catch (const std::exception& error) {
        Imprime(stderr, QStringLiteral("remitos-stock: error inesperado: ") +
                            QString::fromLocal8Bit(error.what()));
    }
    return CodigoSalida::Inesperado;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList argumentos;
    for (int i = 1; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
    const LineaDeComandos linea = LineaDeComandos::Interpreta(argumentos);
    switch (linea.modo) {
        case LineaDeComandos::Modo::Ayuda:
            std::fputs(qUtf8Printable(LineaDeComandos::TextoAyuda()), stdout);
            return CodigoSalida::Bien;
        case LineaDeComandos::Modo::Version:
            Imprime(stdout, LineaDeComandos::TextoVersion());
            return CodigoSalida::Bien;
        case LineaDeComandos::Modo::ErrorDeUso:
            Imprime(stderr, linea.TextoErrorDeUso());
            return CodigoSalida::Uso;
        case LineaDeComandos::Modo::Lote:
        case LineaDeComandos::Modo::Simulacion:
            if (!AjustesAdmitidos()) return CodigoSalida::Uso;
            return SinVentana(argc, argv, linea);
        case LineaDeComandos::Modo::Ventana:
            break;
    }
    if (!AjustesAdmitidos()) return CodigoSalida::Uso;
    return Ventana(argc, argv);
}
