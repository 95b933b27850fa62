#include "support/PruebaDeCorrida.h"

#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "services/ModGlobal.h"

void PruebaDeCorrida::SetUp() {
    ModGlobal::Reinicia();
    ajustes_ = Ajustes::Actuales();
    Ajustes::Actuales() = Ajustes::DesdeEntorno();
    PruebaConBase::SetUp();
    if (!Lista()) return;
    Ajustes::Actuales().carpetaPrograma = Base().Carpeta();
    ModGlobal::Util().FijaInterlocutor(&interfaz_.interlocutor);
}

void PruebaDeCorrida::TearDown() {
    ModGlobal::Reinicia();
    Ajustes::Actuales() = ajustes_;
    PruebaConBase::TearDown();
}

void PruebaDeCorrida::Reconecta() {
    ModGlobal::Datos().Desconecta();
    Base().Conecta(ModGlobal::Datos());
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
