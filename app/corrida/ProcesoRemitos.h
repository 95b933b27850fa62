#pragma once

#include <QString>

#include "app/corrida/Diario.h"
#include "app/corrida/ResumenProceso.h"
#include "components/Recordset.h"
#include "components/soporte/ArchivoDeTexto.h"

class InterfazProceso;
namespace ModGlobal {
class Sistema;
}

// The delivery-note stock back-fill run. The window owns one for its whole life; its run
// state (the run log and its path, the two recordsets) outlives a run.
class ProcesoRemitos {
  public:
    static inline const QString kNombreLog = ResumenProceso::kNombreLog;  // "KALTERON.LOG"
    static inline const QString kMensajeFinal = ResumenProceso::kMensajeFinal;

    ProcesoRemitos(ModGlobal::Sistema& sistema, InterfazProceso& interfaz);

    // The whole run: log, configuration key, selection, movements, final message. Without
    // its log (in the folder for the program's files) the run writes nothing.
    // A second call while one is running does nothing and returns false.
    bool Ejecuta();
    bool Corriendo() const { return corriendo_; }
    const ResumenProceso& Resumen() const { return resumen_; }
    bool LogAbierto() const { return log_.EstaAbierto(); }
    qsizetype LineasInexactasDelLog() const { return log_.LineasInexactas(); }

    // Writes one line to the run log; any failure is ignored (and counted).
    void Registra(const QString& mensaje);

    QString RutaLog;
    Recordset RsRemitos;
    Recordset RsInsumos;

  private:
    // False when the log cannot be opened: the run then writes nothing.
    bool AbreLog();
    void AbreDiario();
    void CierraDiario();
    void GrabaConfiguracion();
    void Graba(const QString& clave, const QString& valor);
    void SeleccionaRemitos(class Corrida& corrida);
    void RecorreRemitos(class Corrida& corrida);
    void CierraLog();

    ModGlobal::Sistema& sistema_;
    InterfazProceso& interfaz_;
    ArchivoDeTexto log_;
    Diario diario_;
    ResumenProceso resumen_;
    bool corriendo_ = false;
};
