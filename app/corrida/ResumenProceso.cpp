/*
 * Turns the counters and reasons collected during a run into its verdict, a JSON object and the
 * final message for the user. One test decides whether the run had failures, and both the JSON and
 * the message follow it. The message is then put together from two lists of parts, one for the
 * run's own steps and one for what it writes. A new kind of failure therefore needs an entry in
 * the test and a part in one of the lists. Apart from noting a rejection, the code here only reads
 * the summary.
 */
#include "app/corrida/ResumenProceso.h"

#include <QStringList>

// A secuencia of zero or less stands for the voucher as a whole and is left out of the text: 3
// gives "R1, secuencia 3: motivo", 0 gives "R1: motivo".
void ResumenProceso::AnotaRechazo(const QString& remito, float secuencia, const QString& motivo) {
    ++remitosRechazados;
    // The count above has already gone up, so rejections beyond the limit lose only their reason.
    // The message works out "y N más" from the difference between the two.
    if (motivosRechazo.size() >= kNombrados) return;
    motivosRechazo
        << (secuencia > 0
                ? QStringLiteral("%1, secuencia %2: %3").arg(remito).arg(secuencia).arg(motivo)
                : QStringLiteral("%1: %2").arg(remito, motivo));
}

// configuracionGrabada and logAbierto count as failures while they are false, the other fields
// when they are set. Vouchers skipped because they already had movements are no failure, and
// neither is an unknown server, which only adds a note. motivoSeleccion and corteIlegible are not
// tested because they are shown only along with seleccionFallida.
bool ResumenProceso::HuboFallas() const {
    return remitosRechazados > 0 || seleccionFallida || fallasInsumos > 0 || fallasRemito > 0 ||
           remitosSinIntentar > 0 || !motivoEspera.isEmpty() || !motivoSinEscritura.isEmpty() ||
           !configuracionGrabada || !logAbierto || fallasLog > 0 || conexionPerdida ||
           fechasIlegibles > 0 || fechasSinRevisar || !corteDistinto.isEmpty() || senal != 0 ||
           !fallaDiario.isEmpty();
}

// The result is used both inside a Spanish sentence and as a JSON value; a number without a name
// here, such as 9, reads "la señal 9".
QString NombreDeSenal(int senal) {
    switch (senal) {
        case 1:
            return QStringLiteral("SIGHUP");
        case 2:
            return QStringLiteral("SIGINT");
        case 15:
            return QStringLiteral("SIGTERM");
        default:
            return QStringLiteral("la señal %1").arg(senal);
    }
}

QJsonObject ResumenProceso::ComoJson() const {
    const auto nulo = [](const QString& texto) {
        return texto.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(texto);
    };
    // Stopped before its first write (no log, another cut-off): neither key nor log written.
    const bool detenida = !logAbierto || !corteDistinto.isEmpty();
    // Several keys differ from their fields: remitosYaCompletados carries remitosOmitidos, and
    // remitosSinConfirmar carries fallasRemito. Empty texts and a missing signal become null. One
    // failed log line is enough to make logEscrito false, and a run stopped before its first write
    // reports both claveGrabada and logEscrito as false, whatever the fields hold.
    return {
        {QStringLiteral("remitosPendientes"), remitos},
        {QStringLiteral("remitosCompletados"), remitosCompletados},
        {QStringLiteral("remitosYaCompletados"), remitosOmitidos},
        {QStringLiteral("remitosRechazados"), remitosRechazados},
        {QStringLiteral("remitosSinLeerInsumos"), fallasInsumos},
        {QStringLiteral("remitosSinConfirmar"), fallasRemito},
        {QStringLiteral("remitosSinIntentar"), remitosSinIntentar},
        {QStringLiteral("remitosSinIniciar"), remitosSinIniciar},
        {QStringLiteral("remitosConFechaIlegible"), fechasIlegibles},
        {QStringLiteral("movimientosEscritos"), movimientos},
        {QStringLiteral("seleccionFallida"), seleccionFallida},
        {QStringLiteral("conexionPerdida"), conexionPerdida},
        {QStringLiteral("claveGrabada"), configuracionGrabada && !detenida},
        {QStringLiteral("logEscrito"), logAbierto && fallasLog == 0 && !detenida},
        {QStringLiteral("interrumpida"), senal ? QJsonValue(NombreDeSenal(senal)) : QJsonValue()},
        {QStringLiteral("diario"), nulo(diario)},
        {QStringLiteral("fallaDiario"), nulo(fallaDiario)},
        {QStringLiteral("conErrores"), HuboFallas()},
        {QStringLiteral("corte"), nulo(corte)},
        {QStringLiteral("corteDistinto"), nulo(corteDistinto)},
        {QStringLiteral("mensaje"), Mensaje()}};
}

