#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/corrida/SentenciasRemito.h"
#include "app/corrida/Verificacion.h"
#include "components/datos/Sesion.h"

class ClsDatos;
class DiarioDeGrupo;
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
    DiarioDeGrupo* diario = nullptr;  // told what each commit kept; none: no journal

    /// Yields, reports progress, then shows the current voucher and writes its log line.
    /// Raises when the voucher row lacks its type or number.
    void Anuncia(qsizetype indice);
    /// The current voucher's key: IdComplemento, TC, IDCOMPROBANTE.
    QVariantList Clave() const;
    /// The current voucher's type and number run together, as its log line.
    QString Nombre() const;

    struct Sentencias {
        QString remito;                   // type and number run together
        std::vector<QVariantList> filas;  // the movements that could be made
        std::vector<float> secuencias;    // the number of each
        // The first line item whose movement cannot be made, and why: then none is written.
        float secuenciaNoArmada = 0;
        std::optional<ErrorSistema> noArmada;
    };
    /// The current voucher's movements from its line items.
    Sentencias Arma(Recordset& deInsumos) const;
    /// The movements of several vouchers, ready to be written.
    static Inserciones Movimientos(const std::vector<Sentencias>& deRemitos);
    /// Notes the voucher as rejected: none of its movements written, it stays pending.
    void Rechaza(const QString& remito, float secuencia, const ErrorSistema& motivo) const;
    /// After an error of the session: stops writing. The lock wait's reason goes to the
    /// summary; a lost connection ends the walk.
    void Detiene(const ErrorDeSesion& error);
    bool Detenida() const { return detenida_; }
    /// Moves remitos to the next voucher. Where the rest of the selection cannot be read (a
    /// page of it lost with the connection or the session), the walk ends there: every voucher
    /// not reached is left pending, not attempted, and the summary says why.
    void Avanza();
    /// A signal asked the run to stop: the walk starts no further voucher. Notes the signal
    /// in the summary.
    bool Interrumpida();
    /// The walk stops before the voucher at indice (a signal): it and every later one are
    /// left pending.
    void DejaDesde(qsizetype indice);

  private:
    std::function<void(const QString&)> registra_;
    bool detenida_ = false;
};
