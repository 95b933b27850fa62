/*
 * Compares how the server reads the cut-off text kTexto with how the configured date order reads
 * it, so that a caller can stop before selecting by another day. Lee asks the server and turns an
 * ErrorSistema into a stored reason instead of letting it out. Coincide gives the verdict,
 * Detencion words the reason to stop and is empty when the two agree, and Descripcion tells how
 * the cut-off is read.
 */
#include "app/corrida/Corte.h"

#include <QStringList>

#include "components/ClsDatos.h"
#include "components/soporte/ErrorSistema.h"

namespace {

// The orders Detencion tries when it looks for one that suits; a new order needs an entry here and
// a case in EnOrden.
constexpr Ajustes::OrdenFecha kOrdenes[] = {Ajustes::OrdenFecha::DiaMesAnio,
                                            Ajustes::OrdenFecha::MesDiaAnio,
                                            Ajustes::OrdenFecha::AnioMesDia};

QDate EnOrden(const QString& texto, Ajustes::OrdenFecha orden) {
    // The text must match the pattern in full or the date is invalid. 03/04/2020 is 3 April under
    // DiaMesAnio, 4 March under MesDiaAnio and no date under AnioMesDia.
    switch (orden) {
        case Ajustes::OrdenFecha::DiaMesAnio:
            return QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
        case Ajustes::OrdenFecha::MesDiaAnio:
            return QDate::fromString(texto, QStringLiteral("MM/dd/yyyy"));
        case Ajustes::OrdenFecha::AnioMesDia:
            return QDate::fromString(texto, QStringLiteral("yyyy/MM/dd"));
    }
    return {};
}

// Skips empty parts: "a" and "b" give " (a: b)", "a" alone gives " (a)", and none gives an empty
// text. The leading space lets callers append the result directly.
QString EntreParentesis(const QStringList& partes) {
    QStringList llenas;
    for (const QString& p : partes)
        if (!p.isEmpty()) llenas << p;
    return llenas.isEmpty() ? QString()
                            : QStringLiteral(" (") + llenas.join(QStringLiteral(": ")) + u')';
}

}  // namespace

Corte::Corte(LecturaDeCorte leida, Ajustes::OrdenFecha orden)
    : leida_(std::move(leida)), orden_(orden) {}

Corte Corte::Lee(ClsDatos& datos, Ajustes::OrdenFecha orden) {
    LecturaDeCorte leida;
    try {
        leida = datos.LeeCorte(kTexto);
    } catch (const ConexionPerdida& e) {
        // Nothing can be selected either: the run reports the lost connection as it would.
        leida.literal = u'\'' + kTexto + u'\'';
        // Makes Coincide rest on the local reading alone, so a lost connection is not mistaken for
        // a different cut-off.
        leida.preguntada = false;
        leida.error = e.descripcion.section(u'\n', 0, 0).simplified();
    } catch (const ErrorSistema& e) {
        // The call returned no literal, so it is built here for the messages that quote it.
        leida.literal = u'\'' + kTexto + u'\'';
        leida.error = e.descripcion.section(u'\n', 0, 0).simplified();
    }
    return Corte(std::move(leida), orden);
}

QDate Corte::Esperada() const {
    return EnOrden(kTexto, orden_);
}

bool Corte::Coincide() const {
    // Tested first, so a text that is no date in the configured order is refused even when the
    // server was not asked.
    if (!Esperada().isValid()) return false;
    // Esperada is valid at this point, so an invalid date from the server cannot compare equal to
    // it.
    return !leida_.preguntada || leida_.fecha == Esperada();
}

