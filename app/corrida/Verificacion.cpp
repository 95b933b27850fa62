#include "app/corrida/Verificacion.h"

#include <algorithm>

#include "components/ClsDatos.h"

ClavesDeTabla Verificacion::Claves(const QString& tabla, const std::vector<QVariantList>& claves) {
    return {
        tabla,
        {QStringLiteral("IdComplemento"), QStringLiteral("TC"), QStringLiteral("IDCOMPROBANTE")},
        {QStringLiteral("@"), QStringLiteral("'"), QStringLiteral("'")},
        claves};
}

void Verificacion::AntesDeSeleccionar() {
    try {
        version_ = datos_.Admite(Capacidad::VersionDeDatos) ? datos_.VersionDeDatos() : -1;
    } catch (const ErrorSistema&) {
        version_ = -1;
    }
    verificar_ = version_ < 0;
}

void Verificacion::AlAbrirGrupo() {
    if (verificar_) return;
    try {
        verificar_ = datos_.VersionDeDatos() != version_;
    } catch (const ErrorSistema&) {
        verificar_ = true;
    }
}

// The selection's join sees a voucher's movements only where its key compares equal to the
// key written: never for a NULL, and not for a value stored in another form than the run
// writes it (the text "1" where the run writes the number 1, the number 1201 where it writes
// the text '1201') in columns without a type. Only a whole-number IdComplemento and texts for
// TC and IDCOMPROBANTE are written as they were read.
bool Verificacion::LaUnionLaVe(const QVariantList& clave) {
    const auto es = [&](qsizetype i, std::initializer_list<int> tipos) {
        const QVariant& v = clave.value(i);
        return !v.isNull() && std::find(tipos.begin(), tipos.end(), v.typeId()) != tipos.end();
    };
    return es(0, {QMetaType::LongLong, QMetaType::Int}) && es(1, {QMetaType::QString}) &&
           es(2, {QMetaType::QString});
}

// A file without a primary key may list one voucher twice: its second row is checked
// against what the first wrote in this run.
bool Verificacion::Repetida(const QVariantList& clave) {
    const QString texto = clave.value(0).toString() + u'\x1f' + clave.value(1).toString() +
                          u'\x1f' + clave.value(2).toString();
    const qsizetype antes = vistas_.size();
    vistas_.insert(texto);
    return vistas_.size() == antes;
}

bool Verificacion::TieneAhora(const QVariantList& clave) {
    try {
        return datos_.TienenFilas(Claves(QStringLiteral("V_MV_Stock"), {clave})).front();
    } catch (const ErrorDeSesion&) {
        throw;
    } catch (const ErrorSistema&) {
        return false;
    }
}

std::vector<bool> Verificacion::YaTienenMovimientos(const std::vector<QVariantList>& claves) {
    if (!verificar_) {
        // Nobody else committed, but this or an earlier run may have written movements the
        // selection could not see: those keys are checked all the same.
        std::vector<bool> tienen(claves.size(), false);
        std::vector<QVariantList> dudosas;
        std::vector<size_t> donde;
        for (size_t i = 0; i < claves.size(); ++i)
            if (!LaUnionLaVe(claves[i]) || Repetida(claves[i])) {
                dudosas.push_back(claves[i]);
                donde.push_back(i);
            }
        if (dudosas.empty()) return tienen;
        const std::vector<bool> halladas =
            datos_.TienenFilas(Claves(QStringLiteral("V_MV_Stock"), dudosas));
        for (size_t k = 0; k < donde.size(); ++k) tienen[donde[k]] = halladas[k];
        return tienen;
    }
    if (!datos_.Admite(Capacidad::BloqueoDeCorrida) && datos_.Admite(Capacidad::BloqueoDeFila))
        for (const QVariantList& clave : claves)
            datos_.BloqueaFilas(Claves(QStringLiteral("V_MV_Cpte"), {clave}));
    return datos_.TienenFilas(Claves(QStringLiteral("V_MV_Stock"), claves));
}
