#pragma once

#include <QString>
#include <QVariantList>
#include <vector>

// One voucher as a commit group kept it: its name (type and number run together) and the
// movements written for it, each the fifteen values in the movements' column order.
struct RemitoEscrito {
    QString remito;
    std::vector<QVariantList> filas;
};

// Told by a commit group right after its transaction committed, with what it kept; never
// before, so whoever keeps a record of the run is never ahead of the database.
class DiarioDeGrupo {
  public:
    virtual ~DiarioDeGrupo() = default;
    virtual void Confirmados(const std::vector<RemitoEscrito>& remitos) = 0;
};
