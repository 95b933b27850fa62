/*
 * Decides from the tallies of a run whether anything failed and words the closing message. Mensaje
 * asks HuboFallas first and returns the plain closing text when nothing went wrong; otherwise it
 * gathers one clause per kind of failure and joins them on a second line. The two must stay in
 * step: a condition added to HuboFallas without a clause in Mensaje could give an error line that
 * names nothing.
 */
#include "app/ResumenProceso.h"

#include <QStringList>

bool ResumenProceso::HuboFallas() const {
    // configuracionGrabada and logAbierto start true and count as failures once cleared, so a
    // default summary reports none.
    return movimientosRechazados > 0 || seleccionFallida || fallasInsumos > 0 || fallasRemito > 0 ||
           !configuracionGrabada || !logAbierto || fallasLog > 0 || conexionPerdida ||
           fechasIlegibles > 0 || fechasSinRevisar;
}

QString ResumenProceso::Mensaje() const {
    if (!HuboFallas()) return kMensajeFinal;
    QStringList partes;
    if (conexionPerdida) partes << QStringLiteral("se perdió la conexión con la base de datos");
    if (seleccionFallida)
        partes << QStringLiteral("no se pudieron leer los remitos pendientes") +
                      (corteIlegible.isEmpty() ? QString() : QStringLiteral(": ") + corteIlegible);
    if (fechasIlegibles > 0) {
        QString parte = QStringLiteral("%1 remito(s) con fecha ilegible, sin procesar: %2")
                            .arg(fechasIlegibles)
                            .arg(remitosIlegibles.join(QStringLiteral(", ")));
        // The list may hold fewer vouchers than were counted: 25 counted with 10 listed ends in "
        // y 15 más".
        if (fechasIlegibles > remitosIlegibles.size())
            parte += QStringLiteral(" y %1 más").arg(fechasIlegibles - remitosIlegibles.size());
        partes << parte;
    }
    if (fechasSinRevisar)
        partes << QStringLiteral("no se pudieron buscar los remitos con fecha ilegible");
    if (fallasInsumos > 0)
        partes << QStringLiteral("%1 remito(s) sin poder leer sus insumos").arg(fallasInsumos);
    if (movimientosRechazados > 0)
        partes << QStringLiteral("%1 movimiento(s) rechazado(s)").arg(movimientosRechazados);
    if (fallasRemito > 0)
        partes << QStringLiteral("%1 remito(s) sin confirmar, quedan pendientes").arg(fallasRemito);
    if (!configuracionGrabada)
        partes << QStringLiteral("no se grabó la clave DescargaStockRemitos");
    if (!logAbierto || fallasLog > 0)
        partes << QStringLiteral("no se pudo escribir el registro %1").arg(kNombreLog);
    return kMensajeFinal + QStringLiteral("\nCon errores: ") + partes.join(QStringLiteral("; ")) +
           u'.';
}
