/*
 * Puts a filter in front of Qt's message handler that drops the runtime folder warnings, and
 * reinstates the earlier handler on request.
 */
#include "app/AvisosDeQt.h"

#include <QString>
#include <QtGlobal>

namespace AvisosDeQt {
namespace {

QtMessageHandler previo = nullptr;
bool instalado = false;

void Filtra(QtMsgType tipo, const QMessageLogContext& contexto, const QString& mensaje) {
    if (tipo == QtWarningMsg && mensaje.startsWith(QLatin1String("QStandardPaths: ")) &&
        (mensaje.contains(QLatin1String("XDG_RUNTIME_DIR")) ||
         mensaje.contains(QLatin1String("runtime directory"))))
        return;
    if (previo)
        previo(tipo, contexto, mensaje);
    else
        qt_message_output(tipo, contexto, mensaje);
}

}  // namespace

void CallaCarpetaDeEjecucion() {
    // Without this guard a second call would store Filtra itself in previo, and the filter would
    // then call itself without end.
    if (instalado) return;
    previo = qInstallMessageHandler(Filtra);
    instalado = true;
}

void Restablece() {
    if (!instalado) return;
    qInstallMessageHandler(previo);
    instalado = false;
}

}  // namespace AvisosDeQt
