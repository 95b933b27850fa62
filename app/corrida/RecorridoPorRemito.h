#pragma once

#include <QVariantList>
#include <optional>
#include <vector>

#include "app/corrida/Corrida.h"
#include "app/corrida/GrupoDeCommit.h"
#include "app/corrida/Recorrido.h"

// The walk one voucher at a time: its line items read, re-checked and inserted before the
// next one is shown, each voucher whole or not at all. Where a rejected statement is undone
// alone, several vouchers share a commit; elsewhere each has its own. Where the database undoes
// the shared transaction on a refusal (a conflict clause or trigger that rolls back), the
// refused voucher stays out and the others of its group are written again.
class RecorridoPorRemito final : public Recorrido {
  public:
    void Recorre(Corrida& corrida) override;

  private:
    // A voucher written in the open group, kept to write it again should the group be undone.
    struct DelGrupo {
        QVariantList clave;
        Corrida::Sentencias sentencias;
    };

    void ProcesaRemito(Corrida& c);
    void Escribe(Corrida& c, const QVariantList& clave, const Corrida::Sentencias& s);
    void Rehace(Corrida& c);
    bool AbreGrupo(Corrida& c);
    void CierraGrupo();

    std::optional<GrupoDeCommit> grupo_;
    std::vector<DelGrupo> delGrupo_;
    bool agrupa_ = false;
};
