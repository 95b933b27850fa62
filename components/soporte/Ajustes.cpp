#include "components/soporte/Ajustes.h"

#include <QStringList>

#include "AjustesCompilados.h"

namespace {
QString DelEntorno(const QProcessEnvironment& entorno, const char* nombre, const char* defecto) {
    const QString clave = QString::fromLatin1(nombre);
    return entorno.contains(clave) ? entorno.value(clave) : QString::fromUtf8(defecto);
}
}  // namespace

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

bool Ajustes::InterpretaPagina(const QString& texto, PaginaDeCodigos& pagina) {
    const QString t = texto.trimmed().toLower();
    if (t == u"utf-8" || t == u"utf8")
        pagina = PaginaDeCodigos::Utf8;
    else if (t == u"windows-1252" || t == u"cp1252")
        pagina = PaginaDeCodigos::Windows1252;
    else
        return false;
    return true;
}

QString Ajustes::NombreDe(OrdenFecha orden) {
    switch (orden) {
        case OrdenFecha::DiaMesAnio:
            return QStringLiteral("DMY");
        case OrdenFecha::MesDiaAnio:
            return QStringLiteral("MDY");
        case OrdenFecha::AnioMesDia:
            return QStringLiteral("YMD");
    }
    return {};
}

QString Ajustes::ValoresDesconocidos(const QProcessEnvironment& entorno) {
    QStringList errores;
    const auto revisa = [&](const char* nombre, const char* admitidos, auto interpreta) {
        const QString valor = entorno.value(QString::fromLatin1(nombre));
        if (!valor.trimmed().isEmpty() && !interpreta(valor))
            errores << QStringLiteral("%1=\"%2\" no es un valor admitido (%3)")
                           .arg(QLatin1String(nombre), valor.simplified(),
                                QString::fromUtf8(admitidos));
    };
    revisa("REMITOS_ORDEN_FECHA", "DMY, MDY o YMD", [](const QString& v) {
        OrdenFecha o;
        return InterpretaOrdenFecha(v, o);
    });
    revisa("REMITOS_PAGINA_CODIGOS", "windows-1252 o utf-8", [](const QString& v) {
        PaginaDeCodigos p;
        return InterpretaPagina(v, p);
    });
    return errores.join(QStringLiteral("; "));
}

Ajustes Ajustes::DesdeEntorno(const QProcessEnvironment& entorno) {
    Ajustes a;
    a.usuarioBdDefecto = DelEntorno(entorno, "REMITOS_USUARIO_BD", REMITOS_USUARIO_BD_DEFECTO);
    a.passwordBdDefecto = DelEntorno(entorno, "REMITOS_PASSWORD_BD", REMITOS_PASSWORD_BD_DEFECTO);
    a.driverOdbc = entorno.value(QStringLiteral("REMITOS_DRIVER_ODBC")).trimmed();
    InterpretaOrdenFecha(entorno.value(QStringLiteral("REMITOS_ORDEN_FECHA")), a.ordenFecha);
    InterpretaPagina(entorno.value(QStringLiteral("REMITOS_PAGINA_CODIGOS")), a.pagina);
    a.carpetaPrograma = entorno.value(QStringLiteral("REMITOS_CARPETA"));
    return a;
}
