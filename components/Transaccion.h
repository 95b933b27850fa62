#pragma once

class ClsDatos;

// A database transaction as a guard: begun by the constructor, rolled back by the
// destructor unless Confirma ran. One at a time per connection.
class Transaccion {
  public:
    /// Begins it; raises ErrorSistema when the connection cannot (ConexionPerdida when gone).
    explicit Transaccion(ClsDatos& datos);
    ~Transaccion();
    Transaccion(const Transaccion&) = delete;
    Transaccion& operator=(const Transaccion&) = delete;

    /// Commits. A commit that fails leaves nothing of the transaction and raises.
    void Confirma();
    /// Rolls back now; raises when the rollback itself fails.
    void Deshace();
    bool Abierta() const { return abierta_; }

  private:
    ClsDatos& datos_;
    bool abierta_ = false;
};
