#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class BasePrueba;

// Delivery notes for the tests that run the program: what the selection takes and leaves,
// line items that exercise the movement's columns, and the database's contents as text.
namespace RemitosDePrueba {

// Pending: 0001-00000001 (four line items: quotes and a backslash, a null quantity, a
// fraction, a negative quantity), 0001-00000004 (no line items), 0001-00000005 twice
// (IdComplemento 1 and 2, sharing two line items) and AÑO-€1. Not pending: 0001-00000002 on
// the cut-off, 0001-00000008 long before it, 0001-00000009 on 15 February 2003 (before the
// cut-off read day-month-year, after it read month-day-year), 0001-00000003 voided,
// 0001-00000006 of another type, and 0001-00000007 whose first of two line items already has
// its movement.
extern const char* const kRemitos;
// One more pending voucher whose second line item has no IdArticulo, which the schema
// rejects: its movements 1 and 3 are written, 2 is not.
extern const char* const kConRechazo;
// n pending vouchers with one line item each, numbered 0002-00000001 onwards (SQLite).
QString Muchos(int n);

// A value as the tests compare it on both backends, whose drivers give dates and numbers in
// types of their own: "NULL" for null, a date as "yyyy-MM-dd HH:mm:ss", any number as
// QString::number of its value; a text stays as it is, even one that reads as a number.
QString ComoTexto(const QVariant& valor);
// Every row of a query, each as the texts of its values.
QList<QStringList> FilasComoTexto(BasePrueba& base, const QString& select);

// Every column of V_MV_STOCK, in the table's order.
extern const char* const kColumnasDeMovimiento;
// The movements' SELECT: those columns of the rows that meet condicion (every row when it is
// empty), ordered by the table's key.
QString SelectDeMovimientos(const QString& columnas = QLatin1String(kColumnasDeMovimiento),
                            const QString& condicion = {});
// Those movements, each row as one text of its values joined by separador.
QStringList Movimientos(BasePrueba& base,
                        const QString& columnas = QLatin1String(kColumnasDeMovimiento),
                        const QString& condicion = {},
                        const QString& separador = QStringLiteral("|"));
QStringList Configuracion(BasePrueba& base);

QByteArray LeeArchivo(const QString& ruta);
// The names in a folder, sorted.
QStringList Archivos(const QString& carpeta);

}  // namespace RemitosDePrueba
