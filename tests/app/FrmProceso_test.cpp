/*
 * Drives the run's window as an operator would, with keys, clicks, closing and SIGINT, and checks
 * what it paints, which boxes it opens and what the run leaves in the database and the log. The
 * fixtures build a system first and a window on it second, and take them down in the opposite
 * order, because the window refers to the system. Most tests replace the window's AbreCaja
 * callback, so a box becomes a recorded Caja and a ready answer instead of a modal wait.
 * VigilaEstado listens to the status label's paint events, which lets a test act at a known point
 * of a run. Endings that really stop the program run in a child process and are judged by exit
 * code, stderr and the rows left in the shared database.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <QElapsedTimer>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/Avisos.h"
#include "app/FrmProceso.h"
#include "app/Interrupcion.h"
#include "app/TraduccionQt.h"
#include "components/ClsUtil.h"
#include "components/soporte/Ajustes.h"
#include "components/soporte/ErrorSistema.h"
#include "components/soporte/Plataforma.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"

namespace {

// QTRY_* report to QtTest, which GoogleTest never hears of; these wait the same way and fail
// the test.
#define ESPERA_QUE(condicion) \
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condicion); }, 5000)) << #condicion
// The wait's own result is dropped on purpose: the EXPECT_EQ after it decides, so a failure prints
// both values and not just a timeout. Both arguments are evaluated again at each poll and once
// more at the end, so they must have no side effects. The do/while makes the macro a single
// statement.
#define ESPERA_IGUAL(actual, esperado)                                       \
    do {                                                                     \
        (void)QTest::qWaitFor([&] { return (actual) == (esperado); }, 5000); \
        EXPECT_EQ(actual, esperado);                                         \
    } while (0)

// Two pending delivery notes: the first with two line items, the second with one.
const char* const kRemitos = R"(
INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta)
  VALUES ('RM', '0001-00000001', 1, '2003-05-10 00:00:00', 0, 'CLI-1');
INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta)
  VALUES ('RM', '0001-00000002', 1, '2003-05-11 00:00:00', 0, 'CLI-2');
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo,
  Descripcion, IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO)
  VALUES ('RM', '0001-00000001', 1, 1, 'A1', 'Tornillo', 'UN', 5, 1, 2, 1);
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo,
  Descripcion, IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO)
  VALUES ('RM', '0001-00000001', 1, 2, 'A2', 'Tuerca', 'UN', 7, 1, 2, 1);
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo,
  Descripcion, IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO)
  VALUES ('RM', '0001-00000002', 1, 1, 'A3', 'Clavo', 'UN', 3, 1, 2, 1);
)";

// The label's text for the first voucher of kRemitos: the prefix, then TC and number joined
// without a space, 'RM' and '0001-00000001'. Tests compare it for equality to act exactly while
// that voucher is shown, so a change in the run's wording makes those actions never fire.
const QString kPrimero = QStringLiteral("Procesando... RM0001-00000001");

// Finds a child by its object name and its type together, so a control of another class counts as
// missing. The failure is not fatal: the test goes on with a null pointer, and a caller that needs
// the control must check it or accept a crash. The window keeps ownership.
template <typename T>
T* Control(QWidget& ventana, const char* nombre) {
    T* control = ventana.findChild<T*>(QLatin1String(nombre));
    EXPECT_NE(control, nullptr) << nombre;
    return control;
}

// What a message box looked like when the window opened it.
struct Caja {
    // The values are copied out when the box opens, since the tests look at them after the call
    // that made the box has returned.
    QString titulo, texto;
    QMessageBox::StandardButtons botones;
    QMessageBox::Icon icono = QMessageBox::NoIcon;
    // Execute's state when the box opened, which shows whether the run still counted as going on
    // at that moment.
    bool ejecutarHabilitado = true;
    QString estado;  // the status label at that moment
    QString informativo;
};

// Records each distinct text the status label paints, with Execute's state at the time.
class VigilaEstado : public QObject {
  public:
    struct Vista {
        QString texto;
        bool ejecutarHabilitado;
    };

    // Watching starts here, so create it after the window has been shown. Otherwise the label's
    // first paint, with an empty text, would be recorded as the first view, and tests that compare
    // the whole sequence from "Procesando Datos..." on would fail.
    VigilaEstado(QWidget& ventana)
        : etiqueta_(Control<QLabel>(ventana, "LblMensaje")),
          ejecutar_(Control<QPushButton>(ventana, "CmdEjecutar")) {
        etiqueta_->installEventFilter(this);
    }
    // Leaves out Execute's state, so a test can compare the whole sequence of texts in one
    // expectation.
    std::vector<QString> Textos() const {
        std::vector<QString> textos;
        for (const Vista& v : vistas) textos.push_back(v.texto);
        return textos;
    }

    std::vector<Vista> vistas;
    // Called from inside the label's paint event, after the text has been recorded. An action that
    // presses keys or closes the window should be posted with a zero timer, so that it runs when
    // the run next yields to the event loop and not in the middle of painting.
    std::function<void(const QString&)> alMostrar;

  protected:
    // Returns false on every path, so the label still handles each event and really paints. Only a
    // change from the last recorded text counts: paints of A, A, B, A give the views A, B, A. A
    // text that is set and replaced before any paint leaves no trace, and that is what makes this
    // a measure of painting and not of setText calls.
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() != QEvent::Paint) return false;
        const QString texto = etiqueta_->text();
        if (!vistas.empty() && vistas.back().texto == texto) return false;
        vistas.push_back({texto, ejecutar_->isEnabled()});
        if (alMostrar) alMostrar(texto);
        return false;
    }

  private:
    QLabel* etiqueta_;
    QPushButton* ejecutar_;
};

// The base fixture makes only the system. Its own tests build a local window, which dies at the
// end of the test body and so before TearDown drops the system; the derived fixtures fill ventana_
// instead.
class FrmProcesoTest : public ::testing::Test {
  protected:
    void SetUp() override { NuevoSistema(Ajustes::DesdeEntorno()); }
    void TearDown() override {
        // The window refers to the system: it goes first.
        ventana_.reset();
        sistema_.reset();
    }

    // A system of this test with the given settings, in place of the one before.
    void NuevoSistema(const Ajustes& ajustes) {
        // The assignment destroys the earlier system, so no window may still refer to it: call
        // this before ventana_ is made or after it has been reset. The new system also gets the
        // aborting termination again, so a test that wants another one must set it after this
        // call.
        sistema_ = std::make_unique<ModGlobal::Sistema>(ajustes);
        // Ending the test process would look like a pass: an unexpected ending aborts.
        sistema_->LaPlataforma().FijaTerminacion([](int codigo) {
            std::fprintf(stderr, "TerminaYa(%d) inesperado\n", codigo);
            std::abort();
        });
    }
    ModGlobal::Sistema& Sistema() { return *sistema_; }

    // Keys and focus need an active window, hence the wait. The ASSERT only leaves this helper: if
    // the window does not become active, the test is marked as failed but its body continues.
    void Muestra(FrmProceso& ventana) {
        ventana.show();
        ventana.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    }

    std::unique_ptr<ModGlobal::Sistema> sistema_;
    std::unique_ptr<FrmProceso> ventana_;
};

// The window on a loaded start-up: the connection is open before the load, so the start-up
// takes it as it finds it.
class FrmProcesoConBaseTest : public FrmProcesoTest {
  protected:
    // The parent has already built a system, but the program folder is known only once the
    // database exists, so a second system replaces the first. From there the order matters:
    // connect, make the window, replace AbreCaja, then load.
    void SetUp() override {
        FrmProcesoTest::SetUp();
        base_ = BasePrueba::Crea(Backend::Sqlite);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use base_
        // and ventana_ without checking them. TearDown still runs and copes with the empty
        // pointers.
        ASSERT_TRUE(base_);
        base_->Ejecuta(QString::fromUtf8(kRemitos));
        Ajustes ajustes = Ajustes::DesdeEntorno();
        ajustes.carpetaPrograma = base_->Carpeta();
        NuevoSistema(ajustes);
        base_->Conecta(Sistema().Datos());
        ventana_ = std::make_unique<FrmProceso>(Sistema());
        ventana_->msPorCuadro = 0;  // every text painted, every yield processed
        // No box is shown: the callback records it and returns respuesta_ at once, so the run
        // carries on without an operator. It is in place before Carga, so a box opened by the load
        // would be recorded too and would upset the tests that count boxes.
        ventana_->AbreCaja = [this](QMessageBox& caja) {
            cajas_.push_back({caja.windowTitle(), caja.text(), caja.standardButtons(), caja.icon(),
                              Control<QPushButton>(*ventana_, "CmdEjecutar")->isEnabled(),
                              Control<QLabel>(*ventana_, "LblMensaje")->text(),
                              caja.informativeText()});
            return respuesta_;
        };
        ventana_->Carga();
    }
    // The window and the system, whose connection uses this database, go before the database
    // itself.
    void TearDown() override {
        FrmProcesoTest::TearDown();
        base_.reset();
    }

    // Counts by voucher number only, whatever the type. With kRemitos a completed run gives 2 for
    // the first voucher and 1 for the second, one movement for each line item. The number is
    // pasted into the SQL text, so it must not contain a quote.
    qint64 Movimientos(const char* comprobante) {
        return base_
            ->Valor(QStringLiteral("SELECT COUNT(*) FROM V_MV_STOCK WHERE IDCOMPROBANTE = '%1'")
                        .arg(QLatin1String(comprobante)))
            .toLongLong();
    }
    // Returns raw bytes, because the tests check the CR LF endings and the code page as written. A
    // missing file and an empty one both give an empty array; a test that must tell them apart
    // asks QFile::exists.
    QByteArray Log() {
        QFile log(base_->Carpeta() + QStringLiteral("/KALTERON.LOG"));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    std::unique_ptr<BasePrueba> base_;
    std::vector<Caja> cajas_;
    // Read each time a box opens and given to every box alike, the final message included. Set it
    // before the action that opens the box.
    int respuesta_ = QMessageBox::Ok;
};

// Pins the designed layout to the pixel, together with each control's class, text and keyboard
// role.
TEST_F(FrmProcesoTest, ControlsAreLaidOutAsDesigned) {
    FrmProceso ventana(Sistema());
    struct Esperado {
        const char* nombre;
        const char* clase;
        QRect geometria;
        QString texto;
    };
    const Esperado esperados[] = {
        {"Label2", "QLabel", {16, 16, 353, 66}, FrmProceso::kDescripcion},
        {"CmdEjecutar", "QPushButton", {192, 88, 185, 33}, QStringLiteral("&Ejecutar")},
        {"CmdSalir", "QPushButton", {192, 144, 185, 33}, QStringLiteral("Salir")},
        {"LblMensaje", "QLabel", {0, 184, 385, 17}, QString()},
    };
    for (const Esperado& e : esperados) {
        SCOPED_TRACE(e.nombre);
        // Looked up as a plain QWidget so that the class is judged by the name check below, which
        // also refuses a subclass; a typed lookup would accept one.
        QWidget* control = Control<QWidget>(ventana, e.nombre);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), e.clase);
        EXPECT_EQ(control->geometry(), e.geometria);
        EXPECT_FALSE(control->testAttribute(Qt::WA_SetFont)) << "the toolkit's font only";
        if (auto* etiqueta = qobject_cast<QLabel*>(control)) {
            EXPECT_EQ(etiqueta->text(), e.texto);
            EXPECT_TRUE(etiqueta->alignment() & Qt::AlignHCenter);
            EXPECT_EQ(etiqueta->focusPolicy(), Qt::NoFocus);
        } else {
            auto* boton = qobject_cast<QPushButton*>(control);
            EXPECT_EQ(boton->text(), e.texto);
            // A default or auto-default button can be pressed by Enter in a dialog. Neither button
            // may be one, so neither the run nor the exit starts that way.
            EXPECT_FALSE(boton->isDefault());
            EXPECT_FALSE(boton->autoDefault());
        }
    }
    EXPECT_EQ(FrmProceso::kDescripcion,
              QStringLiteral("Control de Registro de Remitos en Stock.    Proceso para Velmora."));
    EXPECT_TRUE(Control<QLabel>(ventana, "Label2")->wordWrap());
    auto* mensaje = Control<QLabel>(ventana, "LblMensaje");
    // A label does not fill its own background unless told to, so the colour checked next would be
    // set but not painted without this.
    EXPECT_TRUE(mensaje->autoFillBackground());
    EXPECT_EQ(mensaje->palette().color(mensaje->backgroundRole()), QColor(192, 255, 255));
    EXPECT_FALSE(ventana.testAttribute(Qt::WA_SetFont));
}

// Checks the frame's flags and then the fixed size on the shown window.
TEST_F(FrmProcesoTest, WindowIsFixedWithCloseButtonOnly) {
    FrmProceso ventana(Sistema());
    EXPECT_EQ(ventana.windowTitle(), QStringLiteral("USO INTERNO - SOLO EL ADMINISTRADOR"));
    const Qt::WindowFlags banderas = ventana.windowFlags();
    EXPECT_TRUE(banderas & Qt::Window);
    EXPECT_TRUE(banderas & Qt::WindowTitleHint);
    EXPECT_TRUE(banderas & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(banderas & Qt::CustomizeWindowHint) << "without it the system adds min/max";
    EXPECT_FALSE(banderas & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(banderas & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(ventana.windowIcon().isNull()) << "the designed icon";

    Muestra(ventana);
    EXPECT_EQ(ventana.size(), QSize(382, 206));
    EXPECT_EQ(ventana.minimumSize(), ventana.maximumSize());
    // Minimum and maximum size are equal, so Qt clamps the request for 600 by 400 back to 382 by
    // 206.
    ventana.resize(600, 400);
    EXPECT_EQ(ventana.size(), QSize(382, 206));
}

// Only two controls take the focus, so Tab goes from Execute to Exit and wraps round to Execute,
// and Shift+Tab from Execute wraps to Exit. A label that took the focus would show up as an extra
// stop.
TEST_F(FrmProcesoTest, FocusStartsOnExecuteAndTabSkipsTheLabels) {
    FrmProceso ventana(Sistema());
    Muestra(ventana);
    auto* ejecutar = Control<QPushButton>(ventana, "CmdEjecutar");
    auto* salir = Control<QPushButton>(ventana, "CmdSalir");
    ESPERA_IGUAL(QApplication::focusWidget(), ejecutar);
    QTest::keyClick(&ventana, Qt::Key_Tab);
    ESPERA_IGUAL(QApplication::focusWidget(), salir);
    QTest::keyClick(&ventana, Qt::Key_Tab);
    ESPERA_IGUAL(QApplication::focusWidget(), ejecutar);
    QTest::keyClick(&ventana, Qt::Key_Backtab);
    ESPERA_IGUAL(QApplication::focusWidget(), salir);
}

// The whole successful run seen from outside: the shortcut starts it, the label goes through its
// texts, one final box opens with Execute still disabled, and the rows and log lines are there
// afterwards.
TEST_F(FrmProcesoConBaseTest, AltERunsTheJobAndLeavesTheLabelEmpty) {
    Muestra(*ventana_);
    VigilaEstado vigia(*ventana_);
    auto* ejecutar = Control<QPushButton>(*ventana_, "CmdEjecutar");
    EXPECT_EQ(Control<QLabel>(*ventana_, "LblMensaje")->text(), QString());

    // Alt+E works through the ampersand in the button's text, "&Ejecutar". The key goes to the
    // window and not to the button, so the mnemonic itself is tested.
    QTest::keyClick(ventana_.get(), Qt::Key_E, Qt::AltModifier);
    ESPERA_IGUAL(cajas_.size(), size_t{1});
    ASSERT_FALSE(cajas_.empty());

    const Caja& fin = cajas_.front();
    EXPECT_EQ(fin.texto, QStringLiteral("Proceso Finalizado!"));
    EXPECT_EQ(fin.botones, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(fin.icono, QMessageBox::NoIcon);
    EXPECT_EQ(fin.titulo, QApplication::applicationDisplayName());
    EXPECT_FALSE(fin.titulo.isEmpty());
    EXPECT_EQ(fin.estado, QString()) << "cleared before the final message";
    EXPECT_FALSE(fin.ejecutarHabilitado) << "the run lasts until the message is confirmed";
    // Below it, the run's journal and how to undo the run.
    const QString id =
        fin.informativo.section(QStringLiteral("--deshacer="), 1).chopped(int(strlen("</nobr>")));
    // The id was cut out of the box's own text: what follows "--deshacer=", less the seven
    // characters of the closing tag. Exactly one journal in the folder must carry it, so the
    // instruction shown to the operator names a file that exists.
    EXPECT_EQ(QDir(base_->Carpeta()).entryList({QStringLiteral("corrida-*.jsonl")}),
              QStringList{QStringLiteral("corrida-%1.jsonl").arg(id)});
    // Builds the full text again from that id. It stands in both the file name and the command, so
    // a box that named one run's journal and another run's id would fail here.
    EXPECT_EQ(fin.informativo,
              QStringLiteral("Diario de la corrida: <nobr>corrida-%1.jsonl</nobr><br>Para "
                             "deshacerla: <nobr>remitos-stock --deshacer=%1</nobr>")
                  .arg(id));

    ESPERA_QUE(ejecutar->isEnabled());
    ESPERA_IGUAL(
        vigia.Textos(),
        (std::vector<QString>{QStringLiteral("Procesando Datos... Por Favor Espere..."), kPrimero,
                              QStringLiteral("Procesando... RM0001-00000002"), QString()}));
    // The last view, the emptied label, is left out: its paint may come before or after Execute is
    // enabled again. Each view before it belongs to the run and must find the button disabled.
    for (size_t i = 0; i + 1 < vigia.vistas.size(); ++i)
        EXPECT_FALSE(vigia.vistas[i].ejecutarHabilitado) << vigia.vistas[i].texto.toStdString();
    EXPECT_EQ(QApplication::focusWidget(), ejecutar);
    EXPECT_EQ(Movimientos("0001-00000001"), 2);
    EXPECT_EQ(Movimientos("0001-00000002"), 1);
    EXPECT_EQ(Log(), QByteArray("RM0001-00000001\r\nRM0001-00000002\r\n"));
}

// A cut-off the connection cannot read as the operator's date stops the run before it writes
// anything, and the window says so in the run's final box: the one line, nothing else.
class FrmProcesoCorteTest : public FrmProcesoConBaseTest {
  protected:
    // The variable has to be set before the parent's SetUp, because that is where
    // Ajustes::DesdeEntorno reads the environment. The system keeps the settings it was built
    // with, so the variable can be put back before the test body runs.
    void SetUp() override {
        const QByteArray antes = qgetenv("REMITOS_ORDEN_FECHA");
        qputenv("REMITOS_ORDEN_FECHA", "YMD");  // '01/03/2003' is no date in that order
        FrmProcesoConBaseTest::SetUp();
        qputenv("REMITOS_ORDEN_FECHA", antes);
    }
};

TEST_F(FrmProcesoCorteTest, UnCorteIlegibleSeDiceEnUnaCajaSinEscribirNada) {
    Muestra(*ventana_);
    QTest::keyClick(ventana_.get(), Qt::Key_E, Qt::AltModifier);
    ESPERA_IGUAL(cajas_.size(), size_t{1});
    ASSERT_FALSE(cajas_.empty());
    const Caja& caja = cajas_.front();
    EXPECT_TRUE(caja.texto.startsWith(QStringLiteral(
        "Corte ilegible: la fecha de corte 01/03/2003 no es una fecha en el orden de "
        "REMITOS_ORDEN_FECHA=YMD; no se escribió nada.")))
        << caja.texto.toStdString();
    EXPECT_FALSE(caja.texto.contains(QStringLiteral("Proceso Finalizado!")));
    EXPECT_EQ(caja.botones, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(Movimientos("0001-00000001"), 0);
    // The stop must come before the configuration row is written as well as before the movements,
    // so the row's absence is checked separately.
    EXPECT_EQ(base_
                  ->Valor(QStringLiteral("SELECT COUNT(*) FROM TA_CONFIGURACION WHERE Clave = "
                                         "'DescargaStockRemitos'"))
                  .toLongLong(),
              0);
    // Asks for the file itself, because Log() would return the same empty array for a log that was
    // created and left empty.
    EXPECT_FALSE(QFile::exists(base_->Carpeta() + QStringLiteral("/KALTERON.LOG")));
}

// Adds 600 vouchers, numbered 100 to 699, to the fixture's two, so the run sets far more texts
// than it may paint at 16 ms a frame.
TEST_F(FrmProcesoConBaseTest, ALongRunPaintsTheLabelAtMostOnceAFrame) {
    QString remitos;
    for (int v = 100; v < 700; ++v)
        remitos += QStringLiteral(
                       "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, "
                       "ANULADA, Cuenta) VALUES ('RM', 'L-%1', 1, '2004-01-01', 0, 'C');"
                       "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, "
                       "Renglon, IdArticulo, Cantidad) VALUES ('RM', 'L-%1', 1, 1, 'A', 1);")
                       .arg(v);
    base_->Ejecuta(remitos);
    // The fixture sets 0, which paints every text; this test needs a frame length again, and it
    // must match the 16 in the bound below.
    ventana_->msPorCuadro = 16;
    Muestra(*ventana_);
    VigilaEstado vigia(*ventana_);
    QElapsedTimer reloj;
    reloj.start();
    QTest::keyClick(ventana_.get(), Qt::Key_E, Qt::AltModifier);
    ESPERA_IGUAL(cajas_.size(), size_t{1});
    // Taken after the box has been seen, so it covers the whole run. Extra waiting only raises the
    // bound on paints and cannot make the test fail on a slow machine.
    const qint64 ms = reloj.elapsed();
    EXPECT_EQ(Movimientos("L-699"), 1);
    // The first and the last text always; in between, no more than one paint a frame.
    const std::vector<QString> textos = vigia.Textos();
    ASSERT_GE(textos.size(), size_t{2});
    EXPECT_EQ(textos.front(), QStringLiteral("Procesando Datos... Por Favor Espere..."));
    EXPECT_EQ(textos.back(), QString());
    // The number of frames that fit in the elapsed time, rounded down, plus 3 to cover the first
    // and last texts and a partial frame. A run of 200 ms may paint 3 + 12 = 15 texts, whereas
    // painting each voucher would give over 600.
    EXPECT_LE(static_cast<qint64>(textos.size()), 3 + ms / 16) << ms << " ms";
    for (size_t i = 1; i + 1 < textos.size(); ++i)
        EXPECT_TRUE(textos[i].startsWith(QStringLiteral("Procesando... RM"))) << i;
}

// Sends both a shortcut and a click while the run is yielding. The text that triggers them is
// recorded once, so they are sent once.
TEST_F(FrmProcesoConBaseTest, PressingExecuteWhileTheRunYieldsStartsNothing) {
    Muestra(*ventana_);
    VigilaEstado vigia(*ventana_);
    auto* ejecutar = Control<QPushButton>(*ventana_, "CmdEjecutar");
    // Delivered at the run's first yield, before its selection.
    vigia.alMostrar = [&](const QString& texto) {
        if (!texto.startsWith(QStringLiteral("Procesando Datos"))) return;
        QTimer::singleShot(0, [&] {
            QTest::keyClick(ventana_.get(), Qt::Key_E, Qt::AltModifier);
            QTest::mouseClick(ejecutar, Qt::LeftButton);
        });
    };
    QTest::mouseClick(ejecutar, Qt::LeftButton);
    ESPERA_QUE(!cajas_.empty());
    QTest::qWait(300);  // a press that got through would be animated for 100 ms
    // Each run ends in a final box, so a second box would mean that one of the presses started
    // another run.
    EXPECT_EQ(cajas_.size(), size_t{1});
    EXPECT_EQ(Log(), QByteArray("RM0001-00000001\r\nRM0001-00000002\r\n"));
}

// One answer to the error question: the button the box returns and the number that ReportaError
// must make of it.
struct CasoPregunta {
    const char* nombre;
    int boton;
    qint16 respuesta;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's own
// namespace. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const CasoPregunta& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class FrmProcesoPreguntaTest : public FrmProcesoConBaseTest,
                               public ::testing::WithParamInterface<CasoPregunta> {
  protected:
    void SetUp() override { FrmProcesoConBaseTest::SetUp(); }
    void TearDown() override { FrmProcesoConBaseTest::TearDown(); }
};

// The load binds the utility component to the window, so its error question is the window's.
TEST_P(FrmProcesoPreguntaTest, ErrorQuestionIsAskedByTheWindow) {
    // Set before the error is reported, because the box is opened and answered inside that call.
    respuesta_ = GetParam().boton;
    ErrorSistema error(NroError::TiposIncompatibles, QStringLiteral("Tipos incompatibles"),
                       QStringLiteral("ClsDatos"));
    error.sentencia = QStringLiteral("SELECT 1");
    // GrabaDfg is passed as the place of the error and must turn up in the box. The return value
    // shows that the button was translated to the component's own number and not passed through as
    // Qt's.
    EXPECT_EQ(Sistema().Util().ReportaError(error, QStringLiteral("GrabaDfg")),
              GetParam().respuesta);
    ASSERT_EQ(cajas_.size(), size_t{1});
    const Caja& caja = cajas_.front();
    EXPECT_EQ(caja.botones, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
    EXPECT_TRUE(caja.texto.contains(QStringLiteral("13"))) << caja.texto.toStdString();
    EXPECT_TRUE(caja.texto.contains(QStringLiteral("Tipos incompatibles")));
    EXPECT_TRUE(caja.texto.contains(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(caja.texto.contains(QStringLiteral("GrabaDfg")));
    EXPECT_EQ(caja.titulo, QApplication::applicationDisplayName());
}

// Abort, Retry and Ignore give 3, 4 and 5. A box closed without choosing returns NoButton and must
// count as Abort, hence 3 again. The names end up in the test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Respuestas, FrmProcesoPreguntaTest,
                         ::testing::Values(CasoPregunta{"Abort", QMessageBox::Abort, 3},
                                           CasoPregunta{"Retry", QMessageBox::Retry, 4},
                                           CasoPregunta{"Ignore", QMessageBox::Ignore, 5},
                                           CasoPregunta{"ClosedBox", QMessageBox::NoButton, 3}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// The table is dropped after the load, so only the run's own write to it fails. Answering Abort
// does not stop the run: the movements are still written and the final box still comes.
TEST_F(FrmProcesoConBaseTest, FailedConfigurationWriteIsAskedAndTheRunGoesOn) {
    base_->Ejecuta(QStringLiteral("DROP TABLE TA_CONFIGURACION"));
    respuesta_ = QMessageBox::Abort;
    Muestra(*ventana_);
    QTest::keyClick(ventana_.get(), Qt::Key_E, Qt::AltModifier);
    // Waits for the question and the final box. The first and the last are then checked, so
    // further questions in between would not break the test.
    ESPERA_QUE(cajas_.size() >= 2);
    ASSERT_FALSE(cajas_.empty());
    EXPECT_EQ(cajas_.front().botones,
              QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
    EXPECT_TRUE(cajas_.front().texto.contains(QStringLiteral("GrabaDfg")))
        << cajas_.front().texto.toStdString();
    EXPECT_TRUE(cajas_.back().texto.startsWith(QStringLiteral("Proceso Finalizado!")));
    EXPECT_EQ(Movimientos("0001-00000001"), 2);
}

// The one test in which the window opens its real final box: AbreCaja is left as it is, so
// MensajeFinal blocks in the box's own event loop.
TEST_F(FrmProcesoTest, FinalMessageBoxIsModalWithOkOnly) {
    FrmProceso ventana(Sistema());
    Muestra(ventana);
    QString texto;
    QMessageBox::StandardButtons botones;
    bool modal = false;
    QTimer pulsa;
    // Runs inside that nested loop every 20 ms. Ticks before the box is up find no active modal
    // widget and do nothing; the first one that finds it copies its properties and presses OK,
    // which lets MensajeFinal return.
    QObject::connect(&pulsa, &QTimer::timeout, [&] {
        auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!caja) return;
        texto = caja->text();
        botones = caja->standardButtons();
        modal = caja->isModal();
        QTest::mouseClick(caja->button(QMessageBox::Ok), Qt::LeftButton);
    });
    pulsa.start(20);
    ventana.MensajeFinal(QStringLiteral("Proceso Finalizado!"));
    pulsa.stop();
    EXPECT_EQ(texto, QStringLiteral("Proceso Finalizado!"));
    EXPECT_EQ(botones, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(modal);
}

// With no run going, the close button only ends the event loop: nothing is released and the data
// component is still there. The fixture's aborting termination stays in place, so a forced ending
// would abort the test process.
TEST_F(FrmProcesoConBaseTest, CloseButtonWhenIdleClosesWithoutReleasing) {
    std::vector<QString> liberados;
    Sistema().AlLiberar([&](ModGlobal::Componente componente) {
        liberados.push_back(ModGlobal::NombreDe(componente));
    });
    Muestra(*ventana_);
    // Closed from inside the event loop, the only window ends it as it ends the program.
    QTimer::singleShot(0, [&] { EXPECT_TRUE(ventana_->close()); });
    QTimer plazo;  // gone with the test, so a later test's event loop cannot be ended by it
    plazo.setSingleShot(true);
    // Code 99 tells a loop that had to be stopped after 5 s from one that ended with the window,
    // which returns 0.
    QObject::connect(&plazo, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    plazo.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(ventana_->isVisible());
    EXPECT_TRUE(liberados.empty());
    EXPECT_TRUE(Sistema().HayInstancia(ModGlobal::Componente::Datos));
}

// The error has to reach both stderr and one critical box, each with the number and the text, so
// it is readable with or without a desktop.
TEST_F(FrmProcesoTest, ErrorNothingTrappedIsReportedWithNumberAndText) {
    FrmProceso ventana(Sistema());
    std::vector<QString> textos;
    std::vector<QMessageBox::Icon> iconos;
    ventana.AbreCaja = [&](QMessageBox& caja) {
        textos.push_back(caja.text());
        iconos.push_back(caja.icon());
        return int(QMessageBox::Ok);
    };
    testing::internal::CaptureStderr();
    ventana.MuestraErrorFatal(ErrorSistema(429, QStringLiteral("No se puede crear el objeto"),
                                           QStringLiteral("ClsUtil")));
    const std::string salida = testing::internal::GetCapturedStderr();
    EXPECT_NE(salida.find("429"), std::string::npos) << salida;
    EXPECT_NE(salida.find("No se puede crear el objeto"), std::string::npos) << salida;
    ASSERT_EQ(textos.size(), size_t{1});
    EXPECT_TRUE(textos[0].contains(QStringLiteral("429")));
    EXPECT_TRUE(textos[0].contains(QStringLiteral("No se puede crear el objeto")));
    EXPECT_EQ(iconos[0], QMessageBox::Critical);
}

// Exit and the close button really end the program, so these run in a child process: the
// termination seam only writes what was released and lets the ending go on. The child shares
// the database file, so the parent sees what the run had written when it ended.
class FrmProcesoFinDeathTest : public FrmProcesoConBaseTest {
  protected:
    void SetUp() override {
        // The fast style forks the process as it stands, so the child inherits the window, the
        // connection and the recorded state. The threadsafe style would start the test anew in the
        // child and go through SetUp again with another database, and the parent would not see the
        // child's rows.
        GTEST_FLAG_SET(death_test_style, "fast");
        FrmProcesoConBaseTest::SetUp();
        // An ASSERT in the parent class's SetUp returns only from that function. Without this
        // check the lines below would use a window that was not made.
        if (HasFatalFailure()) return;
        Muestra(*ventana_);
        salir_ = Control<QPushButton>(*ventana_, "CmdSalir");
    }
    // Call it inside the EXPECT_EXIT block, so that only the child changes its copy of the system.
    // The released names are joined in the order in which they are reported, and the termination
    // function prints them to stderr, where the death test matches them. It returns instead of
    // aborting, which lets the real ending follow with its exit code.
    void AnotaElFin() {
        Sistema().AlLiberar([this](ModGlobal::Componente componente) {
            liberados_ += (liberados_.isEmpty() ? QString() : QStringLiteral(",")) +
                          ModGlobal::NombreDe(componente);
        });
        Sistema().LaPlataforma().FijaTerminacion([this](int codigo) {
            std::fprintf(stderr, "TerminaYa(%d) liberados=[%s]\n", codigo, qPrintable(liberados_));
        });
    }
    // Run at the first yield after the first voucher, before the second one starts.
    void TrasElPrimerRemito(std::function<void()> accion) {
        // Kept as a member because the watcher has to outlive this function: the run that paints
        // the label starts only after it returns.
        vigia_ = std::make_unique<VigilaEstado>(*ventana_);
        // The action is captured by value, since it runs later from the timer, when the caller's
        // argument is gone.
        vigia_->alMostrar = [accion](const QString& texto) {
            if (texto == kPrimero) QTimer::singleShot(0, accion);
        };
    }

    QPushButton* salir_ = nullptr;
    QString liberados_;
    std::unique_ptr<VigilaEstado> vigia_;
};

// A regular expression, hence the escaped brackets. The order of the names matters: it is the
// order in which Exit must release the components.
const char* const kLiberaTodo =
    "TerminaYa\\(0\\) liberados=\\[ClsIni,ClsUtil,ClsDatos,ClsEntorno,ClsAplicacion\\]";
// Exit during a run releases the same, and ends with the status of a run that did not finish.
const char* const kLiberaDuranteLaCorrida =
    "TerminaYa\\(4\\) liberados=\\[ClsIni,ClsUtil,ClsDatos,ClsEntorno,ClsAplicacion\\]";

// Tries Exit twice from the same parent, before any run and after a finished one, and expects the
// same release and code 0 both times. The first child's exit leaves the parent's window as it was,
// so the parent can then make the run itself.
TEST_F(FrmProcesoFinDeathTest, ExitReleasesTheSharedInstancesInOrderThenEnds) {
    EXPECT_EXIT(
        {
            AnotaElFin();
            QTest::mouseClick(salir_, Qt::LeftButton);
        },
        testing::ExitedWithCode(0), kLiberaTodo)
        << "Execute never pressed";

    QTest::keyClick(ventana_.get(), Qt::Key_E, Qt::AltModifier);
    ESPERA_IGUAL(cajas_.size(), size_t{1});
    EXPECT_EXIT(
        {
            AnotaElFin();
            QTest::mouseClick(salir_, Qt::LeftButton);
        },
        testing::ExitedWithCode(0), kLiberaTodo)
        << "after a run";
}

// Exit is pressed while the run is yielding after the first voucher's text. The 5 s wait in the
// block is only a limit: if the program has not ended by then, the block finishes and the death
// test fails because the child did not exit.
TEST_F(FrmProcesoFinDeathTest, ExitDuringARunEndsAtOnce) {
    EXPECT_EXIT(
        {
            AnotaElFin();
            TrasElPrimerRemito([this] { QTest::mouseClick(salir_, Qt::LeftButton); });
            QTest::keyClick(ventana_.get(), Qt::Key_E, Qt::AltModifier);
            QTest::qWait(5000);
        },
        testing::ExitedWithCode(4), kLiberaDuranteLaCorrida);
    // The first voucher may have been committed or rolled back with its group, but never
    // kept in part; the second never started.
    const qint64 primero = Movimientos("0001-00000001");
    // The voucher has two line items, so a count of 1 would mean that it was kept in part.
    EXPECT_TRUE(primero == 0 || primero == 2) << primero;
    EXPECT_EQ(Movimientos("0001-00000002"), 0) << "nothing of the run ran after Exit";
    // The log line is expected whether or not the voucher's movements were committed, since the
    // file is not part of the database transaction.
    EXPECT_EQ(Log(), QByteArray("RM0001-00000001\r\n"));
}

// Unlike Exit, closing the window releases nothing, so the list printed is empty. Unlike closing
// it when idle, it goes through the termination with code 4, because a run was cut short.
TEST_F(FrmProcesoFinDeathTest, CloseButtonDuringARunEndsWithoutReleasing) {
    EXPECT_EXIT(
        {
            AnotaElFin();
            TrasElPrimerRemito([this] { ventana_->close(); });
            QTest::keyClick(ventana_.get(), Qt::Key_E, Qt::AltModifier);
            QTest::qWait(5000);
        },
        testing::ExitedWithCode(4), "TerminaYa\\(4\\) liberados=\\[\\]")
        << "the status of a run that did not finish";
    EXPECT_EQ(Movimientos("0001-00000002"), 0);
}

// SIGINT during a run: the voucher in hand is finished and committed, no further one is
// started, the final message goes to stderr instead of a box nobody would confirm, and the
// program ends with 130.
TEST_F(FrmProcesoFinDeathTest, SigintDuringARunFinishesTheVoucherAndEnds) {
    // The handler is installed in the child, so the parent keeps its own signal handling. The
    // expression allows any lines between the notice and the ending but requires that order. 130
    // is the shell's convention for a program ended by SIGINT, 128 + 2.
    EXPECT_EXIT(
        {
            AnotaElFin();
            Interrupcion::Instala();
            // While the first voucher is shown: it is the one in hand.
            vigia_ = std::make_unique<VigilaEstado>(*ventana_);
            vigia_->alMostrar = [](const QString& texto) {
                // Raised directly in the paint event and not through a timer, so the request is
                // already pending before the run can yield again and move on to the next voucher.
                if (texto == kPrimero) std::raise(SIGINT);
            };
            QTest::keyClick(ventana_.get(), Qt::Key_E, Qt::AltModifier);
            QTest::qWait(5000);
        },
        testing::ExitedWithCode(130),
        "interrumpido por SIGINT: lo confirmado queda escrito(.|\\n)*TerminaYa\\(130\\)");
    // Exactly 2, where Exit also allows 0: an interruption lets the voucher and its commit finish,
    // while Exit may lose the open group.
    EXPECT_EQ(Movimientos("0001-00000001"), 2) << "the voucher in hand is finished";
    EXPECT_EQ(Movimientos("0001-00000002"), 0) << "nothing further is started";
    EXPECT_EQ(Log(), QByteArray("RM0001-00000001\r\n"));
}

// ---- The operator's keyboard during a run ----

struct CasoTeclado {
    const char* nombre;
    bool conPregunta;  // the configuration write fails and is asked about mid-run
};

void PrintTo(const CasoTeclado& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class FrmProcesoTecladoTest : public FrmProcesoConBaseTest,
                              public ::testing::WithParamInterface<CasoTeclado> {
  protected:
    void SetUp() override { FrmProcesoConBaseTest::SetUp(); }
    void TearDown() override { FrmProcesoConBaseTest::TearDown(); }
};

// Space on Execute starts the run; the operator presses Space again to see that it started.
// That Space reaches whatever holds the focus, as a real keyboard's does: never Exit, which
// would end the program mid-run (the test's termination seam aborts).
TEST_P(FrmProcesoTecladoTest, ASecondSpaceDuringTheRunDoesNotPressExit) {
    // Dropping the table makes the run ask its error question, so the focus is also tested after a
    // box has been opened and answered in mid-run.
    if (GetParam().conPregunta) base_->Ejecuta(QStringLiteral("DROP TABLE TA_CONFIGURACION"));
    respuesta_ = QMessageBox::Abort;
    Muestra(*ventana_);
    auto* ejecutar = Control<QPushButton>(*ventana_, "CmdEjecutar");
    auto* salir = Control<QPushButton>(*ventana_, "CmdSalir");
    ESPERA_IGUAL(QApplication::focusWidget(), ejecutar);

    VigilaEstado vigia(*ventana_);
    // Starts as the Execute button so that the check further down also fails if the callback was
    // never reached.
    QWidget* focoDurante = ejecutar;
    bool pulsada = false;
    vigia.alMostrar = [&](const QString& texto) {
        if (texto != kPrimero) return;
        QTimer::singleShot(0, [&] {
            focoDurante = QApplication::focusWidget();
            if (focoDurante == salir) return;  // the press would end the test process
            // With no widget given, QTest sends the key to whatever holds the focus. Naming a
            // widget would skip the very thing under test.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
            pulsada = true;
        });
    };
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
    // Looks at the last box's text, because in the case with the question the first box is not yet
    // the end of the run.
    ESPERA_QUE(!cajas_.empty() && cajas_.back().texto.startsWith(QStringLiteral("Proceso")));
    EXPECT_NE(focoDurante, salir);
    EXPECT_NE(focoDurante, ejecutar) << "disabled during the run";
    EXPECT_TRUE(pulsada);
    EXPECT_EQ(cajas_.size(), GetParam().conPregunta ? size_t{2} : size_t{1})
        << "the second Space started nothing";
    ESPERA_QUE(ejecutar->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), ejecutar) << "the focus comes back after the run";
    EXPECT_EQ(Log(), QByteArray("RM0001-00000001\r\nRM0001-00000002\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Corridas, FrmProcesoTecladoTest,
                         ::testing::Values(CasoTeclado{"Plain", false},
                                           CasoTeclado{"AfterAnErrorQuestion", true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// ---- The boxes as a window manager and a Spanish-speaking operator see them ----

// The boxes with Qt's Spanish catalogue installed, as the program installs it.
class FrmProcesoCajasTest : public FrmProcesoTest {
  protected:
    void SetUp() override {
        FrmProcesoTest::SetUp();
        // The program's name, which the boxes carry as their title.
        nombre_ = QCoreApplication::applicationName();
        // Qt takes the display name from the application name when none is set, and the window
        // uses the display name as the boxes' title.
        QCoreApplication::setApplicationName(QStringLiteral("remitos-stock"));
        // Installed before any box is made, because standard buttons take their text when the box
        // creates them.
        traduccion_ = InstalaTraduccionDeQt();
        ASSERT_TRUE(traduccion_) << "falta qtbase_es.qm (paquete qt6-translations-l10n)";
        ASSERT_TRUE(carpeta_.isValid());
        Ajustes ajustes = Ajustes::DesdeEntorno();
        ajustes.carpetaPrograma = carpeta_.path();  // no INI: the start-up finds no database
        NuevoSistema(ajustes);
        ventana_ = std::make_unique<FrmProceso>(Sistema());
    }
    // The name was saved in SetUp before the first check that can stop it, so it can be put back
    // even after a failed start. Destroying the translator removes it from the application, and
    // later tests see Qt's own texts again.
    void TearDown() override {
        FrmProcesoTest::TearDown();
        traduccion_.reset();
        QCoreApplication::setApplicationName(nombre_);
    }

    QTemporaryDir carpeta_;
    std::unique_ptr<QTranslator> traduccion_;
    QString nombre_;
};

// Each of the window's boxes, opened as the window opens it; the buttons it must show, each
// with the text of the Spanish catalogue.
struct CasoCaja {
    const char* nombre;
    // Gets the window and the system as arguments because the cases are built before any fixture
    // exists, so they cannot capture either.
    std::function<void(FrmProceso&, ModGlobal::Sistema&)> abre;
    std::vector<std::pair<QMessageBox::StandardButton, QString>> botones;
};

void PrintTo(const CasoCaja& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

std::vector<CasoCaja> CasosDeCaja() {
    // The lambdas below take their own copy of this error, since they run long after this function
    // has returned.
    const ErrorSistema error(NroError::TiposIncompatibles, QStringLiteral("Tipos incompatibles"),
                             QStringLiteral("ClsDatos"));
    return {
        {"ErrorQuestion",
         [error](FrmProceso& v, ModGlobal::Sistema&) { v.PreguntaError(error, "GrabaDfg"); },
         {{QMessageBox::Retry, QStringLiteral("Reintentar")},
          {QMessageBox::Ignore, QStringLiteral("Ignorar")},
          {QMessageBox::Abort, QStringLiteral("Interrumpir")}}},
        {"FinalMessage",
         [](FrmProceso& v, ModGlobal::Sistema&) { v.MensajeFinal("Proceso Finalizado!"); },
         {{QMessageBox::Ok, QStringLiteral("Aceptar")}}},
        {"FatalError",
         [error](FrmProceso& v, ModGlobal::Sistema&) { v.MuestraErrorFatal(error); },
         {{QMessageBox::Ok, QStringLiteral("Aceptar")}}},
        {"NoConnection",
         [](FrmProceso& v, ModGlobal::Sistema& s) {
             // The temporary folder has no INI, so the load ends by throwing FinDelPrograma, and
             // its reason goes into the box. If the load did not throw, no box would open and the
             // test's count of one would fail.
             try {
                 v.Carga();
             } catch (const FinDelPrograma& fin) {
                 v.MuestraSinConexion(AvisoSinConexion::De(s, QString(), fin.motivo));
             }
         },
         {{QMessageBox::Ok, QStringLiteral("Aceptar")}}},
    };
}

class FrmProcesoCadaCajaTest : public FrmProcesoCajasTest,
                               public ::testing::WithParamInterface<CasoCaja> {
  protected:
    void SetUp() override { FrmProcesoCajasTest::SetUp(); }
    void TearDown() override { FrmProcesoCajasTest::TearDown(); }
};

// The real box, shown: its buttons read in Spanish, its title fits beside the frame's
// buttons, and opened before the window shows (as in the start-up) it stands in the middle
// of the screen, where the window will open, and not in a corner.
TEST_P(FrmProcesoCadaCajaTest, SpeaksSpanishFitsItsTitleAndStandsWhereTheWindowWill) {
    testing::internal::CaptureStderr();  // the fatal error also goes to stderr
    int abiertas = 0;
    // Shows the box without its modal loop, measures it once it is exposed, and closes it again,
    // so no one has to press a button. The measurements need a real window: before it is shown,
    // its frame and position are not settled.
    ventana_->AbreCaja = [&](QMessageBox& caja) {
        ++abiertas;
        for (const auto& [boton, texto] : GetParam().botones) {
            EXPECT_NE(caja.button(boton), nullptr) << texto.toStdString();
            if (caja.button(boton)) {
                EXPECT_EQ(caja.button(boton)->text(), texto);
            }
        }
        // Together with the loop above, this rules out any button beyond those listed.
        EXPECT_EQ(caja.buttons().size(), qsizetype(GetParam().botones.size()));
        EXPECT_EQ(caja.windowTitle(), QStringLiteral("remitos-stock"));
        caja.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&caja));
        QFont negrita = QApplication::font("QMdiSubWindowTitleBar");
        negrita.setBold(true);
        // Estimates the title bar by its bold font and adds 100 pixels for the icon and the
        // buttons: a title 90 pixels wide needs a box of at least 190.
        EXPECT_GE(caja.width(), QFontMetrics(negrita).horizontalAdvance(caja.windowTitle()) + 100)
            << "room for the title beside the frame icon and buttons " << caja.width();
        const QPoint centro = caja.frameGeometry().center();
        const QPoint pantalla = caja.screen()->availableGeometry().center();
        // The horizontal and vertical distances are added, so 2 and 2 pass while 3 and 2 do not.
        // The small margin absorbs rounding when sizes are halved.
        EXPECT_LE((centro - pantalla).manhattanLength(), 4)
            << centro.x() << "," << centro.y() << " vs " << pantalla.x() << "," << pantalla.y();
        caja.close();
        return int(QMessageBox::Ok);
    };
    GetParam().abre(*ventana_, Sistema());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(abiertas, 1);
}

INSTANTIATE_TEST_SUITE_P(Cajas, FrmProcesoCadaCajaTest, ::testing::ValuesIn(CasosDeCaja()),
                         [](const auto& info) { return std::string(info.param.nombre); });

// The box an operator who started the window from a menu sees when there is no database:
// what is missing and where to set it, in the INI defaults the desktop entry's start reads.
TEST_F(FrmProcesoCajasTest, NoConnectionBoxNamesTheIniFileSectionAndKey) {
    struct Caso {
        const char* nombre;
        QString ini;         // the INI file's text, none when empty
        const char* porque;  // in the box's text
    };
    // Asked of the system instead of being written out, so the INI made below and the text
    // expected in the box use the same section the program looks up.
    const QString seccion = ModGlobal::SeccionIniDeLaBase(Sistema());
    const Caso casos[] = {
        {"NoIni", QString(), "No se indicó base de datos"},
        {"IniWithAMissingFile",
         u'[' + seccion + QStringLiteral("]\r\nDbName=") + carpeta_.filePath("falta.db") +
             QStringLiteral("\r\n"),
         "No existe el archivo de base de datos"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QString ini = carpeta_.filePath(QStringLiteral("CN000pr.INI"));
        // Each case starts without the file, so the one that writes no INI does not depend on
        // which case ran before it.
        QFile::remove(ini);
        if (!c.ini.isEmpty()) {
            // The file object lives only in this block: its destructor flushes and closes it
            // before the load reads the INI.
            QFile archivo(ini);
            ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
            archivo.write(c.ini.toLatin1());
        }
        // The window goes before its system is replaced, and the new system is built after the INI
        // is in place.
        ventana_.reset();
        NuevoSistema([&] {
            Ajustes a = Ajustes::DesdeEntorno();
            a.carpetaPrograma = carpeta_.path();
            return a;
        }());
        ventana_ = std::make_unique<FrmProceso>(Sistema());
        std::vector<Caja> vistas;
        QString informativo;
        ventana_->AbreCaja = [&](QMessageBox& caja) {
            vistas.push_back({caja.windowTitle(),
                              caja.text(),
                              caja.standardButtons(),
                              caja.icon(),
                              true,
                              {},
                              {}});
            informativo = caja.informativeText();
            return int(QMessageBox::Ok);
        };
        bool termino = false;
        try {
            // In both cases the load has to end the program by throwing. If it returns, termino
            // stays false and the test stops before it looks at a box that was never opened.
            ventana_->Carga();
        } catch (const FinDelPrograma& fin) {
            termino = true;
            ventana_->MuestraSinConexion(AvisoSinConexion::De(Sistema(), QString(), fin.motivo));
        }
        ASSERT_TRUE(termino);
        ASSERT_EQ(vistas.size(), size_t{1});
        EXPECT_EQ(vistas[0].icono, QMessageBox::Critical);
        EXPECT_EQ(vistas[0].botones, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_TRUE(vistas[0].texto.contains(QString::fromUtf8(c.porque)))
            << vistas[0].texto.toStdString();
        // The operator needs each of these to put it right from the box alone: the full path of
        // the INI, the section in brackets, the key, and the command that names the database
        // directly.
        for (const QString& parte : {ini, u'[' + seccion + u']', QStringLiteral("DbName="),
                                     QStringLiteral("remitos-stock \"@DbName=/ruta/base.db;\"")})
            EXPECT_TRUE(informativo.contains(parte))
                << parte.toStdString() << " in " << informativo.toStdString();
        EXPECT_FALSE(informativo.contains(QStringLiteral("--batch"))) << "the window's own way";
    }
}

// ---- The run log's inexact lines, in the final box ----

TEST_F(FrmProcesoConBaseTest, FinalBoxCountsTheRunsLogLinesNotWrittenExactly) {
    // A precondition: the settings come from the environment, and with a code page that has both
    // characters no line would be inexact and the test would prove nothing.
    ASSERT_EQ(Sistema().LosAjustes().pagina, PaginaDeCodigos::Windows1252);
    // Two vouchers that differ only in a character Windows-1252 lacks: one line each, both
    // "RM0001-?".
    base_->Ejecuta(QStringLiteral(
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) "
        "VALUES ('RM', '0001-中', 1, '2003-05-12', 0, 'C');"
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) "
        "VALUES ('RM', '0001-国', 1, '2003-05-13', 0, 'C');"
        "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, "
        "Cantidad) VALUES ('RM', '0001-中', 1, 1, 'A', 1), ('RM', '0001-国', 1, 1, 'A', 1);"));
    Muestra(*ventana_);
    QTest::keyClick(ventana_.get(), Qt::Key_E, Qt::AltModifier);
    ESPERA_IGUAL(cajas_.size(), size_t{1});
    ASSERT_EQ(cajas_.size(), size_t{1});
    // The two line breaks set the added notice apart from the usual sentence, which still comes
    // first.
    EXPECT_TRUE(cajas_[0].texto.startsWith(QStringLiteral("Proceso Finalizado!\n\n")))
        << cajas_[0].texto.toStdString();
    EXPECT_TRUE(cajas_[0].texto.contains(
        QStringLiteral("2 línea(s) de KALTERON.LOG no se escribieron exactas")))
        << cajas_[0].texto.toStdString();
    EXPECT_TRUE(cajas_[0].texto.contains(QStringLiteral("REMITOS_PAGINA_CODIGOS=utf-8")));
    // Both numbers turn into the same bytes in the log, yet each voucher must have its own line,
    // so two equal lines are expected and not one.
    EXPECT_EQ(Log().count("RM0001-?\r\n"), 2);

    // The next run writes no line: its box says nothing of the earlier run's.
    ESPERA_QUE(Control<QPushButton>(*ventana_, "CmdEjecutar")->isEnabled());
    QTest::keyClick(ventana_.get(), Qt::Key_E, Qt::AltModifier);
    ESPERA_IGUAL(cajas_.size(), size_t{2});
    ASSERT_EQ(cajas_.size(), size_t{2});
    // Compared for equality and not by its beginning, so any notice left over from the first run
    // would be caught.
    EXPECT_EQ(cajas_[1].texto, QStringLiteral("Proceso Finalizado!"));
}

}  // namespace
