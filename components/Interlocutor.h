#pragma once

#include <QString>

struct ErrorSistema;

// Answers of the error question, as the classic message box numbers them.
namespace Respuesta {
constexpr qint16 Abortar = 3;
constexpr qint16 Reintentar = 4;
constexpr qint16 Ignorar = 5;
}  // namespace Respuesta

// Whoever speaks to the operator: the window asks with a message box, the batch mode
// answers by its policy, tests answer from a script. Handed to ClsUtil::Inicializa.
class Interlocutor {
  public:
    virtual ~Interlocutor() = default;
    // Shows the error and the procedure's name and returns 3 (abort), 4 (retry) or 5 (ignore).
    virtual qint16 PreguntaError(const ErrorSistema& error, const QString& procedimiento) = 0;
};
