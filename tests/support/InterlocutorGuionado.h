#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "components/Interlocutor.h"

// An operator that answers error questions from a script, in order, and records what it was
// asked. When the script runs out it answers Abortar, so a test cannot loop for ever.
class InterlocutorGuionado : public Interlocutor {
  public:
    struct Pregunta {
        int numero = 0;
        QString descripcion;
        QString sentencia;
        QString procedimiento;
    };

    InterlocutorGuionado() = default;
    explicit InterlocutorGuionado(std::initializer_list<qint16> respuestas)
        : respuestas_(respuestas) {}

    void Agrega(qint16 respuesta) { respuestas_.push_back(respuesta); }
    // Runs before each answer, with the number of the question (from 1): lets a test repair
    // the fault while the operator is being asked.
    void AlPreguntar(std::function<void(int)> accion) { alPreguntar_ = std::move(accion); }
    qint16 PreguntaError(const ErrorSistema& error, const QString& procedimiento) override;

    const std::vector<Pregunta>& Preguntas() const { return preguntas_; }
    // The procedure names asked about, in order.
    std::vector<QString> Procedimientos() const;
    qsizetype Pendientes() const { return static_cast<qsizetype>(respuestas_.size()); }

  private:
    std::deque<qint16> respuestas_;
    std::vector<Pregunta> preguntas_;
    std::function<void(int)> alPreguntar_;
};
