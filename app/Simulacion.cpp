/*
 * Walks the pending vouchers and prints the INSERT statements, or CSV rows, built for them,
 * without executing any. Corre starts up, checks the output and the cut-off, then calls Recorre,
 * which hands each voucher to MuestraRemito, and ImprimeTotales, which flushes and reports. They
 * share totales_: printing goes through Imprime, which writes nothing more once salidaPerdida is
 * set, and that flag also ends the walk. The result has to be read after ImprimeTotales, because a
 * failed write may only show at its flush.
 */
#include "app/Simulacion.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "app/Descriptores.h"
#include "app/LineaDeComandos.h"
#include "app/Lote.h"
#include "app/corrida/Corte.h"
#include "app/corrida/ProcesoRemitos.h"
#include "app/corrida/Seleccion.h"
#include "app/corrida/SentenciasRemito.h"
#include "components/ClsDatos.h"
#include "components/Recordset.h"
#include "components/datos/LiteralSql.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"

namespace {

const QString kPrograma = QStringLiteral("remitos-stock");

QString Texto(const QVariant& valor) {
    return valor.isNull() ? QString() : valor.toString();
}

// A comment ends at the line's end: a value with a line break must not end it early.
QString Comentario(QString texto) {
    // Each character is replaced by one space, so a CR LF pair leaves two.
    texto.replace(u'\r', u' ').replace(u'\n', u' ');
    return QStringLiteral("-- ") + texto + u'\n';
}

}  // namespace

// sinInsumos is left out: a voucher without line items gives no movement but is not a failure.
// When this is true, Corre returns ConFallas.
bool Simulacion::Totales::HuboFallas() const {
    return salidaPerdida || seleccionFallida || noArmados > 0 || fallasInsumos > 0 ||
           fallasRemito > 0 || fechasIlegibles > 0 || fechasSinRevisar;
}

// The stream and the Lote are borrowed: both must outlive this object, and the stream is not
// closed here.
Simulacion::Simulacion(std::FILE* salida, Lote& avisos, OpcionesDeCorrida::Formato formato)
    : salida_(salida), avisos_(avisos), csv_(formato == OpcionesDeCorrida::Formato::Csv) {}

// Each piece goes out as it is made, through the stream's own buffer: the output is never
// held whole. A write that fails is noted once; nothing more is tried.
void Simulacion::Imprime(const QString& texto) {
    if (totales_.salidaPerdida) return;
    // Sizes are compared in UTF-8 bytes, not characters: "más" is three characters but four bytes.
    const QByteArray bytes = texto.toUtf8();
    // fwrite need not set errno on every failure, so it is cleared first; otherwise a value left
    // by an earlier call could be reported as the reason.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), salida_) != size_t(bytes.size()) ||
        std::ferror(salida_)) {
        // Copied at once, before another call can change errno.
        const int error = errno;
        totales_.salidaPerdida = true;
        totales_.motivoSalida = QString::fromLocal8Bit(std::strerror(error));
    }
}

void Simulacion::Comenta(const QString& texto) {
    // Dropped altogether for a CSV, unlike the text given to Falla, which is sent elsewhere.
    if (!csv_) Imprime(texto);
}

// A CSV has no comments: what the run would leave behind is told on the error stream.
void Simulacion::Falla(const QString& texto) {
    if (!csv_) {
        Imprime(Comentario(texto));
        return;
    }
    // The trim removes the indentation and line ends that callers include for the SQL script.
    avisos_.Avisa(kPrograma + QStringLiteral(": ") + texto.trimmed());
}

namespace {
// RFC 4180: a field with a comma, a quote or a line break is quoted, quotes doubled; null is
// an empty field, an empty text a quoted empty one.
QString CampoCsv(const QVariant& valor) {
    if (valor.isNull()) return {};
    QString texto = valor.toString();
    // For example, the text 5" x 3 becomes "5"" x 3", quotes included.
    if (texto.isEmpty() || texto.contains(u',') || texto.contains(u'"') || texto.contains(u'\n') ||
        texto.contains(u'\r'))
        return u'"' + texto.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return texto;
}
}  // namespace

