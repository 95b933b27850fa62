#pragma once

class ClsDatos;
class Recordset;

// The selection of pending delivery notes, as the run and the dry run open it.
namespace Seleccion {

/// Readies the connection so that the cut-off compares as a date, then opens the selection
/// into remitos as a forward-only reader. Raises ErrorSistema when either fails.
void Abre(ClsDatos& datos, Recordset& remitos);

}  // namespace Seleccion
