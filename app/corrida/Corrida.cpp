/*
 * Holds what the walks over the selected vouchers share, with the steps common to them: announcing
 * a voucher, turning its line items into movements, moving on and recording why a run stops.
 * Nombre, Clave and Arma read the row on which remitos stands, so they must be called before
 * Avanza moves it. Outcomes go to resumen, whose remitos total must be set beforehand, since
 * progress and the counts of vouchers left behind are worked out from it.
 */
#include "app/corrida/Corrida.h"

#include <algorithm>

#include "components/soporte/ErrorSistema.h"

#include "app/corrida/DiarioDeGrupo.h"
#include "app/corrida/InterfazProceso.h"
#include "app/corrida/ResumenProceso.h"
#include "components/ClsDatos.h"
#include "components/Recordset.h"

namespace {
QString Texto(const QVariant& valor) {
    return valor.isNull() ? QString() : valor.toString();
}
}  // namespace

// Keeps references, so the caller's objects must outlive this one. registra must hold a function,
// because Anuncia calls it without a test.
Corrida::Corrida(ClsDatos& datos_, InterfazProceso& interfaz_, ResumenProceso& resumen_,
                 Recordset& remitos_, Recordset& insumos_,
                 std::function<void(const QString&)> registra)
    : datos(datos_),
      interfaz(interfaz_),
      resumen(resumen_),
      remitos(remitos_),
      insumos(insumos_),
      verificacion(datos_),
      registra_(std::move(registra)) {}

void Corrida::Anuncia(qsizetype indice) {
    interfaz.Cede();
    interfaz.AvanceRemito(indice, resumen.remitos);
    // Read before the status and the log are touched: if it raises, the voucher leaves no log
    // line.
    const QString nombre = Nombre();
    interfaz.MuestraEstado(QStringLiteral("Procesando... ") + nombre);
    registra_(nombre);
}

QString Corrida::Nombre() const {
    // By the columns found once, where the rows have every field; else by name, which raises
    // for a missing one.
    if (columnas)
        return Texto(remitos.Valor(columnas->tc)) + Texto(remitos.Valor(columnas->comprobante));
    return Texto(remitos.Valor(QStringLiteral("Tc"))) +
           Texto(remitos.Valor(QStringLiteral("IdComprobante")));
}

// Same order as the columns in Claves of Verificacion; the two must change together.
QVariantList Corrida::Clave() const {
    return {remitos.Valor(QStringLiteral("IdComplemento")), remitos.Valor(QStringLiteral("Tc")),
            remitos.Valor(QStringLiteral("IdComprobante"))};
}

namespace {
// The database's reason, in one line of reasonable length: the first line of what it said
// (further lines repeat the row or say where the driver was).
QString Motivo(const ErrorSistema& e) {
    QString texto = e.descripcion.section(u'\n', 0, 0).simplified();
    while (texto.endsWith(u';') || texto.endsWith(u'.')) texto.chop(1);
    // 157 characters and three dots make exactly 160. The SQLSTATE is added afterwards, so it is
    // not cut off but can make the result longer.
    if (texto.size() > 160) texto = texto.left(157) + QStringLiteral("...");
    if (!e.sqlState.isEmpty()) texto += QStringLiteral(" [SQLSTATE %1]").arg(e.sqlState);
    return texto;
}
}  // namespace

Corrida::Sentencias Corrida::Arma(Recordset& deInsumos) const {
    Sentencias s;
    s.remito = Nombre();
    for (SentenciasRemito::Armada& a :
         SentenciasRemito::DeRemito(remitos, columnas ? &*columnas : nullptr, deInsumos)) {
        if (a.error) {
            // Only the first failure is kept, yet later line items are still collected, so a
            // caller has to look at noArmada before writing filas.
            if (!s.noArmada) {
                s.noArmada = a.error;
                s.secuenciaNoArmada = a.secuencia;
            }
        } else {
            s.filas.push_back(std::move(a.valores));
            // Grows together with filas, so one index names the same movement in both.
            s.secuencias.push_back(a.secuencia);
        }
    }
    return s;
}

Inserciones Corrida::Movimientos(const std::vector<Sentencias>& deRemitos) {
    Inserciones ins;
    ins.tabla = SentenciasRemito::kTablaMovimientos;
    ins.columnas = SentenciasRemito::kColumnasMovimiento;
    ins.delimitadores = SentenciasRemito::kDelimitadores;
    ins.grupos.reserve(deRemitos.size());
    // One group per voucher in the same order, empty where it has no rows, so a group's index is
    // also its voucher's.
    for (const Sentencias& s : deRemitos) ins.grupos.push_back(s.filas);
    return ins;
}

void Corrida::Rechaza(const QString& remito, float secuencia, const ErrorSistema& motivo) const {
    resumen.AnotaRechazo(remito, secuencia, Motivo(motivo));
}

bool Corrida::Interrumpida() {
    // The first signal is kept: once senal is not zero the front-end is not asked again.
    if (resumen.senal == 0) resumen.senal = interfaz.Interrupcion();
    return resumen.senal != 0;
}

void Corrida::DejaDesde(qsizetype indice) {
    // indice counts from zero: stopping before index 4 of 10 vouchers leaves 6.
    resumen.remitosSinIniciar = resumen.remitos - indice;
}

void Corrida::Avanza() {
    // Taken before the move, which may change the position. With 10 vouchers and a position of 3,
    // siguiente is 4 and a failed move adds 6 as not attempted.
    const qsizetype siguiente = remitos.Posicion() + 1;
    try {
        remitos.MoveNext();
    } catch (const ErrorSistema& error) {
        if (!remitos.Eof()) throw;  // not a page that could not be read
        resumen.remitosSinIntentar += std::max<qsizetype>(0, resumen.remitos - siguiente);
        // An error of the session also stops the run through Detiene; any other only marks the
        // selection as failed.
        if (const auto* deSesion = dynamic_cast<const ErrorDeSesion*>(&error)) {
            Detiene(*deSesion);
        } else {
            resumen.seleccionFallida = true;
            resumen.motivoSeleccion = error.descripcion.section(u'\n', 0, 0).simplified();
        }
    }
}

void Corrida::Detiene(const ErrorDeSesion& error) {
    detenida_ = true;
    // The two specific types are tested first, and what remains is recorded as a lock wait. Both
    // reason texts keep the first error, so later ones do not replace the original cause.
    if (dynamic_cast<const ConexionPerdida*>(&error)) {
        resumen.conexionPerdida = true;
    } else if (dynamic_cast<const SinEscritura*>(&error)) {
        if (resumen.motivoSinEscritura.isEmpty()) resumen.motivoSinEscritura = Motivo(error);
    } else if (resumen.motivoEspera.isEmpty()) {
        resumen.motivoEspera = error.descripcion.section(u'\n', 0, 0).simplified();
    }
}
