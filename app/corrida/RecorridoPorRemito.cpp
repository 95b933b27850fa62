#include "app/corrida/RecorridoPorRemito.h"

#include <algorithm>

#include "app/corrida/ResumenProceso.h"
#include "components/ClsDatos.h"
#include "components/Recordset.h"

void RecorridoPorRemito::Recorre(Corrida& c) {
    agrupa_ = c.datos.Admite(Capacidad::RechazoPorSentencia);
    qsizetype indice = 0;
    for (c.remitos.MoveFirst(); !c.remitos.Eof(); c.Avanza()) {
        if (c.Interrumpida()) {
            c.DejaDesde(indice);
            break;
        }
        try {
            c.Anuncia(indice++);
            if (c.Detenida()) {
                ++c.resumen.remitosSinIntentar;
                continue;
            }
            ProcesaRemito(c);
        } catch (const ErrorDeSesion& error) {
            CierraGrupo();
            c.Detiene(error);
            // Without the server every later voucher would fail the same way.
            if (c.resumen.conexionPerdida) return;
        } catch (const ErrorSistema&) {
            // A voucher row without the fields the run reads: left pending, run goes on.
            ++c.resumen.fallasRemito;
        }
    }
    try {
        if (grupo_) grupo_->Confirma();
    } catch (const ErrorDeSesion& error) {
        c.Detiene(error);
    }
    CierraGrupo();
}

void RecorridoPorRemito::CierraGrupo() {
    grupo_.reset();
    delGrupo_.clear();
}

bool RecorridoPorRemito::AbreGrupo(Corrida& c) {
    if (grupo_) return true;
    try {
        grupo_.emplace(c.datos, c.resumen, c.diario);
    } catch (const ErrorDeSesion&) {
        throw;
    } catch (const ErrorSistema&) {
        return false;
    }
    c.verificacion.AlAbrirGrupo();
    return true;
}

// Commits fall only between vouchers, so a run that stops inside one leaves it with no
// movement and the next run selects it again.
void RecorridoPorRemito::ProcesaRemito(Corrida& c) {
    try {
        ClavesDeTabla claves = SentenciasRemito::ClavesDeInsumos();
        claves.claves = {SentenciasRemito::ClaveDeInsumos(c.remitos)};
        c.insumos = std::move(c.datos.LeePorClaves(claves).front());
    } catch (const ErrorSistema& e) {
        // The previous voucher's line items are gone with the failed open: nothing is written.
        c.insumos.Cierra();
        ++c.resumen.fallasInsumos;
        if (dynamic_cast<const ErrorDeSesion*>(&e)) throw;
        return;
    }
    if (c.insumos.Bof()) return;
    try {
        Escribe(c, c.Clave(), c.Arma(c.insumos));
    } catch (const ErrorDeSesion&) {
        ++c.resumen.fallasRemito;  // this voucher too stays pending
        throw;
    }
}

void RecorridoPorRemito::Escribe(Corrida& c, const QVariantList& clave,
                                 const Corrida::Sentencias& s) {
    if (s.noArmada) {
        c.Rechaza(s.remito, s.secuenciaNoArmada, *s.noArmada);
        return;
    }
    if (!AbreGrupo(c)) {
        ++c.resumen.fallasRemito;
        return;
    }
    try {
        if (c.verificacion.YaTienenMovimientos({clave}).front()) {
            ++c.resumen.remitosOmitidos;
            if (!agrupa_) CierraGrupo();
            return;
        }
    } catch (const ErrorDeSesion&) {
        throw;
    } catch (const ErrorSistema&) {
        ++c.resumen.fallasRemito;
        if (!agrupa_) CierraGrupo();
        return;
    }
    std::vector<std::vector<Rechazo>> rechazos;
    try {
        rechazos = c.datos.Inserta(Corrida::Movimientos({s}));
    } catch (const TransaccionPerdida& e) {
        c.Rechaza(s.remito, 0, e);
        Rehace(c);
        return;
    }
    const std::vector<Rechazo> ninguno;
    const std::vector<Rechazo>& suyos = rechazos.empty() ? ninguno : rechazos.front();
    const auto rechazo =
        std::find_if(suyos.begin(), suyos.end(), [](const Rechazo& r) { return r.has_value(); });
    if (rechazo == suyos.end()) {
        grupo_->Agrega(static_cast<qsizetype>(s.filas.size()));
        grupo_->Anota(s.remito, s.filas);
        if (agrupa_) delGrupo_.push_back({clave, s});
    } else if (c.verificacion.TieneAhora(clave)) {
        ++c.resumen.remitosOmitidos;  // written meanwhile by another program
    } else {
        c.Rechaza(s.remito, s.secuencias[static_cast<size_t>(rechazo - suyos.begin())], **rechazo);
    }
    if (!agrupa_ || grupo_->Vencido()) {
        grupo_->Confirma();
        CierraGrupo();
    }
}

// The database undid the group's transaction: the vouchers it held are written again in a new
// one, each re-checked first.
void RecorridoPorRemito::Rehace(Corrida& c) {
    std::vector<DelGrupo> otra = std::move(delGrupo_);
    delGrupo_.clear();
    if (grupo_) grupo_->Descarta();
    grupo_.reset();
    for (const DelGrupo& d : otra) Escribe(c, d.clave, d.sentencias);
}
