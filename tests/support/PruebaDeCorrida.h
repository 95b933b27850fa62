#pragma once

#include <QStringList>

#include "components/Ajustes.h"
#include "support/BasePrueba.h"
#include "support/InterfazGuionada.h"

// A test of the back-fill run on a fresh database of each backend: the module starts empty,
// the program folder is the test's own, the scripted operator answers the error questions,
// and the settings come back as they were; the shared connection goes before its database.
class PruebaDeCorrida : public PruebaConBase {
  protected:
    void SetUp() override;
    void TearDown() override;
    // False when the database could not be made (or the backend is skipped).
    bool Lista() const { return base_ && !IsSkipped() && !HasFatalFailure(); }
    // Connects the shared ClsDatos anew: the run then sees the database's settings as now.
    void Reconecta();
    // Every movement as "COMPROBANTE:SECUENCIA:CANTIDAD" ("NULL" for no quantity), in order.
    QStringList Movimientos();

    InterfazGuionada interfaz_;
    Ajustes ajustes_;
};
