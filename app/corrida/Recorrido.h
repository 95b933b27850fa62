#pragma once

class Corrida;

// A way of walking the selected vouchers and writing their movements: each voucher is shown,
// logged and yielded for before its line items are read, and a voucher is written whole or
// not at all.
class Recorrido {
  public:
    virtual ~Recorrido() = default;
    /// From the first selected voucher to the last, or until the connection is lost.
    virtual void Recorre(Corrida& corrida) = 0;
};
