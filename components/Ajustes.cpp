/*
 * Builds the program's settings from environment variables, with the values compiled into the
 * build as fallback, and keeps one shared copy made on first use.
 */
#include "components/Ajustes.h"

#include <QProcessEnvironment>

#include "AjustesCompilados.h"

namespace {
// A variable that is set but empty still counts as set, so it yields an empty text and not the
// default.
QString DelEntorno(const QProcessEnvironment& entorno, const char* nombre, const char* defecto) {
    const QString clave = QString::fromLatin1(nombre);
    return entorno.contains(clave) ? entorno.value(clave) : QString::fromUtf8(defecto);
}
}  // namespace

// An unknown text returns false and leaves orden as it was, which is how DesdeEntorno keeps the
// field's initial order when the variable is unset.
bool Ajustes::InterpretaOrdenFecha(const QString& texto, OrdenFecha& orden) {
    const QString t = texto.trimmed().toUpper();
    if (t == u"DMY")
        orden = OrdenFecha::DiaMesAnio;
    else if (t == u"MDY")
        orden = OrdenFecha::MesDiaAnio;
    else if (t == u"YMD")
        orden = OrdenFecha::AnioMesDia;
    else
        return false;
    return true;
}

Ajustes Ajustes::DesdeEntorno() {
    const auto entorno = QProcessEnvironment::systemEnvironment();
    Ajustes a;
    a.usuarioBdDefecto = DelEntorno(entorno, "REMITOS_USUARIO_BD", REMITOS_USUARIO_BD_DEFECTO);
    a.passwordBdDefecto = DelEntorno(entorno, "REMITOS_PASSWORD_BD", REMITOS_PASSWORD_BD_DEFECTO);
    a.driverOdbc = DelEntorno(entorno, "REMITOS_DRIVER_ODBC", REMITOS_DRIVER_ODBC_DEFECTO);
    InterpretaOrdenFecha(entorno.value(QStringLiteral("REMITOS_ORDEN_FECHA")), a.ordenFecha);
    a.paginaCodigos = DelEntorno(entorno, "REMITOS_PAGINA_CODIGOS", "windows-1252");
    a.carpetaPrograma = entorno.value(QStringLiteral("REMITOS_CARPETA"));
    return a;
}

Ajustes& Ajustes::Actuales() {
    // Initialised once, on the first call; later changes to the environment are not seen.
    static Ajustes actuales = DesdeEntorno();
    return actuales;
}
