#pragma once

#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

#include "app/corrida/Diario.h"

// The journals kept in a program folder, read back: the runs recorded for one database, and
// the vouchers one of them wrote. A line that cannot be read (a journal cut short by a full
// disk, a file edited by hand) is passed over; the undo is told how many there were.
namespace RegistroDeCorridas {

struct Registrada {
    QString id, tipo, inicio, ruta;
    QString deshace;  // an undo: the run it undid
    qsizetype remitos = 0, movimientos = 0;
    bool cerrada = false;     // its last line is there: it ended, not killed
    QString interrumpida;     // the signal that stopped it
    qsizetype deshechos = 0;  // a run: its vouchers removed (or found gone) by undos since
};

struct Remito {
    QString remito;
    std::vector<QVariantList> filas;  // the fifteen values of each movement, in column order
};

/// The journals of carpeta (ending in a separator) for the database that e names, newest
/// first; each run with how many of its vouchers undos removed since.
std::vector<Registrada> De(const QString& carpeta, const Diario::Encabezado& e);
/// The vouchers of a run's journal, in the order they were committed; ilegibles, when given,
/// gets how many whole lines could not be read (their vouchers are not among them).
std::vector<Remito> Remitos(const QString& ruta, qsizetype* ilegibles = nullptr);
/// The same vouchers one at a time, so that a journal of any size is walked in the memory of
/// one line: cada gets each in turn until it answers false; the rest are counted only.
/// Returns how many vouchers the journal holds.
qsizetype RecorreRemitos(const QString& ruta, const std::function<bool(const Remito&)>& cada,
                         qsizetype* ilegibles = nullptr);
/// The table --corridas prints.
QString Tabla(const std::vector<Registrada>& corridas);

}  // namespace RegistroDeCorridas