// Values, delimiters and the header printed by Corre are matched by position alone, so valores
// must follow the order of kColumnasMovimiento.
QString Simulacion::LineaCsv(const QVariantList& valores) {
    QStringList campos;
    for (qsizetype i = 0; i < valores.size(); ++i) {
        // Starts as the value given, which stays when the conversion raises; the row therefore
        // keeps its number of fields.
        QVariant leido = valores[i];
        try {
            leido = ValorDeLiteral(valores[i], SentenciasRemito::kDelimitadores.value(i));
        } catch (const ErrorSistema&) {
        }
        campos << CampoCsv(leido);
    }
    return campos.join(u',') + QStringLiteral("\r\n");
}

// Adds to totales_ without resetting it, so a second call on the same object would count on top of
// the first. A failed selection ends the walk at once, while a failed voucher does not.
void Simulacion::Recorre(ClsDatos& datos) {
    Recordset remitos, insumos;
    try {
        Seleccion::Abre(datos, remitos);
    } catch (const ErrorSistema& error) {
        totales_.seleccionFallida = true;
        avisos_.Avisa(kPrograma + QStringLiteral(": no se pudieron leer los remitos pendientes: ") +
                      error.TextoCompleto());
        return;
    }
    // Comes before the empty test, so that unreadable dates are reported even when no voucher was
    // selected.
    MuestraFechasIlegibles(datos);
    if (remitos.Bof()) return;
    // The columns are looked up once for the whole walk. If the lookup raises, the optional stays
    // empty and MuestraRemito gets a null pointer instead, which it passes on to DeRemito.
    std::optional<SentenciasRemito::ColumnasRemito> columnas;
    try {
        columnas.emplace(remitos);
    } catch (const ErrorSistema&) {
    }
    const qsizetype total = remitos.CantidadFilas();
    remitos.MoveFirst();
    // With the output lost there is nobody to show the rest to, so the walk ends early and remitos
    // counts only the vouchers begun.
    while (!remitos.Eof() && !totales_.salidaPerdida) {
        avisos_.AvanceRemito(totales_.remitos, total);
        avisos_.MuestraEstado(QStringLiteral("Simulando... ") +
                              Texto(remitos.Valor(QStringLiteral("Tc"))) +
                              Texto(remitos.Valor(QStringLiteral("IdComprobante"))));
        // Counted after the progress call and before the attempt: progress starts at 0, and a
        // voucher that proves unreadable is still in the count.
        ++totales_.remitos;
        try {
            MuestraRemito(datos, remitos, columnas ? &*columnas : nullptr, insumos);
        } catch (const ErrorSistema& error) {
            // The run leaves such a voucher pending as well.
            ++totales_.fallasRemito;
            Falla(QStringLiteral("  remito ilegible: ") + error.TextoCompleto());
        }
        try {
            // Has its own try because the consequence differs: an unreadable voucher is skipped,
            // but a failed move leaves no next row to go on from and must break the loop.
            remitos.MoveNext();
        } catch (const ErrorSistema& error) {
            // The rest of the selection could not be read: what was shown is all there is.
            totales_.seleccionFallida = true;
            avisos_.Avisa(kPrograma +
                          QStringLiteral(": no se pudieron leer los remitos pendientes: ") +
                          error.TextoCompleto());
            break;
        }
    }
    avisos_.MuestraEstado(QString());
}