namespace {
// "a, b, c y 4 más" for the first names of a longer list.
QString Nombra(const QStringList& nombres, qsizetype total) {
    QString texto = nombres.join(QStringLiteral(", "));
    // total is the full count and nombres may hold fewer; with 3 names and a total of 3 nothing is
    // added.
    if (total > nombres.size()) texto += QStringLiteral(" y %1 más").arg(total - nombres.size());
    return texto;
}
}  // namespace

// Information, not a failure: Mensaje appends it to successful and failed runs alike, but not when
// the run was stopped by a different cut-off.
QString ResumenProceso::NotaDelServidor() const {
    if (servidorDesconocido.isEmpty()) return {};
    return QStringLiteral(
               "Nota: el servidor \"%1\" no es uno que el programa conozca; se "
               "enviaron solo las sentencias del sistema, un remito por transacción.")
        .arg(servidorDesconocido);
}

namespace {

// What went wrong in the run's steps: a signal, the connection, the selection, the dates, the
// waits, a database that takes no writes.
QStringList FallasDeLaCorrida(const ResumenProceso& r) {
    QStringList partes;
    // In these parts + binds tighter than <<, so the optional tail extends the same entry instead
    // of becoming one of its own. Signal 15 with 4 vouchers not started gives a single part ending
    // in "4 remito(s) sin empezar quedan pendientes".
    if (r.senal != 0)
        partes << QStringLiteral("interrumpido por %1: lo confirmado queda escrito")
                          .arg(NombreDeSenal(r.senal)) +
                      (r.remitosSinIniciar > 0
                           ? QStringLiteral(", %1 remito(s) sin empezar quedan pendientes")
                                 .arg(r.remitosSinIniciar)
                           : QString());
    // Without the connection nothing more was committed: every voucher not completed, the
    // block in hand and those never reached alike, is left pending.
    const qsizetype sinCompletar = r.remitos - r.remitosCompletados - r.remitosOmitidos;
    // With 100 vouchers, 60 completed and 5 skipped, 35 are reported as pending. Rejected vouchers
    // are among them, although FallasDeLoEscrito also lists those separately.
    if (r.conexionPerdida)
        partes << QStringLiteral("se perdió la conexión con la base de datos") +
                      (sinCompletar > 0
                           ? QStringLiteral(": quedan pendientes %1 remito(s)").arg(sinCompletar)
                           : QString());
    // Without the connection, the reason of the failed selection is the lost connection.
    if (r.seleccionFallida) {
        // An unreadable cut-off takes precedence over the general reason. The vouchers not
        // attempted are added here only when no lock wait, read-only database or lost connection
        // explains them, since those parts give their own count.
        QString parte = QStringLiteral("no se pudieron leer los remitos pendientes");
        if (!r.corteIlegible.isEmpty())
            parte += QStringLiteral(": ") + r.corteIlegible;
        else if (!r.motivoSeleccion.isEmpty() && !r.conexionPerdida)
            parte += QStringLiteral(" (") + r.motivoSeleccion + u')';
        // Read in part: the vouchers it did not reach.
        if (r.remitosSinIntentar > 0 && r.motivoEspera.isEmpty() &&
            r.motivoSinEscritura.isEmpty() && !r.conexionPerdida)
            parte += QStringLiteral(": %1 remito(s) quedan pendientes sin intentarse")
                         .arg(r.remitosSinIntentar);
        partes << parte;
    }
    // The names come from remitosIlegibles, the number from fechasIlegibles, so a shortened list
    // of names still shows the full count.
    if (r.fechasIlegibles > 0)
        partes << QStringLiteral("%1 remito(s) con fecha ilegible, sin procesar: %2")
                      .arg(r.fechasIlegibles)
                      .arg(Nombra(r.remitosIlegibles, r.fechasIlegibles));
    // Here the search itself failed, so a count of zero unreadable dates does not mean there were
    // none.
    if (r.fechasSinRevisar)
        partes << QStringLiteral("no se pudieron buscar los remitos con fecha ilegible");
    // The walks keep going through the selection once the run is halted and add each voucher they
    // pass over to remitosSinIntentar, which is the number shown here.
    if (!r.motivoEspera.isEmpty())
        partes << QStringLiteral("se agotó la espera de un bloqueo (%1)").arg(r.motivoEspera) +
                      (r.remitosSinIntentar > 0
                           ? QStringLiteral(": %1 remito(s) quedan pendientes sin intentarse")
                                 .arg(r.remitosSinIntentar)
                           : QString());
    if (!r.motivoSinEscritura.isEmpty())
        partes << QStringLiteral("la base de datos no admite escrituras (%1)")
                          .arg(r.motivoSinEscritura) +
                      (r.remitosSinIntentar > 0
                           ? QStringLiteral(": %1 remito(s) quedan pendientes sin intentarse")
                                 .arg(r.remitosSinIntentar)
                           : QString());
    return partes;
}

// What went wrong with what the run writes: vouchers, the configuration key, the log, the
// journal. log: the run log's path as the message names it.
QStringList FallasDeLoEscrito(const ResumenProceso& r, const QString& log) {
    // For the journal, a negative remitosSinDiario means it was never created, so nothing can be
    // undone; zero or more is the number of confirmed vouchers it lacks. The two cases get
    // different texts.
    QStringList partes;
    if (r.fallasInsumos > 0)
        partes << QStringLiteral("%1 remito(s) sin poder leer sus insumos").arg(r.fallasInsumos);
    if (r.remitosRechazados > 0) {
        QString rechazos = QStringLiteral(
                               "%1 remito(s) rechazado(s) por la base de datos, sin ningún "
                               "movimiento escrito, quedan pendientes")
                               .arg(r.remitosRechazados);
        // Skips the parentheses when no reason was kept. Five rejections with three reasons kept
        // read "(a; b; c y 2 más)".
        if (!r.motivosRechazo.isEmpty()) {
            rechazos += QStringLiteral(" (") + r.motivosRechazo.join(QStringLiteral("; "));
            if (r.remitosRechazados > r.motivosRechazo.size())
                rechazos +=
                    QStringLiteral(" y %1 más").arg(r.remitosRechazados - r.motivosRechazo.size());
            rechazos += u')';
        }
        partes << rechazos;
    }
    // After a lost connection these vouchers are already within the pending count of
    // FallasDeLaCorrida, so they are not reported twice.
    if (r.fallasRemito > 0 && !r.conexionPerdida)
        partes
            << QStringLiteral("%1 remito(s) sin confirmar, quedan pendientes").arg(r.fallasRemito);
    // configuracionGrabada is false in both cases, so the list of skipped steps has to be tested
    // first: if it has entries, the key was stored without them; if it is empty, the key was not
    // stored.
    if (!r.configuracionGrabada && !r.configuracionOmitida.isEmpty())
        partes << QStringLiteral("la clave DescargaStockRemitos se grabó sin el paso ignorado: %1")
                      .arg(r.configuracionOmitida.join(QStringLiteral(", ")));
    else if (!r.configuracionGrabada)
        partes << QStringLiteral("no se grabó la clave DescargaStockRemitos");
    if (r.fallasLog > 0) partes << QStringLiteral("no se pudo escribir el registro %1").arg(log);
    // The run goes on without its journal, as without its log: what it wrote stays written,
    // but an undo can take back only what the journal holds.
    if (!r.fallaDiario.isEmpty() && r.remitosSinDiario < 0)
        partes << QStringLiteral(
                      "no se pudo crear el diario de la corrida (%1): no podrá deshacerse")
                      .arg(r.fallaDiario);
    else if (!r.fallaDiario.isEmpty())
        partes << QStringLiteral(
                      "el diario de la corrida quedó incompleto (%1): %2 remito(s) "
                      "confirmados no constan en él y no podrán deshacerse")
                      .arg(r.fallaDiario)
                      .arg(r.remitosSinDiario);
    return partes;
}

}  // namespace

