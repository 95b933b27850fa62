#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

#include "components/soporte/ErrorSistema.h"

// How the movements of a voucher are made from its own rows, for a server that writes a block
// of vouchers from its rows (Capacidad::EscrituraEnServidor): each voucher's values travel (its
// keys, and the values of its own row the movement copies), the line items are the server's.
// The statement each backend builds means, per voucher: "the line items whose key equals the
// voucher's values (as a literal of each would compare), numbered 1, 2, 3 ... in the order
// the per-voucher select returns them, each as one movement, unless the movements' table
// already holds a row with the voucher's key (NULL compares equal to NULL)".
struct PlanDeMovimientos {
    // Where one column of the movement comes from.
    enum class Origen {
        Remito,        // the voucher's value number indice
        Insumo,        // the line item's column fuente
        InsumoNegado,  // -1 times the line item's column fuente (a NULL stays NULL)
        Secuencia,     // the line item's number within the voucher
        Constante,     // the text fuente
    };
    struct Columna {
        QString nombre;  // the movement's column
        Origen origen = Origen::Remito;
        int indice = -1;      // Origen::Remito
        QString fuente;       // Origen::Insumo, InsumoNegado, Constante
        QString delimitador;  // of the value's literal: "'" or "@"
    };

    QString movimientos;        // the table written
    QString existentes;         // the table whose rows with the voucher's key mean it is done
    QString insumos;            // the line items
    QStringList delimitadores;  // of each of a voucher's values
    // The re-check: existentes' column i against the voucher's value claveExistentes[i].
    QStringList columnasExistentes;
    std::vector<int> claveExistentes;
    // The line items' key: insumos' column i against the voucher's value claveInsumos[i].
    QStringList columnasInsumos;
    std::vector<int> claveInsumos;
    std::vector<Columna> columnas;  // in the order of the movements' table columns given
    // Read back the movements each voucher got (for a journal of the run).
    bool conFilas = false;
};

// What became of one voucher of the block.
struct ResultadoDeRemito {
    enum class Estado {
        Escrito,     // its movements were written (in the open transaction)
        YaTenia,     // the movements' table already held its key: nothing written
        SinInsumos,  // no line item: nothing written, it stays pending
        Rechazado,   // the database refused a movement: nothing of it kept, it stays pending
    };
    Estado estado = Estado::Escrito;
    qsizetype movimientos = 0;
    std::optional<ErrorSistema> motivo;  // Rechazado: the database's reason
    // Escrito with PlanDeMovimientos::conFilas: its movements as the database holds them,
    // read back in the writing transaction, in the plan's columns, by their number.
    std::vector<QVariantList> filas;
};
