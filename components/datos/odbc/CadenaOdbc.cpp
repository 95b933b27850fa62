#include "components/datos/odbc/CadenaOdbc.h"

namespace CadenaOdbc {

QString Valor(const QString& valor, bool esPassword) {
    const bool llaves =
        esPassword || valor != valor.trimmed() || valor.startsWith(u'{') || valor.contains(u';');
    if (!llaves) return valor;
    QString cuerpo = valor;
    cuerpo.replace(u'}', QStringLiteral("}}"));
    return u'{' + cuerpo + u'}';
}

QString DeServidor(const QString& driver, const QString& servidor, const QString& base) {
    QString host = servidor.trimmed(), puerto;
    const qsizetype dosPuntos = host.lastIndexOf(u':');
    if (dosPuntos > 0 && dosPuntos + 1 < host.size()) {
        bool esNumero = false;
        host.mid(dosPuntos + 1).toUShort(&esNumero);
        if (esNumero) puerto = host.mid(dosPuntos + 1), host.truncate(dosPuntos);
    }
    QString cadena =
        QStringLiteral("DRIVER={") + driver + QStringLiteral("};SERVER=") + Valor(host);
    if (!puerto.isEmpty()) cadena += QStringLiteral(";PORT=") + puerto;
    if (!base.isEmpty()) cadena += QStringLiteral(";DATABASE=") + Valor(base);
    return cadena;
}

}  // namespace CadenaOdbc
