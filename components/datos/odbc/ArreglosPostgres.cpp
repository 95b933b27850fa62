/*
 * Builds PostgreSQL statements as text, and the array literals bound to their placeholders;
 * nothing here runs SQL. A value goes through TextoDe to become an element's text, and Arreglo
 * packs one column's texts into one array. The statement builders emit one ?::text[] per column,
 * in the order of columnas, so the arrays must be bound in that order. On the server unnest turns
 * the arrays back into rows, and casts chosen from delimiter and column type restore the values.
 */
#include "components/datos/odbc/ArreglosPostgres.h"

#include "components/datos/LiteralSql.h"

namespace ArreglosPostgres {

QString Arreglo(const std::vector<QString>& textos) {
    QString a;
    // Two braces, plus two quotes and a comma per text; escapes and NULLs make this an estimate,
    // not a limit.
    qsizetype largo = 2;
    for (const QString& t : textos) largo += t.size() + 3;
    a.reserve(largo);
    a += u'{';
    for (size_t i = 0; i < textos.size(); ++i) {
        if (i) a += u',';
        const QString& t = textos[i];
        // Null and empty differ: a null text gives a bare NULL, an empty one gives "". A text that
        // reads NULL is quoted below, so it stays a text.
        if (t.isNull()) {
            a += QLatin1StringView("NULL");
            continue;
        }
        a += u'"';
        for (const QChar c : t) {
            // Inside the quotes only these two characters need a backslash: a"b becomes "a\"b".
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
    // A value that is not null must not yield a null QString, or Arreglo would write NULL for it.
    return texto.isNull() ? QStringLiteral("") : texto;
}

QString Conversion(const QString& expresion, const QString& delimitador, const Columna& columna) {
    // The delimiter decides before the column type does: u.c0 with "@" gives u.c0::numeric even
    // for a text column, while a quoted value for a date column gives u.c0::date.
    if (delimitador == u"@") return expresion + QStringLiteral("::numeric");
    if (columna.esTexto || columna.tipo.isEmpty()) return expresion;
    return expresion + QStringLiteral("::") + columna.tipo;
}

namespace {
// The alias in prefijo comes last, so that the column list from Nombres can follow it directly:
// unnest(?::text[], ?::text[]) AS u(c0,c1).
QString Marcadores(qsizetype n, const QString& prefijo) {
    QStringList m, nombres;
    for (qsizetype i = 0; i < n; ++i) m << QStringLiteral("?::text[]");
    return QStringLiteral("unnest(") + m.join(QStringLiteral(", ")) + QStringLiteral(") ") +
           prefijo;
}
QString Nombres(qsizetype n, bool conOrdinal) {
    QStringList nombres;
    for (qsizetype i = 0; i < n; ++i) nombres << QStringLiteral("c%1").arg(i);
    // WITH ORDINALITY adds its counter after the arrays' columns, so i must be the last name.
    if (conOrdinal) nombres << QStringLiteral("i");
    return u'(' + nombres.join(u',') + u')';
}
}  // namespace

QString Insercion(const QString& tabla, const QStringList& columnas,
                  const QStringList& delimitadores, const std::vector<Columna>& tipos) {
    QStringList valores;
    // tipos needs an entry for each column, as at() throws otherwise; a missing delimiter reads as
    // empty and is treated as a quoted one.
    for (qsizetype c = 0; c < columnas.size(); ++c)
        valores << Conversion(QStringLiteral("u.c%1").arg(c), delimitadores.value(c),
                              tipos.at(static_cast<size_t>(c)));
    return QStringLiteral("INSERT INTO ") + tabla + QStringLiteral(" (") + columnas.join(u',') +
           QStringLiteral(") SELECT ") + valores.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM ") + Marcadores(columnas.size(), QStringLiteral("AS u")) +
           Nombres(columnas.size(), false);
}

namespace {
// "t.c = <k.cN converted>" for every key column; a number key takes the column's own type, so
// that an index on it serves the comparison.
QString Igualdades(const QStringList& columnas, const QStringList& delimitadores,
                   const std::vector<Columna>& tipos, const QString& de = QStringLiteral("t.")) {
    QStringList condiciones;
    for (qsizetype c = 0; c < columnas.size(); ++c) {
        const Columna& col = tipos.at(static_cast<size_t>(c));
        const QString k = QStringLiteral("k.c%1").arg(c);
        // For an integer column this gives k.c0::integer; with ::numeric the server would convert
        // the column instead, and an index on it would not serve.
        const QString valor = delimitadores.value(c) == u"@" && !col.tipo.isEmpty() && !col.esTexto
                                  ? k + QStringLiteral("::") + col.tipo
                                  : Conversion(k, delimitadores.value(c), col);
        condiciones << de + columnas[c] + QStringLiteral(" = ") + valor;
    }
    return condiciones.join(QStringLiteral(" AND "));
}
}  // namespace

// Needs at least one key column, or unnest and ON would be left empty. A key given twice returns
// its rows twice, under each position; a key with a NULL matches nothing, since the comparison is
// a plain equality.
QString LecturaPorClaves(const QString& tabla, const QStringList& columnas,
                         const QStringList& delimitadores, const std::vector<Columna>& tipos,
                         const QString& orden) {
    return QStringLiteral("SELECT k.i, t.* FROM ") +
           Marcadores(columnas.size(), QStringLiteral("WITH ORDINALITY AS k")) +
           Nombres(columnas.size(), true) + QStringLiteral(" JOIN ") + tabla +
           QStringLiteral(" t ON ") + Igualdades(columnas, delimitadores, tipos) +
           QStringLiteral(" ORDER BY k.i") +
           (orden.isEmpty() ? QString() : QStringLiteral(", t.") + orden);
}

// The map lives in pg_temp, so it is visible only to the session that created it. It must be as
// recent as the table's rows: an UPDATE gives a row a new ctid, and the join would then miss it.
QString LecturaPorMapa(const QString& tabla, const QString& mapa, const QStringList& columnas,
                       const QStringList& delimitadores, const std::vector<Columna>& tipos) {
    return QStringLiteral("SELECT k.i, t.* FROM ") +
           Marcadores(columnas.size(), QStringLiteral("WITH ORDINALITY AS k")) +
           Nombres(columnas.size(), true) + QStringLiteral(" JOIN pg_temp.") + mapa +
           QStringLiteral(" m ON ") +
           Igualdades(columnas, delimitadores, tipos, QStringLiteral("m.")) +
           QStringLiteral(" JOIN ") + tabla +
           QStringLiteral(" t ON t.ctid = m.r ORDER BY k.i, m.r");
}

// DISTINCT leaves one position for a key that matches several rows. Keys without a row are absent,
// and the positions come in no set order.
QString Existencia(const QString& tabla, const QStringList& columnas,
                   const QStringList& delimitadores, const std::vector<Columna>& tipos) {
    return QStringLiteral("SELECT DISTINCT k.i FROM ") +
           Marcadores(columnas.size(), QStringLiteral("WITH ORDINALITY AS k")) +
           Nombres(columnas.size(), true) + QStringLiteral(" JOIN ") + tabla +
           QStringLiteral(" t ON ") + Igualdades(columnas, delimitadores, tipos);
}

}  // namespace ArreglosPostgres
