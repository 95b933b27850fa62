#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "components/datos/Sesion.h"

// How a writer recordset tells that its UPDATE of one row took, from the count the backend
// gives for it, and the statements it reads a row back with where the count cannot tell.
namespace ComprobacionDeFila {

enum class Veredicto {
    Hecha,         // the count says one row changed, or the row was held before the update
    Conflicto,     // the row changed or is gone since it was read
    SiYaLosTenia,  // none counted: done if the row read still holds the new values
};

/// Whether the count of the UPDATE can judge it. Where it cannot (a trigger's counts come with
/// it, whatever the number), the row is read before the update and locked until the
/// transaction ends (HayFilaBloqueada): found, the update cannot miss it; not found, the row
/// changed since it was read.
bool LaCuentaJuzga(CuentaDeActualizacion cuenta);
/// What the count of the UPDATE says, by how the backend counts (Hecha where it cannot
/// judge: the row was held before).
Veredicto Juzga(qint64 contadas, CuentaDeActualizacion cuenta);

/// "c = ?" for each column with a value ("c IS NULL" for a null one), the values of the
/// markers appended to marcados in order.
QStringList Condiciones(const QStringList& columnas, const QVariantList& valores,
                        QVariantList& marcados);
/// "c1 = ?, c2 = ?": the assignments of an UPDATE of the columns.
QString Asignaciones(const QStringList& columnas);
/// "INSERT INTO <tabla> (c1,c2) VALUES (?,?)".
QString Insercion(const QString& tabla, const QStringList& columnas);
/// "SELECT COUNT(*) FROM <tabla> WHERE <every condition>": how many rows meet them.
QString Cuenta(const QString& tabla, const QStringList& condiciones);
/// Whether tabla holds a row that meets every condition, their markers bound to valores.
bool HayFila(Sesion& sesion, const QString& tabla, const QStringList& condiciones,
             const QVariantList& valores);
/// The same, the rows found locked until the open transaction ends (Sesion::LecturaConBloqueo;
/// unlocked where the backend has no such read).
bool HayFilaBloqueada(Sesion& sesion, const QString& tabla, const QStringList& condiciones,
                      const QVariantList& valores);

}  // namespace ComprobacionDeFila
