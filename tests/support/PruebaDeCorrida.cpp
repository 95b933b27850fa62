/*
 * Builds the run system from the test database's settings and folder, so the base class must set
 * up first, and hands each replacement system the same scripted interface.
 */
#include "support/PruebaDeCorrida.h"

#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "support/RemitosDePrueba.h"

void PruebaDeCorrida::SetUp() {
    PruebaConBase::SetUp();
    // A skip or failure inside the base SetUp returns only from there, hence this test.
    if (!Lista()) return;
    NuevoSistema(AjustesDePrueba());
}

Ajustes PruebaDeCorrida::AjustesDePrueba() const {
    Ajustes a = base_->AjustesDelEntorno();
    a.carpetaPrograma = base_->Carpeta();
    return a;
}

void PruebaDeCorrida::NuevoSistema(Ajustes ajustes) {
    // The old system is destroyed before its successor is built, so this fixture never holds two
    // at once.
    sistema_.reset();
    if (ajustes.carpetaPrograma.isEmpty()) ajustes.carpetaPrograma = base_->Carpeta();
    sistema_ = std::make_unique<ModGlobal::Sistema>(std::move(ajustes));
    sistema_->FijaInterlocutor(&interfaz_.interlocutor);
}

void PruebaDeCorrida::TearDown() {
    sistema_.reset();
    PruebaConBase::TearDown();
}

void PruebaDeCorrida::Reconecta() {
    Datos().Desconecta();
    Base().Conecta(Datos());
}

QStringList PruebaDeCorrida::Movimientos() {
    return RemitosDePrueba::Movimientos(
        Base(), QStringLiteral("IDCOMPROBANTE, SECUENCIA, CANTIDAD"), {}, QStringLiteral(":"));
}
