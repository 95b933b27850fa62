#pragma once

#include <QStringList>
#include <optional>
#include <vector>

#include "app/corrida/GrupoDeCommit.h"
#include "app/corrida/Recorrido.h"
#include "components/datos/Sesion.h"

class Recordset;

// The walk in blocks, where several statements travel in one round trip and a rejected one
// is undone alone: the same statements in the same order per voucher, but a block's line
// items, its re-check and its inserts each go in one round trip, since on a server each
// round trip costs more than the statements it carries.
class RecorridoEnBloques final : public Recorrido {
  public:
    static constexpr int kRemitosPorBloque = 512;

    void Recorre(Corrida& corrida) override;

  private:
    // One voucher of the block: where its row is, and its line-item select.
    struct Remito {
        qsizetype fila = 0;
        int consulta = -1;  // its line-item select in the block, -1 if none
    };
    std::vector<Remito> Anuncia(Corrida& c, qsizetype& indice, ClavesDeTabla& claves);
    void Escribe(Corrida& c, const std::vector<Remito>& bloque, std::vector<Recordset>& insumos,
                 const std::vector<bool>& leidos);

    std::optional<GrupoDeCommit> grupo_;
};
