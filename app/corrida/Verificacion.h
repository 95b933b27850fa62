#pragma once

#include <QSet>
#include <QString>
#include <QVariantList>
#include <vector>

#include "components/datos/Sesion.h"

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
    /// Whether the movements' table holds the key now, asked of the database whatever else
    /// is known (NULL compares equal to NULL). A failed read says no.
    bool TieneAhora(const QVariantList& clave);
    /// Whether the selection's join is sure to see the movements the run writes for this
    /// key; where it is not, the key is checked even when nobody else has committed.
    static bool LaUnionLaVe(const QVariantList& clave);
    /// A voucher's key in tabla (V_MV_Stock for the re-check) as it is asked for: its columns
    /// (IdComplemento, TC, IDCOMPROBANTE), the delimiter of each value, and the keys.
    static ClavesDeTabla Claves(const QString& tabla, const std::vector<QVariantList>& claves);

  private:
    bool Repetida(const QVariantList& clave);

    ClsDatos& datos_;
    QSet<QString> vistas_;  // keys of this run the join sees, as text
    qint64 version_ = -1;
    bool verificar_ = true;
};
