#pragma once

#include <QStringList>
#include <memory>

#include "components/soporte/Ajustes.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"
#include "support/InterfazGuionada.h"

// A test of the back-fill run on a fresh database of each backend: a system of its own whose
// program folder is the test's own, the scripted operator answering the error questions, and
// the settings of the environment; the system's connection goes before its database.
class PruebaDeCorrida : public PruebaConBase {
  protected:
    void SetUp() override;
    void TearDown() override;
    // False when the database could not be made (or the backend is skipped).
    bool Lista() const { return base_ && !IsSkipped() && !HasFatalFailure(); }
    // The test's system; NuevoSistema replaces it by one with other settings (the program
    // folder stays the test's own unless the settings name another).
    ModGlobal::Sistema& Sistema() { return *sistema_; }
    ClsDatos& Datos() { return sistema_->Datos(); }
    void NuevoSistema(Ajustes ajustes);
    // The settings a new system of this test starts from: the environment's, with the
    // backend's ODBC driver and the test's program folder.
    Ajustes AjustesDePrueba() const;
    // Connects the system's ClsDatos anew: the run then sees the database's settings as now.
    void Reconecta();
    // Every movement as "COMPROBANTE:SECUENCIA:CANTIDAD" ("NULL" for no quantity), by key.
    QStringList Movimientos();

    InterfazGuionada interfaz_;
    std::unique_ptr<ModGlobal::Sistema> sistema_;
};
