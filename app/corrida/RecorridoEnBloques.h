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
// re-checks the movements and inserts, each voucher whole or not at all.
class RecorridoEnBloques final : public Recorrido {
  public:
    static constexpr int kRemitosPorBloque = 512;

    void Recorre(Corrida& corrida) override;

  private:
    struct Remito {
        QString nombre;        // type and number run together
        QVariantList valores;  // as the plan lists them
    };
    std::vector<Remito> Anuncia(Corrida& c, qsizetype& indice);
    void Escribe(Corrida& c, const std::vector<Remito>& bloque);

    PlanDeMovimientos plan_;
    std::optional<GrupoDeCommit> grupo_;
};
