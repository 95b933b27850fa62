#include "support/PruebaDeCorrida.h"

#include "components/ClsDatos.h"
#include "components/ClsUtil.h"

void PruebaDeCorrida::SetUp() {
    PruebaConBase::SetUp();
    if (!Lista()) return;
    NuevoSistema(AjustesDePrueba());
}

Ajustes PruebaDeCorrida::AjustesDePrueba() const {
    Ajustes a = Ajustes::DesdeEntorno();
    a.carpetaPrograma = base_->Carpeta();
    return a;
}

void PruebaDeCorrida::NuevoSistema(Ajustes ajustes) {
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
    QStringList salida;
    for (const QVariantList& f :
         Base().Filas(QStringLiteral("SELECT IDCOMPROBANTE, SECUENCIA, CANTIDAD FROM V_MV_STOCK "
                                     "ORDER BY IDCOMPROBANTE, SECUENCIA")))
        salida << QStringLiteral("%1:%2:%3")
                      .arg(f[0].toString())
                      .arg(f[1].toDouble())
                      .arg(f[2].isNull() ? QStringLiteral("NULL")
                                         : QString::number(f[2].toDouble()));
    return salida;
}
