#pragma once

// SIGINT, SIGTERM and SIGHUP (unless ignored, as under nohup) during a run: the first is noted and
// the run, which asks between vouchers, finishes what it has in hand and starts nothing further; a
// second one ends the program at once (a transaction still open is then rolled back by the
// database).
namespace Interrupcion {

/// Installs the handlers for the rest of the program.
void Instala();
/// The first signal noted since Instala, 0 while none came.
int Senal();
/// The exit status of a program ended by that signal: 128 + its number.
int CodigoDeSalida(int senal);

}  // namespace Interrupcion
