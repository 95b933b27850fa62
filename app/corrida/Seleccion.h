#pragma once

#include <QString>
#include <QStringList>

class ClsDatos;
class Recordset;
struct ResumenProceso;

// The selection of pending delivery notes, as the run and the dry run open it, and what it
// cannot judge.
namespace Seleccion {

/// Readies the connection so that the cut-off compares as a date, then opens the selection
/// into remitos as a forward-only reader that holds a page of it at a time where the
/// connection can capture it (a move may then raise when a page cannot be read). Raises
/// ErrorSistema when either fails.
void Abre(ClsDatos& datos, Recordset& remitos);

// The delivery notes the cut-off cannot judge: not voided and without movements, like the
// selected ones, but with a date the database cannot compare as one (a text in another form,
// a number, none at all). The selection never takes them, so they are told about instead.
struct SinFecha {
    static constexpr qsizetype kMuestra = 20;
    qsizetype cantidad = 0;
    QStringList remitos;  // the first kMuestra, as "RM0001-00000002 (IdComplemento 1, ...)"
};
/// Raises ErrorSistema when they cannot be looked for.
SinFecha FechasIlegibles(ClsDatos& datos);

/// The run's step after the selection: records in the summary the vouchers whose date cannot
/// be read or, when the selection failed, why the cut-off cannot be. Never raises.
void AnotaLoQueNoJuzga(ClsDatos& datos, ResumenProceso& resumen);

}  // namespace Seleccion
