#include "components/datos/CapturaDeFilas.h"

#include <atomic>

#include "components/datos/Sesion.h"
#include "components/soporte/ErrorSistema.h"

namespace {
// Numbers unique across the sessions of the process: a reader of a capture of a closed
// session never reads or drops one of a later session.
std::atomic<quint64> ultimaCaptura{0};

// A statement whose failure does not matter: the temporary table dies with the session.
void SinFallar(Sesion& sesion, const QString& sentencia) {
    try {
        sesion.Ejecuta(sentencia);
    } catch (const ErrorSistema&) {
    }
}
}  // namespace

// Made in autocommit, so that no later rollback of the run's transactions takes it back (and
// MariaDB's temporary table statements commit nothing of a transaction). Anything refused
// (a read-only session or file, no right to make temporary tables, a column the query lacks)
// leaves the caller reading the query whole, as it reads without a capture.
qint64 Sesion::CapturaFilas(const QString& consulta, const QStringList& columnas,
                            quint64& captura) {
    DescartaCaptura(capturas_);
    const TextosDeCaptura textos = Captura(consulta, columnas);
    if (textos.Vacios() || EnTransaccion() || !Viva()) return -1;
    qint64 filas = -1;
    try {
        SinFallar(*this, textos.descarta);
        for (const QString& sentencia : textos.crea) Ejecuta(sentencia);
        // Numbered 1..N without a gap, or the ranges would not be the rows.
        const Filas cuenta = Lee(textos.cuenta);
        if (cuenta.filas != 1 || cuenta.valores.size() != 3)
            throw ErrorSistema(NroError::BaseDeDatos, QStringLiteral("Sin cuenta de filas"));
        bool ok = false;
        filas = cuenta.valores[0].toLongLong(&ok);
        if (!ok || filas < 0 ||
            (filas > 0 &&
             (cuenta.valores[1].toLongLong() != 1 || cuenta.valores[2].toLongLong() != filas)))
            throw ErrorSistema(NroError::BaseDeDatos,
                               QStringLiteral("Las filas no quedaron numeradas de 1 a N"));
    } catch (const ConexionPerdida&) {
        throw;
    } catch (const ErrorSistema&) {
        if (Viva()) SinFallar(*this, textos.descarta);
        return -1;
    }
    captura_ = textos;
    capturas_ = ++ultimaCaptura;
    captura = capturas_;
    return filas;
}

Filas Sesion::LeeCapturadas(quint64 captura, qint64 desde, qint64 hasta) {
    if (captura != capturas_ || captura_.Vacios())
        throw ErrorSistema(NroError::BaseDeDatos,
                           QStringLiteral("La selección de remitos ya no está en la sesión"),
                           QStringLiteral("Sesion"));
    return Lee(captura_.lectura.arg(desde).arg(hasta));
}

void Sesion::DescartaCaptura(quint64 captura) {
    if (captura != capturas_ || captura_.Vacios()) return;
    const QString descarta = captura_.descarta;
    captura_ = TextosDeCaptura();
    if (Viva()) SinFallar(*this, descarta);
}
