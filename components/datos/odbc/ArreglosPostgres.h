#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// Values carried to PostgreSQL in one round trip: each column's values as one array of
// texts, unnested on the server and converted there as the server would convert each value's
// literal. The texts are the literals' own (the digits of a number, the ISO text of a date).
namespace ArreglosPostgres {

// A column as the catalog describes it: its type without modifiers, and whether it is a
// string type (category S), which takes a text as it is.
struct Columna {
    QString tipo;
    bool esTexto = true;
};

/// The array literal of the texts: {"a","b\\"c",NULL}. A null text is NULL.
QString Arreglo(const std::vector<QString>& textos);
/// The text an element carries for a value and its literal's delimiter ("'" or "@"): what
/// the literal quotes, or the literal's digits; null for null. Raises where the literal does.
QString TextoDe(const QVariant& valor, const QString& delimitador);
/// How an unnested text becomes the value the literal would have given: a number literal's
/// digits read as numeric, a quoted literal read by the column type's own input.
QString Conversion(const QString& expresion, const QString& delimitador, const Columna& columna);

/// The same for comparing with a column: a number takes the column's own type, so that an
/// index on it serves the comparison, as it serves the number literal's.
QString Comparable(const QString& expresion, const QString& delimitador, const Columna& columna);

}  // namespace ArreglosPostgres
