#include "components/soporte/ErrorSistema.h"

#include <QRegularExpression>
#include <QStringList>

const char* ErrorSistema::what() const noexcept {
    whatCache_ = TextoCompleto().toStdString();
    return whatCache_.c_str();
}

QString ErrorSistema::TextoCompleto() const {
    QString texto = QStringLiteral("Error %1: %2").arg(numero).arg(descripcion);
    // SQLite gives a code and no SQLSTATE; an ODBC driver may give a state and no code.
    QStringList codigos;
    if (!sqlState.isEmpty()) codigos << QStringLiteral("SQLSTATE ") + sqlState;
    if (!nativo.isEmpty()) codigos << QStringLiteral("código ") + nativo;
    if (!codigos.isEmpty())
        texto += QStringLiteral(" [") + codigos.join(QStringLiteral(", ")) + u']';
    if (!sentencia.isEmpty()) texto += QStringLiteral(" — sentencia: ") + sentencia;
    return texto;
}

QString SinAtributoDePassword(const QString& texto) {
    // A braced value ends at a "}" not doubled; a plain one at ";". A message cut short may
    // lack the closing brace: the value then runs to the end.
    static const QRegularExpression kAtributo(
        QStringLiteral("\\b(?:PWD|PASSWORD)\\s*=\\s*(?:\\{(?:[^}]|\\}\\})*(?:\\}|$)|[^;]*);?"),
        QRegularExpression::CaseInsensitiveOption);
    QString limpio = texto;
    limpio.remove(kAtributo);
    return limpio;
}
