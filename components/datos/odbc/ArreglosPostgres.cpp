#include "components/datos/odbc/ArreglosPostgres.h"

#include "components/datos/LiteralSql.h"

namespace ArreglosPostgres {

QString Arreglo(const std::vector<QString>& textos) {
    QString a;
    qsizetype largo = 2;
    for (const QString& t : textos) largo += t.size() + 3;
    a.reserve(largo);
    a += u'{';
    for (size_t i = 0; i < textos.size(); ++i) {
        if (i) a += u',';
        const QString& t = textos[i];
        if (t.isNull()) {
            a += QLatin1StringView("NULL");
            continue;
        }
        a += u'"';
        for (const QChar c : t) {
            if (c == u'"' || c == u'\\') a += u'\\';
            a += c;
        }
        a += u'"';
    }
    a += u'}';
    return a;
}

QString TextoDe(const QVariant& valor, const QString& delimitador) {
    if (!valor.isValid() || valor.isNull()) return QString();
    if (delimitador == u"@") return LiteralSql(valor, delimitador);
    const QString texto = ValorDeLiteral(valor, delimitador).toString();
    return texto.isNull() ? QStringLiteral("") : texto;
}

QString Conversion(const QString& expresion, const QString& delimitador, const Columna& columna) {
    if (delimitador == u"@") return expresion + QStringLiteral("::numeric");
    // A fixed-width text compares as the column does, trailing spaces and all; the catalog's
    // "character" alone would mean one character.
    if (columna.tipo == u"character") return expresion + QStringLiteral("::bpchar");
    if (columna.esTexto || columna.tipo.isEmpty()) return expresion;
    return expresion + QStringLiteral("::") + columna.tipo;
}

QString Comparable(const QString& expresion, const QString& delimitador, const Columna& columna) {
    if (delimitador == u"@" && !columna.tipo.isEmpty() && !columna.esTexto)
        return expresion + QStringLiteral("::") + columna.tipo;
    return Conversion(expresion, delimitador, columna);
}

}  // namespace ArreglosPostgres
