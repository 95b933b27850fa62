#pragma once

#include <QElapsedTimer>
#include <QVariantList>
#include <vector>

#include "app/corrida/DiarioDeGrupo.h"
#include "components/Transaccion.h"

class ClsDatos;
struct ResumenProceso;

// The vouchers written since the last commit: the transaction they share and what they wrote.
// Opening it takes the run lock where the database has one. Confirma adds them to the run's
// summary; a group that is not confirmed (its destructor, a failed commit) is rolled back and
// its vouchers stay pending for the next run. The journal, when there is one, is told what
// was kept right after the commit.
class GrupoDeCommit {
  public:
    // How long a group stays open before the walk confirms it.
    static constexpr qint64 kMsPorGrupo = 250;

    /// Begins the transaction; raises ErrorSistema (ConexionPerdida when the connection is gone).
    GrupoDeCommit(ClsDatos& datos, ResumenProceso& resumen, DiarioDeGrupo* diario = nullptr);
    ~GrupoDeCommit();
    GrupoDeCommit(const GrupoDeCommit&) = delete;
    GrupoDeCommit& operator=(const GrupoDeCommit&) = delete;

    /// One voucher more, written whole with so many movements.
    void Agrega(qsizetype movimientos);
    /// The rows a voucher of the group wrote, for the journal once the group commits.
    void Anota(const QString& remito, const std::vector<QVariantList>& filas);
    /// The database undid the transaction: its vouchers are written again in a new one, so
    /// they are not counted as failures here, nor told to the journal.
    void Descarta() {
        contado_ = true;
        escritos_.clear();
    }
    bool Vencido() const { return reloj_.elapsed() >= kMsPorGrupo; }
    /// Commits. A failed commit leaves its vouchers pending; a lost connection raises.
    void Confirma();

  private:
    ResumenProceso& resumen_;
    DiarioDeGrupo* diario_;
    EscritosDelGrupo escritos_;
    Transaccion transaccion_;
    QElapsedTimer reloj_;
    qsizetype remitos_ = 0, movimientos_ = 0;
    bool contado_ = false;
};
