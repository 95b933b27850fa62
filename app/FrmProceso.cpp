#include "app/FrmProceso.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <cstdio>

#include "app/Avisos.h"
#include "app/Interrupcion.h"
#include "app/LineaDeComandos.h"

#include "components/ClsUtil.h"
#include "components/soporte/ErrorSistema.h"
#include "components/soporte/Plataforma.h"
#include "services/ModGlobal.h"

const QString FrmProceso::kTitulo = QStringLiteral("USO INTERNO - SOLO EL ADMINISTRADOR");
const QString FrmProceso::kDescripcion =
    QStringLiteral("Control de Registro de Remitos en Stock.    Proceso para Velmora.");

namespace {

const QString kIconoDiseno = QStringLiteral(":/iconos/1.ico");

QPushButton* Boton(QWidget* padre, const char* nombre, const QString& texto, int top) {
    auto* boton = new QPushButton(texto, padre);
    boton->setObjectName(QLatin1String(nombre));
    boton->setGeometry(192, top, 185, 33);
    // Enter must not press either button: neither is the window's default.
    boton->setAutoDefault(false);
    boton->setDefault(false);
    return boton;
}

// Columns of a window frame's title bar beside its title: the icon and the buttons, and the
// margins between them. The toolkit allows only 50 pixels, and a window manager's frame then
// cuts a short box's title to its first and last letters.
constexpr int kMarcoDelTitulo = 140;

// A box at least as wide as its title needs in the frame's bold title font.
void AnchoParaElTitulo(QMessageBox& caja) {
    auto* grilla = qobject_cast<QGridLayout*>(caja.layout());
    if (!grilla) return;
    QFont fuente = QApplication::font("QMdiSubWindowTitleBar");
    fuente.setBold(true);
    const int ancho = QFontMetrics(fuente).horizontalAdvance(caja.windowTitle()) + kMarcoDelTitulo;
    grilla->addItem(new QSpacerItem(ancho, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                    grilla->rowCount(), 0, 1, grilla->columnCount());
}

// A box wide enough for a line of its informative text that must not wrap, beside the
// icon's column.
void AnchoParaLaLinea(QMessageBox& caja, const QString& linea) {
    auto* grilla = qobject_cast<QGridLayout*>(caja.layout());
    if (!grilla) return;
    const int ancho = caja.fontMetrics().horizontalAdvance(linea) + kMarcoDelTitulo;
    grilla->addItem(new QSpacerItem(ancho, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                    grilla->rowCount(), 0, 1, grilla->columnCount());
}

}  // namespace

bool FrmProceso::HayPantalla() {
    const QString plataforma = QGuiApplication::platformName();
    return plataforma != QLatin1String("offscreen") && plataforma != QLatin1String("minimal");
}

FrmProceso::FrmProceso(ModGlobal::Sistema& sistema, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      sistema_(sistema),
      proceso_(sistema, *this) {
    setObjectName(QStringLiteral("FrmProceso"));
    setWindowTitle(kTitulo);
    setFixedSize(382, 206);
    if (QFile::exists(kIconoDiseno)) setWindowIcon(QIcon(kIconoDiseno));

    Label2 = new QLabel(kDescripcion, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(16, 16, 353, 66);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setFocusPolicy(Qt::NoFocus);

    CmdEjecutar = Boton(this, "CmdEjecutar", QStringLiteral("&Ejecutar"), 88);
    CmdSalir = Boton(this, "CmdSalir", QStringLiteral("Salir"), 144);

    LblMensaje = new QLabel(this);
    LblMensaje->setObjectName(QStringLiteral("LblMensaje"));
    // Three pixels wider than the client area, as designed.
    LblMensaje->setGeometry(0, 184, 385, 17);
    LblMensaje->setAlignment(Qt::AlignCenter);
    LblMensaje->setFocusPolicy(Qt::NoFocus);
    QPalette paleta = LblMensaje->palette();
    paleta.setColor(QPalette::Window, QColor(192, 255, 255));
    LblMensaje->setPalette(paleta);
    LblMensaje->setAutoFillBackground(true);

    setTabOrder(CmdEjecutar, CmdSalir);
    CmdEjecutar->setFocus();

    if (const QScreen* pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());

    connect(CmdEjecutar, &QPushButton::clicked, this, &FrmProceso::CmdEjecutar_Click);
    connect(CmdSalir, &QPushButton::clicked, this, &FrmProceso::CmdSalir_Click);
}

void FrmProceso::Carga() {
    sistema_.Util().Inicializa(this, QVariant::fromValue<qint16>(0));
    ModGlobal::AsignaIcono(sistema_, this);
    // A blank parameter string (the desktop entry gives none) takes the INI defaults.
    ModGlobal::IniciaSistema(sistema_, true, QString());
}

void FrmProceso::Registra(const QString& mensaje) {
    proceso_.Registra(mensaje);
}

void FrmProceso::CmdEjecutar_Click() {
    // The run yields between vouchers; a disabled Execute cannot start a second run inside it.
    // A disabled button hands its focus to the next one, Exit, where the Space that an
    // operator presses again to see the run going would end it: the window itself holds the
    // focus during the run, and gives it back afterwards.
    QWidget* foco = focusWidget();
    setFocus(Qt::OtherFocusReason);
    CmdEjecutar->setEnabled(false);
    cuadro_.invalidate();
    eventos_.invalidate();
    inexactasAntes_ = proceso_.LineasInexactasDelLog();
    try {
        proceso_.Ejecuta();
    } catch (const ErrorSistema& error) {
        // Nothing may cross the event loop: an error the run did not trap ends the program.
        MuestraErrorFatal(error);
        sistema_.LaPlataforma().TerminaYa(CodigoSalida::Inesperado);
    }
    // Asked to stop by a signal: the run has ended as it was asked to, and so does the program.
    if (const int senal = Interrupcion::Senal()) {
        sistema_.LiberaObjetos();
        sistema_.LaPlataforma().TerminaYa(Interrupcion::CodigoDeSalida(senal));
    }
    CmdEjecutar->setEnabled(true);
    (foco && foco != this ? foco : CmdEjecutar)->setFocus(Qt::OtherFocusReason);
}

void FrmProceso::CmdSalir_Click() {
    // Also accepted while a run yields, which is only between vouchers: a transaction still
    // open then is rolled back as the connection closes (here or with the process), so no
    // voucher keeps part of its movements and the next run selects it again. The status then
    // says the run did not finish.
    const int codigo = proceso_.Corriendo() ? CodigoSalida::ConFallas : CodigoSalida::Bien;
    sistema_.LiberaObjetos();
    sistema_.LaPlataforma().TerminaYa(codigo);
}

void FrmProceso::closeEvent(QCloseEvent* evento) {
    // During a run the window cannot simply unload under it; the program ends at once, as
    // Exit does, but without releasing the shared instances first, and with the status of a
    // run that did not finish.
    if (proceso_.Corriendo()) sistema_.LaPlataforma().TerminaYa(CodigoSalida::ConFallas);
    QWidget::closeEvent(evento);
}

// A run shows one text per voucher and yields once per voucher, thousands of times a
// second: painting and processing events each time would cost more than the run. The label
// takes a text and is painted, and events are processed, at most once a frame, so the
// operator still sees the voucher in progress and a click is handled within a frame. The
// first and the last text of a run always show.
void FrmProceso::MuestraEstado(const QString& texto) {
    // Setting a label's text lays it out anew: that too happens once a frame at most.
    const bool extremo = texto.isEmpty() || !cuadro_.isValid();
    if (extremo || cuadro_.elapsed() >= msPorCuadro) {
        LblMensaje->setText(texto);
        LblMensaje->repaint();
        cuadro_.start();
    }
}

void FrmProceso::Cede() {
    if (!eventos_.isValid() || eventos_.elapsed() >= msPorCuadro) {
        QCoreApplication::processEvents();
        eventos_.start();
    }
}

int FrmProceso::Abre(QMessageBox& caja) {
    AnchoParaElTitulo(caja);
    return AbreCaja ? AbreCaja(caja) : caja.exec();
}

int FrmProceso::Interrupcion() const {
    return Interrupcion::Senal();
}

void FrmProceso::MensajeFinal(const QString& texto) {
    // Whoever sent the signal is not at the window to confirm a box: the message goes to the
    // error stream, and the program ends.
    if (Interrupcion::Senal() != 0) {
        std::fputs(JuegoDeCaracteres::DelEntorno().Codifica(texto + u'\n').constData(), stderr);
        return;
    }
    const QString inexactas = TextoLineasInexactas(
        proceso_.LineasInexactasDelLog() - inexactasAntes_, sistema_.LosAjustes().pagina);
    QMessageBox caja(QMessageBox::NoIcon, QApplication::applicationDisplayName(),
                     inexactas.isEmpty() ? texto : texto + QStringLiteral("\n\n") + inexactas,
                     QMessageBox::Ok, this);
    // The run's journal, by the name the undo takes it by; the command on a line of its own,
    // never broken at its hyphens.
    const QString diario = proceso_.Resumen().diario;
    if (!diario.isEmpty()) {
        caja.setInformativeText(
            QStringLiteral("Diario de la corrida: <nobr>corrida-%1.jsonl</nobr><br>Para "
                           "deshacerla: <nobr>remitos-stock --deshacer=%1</nobr>")
                .arg(diario.toHtmlEscaped()));
        AnchoParaLaLinea(
            caja, QStringLiteral("Para deshacerla: remitos-stock --deshacer=%1").arg(diario));
    }
    Abre(caja);
}

void FrmProceso::MuestraSinConexion(const AvisoSinConexion& aviso) {
    QMessageBox caja(QMessageBox::Critical, QApplication::applicationDisplayName(),
                     aviso.Porque() + u'.', QMessageBox::Ok, this);
    caja.setInformativeText(aviso.Pista(LineaDeComandos::Modo::Ventana) + u'.');
    Abre(caja);
}

qint16 FrmProceso::PreguntaError(const ErrorSistema& error, const QString& procedimiento) {
    QMessageBox caja(QMessageBox::Critical, QApplication::applicationDisplayName(),
                     error.TextoCompleto() + QStringLiteral("\nProcedimiento: ") + procedimiento,
                     QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, this);
    // Enter must not repeat a failed step by accident.
    caja.setDefaultButton(QMessageBox::Abort);
    switch (Abre(caja)) {
        case QMessageBox::Retry:
            return Respuesta::Reintentar;
        case QMessageBox::Ignore:
            return Respuesta::Ignorar;
        default:
            return Respuesta::Abortar;
    }
}

QString FrmProceso::TextoErrorFatal(const ErrorSistema& error) {
    QString texto = error.TextoCompleto();
    if (!error.fuente.isEmpty()) texto += QStringLiteral(" (") + error.fuente + QLatin1Char(')');
    return texto;
}

void FrmProceso::MuestraErrorFatal(const ErrorSistema& error) {
    const QString texto = TextoErrorFatal(error);
    const QString linea = QApplication::applicationName() + QStringLiteral(": ") + texto + u'\n';
    std::fputs(JuegoDeCaracteres::DelEntorno().Codifica(linea).constData(), stderr);
    std::fflush(stderr);
    if (!AbreCaja && !HayPantalla()) return;
    QMessageBox caja(QMessageBox::Critical, QApplication::applicationDisplayName(), texto,
                     QMessageBox::Ok, this);
    Abre(caja);
}
