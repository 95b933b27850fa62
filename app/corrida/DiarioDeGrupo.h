#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <vector>

// What a commit group keeps for the journal: the lines of its vouchers, already as the
// journal's text (made when each voucher is written, so the group holds bytes, not values),
// and how many vouchers and movements they name.
struct EscritosDelGrupo {
    QByteArray lineas;
    qsizetype remitos = 0, movimientos = 0;
    void clear() { *this = {}; }
};

// Told by a commit group right after its transaction committed, with what it kept; never
// before, so whoever keeps a record of the run is never ahead of the database.
class DiarioDeGrupo {
  public:
    virtual ~DiarioDeGrupo() = default;
    /// One voucher's line, its movements each the fifteen values in the movements' column
    /// order, added to what the group keeps until it commits.
    virtual void Agrega(EscritosDelGrupo& escritos, const QString& remito,
                        const std::vector<QVariantList>& filas) const = 0;
    virtual void Confirmados(const EscritosDelGrupo& escritos) = 0;
};