// The run would leave them behind as well, and say so.
void Simulacion::MuestraFechasIlegibles(ClsDatos& datos) {
    Seleccion::SinFecha sinFecha;
    try {
        sinFecha = Seleccion::FechasIlegibles(datos);
    } catch (const ErrorSistema& error) {
        // Noted rather than raised, so Recorre still lists the vouchers that were selected.
        totales_.fechasSinRevisar = true;
        Falla(QStringLiteral("no se pudieron buscar los remitos con fecha ilegible: ") +
              error.TextoCompleto());
        return;
    }
    totales_.fechasIlegibles = sinFecha.cantidad;
    // Nothing is printed for a count of zero, not even the blank separating line.
    if (sinFecha.cantidad == 0) return;
    Comenta(QStringLiteral("\n"));
    Falla(QStringLiteral("%1 remitos con fecha ilegible, sin procesar:").arg(sinFecha.cantidad));
    for (const QString& remito : sinFecha.remitos) Falla(QStringLiteral("  ") + remito);
    // cantidad is the full count and remitos may list fewer: 12 counted with 10 listed ends in "y
    // 2 más".
    if (sinFecha.cantidad > sinFecha.remitos.size())
        Falla(QStringLiteral("  y %1 más").arg(sinFecha.cantidad - sinFecha.remitos.size()));
}

// Prints the heading of one voucher and a statement or row per line item. A failure to read the
// line items is counted here and ends the voucher; an ErrorSistema raised by the voucher row
// itself goes up to Recorre, which counts it in fallasRemito.
void Simulacion::MuestraRemito(ClsDatos& datos, const Recordset& remito,
                               const SentenciasRemito::ColumnasRemito* columnas,
                               Recordset& insumos) {
    const QString nombre = Texto(remito.Valor(QStringLiteral("Tc"))) +
                           Texto(remito.Valor(QStringLiteral("IdComprobante"))) +
                           QStringLiteral(" (IdComplemento ") +
                           Texto(remito.Valor(QStringLiteral("IdComplemento"))) + u')';
    Comenta(QStringLiteral("\n") + Comentario(nombre));
    try {
        datos.AbreRecordset(SentenciasRemito::Insumos(datos, remito), insumos);
    } catch (const ErrorSistema& error) {
        // The same recordset serves every voucher, so it is closed after a failed opening and not
        // left half open for the next one.
        insumos.Cierra();
        ++totales_.fallasInsumos;
        // For a CSV the heading above was not printed, so the message has to carry the voucher's
        // name itself.
        Falla((csv_ ? nombre + u':' : QString()) +
              QStringLiteral("  no se pudieron leer sus insumos: ") + error.TextoCompleto());
        return;
    }
    if (insumos.Bof()) {
        ++totales_.sinInsumos;
        Comenta(Comentario(QStringLiteral("  sin insumos: ningún movimiento")));
        return;
    }
    for (const SentenciasRemito::Armada& a :
         SentenciasRemito::DeRemito(remito, columnas, insumos)) {
        // A line item can fail in two ways: DeRemito already marked it, or turning its values into
        // text raises below. Both end up in error and share the count and message after the try; a
        // printed one skips them with continue.
        std::optional<ErrorSistema> error = a.error;
        if (!error) {
            try {
                Imprime(csv_ ? LineaCsv(a.valores)
                             : SentenciasRemito::Movimiento(datos, a.valores) +
                                   QStringLiteral(";\n"));
                ++totales_.movimientos;
                continue;
            } catch (const ErrorSistema& e) {
                error = e;
            }
        }
        ++totales_.noArmados;
        Falla((csv_ ? nombre + u':' : QString()) +
              QStringLiteral("  secuencia %1: no se puede armar la sentencia: %2")
                  .arg(a.secuencia)
                  .arg(error->TextoCompleto()));
    }
}

