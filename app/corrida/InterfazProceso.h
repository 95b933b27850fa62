#pragma once

#include <QString>

#include "components/Interlocutor.h"

// What the back-fill run needs of whoever started it: a status line, a yield to the
// window system, the final message, and the error question (from Interlocutor).
class InterfazProceso : public Interlocutor {
  public:
    // The progress text ("" clears it).
    virtual void MuestraEstado(const QString& texto) = 0;
    // Lets the front-end process pending events; called before the selection and once per
    // voucher, never inside a voucher's line items.
    virtual void Cede() = 0;
    // The final message; returns when the operator has confirmed it.
    virtual void MensajeFinal(const QString& texto) = 0;
    // The run reports each voucher as it starts and each movement's outcome (batch progress).
    virtual void AvanceRemito(qsizetype /*indice*/, qsizetype /*total*/) {}
    // The signal that asked the run to stop (SIGINT, SIGTERM), 0 while none did: the run
    // finishes what it has in hand and starts nothing further.
    virtual int Interrupcion() const { return 0; }
};
