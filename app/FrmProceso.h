#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <functional>

#include "app/corrida/InterfazProceso.h"
#include "app/corrida/ProcesoRemitos.h"

class QLabel;
class QMessageBox;
class QPushButton;
struct AvisoSinConexion;
struct ErrorSistema;
namespace ModGlobal {
class Sistema;
}

// The program's only window: a description, Execute (the back-fill run), Exit, and a status
// line the run writes into. It is the run's front-end and the operator's side of the error
// question. It opens in the middle of its screen, so that a box asked before it shows (in
// the start-up) stands where the window will be.
class FrmProceso : public QWidget, public InterfazProceso {
    Q_OBJECT

  public:
    static const QString kTitulo;
    static const QString kDescripcion;

    explicit FrmProceso(ModGlobal::Sistema& sistema, QWidget* parent = nullptr);

    // The load: binds the utility component to the window, sets the icon and runs the system
    // start-up. Traps nothing: ErrorSistema and FinDelPrograma reach the caller.
    void Carga();

    // Writes one line to the run log.
    void Registra(const QString& mensaje);

    // The report of an error that nothing trapped, shown before the program ends.
    static QString TextoErrorFatal(const ErrorSistema& error);
    void MuestraErrorFatal(const ErrorSistema& error);
    // The box that tells an operator who started the window from a menu (where nobody reads
    // stderr) why there is no connection and where to set the database.
    void MuestraSinConexion(const AvisoSinConexion& aviso);

    // False on a platform that shows no window (offscreen, minimal): no box can be confirmed.
    static bool HayPantalla();

    ProcesoRemitos& Proceso() { return proceso_; }

    void MuestraEstado(const QString& texto) override;
    void Cede() override;
    void MensajeFinal(const QString& texto) override;
    qint16 PreguntaError(const ErrorSistema& error, const QString& procedimiento) override;
    int Interrupcion() const override;

    // Runs every message box of the window and returns the button pressed. Empty means the
    // box's own exec(); tests put their answer here.
    std::function<int(QMessageBox&)> AbreCaja;

    // Shortest time between two paints of the status label, and between two event passes
    // of the run's yields (tests set 0 to see every text).
    int msPorCuadro = 16;

  protected:
    void closeEvent(QCloseEvent* evento) override;

  private:
    void CmdEjecutar_Click();
    void CmdSalir_Click();
    int Abre(QMessageBox& caja);

    QLabel* Label2;
    QPushButton* CmdEjecutar;
    QPushButton* CmdSalir;
    QLabel* LblMensaje;
    ModGlobal::Sistema& sistema_;
    ProcesoRemitos proceso_;
    qsizetype inexactasAntes_ = 0;  // the run log's inexact lines before this run
    QElapsedTimer cuadro_;   // since the label was last painted; invalid before a run's first
    QElapsedTimer eventos_;  // since the run last processed events
};
