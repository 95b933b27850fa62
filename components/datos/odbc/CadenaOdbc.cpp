/*
 * Builds ODBC connection strings from loose parts: DeServidor splits the server text with
 * HostYPuerto, picks the port syntax by driver name and passes host and base through Valor.
 */
#include "components/datos/odbc/CadenaOdbc.h"

namespace CadenaOdbc {

QString Valor(const QString& valor, bool esPassword) {
    const bool llaves =
        esPassword || valor != valor.trimmed() || valor.startsWith(u'{') || valor.contains(u';');
    if (!llaves) return valor;
    QString cuerpo = valor;
    // Inside braces a lone } would close the value, so each is doubled: "a}b;c" becomes
    // "{a}}b;c}".
    cuerpo.replace(u'}', QStringLiteral("}}"));
    return u'{' + cuerpo + u'}';
}

void HostYPuerto(const QString& servidor, QString& host, int& puerto) {
    host = servidor.trimmed();
    puerto = 0;
    const qsizetype dosPuntos = host.lastIndexOf(u':');
    // Needs text on both sides of the last colon: "db:" and ":5433" stay whole as the host.
    if (dosPuntos > 0 && dosPuntos + 1 < host.size()) {
        bool esNumero = false;
        // The 16-bit parse fails above 65535, so "db:70000" stays whole with puerto 0, while
        // "db:5433" splits.
        const int n = host.mid(dosPuntos + 1).toUShort(&esNumero);
        if (esNumero) puerto = n, host.truncate(dosPuntos);
    }
}

QString DeServidor(const QString& driver, const QString& servidor, const QString& base) {
    QString host;
    int puerto = 0;
    HostYPuerto(servidor, host, puerto);
    // "ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server" (and their files).
    const bool deMicrosoft = driver.contains(QLatin1String("ODBC Driver"), Qt::CaseInsensitive) ||
                             driver.contains(QLatin1String("msodbcsql"), Qt::CaseInsensitive);
    QString cadena = QStringLiteral("DRIVER={") + driver + QStringLiteral("};SERVER=");
    // A puerto of 0 adds no port in either form.
    if (deMicrosoft)
        cadena += Valor(puerto ? host + u',' + QString::number(puerto) : host);
    else
        cadena += Valor(host) + (puerto ? QStringLiteral(";PORT=%1").arg(puerto) : QString());
    if (!base.isEmpty()) cadena += QStringLiteral(";DATABASE=") + Valor(base);
    return cadena;
}

}  // namespace CadenaOdbc
