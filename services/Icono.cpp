#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <functional>

#include "components/ClsEntorno.h"
#include "components/ClsIni.h"
#include "services/ModGlobal.h"

// The resources live in a static library, so nothing would pull them into the program
// unless they are registered explicitly; this runs wherever AsignaIcono is linked in.
static void RegistraRecursos() {
    Q_INIT_RESOURCE(recursos);
}
namespace {
[[maybe_unused]] const bool kRecursosRegistrados = (RegistraRecursos(), true);
}

namespace ModGlobal {
namespace {

// A step of the icon: a failure of it is ignored and the next one runs.
void Intenta(const std::function<void()>& paso) {
    try {
        paso();
    } catch (...) {
    }
}

// Every image of the file (an .ico may hold several sizes); null when none can be read.
QIcon LeeIcono(const QString& ruta) {
    QIcon icono;
    QImageReader lector(ruta);
    for (QImage imagen = lector.read(); !imagen.isNull(); imagen = lector.read()) {
        icono.addPixmap(QPixmap::fromImage(imagen));
        if (!lector.jumpToNextImage()) break;
    }
    return icono;
}

// The program's own icon resources are ":/iconos/<name>.ico"; names match in any case.
QIcon IconoDeRecursos(const QString& nombre) {
    if (nombre.isEmpty()) return {};
    const QDir carpeta(QStringLiteral(":/iconos"));
    for (const QString& archivo : carpeta.entryList({QStringLiteral("*.ico")}, QDir::Files)) {
        if (QFileInfo(archivo).completeBaseName().compare(nombre, Qt::CaseInsensitive) == 0)
            return LeeIcono(carpeta.filePath(archivo));
    }
    return {};
}

// Only a declared windowIcon property is written, so an object without one stays as it was.
void AsignaAVentana(QObject* ventana, const QIcon& icono) {
    if (icono.isNull() || ventana->metaObject()->indexOfProperty("windowIcon") < 0) return;
    ventana->setProperty("windowIcon", icono);
}

bool NoTieneIcono(QObject* ventana) {
    return ventana->property("windowIcon").value<QIcon>().isNull();
}

}  // namespace

void AsignaIcono(Sistema& sistema, QObject* ventana) {
    if (!ventana) return;
    QString nombre;
    Intenta([&] {
        nombre = sistema.Ini().LeeIni(QStringLiteral("CN000pr.INI"), QStringLiteral("Iconos"),
                                      QStringLiteral("IconoDelSistema"),
                                      QStringLiteral("ICONCORVANEMC"));
    });
    Intenta([&] { AsignaAVentana(ventana, IconoDeRecursos(nombre)); });
    Intenta([&] {
        if (NoTieneIcono(ventana)) AsignaAVentana(ventana, LeeIcono(QStringLiteral("corvane.ico")));
    });
    const bool esMdi = QString::fromLatin1(ventana->metaObject()->className())
                           .compare(QStringLiteral("FRMMDI"), Qt::CaseInsensitive) == 0;
    if (esMdi) return;
    Intenta([&] { sistema.Entorno().PreparaVentana(ventana); });
    for (const char* control : {"UtilCor1", "TBarRep1", "Util0011"}) {
        Intenta([&] {
            if (QObject* hijo = ventana->findChild<QObject*>(QString::fromLatin1(control)))
                hijo->setProperty("StyleBar", sistema.Modulo().EstiloBarras);
        });
    }
    QCoreApplication::processEvents();
}

}  // namespace ModGlobal
