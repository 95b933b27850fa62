#include "app/corrida/RecorridoPorRemito.h"

#include "app/corrida/Corrida.h"
#include "app/corrida/ResumenProceso.h"
#include "components/ClsDatos.h"
#include "components/Recordset.h"

void RecorridoPorRemito::Recorre(Corrida& c) {
    agrupa_ = c.datos.Admite(Capacidad::RechazoPorSentencia);
    qsizetype indice = 0;
    for (c.remitos.MoveFirst(); !c.remitos.Eof(); c.remitos.MoveNext()) {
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
            grupo_.reset();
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
    grupo_.reset();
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
        Escribe(c);
    } catch (const ErrorDeSesion&) {
        ++c.resumen.fallasRemito;  // this voucher too stays pending
        throw;
    }
}

void RecorridoPorRemito::Escribe(Corrida& c) {
    if (!AbreGrupo(c)) {
        ++c.resumen.fallasRemito;
        return;
    }
    try {
        if (c.verificacion.YaTienenMovimientos({c.Clave()}).front()) {
            ++c.resumen.remitosOmitidos;
            if (!agrupa_) grupo_.reset();
            return;
        }
    } catch (const ErrorDeSesion&) {
        throw;
    } catch (const ErrorSistema&) {
        ++c.resumen.fallasRemito;
        if (!agrupa_) grupo_.reset();
        return;
    }
    const Corrida::Sentencias sentencias = c.Arma(c.insumos);
    const auto rechazos = c.datos.Inserta(Corrida::Movimientos({sentencias}));
    const auto [escritos, rechazados] =
        c.Cuenta(sentencias, rechazos.empty() ? std::vector<Rechazo>() : rechazos.front());
    grupo_->Agrega(sentencias.remito, escritos, rechazados);
    grupo_->Anota(sentencias.remito,
                  Corrida::Escritas(sentencias,
                                    rechazos.empty() ? std::vector<Rechazo>() : rechazos.front()));
    if (!agrupa_ || grupo_->Vencido()) {
        grupo_->Confirma();
        grupo_.reset();
    }
}
