/*
 * Ties a transaction on the session of a ClsDatos to a scope. The constructor refuses to nest, and
 * abierta_ lets only the first Confirma or Deshace act.
 */
#include "components/Transaccion.h"

#include "components/ClsDatos.h"

Transaccion::Transaccion(ClsDatos& datos) : datos_(datos) {
    Sesion& sesion = datos_.LaSesion(QStringLiteral("BEGIN"));
    if (sesion.EnTransaccion())
        throw ErrorSistema(NroError::BaseDeDatos,
                           QStringLiteral("Ya hay una transacción abierta en la conexión"),
                           QStringLiteral("ClsDatos"));
    sesion.Inicia();
    abierta_ = true;
}

Transaccion::~Transaccion() {
    if (!abierta_) return;
    try {
        Deshace();
    } catch (const ErrorSistema&) {
        // Closing the connection rolls it back all the same.
    }
}

void Transaccion::Confirma() {
    if (!abierta_) return;
    // Cleared before the call, so a COMMIT that throws is not followed by a rollback from the
    // destructor.
    abierta_ = false;
    datos_.LaSesion(QStringLiteral("COMMIT")).Confirma();
}

void Transaccion::Deshace() {
    if (!abierta_) return;
    abierta_ = false;
    if (datos_.sesion_) datos_.sesion_->Deshace();
}
