#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class BasePrueba;

// Delivery notes for the tests that run the program: what the selection takes and leaves,
// line items that exercise the movement's columns, and the database's contents as text.
namespace RemitosDePrueba {

// Pending: 0001-00000001 (four line items: quotes and a backslash, a null quantity, a
// fraction, a negative quantity), 0001-00000004 (no line items), 0001-00000005 twice
// (IdComplemento 1 and 2, sharing two line items) and AÑO-€1. Not pending: one before the
// cut-off, one voided, one of another type, one with a movement already.
extern const char* const kRemitos;
// One more pending voucher whose second line item has no IdArticulo, which the schema
// rejects: its movements 1 and 3 are written, 2 is not.
extern const char* const kConRechazo;
// n pending vouchers with one line item each, numbered 0002-00000001 onwards (SQLite).
QString Muchos(int n);

// Every movement, ordered, each row as one text ("NULL" for null; numbers as numbers).
QStringList Movimientos(BasePrueba& base);
QStringList Configuracion(BasePrueba& base);

QByteArray LeeArchivo(const QString& ruta);
// The names in a folder, sorted.
QStringList Archivos(const QString& carpeta);

}  // namespace RemitosDePrueba
