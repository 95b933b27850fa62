#include "components/ClsEntorno.h"

#include <QObject>
#include <QSysInfo>
#include <QVariant>

namespace {

QString UsuarioDeLaSesion() {
    for (const char* variable : {"USER", "LOGNAME"}) {
        const QString nombre = qEnvironmentVariable(variable).trimmed();
        if (!nombre.isEmpty()) return nombre;
    }
    return QStringLiteral("usuario");
}

}  // namespace

ClsEntorno::ClsEntorno() : nombre1_(QSysInfo::machineHostName()), nombre2_(UsuarioDeLaSesion()) {}

void ClsEntorno::PreparaVentana(QObject* ventana) {
    // The workstation travels with the window as properties reached by name, so whatever
    // inspects the window later knows where and for whom it was opened; any kind of window
    // can be passed, and the components stay free of widget code.
    if (!ventana) return;
    ventana->setProperty("entornoNombre1", nombre1_);
    ventana->setProperty("entornoNombre2", nombre2_);
}
