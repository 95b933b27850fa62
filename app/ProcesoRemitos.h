#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <optional>

#include "components/ArchivoDeTexto.h"
#include "components/Recordset.h"

class InterfazProceso;
class ClsDatos;
namespace ModGlobal {
class Sistema;
}

// What one run did, for the final message and the batch summary.
struct ResumenProceso {
    qsizetype remitos = 0;                // vouchers selected
    qsizetype remitosCompletados = 0;     // vouchers whose movements were committed
    qsizetype remitosOmitidos = 0;        // found completed by another run on the re-check
    qsizetype movimientos = 0;            // movements written
    qsizetype movimientosRechazados = 0;  // rejected by the database or impossible to build
    bool seleccionFallida = false;        // the pending vouchers could not be read
    qsizetype fallasInsumos = 0;          // vouchers whose line items could not be read
    qsizetype fallasRemito = 0;           // vouchers whose transaction could not be committed
    bool configuracionGrabada = true;
    bool logAbierto = true;
    qsizetype fallasLog = 0;
    bool conexionPerdida = false;
    double segundos = 0;

    bool HuboFallas() const;
    // The final message: "Proceso Finalizado!" and, when anything failed, a second line.
    QString Mensaje() const;
};

// The delivery-note stock back-fill run. The window owns one for its whole life; its run
// state (the run log and its path, the two recordsets) outlives a run.
class ProcesoRemitos {
  public:
    static const QString kSeleccion;  // the selection of pending delivery notes
    static const QString kNombreLog;  // "KALTERON.LOG"
    static const QString kMensajeFinal;

    ProcesoRemitos(ModGlobal::Sistema& sistema, InterfazProceso& interfaz);

    // The whole run: log, configuration key, selection, movements, final message.
    // A second call while one is running does nothing and returns false.
    bool Ejecuta();
    bool Corriendo() const { return corriendo_; }
    const ResumenProceso& Resumen() const { return resumen_; }

    // Writes one line to the run log; any failure is ignored (and counted).
    void Registra(const QString& mensaje);

    // Readies the connection for the selection (also used by the dry run).
    static void PreparaSeleccion(ClsDatos& datos);
    // The statements of one voucher, built as the run builds them (also used by the dry run).
    static QString SentenciaInsumos(ClsDatos& datos, const Recordset& remito);
    static QString SentenciaMovimiento(ClsDatos& datos, const Recordset& remito,
                                       const Recordset& insumo, float secuencia);

    // Where the fields of a voucher and of a line item are, looked up once per selection.
    struct ColumnasRemito {
        explicit ColumnasRemito(const Recordset& rs);
        int tc, comprobante, complemento, fecha, cuenta;
    };
    struct ColumnasInsumo {
        explicit ColumnasInsumo(const Recordset& rs);
        int articulo, descripcion, unidad, cantidad, costo, importe, clasePrecio;
    };
    static QString SentenciaMovimiento(ClsDatos& datos, const Recordset& remito,
                                       const ColumnasRemito& r, const Recordset& insumo,
                                       const ColumnasInsumo& i, float secuencia);

    QString RutaLog;
    Recordset RsRemitos;
    Recordset RsInsumos;

  private:
    // Vouchers written since the last commit.
    struct Grupo {
        qsizetype remitos = 0, movimientos = 0, rechazados = 0;
        QElapsedTimer reloj;
    };
    static constexpr qint64 kMsPorGrupo = 250;
    // Key of the transaction lock by which runs on one PostgreSQL database take turns.
    static constexpr qint64 kClaveBloqueo = 7301200311;

    void ProcesaRemito(ClsDatos& datos);
    void RecorreEnBloques(ClsDatos& datos);
    bool AbreGrupo(ClsDatos& datos);
    static constexpr int kRemitosPorBloque = 64;
    void CierraGrupo(ClsDatos& datos, bool confirmar);
    bool YaTieneMovimientos(ClsDatos& datos);
    void SeleccionaRemitos(ClsDatos& datos);

    ModGlobal::Sistema& sistema_;
    InterfazProceso& interfaz_;
    ArchivoDeTexto log_;
    ResumenProceso resumen_;
    Grupo grupo_;
    std::optional<ColumnasRemito> columnasRemito_;
    qint64 versionSeleccion_ = -1;  // the embedded database's data version at the selection
    bool verificar_ = true;         // re-check each voucher: another writer may have been there
    bool corriendo_ = false;
};
