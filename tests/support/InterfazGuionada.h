#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "app/corrida/InterfazProceso.h"
#include "support/ImprimeQt.h"
#include "support/InterlocutorGuionado.h"

// A front-end for the run that records what it is shown: every status text, the yields,
// the final message. Error questions are answered by the scripted interlocutor.
class InterfazGuionada : public InterfazProceso {
  public:
    void MuestraEstado(const QString& texto) override { estados << texto; }
    void Cede() override {
        ++cesiones;
        if (alCeder) alCeder(cesiones);
    }
    void MensajeFinal(const QString& texto) override { mensajes << texto; }
    qint16 PreguntaError(const ErrorSistema& error, const QString& procedimiento) override {
        return interlocutor.PreguntaError(error, procedimiento);
    }

    QStringList estados;
    QStringList mensajes;
    int cesiones = 0;
    std::function<void(int)> alCeder;  // runs inside each yield, with its number from 1
    InterlocutorGuionado interlocutor;
};
