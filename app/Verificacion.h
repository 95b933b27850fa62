#pragma once

#include <QVariantList>
#include <vector>

class ClsDatos;

// Whether another run completed a voucher since the selection. Asked inside the voucher's
// transaction, after the run lock (or the voucher's row lock where there is no run lock), so
// the answer still holds when the transaction commits.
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

  private:
    ClsDatos& datos_;
    qint64 version_ = -1;
    bool verificar_ = true;
};
