#include "components/ErrorSistema.h"

const char* ErrorSistema::what() const noexcept {
    whatCache_ = TextoCompleto().toStdString();
    return whatCache_.c_str();
}

QString ErrorSistema::TextoCompleto() const {
    QString texto = QStringLiteral("Error %1: %2").arg(numero).arg(descripcion);
    if (!sqlState.isEmpty() || !nativo.isEmpty())
        texto += QStringLiteral(" [SQLSTATE %1, código %2]").arg(sqlState, nativo);
    if (!sentencia.isEmpty()) texto += QStringLiteral(" — sentencia: ") + sentencia;
    return texto;
}
