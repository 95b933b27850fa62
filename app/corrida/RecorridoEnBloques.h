#pragma once

#include <QVariantList>
#include <optional>
#include <vector>

#include "app/corrida/GrupoDeCommit.h"
#include "app/corrida/Recorrido.h"
#include "components/datos/BloqueDeRemitos.h"

// The walk in blocks, where the server writes a block's movements from its own rows
// (Capacidad::EscrituraEnServidor): each voucher is shown, logged and yielded for first; then
// only the block's keys and values travel, and the server reads the line items, numbers them,
// re-checks the movements and inserts, each voucher whole or not at all. Where a refusal
// undoes the whole transaction (a conflict clause or trigger that rolls back), the refused
// voucher stays out and the others of its group are written again.
class RecorridoEnBloques final : public Recorrido {
  public:
    // Vouchers per block where the session does not ask for more (ClsDatos::RemitosPorBloque).
    static constexpr int kRemitosPorBloque = 512;

    void Recorre(Corrida& corrida) override;

  private:
    struct Remito {
        QString nombre;        // type and number run together
        QVariantList valores;  // as the plan lists them
    };
    std::vector<Remito> Anuncia(Corrida& c, qsizetype& indice);
    void Escribe(Corrida& c, std::vector<Remito> bloque);
    void CierraGrupo();

    PlanDeMovimientos plan_;
    int porBloque_ = kRemitosPorBloque;
    std::optional<GrupoDeCommit> grupo_;
    // The vouchers written in the open group, to write again should the database undo it.
    std::vector<Remito> delGrupo_;
};
