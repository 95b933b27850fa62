#pragma once

#include <QString>
#include <cstdio>
#include <functional>

#include "app/LineaDeComandos.h"
#include "app/corrida/InterfazProceso.h"
#include "components/soporte/PaginaDeCodigos.h"
#include "components/soporte/Plataforma.h"

struct ResumenProceso;
namespace ModGlobal {
class Sistema;
}

// The run's front-end without a window (--batch). Progress goes to a stream, stderr in the
// program: on a terminal one line redrawn in place at most ten times a second, cut to the
// columns its characters take, elsewhere a plain line every tenth of the vouchers or every
// five seconds. Text goes out in the locale's character set. Error questions are shown and
// answered Abortar: nobody is there to choose, and abandoning the failed step is what the
// window's default button does too.
class Lote : public InterfazProceso {
  public:
    Lote(std::FILE* salida, bool terminal,
         const JuegoDeCaracteres& juego = JuegoDeCaracteres::DelEntorno());

    // The batch run as the program starts it, with the options of its command line; a
    // QCoreApplication must exist. Returns the exit status.
    static int Corre(ModGlobal::Sistema& sistema, const LineaDeComandos& linea);
    static bool EsTerminal(std::FILE* archivo);

    void MuestraEstado(const QString& texto) override;
    void Cede() override;
    void MensajeFinal(const QString& texto) override;
    void AvanceRemito(qsizetype indice, qsizetype total) override;
    qint16 PreguntaError(const ErrorSistema& error, const QString& procedimiento) override;
    int Interrupcion() const override;

    // One message line; on a terminal the progress line is cleared first.
    void Avisa(const QString& linea);
    // The summary of the run, the run log's lines that could not be written exactly (in the
    // code page of the log), and the final message.
    void ImprimeResumen(const ResumenProceso& resumen, qsizetype lineasInexactas = 0,
                        PaginaDeCodigos pagina = PaginaDeCodigos::Windows1252);
    int ErroresInformados() const { return errores_; }
    int CodigoDeSalida(const ResumenProceso& resumen) const;
    // The run's time in seconds, as the progress line's clock tells it.
    double Segundos(const ResumenProceso& resumen) const;

    // Milliseconds of a monotonic clock; tests drive it by hand.
    std::function<qint64()> reloj;

  private:
    void Dibuja();
    QString Transcurrido() const;
    void Escribe(const QString& texto);

    std::FILE* salida_;
    bool terminal_;
    JuegoDeCaracteres juego_;
    QString estado_;
    qsizetype hecho_ = 0, total_ = 0;
    qint64 inicio_ = -1, ultimoDibujo_ = -1;
    int ultimoDecimo_ = -1;
    bool lineaVisible_ = false;
    int errores_ = 0;
    QString mensajeFinal_;
};

// The start-up without a window, as the window's load does it but with no icon: binds the
// utility component to the front-end and connects. Undone when it goes out of scope.
class ArranqueSinVentana {
  public:
    ArranqueSinVentana(ModGlobal::Sistema& sistema, Lote& lote);
    ~ArranqueSinVentana();
    ArranqueSinVentana(const ArranqueSinVentana&) = delete;
    ArranqueSinVentana& operator=(const ArranqueSinVentana&) = delete;

    // Starts up with the command line's parameter string, read-only for the dry run. False,
    // after one line on the front-end's stream, when the start-up ended the program.
    bool Arranca(const LineaDeComandos& linea);

  private:
    ModGlobal::Sistema& sistema_;
    Lote& lote_;
};
