/*
 * Tells for each voucher key whether it already has rows in V_MV_Stock, and saves that query while
 * the data version shows no foreign commit. AntesDeSeleccionar must run before the selection to
 * store the version, AlAbrirGrupo compares it once a transaction is open, and YaTienenMovimientos
 * then queries or answers false for each key. When the version cannot be had, the query is made.
 */
#include "app/Verificacion.h"

#include "components/ClsDatos.h"

namespace {

ClavesDeTabla Claves(const QString& tabla, const std::vector<QVariantList>& claves) {
    return {
        tabla,
        {QStringLiteral("IdComplemento"), QStringLiteral("TC"), QStringLiteral("IDCOMPROBANTE")},
        {QStringLiteral("@"), QStringLiteral("'"), QStringLiteral("'")},
        claves};
}

}  // namespace

void Verificacion::AntesDeSeleccionar() {
    try {
        version_ = datos_.Admite(Capacidad::VersionDeDatos) ? datos_.VersionDeDatos() : -1;
    } catch (const ErrorSistema&) {
        version_ = -1;
    }
    // A version of -1 means there is nothing to compare with, so every group is checked.
    verificar_ = version_ < 0;
}

void Verificacion::AlAbrirGrupo() {
    // Once set, the flag stays set until the next selection: a foreign commit seen by one group
    // concerns the later ones too.
    if (verificar_) return;
    try {
        verificar_ = datos_.VersionDeDatos() != version_;
    } catch (const ErrorSistema&) {
        verificar_ = true;
    }
}

std::vector<bool> Verificacion::YaTienenMovimientos(const std::vector<QVariantList>& claves) {
    if (!verificar_) return std::vector<bool>(claves.size(), false);
    // Without a run lock the voucher rows must be locked before the query; locked after it,
    // another run could add movements in between.
    if (!datos_.Admite(Capacidad::BloqueoDeCorrida) && datos_.Admite(Capacidad::BloqueoDeFila))
        for (const QVariantList& clave : claves)
            datos_.BloqueaFilas(Claves(QStringLiteral("V_MV_Cpte"), {clave}));
    return datos_.TienenFilas(Claves(QStringLiteral("V_MV_Stock"), claves));
}
