#pragma once

#include <optional>

#include "app/corrida/GrupoDeCommit.h"
#include "app/corrida/Recorrido.h"

// The walk one voucher at a time: its line items read, re-checked and inserted before the
// next one is shown. Where a rejected statement is undone alone, several vouchers share a
// commit; elsewhere each has its own, so that one bad line item costs only its voucher.
class RecorridoPorRemito final : public Recorrido {
  public:
    void Recorre(Corrida& corrida) override;

  private:
    void ProcesaRemito(Corrida& c);
    void Escribe(Corrida& c);
    bool AbreGrupo(Corrida& c);

    std::optional<GrupoDeCommit> grupo_;
    bool agrupa_ = false;
};
