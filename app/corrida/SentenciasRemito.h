#pragma once

#include <QString>
#include <QVariant>
#include <array>
#include <optional>
#include <vector>

#include "components/datos/Sesion.h"
#include "components/soporte/ErrorSistema.h"

class ClsDatos;
class Recordset;

// The statements of the back-fill run, built from the rows they come from and nothing else:
// the selection of pending delivery notes, a voucher's line-item select and the INSERT of
// each movement, every value written as the literal the data-access component makes of it.
namespace SentenciasRemito {

// The selection as the program writes it.
extern const QString kSeleccion;
// The selection as it reaches this connection's server: the same text, but the tables as the
// catalog spells them where the server compares names with regard to case, and the cut-off
// in the form the server reads.
QString Seleccion(const ClsDatos& datos);

// The line items of the voucher on the current row of remito (type and number only).
QString Insumos(const ClsDatos& datos, const Recordset& remito);
// The same select of the table spelled tabla, for the type and number given, under reglas.
QString Insumos(const QString& tabla, const QVariant& tc, const QVariant& comprobante,
                const ReglasLiterales& reglas);
// The same select for many vouchers at once: the line items' table and its key, to which the
// type and number of each voucher (ClaveDeInsumos) are added.
ClavesDeTabla ClavesDeInsumos();
QVariantList ClaveDeInsumos(const Recordset& remito);

// Where the fields of a voucher and of a line item are, looked up once per selection by
// name without regard to case. Raises 3265 when a field is missing.
// The selection's columns the run uses (its keys, the date and the account), all that is kept
// of each voucher however wide its row.
extern const QStringList kColumnasDelRemito;
struct ColumnasRemito {
    explicit ColumnasRemito(const Recordset& rs);
    int tc, comprobante, complemento, fecha, cuenta;
};
struct ColumnasInsumo {
    explicit ColumnasInsumo(const Recordset& rs);
    int articulo, descripcion, unidad, cantidad, costo, importe, clasePrecio;
};

// -1 times the value, keeping its numeric type; null stays null. Exact decimals arrive as
// text from a server and are negated as text, so no digit is lost. Raises 13 for a value
// that is no number.
QVariant Negado(const QVariant& valor);

// The movements' table, its fifteen columns in order, and the delimiter of each value.
extern const QString kTablaMovimientos;
extern const QStringList kColumnasMovimiento;
extern const QStringList kDelimitadores;
// The fifteen values of one movement, in the columns' order.
QVariantList Valores(const Recordset& remito, const ColumnasRemito& r, const Recordset& insumo,
                     const ColumnasInsumo& i, float secuencia);
// The INSERT of one movement, as the program writes it. Raises when a value has no literal.
QString Movimiento(const ClsDatos& datos, const QVariantList& valores);

// The movements as the server makes them from its own rows (Capacidad::EscrituraEnServidor):
// the same fifteen columns, the voucher's values (ValoresDelRemito) travelling, the line
// items read by the server as the line-item select finds them.
PlanDeMovimientos Plan();
// A voucher's values the plan names: IdComplemento, Tc, IdComprobante, Fecha, Cuenta.
QVariantList ValoresDelRemito(const Recordset& remito, const ColumnasRemito& r);

// One line item's movement, or why it cannot be made.
struct Armada {
    float secuencia = 0;
    QVariantList valores;               // empty when it could not be made
    std::optional<ErrorSistema> error;  // why not
};
// The movements of the voucher on the current row of remito, one per line item of insumos in
// the order they came, numbered 1, 2, 3 ...; a line item whose movement cannot be made keeps
// its number and carries the reason. Without columnas (the voucher rows lack a field the
// movement needs) none can be made. Leaves insumos at its end.
std::vector<Armada> DeRemito(const Recordset& remito, const ColumnasRemito* columnas,
                             Recordset& insumos);

}  // namespace SentenciasRemito
