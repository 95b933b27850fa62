#include "app/corrida/GrupoDeCommit.h"

#include "app/corrida/ResumenProceso.h"
#include "components/ClsDatos.h"

GrupoDeCommit::GrupoDeCommit(ClsDatos& datos, ResumenProceso& resumen, DiarioDeGrupo* diario)
    : resumen_(resumen), diario_(diario), transaccion_(datos) {
    // Runs of this program on one database take turns by commit, so a re-check made after
    // the lock sees what another run committed.
    if (datos.Admite(Capacidad::BloqueoDeCorrida)) datos.TomaBloqueoDeCorrida();
    reloj_.start();
}

GrupoDeCommit::~GrupoDeCommit() {
    // Nothing of these vouchers was kept: they stay pending for the next run.
    if (!contado_) resumen_.fallasRemito += remitos_;
}

void GrupoDeCommit::Anota(const QString& remito, const std::vector<QVariantList>& filas) {
    if (diario_ && !filas.empty()) diario_->Agrega(escritos_, remito, filas);
}

void GrupoDeCommit::Agrega(qsizetype movimientos) {
    ++remitos_;
    movimientos_ += movimientos;
}

void GrupoDeCommit::Confirma() {
    try {
        transaccion_.Confirma();
    } catch (const ErrorDeSesion&) {
        throw;
    } catch (const ErrorSistema&) {
        return;
    }
    contado_ = true;
    resumen_.remitosCompletados += remitos_;
    resumen_.movimientos += movimientos_;
    if (diario_) diario_->Confirmados(escritos_);
}
