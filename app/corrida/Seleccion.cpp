/*
 * Opens the reader of pending delivery notes and, apart from that, finds the ones its date
 * condition cannot judge. The connection is first readied to compare FECHA as a date, and only
 * then is the statement built by SentenciasRemito opened page by page. The summary step comes
 * after and branches on whether the selection failed: it either asks why the cut-off has no
 * literal, or runs a second query and copies its count and sample into ResumenProceso. Nothing is
 * kept here between calls.
 */
#include "app/corrida/Seleccion.h"

#include "app/corrida/ResumenProceso.h"
#include "app/corrida/SentenciasRemito.h"
#include "components/ClsDatos.h"
#include "components/Recordset.h"

namespace Seleccion {

namespace {

// The cut-off the selection compares with (SentenciasRemito::kSeleccion).
const QString kCorte = QStringLiteral("01/03/2003");

// The selection's own join and conditions, the cut-off replaced by the date's failure to read.
QString ConsultaSinFecha(const ClsDatos& datos) {
    const QString cpte = datos.NombreDeTabla(QStringLiteral("V_MV_Cpte"));
    const QString stock = datos.NombreDeTabla(QStringLiteral("V_MV_Stock"));
    // Describe reads these four columns by position, 0 to 3, so a change in their order must be
    // made there too.
    return QStringLiteral("SELECT ") + cpte + QStringLiteral(".TC, ") + cpte +
           QStringLiteral(".IDCOMPROBANTE, ") + cpte + QStringLiteral(".IdComplemento, ") + cpte +
           QStringLiteral(".FECHA FROM ") + cpte + QStringLiteral(" LEFT OUTER JOIN ") + stock +
           QStringLiteral(" ON ") + cpte + QStringLiteral(".IdComplemento = ") + stock +
           QStringLiteral(".IdComplemento AND ") + cpte + QStringLiteral(".TC = ") + stock +
           QStringLiteral(".TC AND ") + cpte + QStringLiteral(".IDCOMPROBANTE = ") + stock +
           QStringLiteral(".IDCOMPROBANTE WHERE (") + stock + QStringLiteral(".TC IS NULL) AND ") +
           cpte + QStringLiteral(".TC = 'RM' AND (") + cpte +
           QStringLiteral(".ANULADA = 0) AND (") +
           datos.CondicionDeFechaIlegible(cpte + QStringLiteral(".FECHA")) + u')';
}

QString Texto(const QVariant& valor) {
    return valor.isNull() ? QString() : valor.toString();
}

// "RM0001-00000002 (IdComplemento 1, FECHA "05-01-2004")", a text date quoted, a number bare.
QString Describe(const Recordset& rs) {
    const QVariant fecha = rs.Valor(3);
    QString deFecha = QStringLiteral("sin FECHA");
    // A text date is shown as stored except that simplified() folds line breaks and runs of
    // spaces, which keeps each description on one line.
    if (fecha.typeId() == QMetaType::QString)
        deFecha = QStringLiteral("FECHA \"") + fecha.toString().simplified() + u'"';
    else if (!fecha.isNull())
        deFecha = QStringLiteral("FECHA ") + fecha.toString();
    return Texto(rs.Valor(0)) + Texto(rs.Valor(1)) + QStringLiteral(" (IdComplemento ") +
           Texto(rs.Valor(2)) + QStringLiteral(", ") + deFecha + u')';
}

}  // namespace

void Abre(ClsDatos& datos, Recordset& remitos) {
    // The cut-off must compare as a date also in an embedded file made elsewhere.
    if (!datos.ComparaComoFecha("V_MV_Cpte", "FECHA"))
        throw ErrorSistema(NroError::BaseDeDatos,
                           QStringLiteral("No se pudo comparar V_MV_Cpte.FECHA como fecha"),
                           QStringLiteral("ProcesoRemitos"));
    datos.AbreLectorPorPaginas(SentenciasRemito::Seleccion(datos),
                               SentenciasRemito::kColumnasDelRemito, remitos);
}

SinFecha FechasIlegibles(ClsDatos& datos) {
    Recordset rs;
    datos.AbreRecordset(ConsultaSinFecha(datos), rs);
    SinFecha sinFecha;
    for (; !rs.Eof(); rs.MoveNext()) {
        // The count goes on past the sample: 25 rows give cantidad 25 but 20 descriptions, because
        // the value before the increment is the one compared.
        if (sinFecha.cantidad++ < SinFecha::kMuestra) sinFecha.remitos << Describe(rs);
    }
    return sinFecha;
}

void AnotaLoQueNoJuzga(ClsDatos& datos, ResumenProceso& resumen) {
    if (resumen.seleccionFallida) {
        try {
            // Called only for the error it may raise; the literal itself is dropped. When it
            // succeeds, corteIlegible is left as it was.
            datos.LiteralDeCorte(kCorte);
        } catch (const ErrorSistema& error) {
            resumen.corteIlegible = error.descripcion;
        }
        return;
    }
    try {
        const SinFecha sinFecha = FechasIlegibles(datos);
        resumen.fechasIlegibles = sinFecha.cantidad;
        resumen.remitosIlegibles = sinFecha.remitos;
    } catch (const ErrorSistema&) {
        // The flag keeps "none found" apart from "could not be looked for", which a count of 0
        // alone would not show.
        resumen.fechasSinRevisar = true;
    }
}

}  // namespace Seleccion