QString ResumenProceso::Mensaje() const {
    // The order of the returns matters. A different cut-off replaces the whole message, without
    // the usual final text or the note; then comes the clean ending, then the missing log, and
    // only after those the list of failures.
    const QString nota = NotaDelServidor().isEmpty() ? QString() : u'\n' + NotaDelServidor();
    // The run did not start: its one line says why and how to go on.
    if (!corteDistinto.isEmpty()) return corteDistinto;
    if (!HuboFallas()) return kMensajeFinal + nota;
    const QString log = rutaLog.isEmpty() ? kNombreLog : rutaLog;
    // Without its log the run writes nothing, so this text stands in for the whole list of
    // failures.
    if (!logAbierto) {
        // The reason names the full path: the log's, or the folder that could not be made.
        QString motivo = motivoLog.isEmpty() ? log : motivoLog;
        // The reason continues a sentence after a colon, hence the small first letter; the test
        // for empty guards the access to its first character.
        if (!motivo.isEmpty()) motivo[0] = motivo[0].toLower();
        return kMensajeFinal +
               QStringLiteral(
                   "\nCon errores: no se escribió nada en la base de datos: %1. Indique en "
                   "REMITOS_CARPETA una carpeta en la que se pueda escribir.")
                   .arg(motivo) +
               nota;
    }
    // Parts carry no final full stop of their own: they are joined with "; " and closed by a
    // single one, with the run's steps before what it writes.
    const QStringList partes = FallasDeLaCorrida(*this) + FallasDeLoEscrito(*this, log);
    return kMensajeFinal + QStringLiteral("\nCon errores: ") + partes.join(QStringLiteral("; ")) +
           u'.' + nota;
}
