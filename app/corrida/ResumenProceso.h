#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// "SIGHUP", "SIGINT", "SIGTERM", or "la señal N".
QString NombreDeSenal(int senal);

// What one run did, for the final message and the batch summary.
struct ResumenProceso {
    static inline const QString kMensajeFinal = QStringLiteral("Proceso Finalizado!");
    static inline const QString kNombreLog = QStringLiteral("KALTERON.LOG");
    // How many reasons and vouchers the message names; the counts are always whole.
    static constexpr qsizetype kNombrados = 3;

    qsizetype remitos = 0;             // vouchers selected
    qsizetype remitosCompletados = 0;  // vouchers with movements committed
    qsizetype remitosOmitidos = 0;     // found completed by another run on the re-check
    qsizetype movimientos = 0;         // movements written
    qsizetype remitosRechazados = 0;   // a movement refused or impossible: none written
    bool seleccionFallida = false;     // the pending vouchers could not be read
    qsizetype fallasInsumos = 0;       // vouchers whose line items could not be read
    qsizetype fallasRemito = 0;        // vouchers whose transaction could not be committed
    qsizetype remitosSinIntentar = 0;  // left pending after a lock wait stopped the run
    bool configuracionGrabada = true;
    QStringList configuracionOmitida;  // saved all the same, without these ignored steps
    bool logAbierto = true;            // false: nothing was written
    QString rutaLog;                   // the run log's full path
    QString motivoLog;                 // why it could not be opened
    qsizetype fallasLog = 0;
    bool conexionPerdida = false;
    QString corteIlegible;          // the selection failed: why the cut-off cannot be read
    qsizetype fechasIlegibles = 0;  // pending but dated in a way the cut-off cannot judge
    QStringList remitosIlegibles;   // the first of them, each with its date
    bool fechasSinRevisar = false;  // they could not be looked for
    double segundos = 0;
    QString corte;          // the cut-off as the server read it (Corte::Descripcion)
    QString corteDistinto;  // the server read another date: the run stopped before writing
    int senal = 0;          // the signal that interrupted the run, 0 for none
    qsizetype remitosSinIniciar = 0;  // left pending, never started, after a signal
    QString diario;                   // the run's journal, by its id; empty without one
    QString fallaDiario;              // why the journal could not be made or written
    qsizetype remitosSinDiario = -1;  // committed after its write failed; -1: never made

    QString servidorDesconocido;  // a server the program does not know, by its own name
    QString motivoSeleccion;      // why the selection failed
    QString motivoEspera;         // the lock wait that stopped the run
    QString motivoSinEscritura;   // the database refused to be written: the run stopped
    QStringList motivosRechazo;   // the first rejected vouchers, each with the reason

    // A voucher (type and number run together) left pending because a movement of it was
    // refused (secuencia: its number, 0 where the database did not say which) or could not be
    // made, with the reason.
    void AnotaRechazo(const QString& remito, float secuencia, const QString& motivo);

    bool HuboFallas() const;
    // Every count and flag by name, for monitoring (the batch's --resumen=json).
    QJsonObject ComoJson() const;
    // The final message: "Proceso Finalizado!", when anything failed what and why, and a note
    // when the server is not one the program knows.
    QString Mensaje() const;
    // That note alone (empty for a known server).
    QString NotaDelServidor() const;
};