QString Corte::EnPalabras(const QDate& fecha) {
    static const char* const kMeses[] = {"enero",      "febrero", "marzo",     "abril",
                                         "mayo",       "junio",   "julio",     "agosto",
                                         "septiembre", "octubre", "noviembre", "diciembre"};
    // Must precede the table lookup: month() is 0 for an invalid date, which would index kMeses at
    // -1.
    if (!fecha.isValid()) return {};
    return QStringLiteral("%1 de %2 de %3")
        .arg(fecha.day())
        .arg(QLatin1String(kMeses[fecha.month() - 1]))
        .arg(fecha.year());
}

QString Corte::Detencion() const {
    if (Coincide()) return {};
    const QString variable = QStringLiteral("REMITOS_ORDEN_FECHA=") + Ajustes::NombreDe(orden_);
    const QString nada = QStringLiteral("; no se escribió nada. ");
    if (!Esperada().isValid()) {
        QStringList otras;
        // Collects the orders that do read the text: 13/02/2020 under MesDiaAnio would suggest
        // only DiaMesAnio.
        for (const Ajustes::OrdenFecha o : kOrdenes)
            if (EnOrden(kTexto, o).isValid()) otras << Ajustes::NombreDe(o);
        return QStringLiteral(
                   "Corte ilegible: la fecha de corte %1 no es una fecha en el orden "
                   "de %2")
                   .arg(kTexto, variable) +
               nada +
               QStringLiteral("Use REMITOS_ORDEN_FECHA=%1.").arg(otras.join(QStringLiteral(" o ")));
    }
    // From here on the expected date is valid and Coincide was false, so the server was asked and
    // either read no date or read another day.
    const QString esperada = QStringLiteral("%1 (%2)").arg(EnPalabras(Esperada()), variable);
    const QString salida =
        QStringLiteral("Ponga el servidor o la base de datos en %1").arg(Ajustes::NombreDe(orden_));
    if (!leida_.fecha.isValid())
        return QStringLiteral(
                   "Corte ilegible: el servidor no lee la fecha de corte %1 como una "
                   "fecha%2, y el proceso la espera como %3")
                   .arg(leida_.literal, EntreParentesis({leida_.ajuste, leida_.error}), esperada) +
               nada + salida + u'.';
    // The order that reads the server's date in the text: the one to follow the server by.
    QString delServidor;
    // If two orders give the same day, as with 05/05/2020, the last match in kOrdenes is named.
    // With no match the text stays empty and the message offers only the change on the server.
    for (const Ajustes::OrdenFecha o : kOrdenes)
        if (EnOrden(kTexto, o) == leida_.fecha) delServidor = Ajustes::NombreDe(o);
    return QStringLiteral(
               "Corte distinto: el servidor lee la fecha de corte %1 como %2%3, no "
               "como %4")
               .arg(leida_.literal, EnPalabras(leida_.fecha), EntreParentesis({leida_.ajuste}),
                    esperada) +
           nada + salida +
           (delServidor.isEmpty()
                ? QStringLiteral(".")
                : QStringLiteral(", o REMITOS_ORDEN_FECHA=%1 para seguir al servidor.")
                      .arg(delServidor));
}

QString Corte::Descripcion() const {
    const QString comparacion = QStringLiteral("V_MV_Cpte.FECHA > ") + leida_.literal;
    // Both this case and the next have preguntada false; only the stored error tells a failed
    // connection from a server that cannot be asked, so this test must come first.
    if (!leida_.preguntada && !leida_.error.isEmpty())
        return comparacion + QStringLiteral(", sin preguntar al servidor (") + leida_.error + u')';
    if (!leida_.preguntada)
        return comparacion +
               QStringLiteral(
                   ", leída por el servidor según su propio ajuste (no "
                   "se le puede preguntar; ") +
               Ajustes::NombreDe(orden_) + QStringLiteral(" esperado: ") + EnPalabras(Esperada()) +
               u')';
    if (!leida_.fecha.isValid()) return comparacion + QStringLiteral(", ilegible");
    return comparacion + QStringLiteral(", leída como ") + EnPalabras(leida_.fecha) +
           EntreParentesis({leida_.ajuste});
}
