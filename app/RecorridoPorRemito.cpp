#include "app/RecorridoPorRemito.h"

#include "app/Corrida.h"
#include "app/ResumenProceso.h"
#include "components/ClsDatos.h"
#include "components/Recordset.h"

void RecorridoPorRemito::Recorre(Corrida& c) {
    agrupa_ = c.datos.Admite(Capacidad::RechazoPorSentencia);
    qsizetype indice = 0;
    try {
        for (c.remitos.MoveFirst(); !c.remitos.Eof(); c.remitos.MoveNext()) {
            try {
                c.Anuncia(indice++);
                ProcesaRemito(c);
            } catch (const ConexionPerdida&) {
                throw;
            } catch (const ErrorSistema&) {
                // A voucher row without the fields the run reads: left pending, run goes on.
                ++c.resumen.fallasRemito;
            }
        }
        if (grupo_) grupo_->Confirma();
    } catch (const ConexionPerdida&) {
        // Without the server every later voucher would fail the same way.
        c.resumen.conexionPerdida = true;
    }
    grupo_.reset();
}

bool RecorridoPorRemito::AbreGrupo(Corrida& c) {
    if (grupo_) return true;
    try {
        grupo_.emplace(c.datos, c.resumen);
    } catch (const ConexionPerdida&) {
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
        c.datos.AbreRecordset(SentenciasRemito::Insumos(c.datos, c.remitos), c.insumos);
    } catch (const ErrorSistema& e) {
        // The previous voucher's line items are gone with the failed open: nothing is written.
        c.insumos.Cierra();
        ++c.resumen.fallasInsumos;
        if (dynamic_cast<const ConexionPerdida*>(&e)) throw;
        return;
    }
    if (c.insumos.Bof()) return;
    try {
        Escribe(c);
    } catch (const ConexionPerdida&) {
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
    } catch (const ConexionPerdida&) {
        throw;
    } catch (const ErrorSistema&) {
        ++c.resumen.fallasRemito;
        if (!agrupa_) grupo_.reset();
        return;
    }
    const Corrida::Sentencias sentencias = c.Arma(c.insumos);
    qsizetype escritos = 0, rechazados = sentencias.noArmadas;
    const std::vector<std::vector<bool>> hechas = c.datos.EjecutaGrupos({sentencias.textos});
    for (bool hecha : hechas.front()) hecha ? ++escritos : ++rechazados;
    grupo_->Agrega(escritos, rechazados);
    if (!agrupa_ || grupo_->Vencido()) {
        grupo_->Confirma();
        grupo_.reset();
    }
}
