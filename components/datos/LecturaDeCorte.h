#pragma once

#include <QDate>
#include <QString>

// How the connection's server reads the run's cut-off literal, asked of the server itself
// with the literal exactly as the selection sends it and compared as the selection compares
// it (with the date column's own type).
struct LecturaDeCorte {
    QString literal;  // as the selection sends it, quotes included ("'01/03/2003'")
    QDate fecha;      // the date the server made of it; invalid when it made none
    // The setting that made it, in the server's own words ("DateStyle = ISO, MDY",
    // "idioma us_english, DATEFORMAT mdy"); empty where the server has none.
    QString ajuste;
    QString error;  // why the server made no date of it (its own words)
    // False where the server could not be asked (one the program does not know): the literal
    // goes as it is and its reading is not known.
    bool preguntada = true;
};
