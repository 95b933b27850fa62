/*
 * Plays an operator from a queue of prepared answers, keeping a record of each question for the
 * test to inspect.
 */
#include "support/InterlocutorGuionado.h"

#include "components/soporte/ErrorSistema.h"

qint16 InterlocutorGuionado::PreguntaError(const ErrorSistema& error,
                                           const QString& procedimiento) {
    preguntas_.push_back({error.numero, error.descripcion, error.sentencia, procedimiento});
    // Called before the queue is read, so an answer the callback adds with Agrega can serve this
    // same question.
    if (alPreguntar_) alPreguntar_(static_cast<int>(preguntas_.size()));
    if (respuestas_.empty()) return Respuesta::Abortar;
    const qint16 respuesta = respuestas_.front();
    respuestas_.pop_front();
    return respuesta;
}

std::vector<QString> InterlocutorGuionado::Procedimientos() const {
    std::vector<QString> nombres;
    for (const Pregunta& p : preguntas_) nombres.push_back(p.procedimiento);
    return nombres;
}
