#pragma once

#include <QSet>
#include <QString>
#include <QVariantList>
#include <vector>

class ClsDatos;

// Whether a voucher has movements the selection did not see: written by another run since
// the selection, or written earlier (by this run or another) under a key the selection's join
// cannot match. Asked inside the voucher's transaction, after the run lock (or the voucher's
// row lock where there is no run lock), so the answer still holds when the transaction
// commits.
class Verificacion {
  public:
    explicit Verificacion(ClsDatos& datos) : datos_(datos) {}

    /// Before the selection: any commit of another connection after this is noticed.
    void AntesDeSeleccionar();
    /// Right after a transaction began: if no other connection has committed since the
    /// selection, no other run can have completed any of its vouchers.
    void AlAbrirGrupo();
    /// Per voucher key (IdComplemento, TC, IDCOMPROBANTE), whether it has movements now.
    std::vector<bool> YaTienenMovimientos(const std::vector<QVariantList>& claves);
    /// Whether the selection's join is sure to see the movements the run writes for this
    /// key; where it is not, the key is checked even when nobody else has committed.
    static bool LaUnionLaVe(const QVariantList& clave);

  private:
    bool Repetida(const QVariantList& clave);

    ClsDatos& datos_;
    QSet<QString> vistas_;  // keys of this run the join sees, as text
    qint64 version_ = -1;
    bool verificar_ = true;
};
