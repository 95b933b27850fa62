#include <QApplication>
#include <QStringList>
#include <cstdio>

#include "app/FrmProceso.h"
#include "components/ErrorSistema.h"
#include "components/Plataforma.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Message boxes without a title of their own carry this name. Only the name is set, not a
    // display name, so the window's own title reaches the title bar unchanged.
    QApplication::setApplicationName(QStringLiteral("remitos-stock"));
    QApplication::setApplicationVersion(QStringLiteral(REMITOS_VERSION));

    QStringList argumentos = app.arguments().mid(1);
    // Hook for the front-end's own options (batch run, dry run, --help): they are taken out
    // of argumentos here; whatever is left is the start-up's parameter string.
    Plataforma::FijaLineaDeComandos(argumentos.join(QLatin1Char(' ')));

    FrmProceso ventana;
    try {
        ventana.Carga();
    } catch (const FinDelPrograma& fin) {
        // The window never shows. One line says why; the parameter string is not repeated,
        // since it may hold a password.
        std::fprintf(
            stderr,
            "remitos-stock: %s. Indique la base de datos en la línea de comandos, "
            "por ejemplo: remitos-stock \"@DbName=/ruta/base.db;\"\n",
            qUtf8Printable(fin.motivo.isEmpty() ? QStringLiteral("sin conexión") : fin.motivo));
        return fin.codigo;
    } catch (const ErrorSistema& error) {
        ventana.MuestraErrorFatal(error);
        return 1;
    }
    ventana.show();
    return app.exec();
}
