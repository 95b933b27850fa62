#pragma once

#include <QByteArrayView>
#include <QDate>

#include "components/soporte/Ajustes.h"

struct sqlite3;

// The "FECHA" collation of the embedded database. Date columns are declared with it, so a
// comparison such as FECHA > '01/03/2003' compares dates: stored values are ISO-8601 text and
// a slash literal is read in the configured day/month order, as a database server would read
// it under its date-format setting. Texts that are no date sort before every date.
namespace FechaSqlite {

constexpr const char* kNombreColacion = "FECHA";

// The function REMITOS_ES_FECHA(valor): 1 for a text the collation reads as a date, 0 for
// anything else. Another text, a number or NULL never compares after the cut-off (a blob
// always does, as every blob sorts after every text), so the function is how the vouchers
// the cut-off cannot judge are found.
constexpr const char* kNombreFuncion = "REMITOS_ES_FECHA";

// Registers the collation and the function on an open connection; false when SQLite refused.
bool Registra(sqlite3* conexion, Ajustes::OrdenFecha orden);

// A file made elsewhere may declare a date column without the collation, or the table may be
// a view: comparisons on it would then compare text ('1999-12-31' > '01/03/2003'). A temporary
// view of the same name, on this connection only, gives the column the collation; the file is
// not changed. Nothing is done when a table's column already has it, or when the table or the
// column does not exist. False when the view could not be made.
bool CubreColumna(sqlite3* conexion, const char* tabla, const char* columna);

// The comparison itself (exposed for tests and fuzzing): <0, 0 or >0.
int Compara(QByteArrayView a, QByteArrayView b, Ajustes::OrdenFecha orden);
// Whether the collation reads the text as a date in that order.
bool EsFecha(QByteArrayView texto, Ajustes::OrdenFecha orden);
/// The date (without its time) the collation reads in the text; invalid when it reads none.
QDate Fecha(QByteArrayView texto, Ajustes::OrdenFecha orden);

}  // namespace FechaSqlite
