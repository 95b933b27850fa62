#pragma once

#include <QString>

// What one run did, for the final message and the batch summary.
struct ResumenProceso {
    static inline const QString kMensajeFinal = QStringLiteral("Proceso Finalizado!");
    static inline const QString kNombreLog = QStringLiteral("KALTERON.LOG");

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
