#pragma once

#include <QString>
#include <QStringList>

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
    QString corteIlegible;          // the selection failed: why the cut-off cannot be read
    qsizetype fechasIlegibles = 0;  // pending but dated in a way the cut-off cannot judge
    QStringList remitosIlegibles;   // the first of them, each with its date
    bool fechasSinRevisar = false;  // they could not be looked for
    double segundos = 0;

    bool HuboFallas() const;
    // The final message: "Proceso Finalizado!" and, when anything failed, a second line.
    QString Mensaje() const;
};
