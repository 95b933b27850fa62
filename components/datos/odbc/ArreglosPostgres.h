#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// The statements that carry many rows to PostgreSQL in one round trip: each column's values
// as one array of texts, unnested on the server and converted there as the server would
// convert each value's literal. The texts are the literals' own (the digits of a number, the
// ISO text of a date), so the rows stored are the same as by one statement per row.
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

/// INSERT INTO tabla (columnas) SELECT <conversions> FROM unnest(?::text[], ...).
QString Insercion(const QString& tabla, const QStringList& columnas,
                  const QStringList& delimitadores, const std::vector<Columna>& tipos);
/// The rows of tabla whose key columns equal each key, in the keys' order and, within a key,
/// in the table's own order (orden): SELECT k.i, t.* ... ORDER BY k.i, t.orden.
QString LecturaPorClaves(const QString& tabla, const QStringList& columnas,
                         const QStringList& delimitadores, const std::vector<Columna>& tipos,
                         const QString& orden);
/// The same through a map of the table's keys to its rows' ctids (mapa: a table of the key
/// columns, as the table has them, and r, the row's ctid): SELECT k.i, t.* ... ORDER BY k.i,
/// m.r, for a table without an index on its key.
QString LecturaPorMapa(const QString& tabla, const QString& mapa, const QStringList& columnas,
                       const QStringList& delimitadores, const std::vector<Columna>& tipos);
/// The positions (from 1) of the keys that have a row in tabla.
QString Existencia(const QString& tabla, const QStringList& columnas,
                   const QStringList& delimitadores, const std::vector<Columna>& tipos);

}  // namespace ArreglosPostgres
