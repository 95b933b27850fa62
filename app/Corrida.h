#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

#include "app/SentenciasRemito.h"
#include "app/Verificacion.h"

class ClsDatos;
class InterfazProceso;
class Recordset;
struct ResumenProceso;

// A run in progress, as the walks over the selected vouchers share it: the connection, the
// front-end, the summary, the window's two recordsets, the run log and the re-check.
class Corrida {
  public:
    Corrida(ClsDatos& datos, InterfazProceso& interfaz, ResumenProceso& resumen, Recordset& remitos,
            Recordset& insumos, std::function<void(const QString&)> registra);

    ClsDatos& datos;
    InterfazProceso& interfaz;
    ResumenProceso& resumen;
    Recordset& remitos;  // the pending vouchers
    Recordset& insumos;  // the line items of the voucher in hand
    Verificacion verificacion;
    std::optional<SentenciasRemito::ColumnasRemito> columnas;  // none: the rows lack a field

    /// Yields, reports progress, then shows the current voucher and writes its log line.
    /// Raises when the voucher row lacks its type or number.
    void Anuncia(qsizetype indice);
    /// The current voucher's key: IdComplemento, TC, IDCOMPROBANTE.
    QVariantList Clave() const;

    struct Sentencias {
        QStringList textos;
        qsizetype noArmadas = 0;  // line items whose statement cannot be built
    };
    /// The current voucher's statements from its line items.
    Sentencias Arma(Recordset& deInsumos) const;

  private:
    std::function<void(const QString&)> registra_;
};