void Simulacion::ImprimeTotales() {
    // A reference, not a copy: the flush further down may set salidaPerdida, and the last test
    // must see it.
    const Totales& t = totales_;
    QString texto =
        QStringLiteral("Simulación: %1 remitos pendientes (%2 sin insumos), %3 movimientos")
            .arg(t.remitos)
            .arg(t.sinInsumos)
            .arg(t.movimientos);
    if (t.noArmados > 0) texto += QStringLiteral(", %1 sentencias sin armar").arg(t.noArmados);
    if (t.fallasInsumos > 0)
        texto += QStringLiteral(", %1 remitos sin leer insumos").arg(t.fallasInsumos);
    if (t.fallasRemito > 0) texto += QStringLiteral(", %1 remitos ilegibles").arg(t.fallasRemito);
    if (t.seleccionFallida) texto += QStringLiteral(", sin poder leer los remitos pendientes");
    if (t.fechasIlegibles > 0)
        texto += QStringLiteral(", %1 remitos con fecha ilegible").arg(t.fechasIlegibles);
    if (t.fechasSinRevisar)
        texto += QStringLiteral(", sin poder buscar los remitos con fecha ilegible");
    texto += QStringLiteral("; no se escribió nada en la base de datos.");
    // Printed before the flush so that the flush covers it as well. For a CSV Comenta drops it,
    // and the totals reach only avisos_.
    Comenta(u'\n' + Comentario(texto));
    // Only what reached its destination counts: a full disk or a closed stream lost it.
    if (!totales_.salidaPerdida && (std::fflush(salida_) != 0 || std::ferror(salida_))) {
        totales_.salidaPerdida = true;
        totales_.motivoSalida = QString::fromLocal8Bit(std::strerror(errno));
    }
    // Replaces the whole text, because counts of statements would claim output that did not
    // arrive.
    if (t.salidaPerdida)
        texto = QStringLiteral(
                    "Simulación incompleta: no se pudo escribir la salida estándar (%1); "
                    "lo que mostraba se perdió tras %2 remitos. No se escribió nada en "
                    "la base de datos.")
                    .arg(t.motivoSalida)
                    .arg(t.remitos);
    avisos_.Avisa(texto);
}

// The checks run in order, and each returns before a Simulacion exists, so a refused run prints no
// heading and no statement.
int Simulacion::Corre(ModGlobal::Sistema& sistema, const LineaDeComandos& linea) {
    Lote avisos(stderr, Lote::EsTerminal(stderr));
    ArranqueSinVentana arranque(sistema, avisos);
    // The start-up opens the database read-only.
    if (!arranque.Arranca(linea)) return CodigoSalida::SinConexion;
    ClsDatos& datos = sistema.Datos();
    // Printed to nobody, the dry run would tell nothing: it does not start.
    if (Descriptores::SalidaCerrada()) {
        avisos.Avisa(kPrograma + QStringLiteral(": la salida estándar está cerrada: la "
                                                "simulación no tiene dónde escribir"));
        return CodigoSalida::ConFallas;
    }
    // Another date than the operator's would list other vouchers: nothing is listed.
    const Corte corte = Corte::Lee(datos, sistema.LosAjustes().ordenFecha);
    if (!corte.Coincide()) {
        avisos.Avisa(kPrograma + QStringLiteral(": ") + corte.Detencion());
        return CodigoSalida::ConFallas;
    }
    Simulacion simulacion(stdout, avisos, linea.opciones.formato);
    // The header goes out before the walk, so a run with nothing pending still gives a CSV with
    // its column names.
    if (linea.opciones.formato == OpcionesDeCorrida::Formato::Csv)
        simulacion.Imprime(SentenciasRemito::kColumnasMovimiento.join(u',') +
                           QStringLiteral("\r\n"));
    // The statements printed are the system's own, one per movement; on a server the run
    // sends the same rows in block statements, which write exactly these rows.
    simulacion.Comenta(Comentario(
        QStringLiteral("Simulación: las sentencias del sistema, una por movimiento, que el "
                       "proceso ejecutaría (en un servidor escribe las mismas filas con "
                       "sentencias en bloque); además grabaría DescargaStockRemitos = SI y una "
                       "línea por remito en ") +
        ProcesoRemitos::kNombreLog));
    simulacion.Comenta(Comentario(QStringLiteral("Corte: ") + corte.Descripcion()));
    simulacion.Recorre(datos);
    simulacion.ImprimeTotales();
    // Errors counted by avisos also give ConFallas, even when the totals show no failure.
    return simulacion.Resultado().HuboFallas() || avisos.ErroresInformados() > 0
               ? CodigoSalida::ConFallas
               : CodigoSalida::Bien;
}
