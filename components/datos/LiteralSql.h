#pragma once

#include <QString>
#include <QVariant>

// How a text becomes a literal on a server.
enum class EstiloDeTexto {
    Comillas,  // 'it''s': quotes doubled, backslashes plain characters
    EscapesE,  // where backslashes are escapes: E'...' with backslashes doubled too
    Barras,    // where backslashes are escapes in every literal: backslashes doubled
    Nacional,  // N'...' (Unicode), and a backslash before a line break kept as written
};

struct ReglasLiterales {
    EstiloDeTexto texto = EstiloDeTexto::Comillas;
    // Dates and times as 'yyyy-MM-ddTHH:mm:ss', the form a server reads the same under
    // every language and date-format setting where the form with a space is not.
    bool fechaConT = false;
};

// The SQL literal of a value. Delimiter "'" gives a quoted text, date or time literal, "@" a
// bare number; null gives NULL. Numbers are written with "." whatever the locale, in the
// shortest text that reads back as the same value; exact decimals that arrive as text stay
// as they are. Raises ErrorSistema (13) for a value that has no literal of that kind and (5)
// for a text holding a NUL character.
QString LiteralSql(const QVariant& valor, const QString& delimitador,
                   const ReglasLiterales& reglas = {});

// The same, appended to destino (the statement being built) without a temporary.
void AgregaLiteralSql(QString& destino, const QVariant& valor, const QString& delimitador,
                      const ReglasLiterales& reglas = {});

// The value a database reads from the literal of valor, for binding it instead: a text for
// "'" (the quoted text, the ISO text of a date, the text of a number), a number for "@" (an
// integer where the literal has neither point nor exponent and fits 64 bits, else the double
// the literal's digits denote), null for null. Raises as LiteralSql does for a value that has
// no literal. Binding it stores what executing the literal would have stored.
QVariant ValorDeLiteral(const QVariant& valor, const QString& delimitador);
