#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdio>

#include "app/LineaDeComandos.h"
#include "app/Lote.h"
#include "app/corrida/ProcesoRemitos.h"
#include "components/ClsUtil.h"
#include "components/soporte/Ajustes.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"
#include "support/InterfazGuionada.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// The batch mode: the built program run with --batch, as a shell or a scheduled job runs it.
namespace {

namespace P = ProgramaEnProceso;
using namespace RemitosDePrueba;

QString Log(const BasePrueba& base) {
    return QDir(base.Carpeta()).filePath(ProcesoRemitos::kNombreLog);
}

// A count of the summary ("  movimientos escritos:      12"); -1 when the row is missing.
qsizetype DelResumen(const QByteArray& errores, const QString& fila) {
    const QRegularExpression patron(QRegularExpression::escape(fila) +
                                    QStringLiteral(":\\s+(\\d+)"));
    const QRegularExpressionMatch m = patron.match(QString::fromUtf8(errores));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

class LoteTest : public PruebaConBase {
  protected:
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        PruebaConBase::SetUp();
    }

    static P::Salida Lote(const BasePrueba& base) {
        return P::Corre({QStringLiteral("--batch"), P::Parametros(base)},
                        P::Entorno(base.Carpeta()));
    }

    // The window's run, in this process, with a scripted front-end.
    static ResumenProceso CorridaDeLaVentana(const BasePrueba& base) {
        InterfazGuionada interfaz;  // outlives the system that refers to it
        Ajustes ajustes = Ajustes::DesdeEntorno();
        ajustes.carpetaPrograma = base.Carpeta();
        ModGlobal::Sistema sistema(ajustes);
        base.Conecta(sistema.Datos());
        sistema.FijaInterlocutor(&interfaz.interlocutor);
        ProcesoRemitos proceso(sistema, interfaz);
        EXPECT_TRUE(proceso.Ejecuta());
        EXPECT_EQ(interfaz.mensajes, QStringList{proceso.Resumen().Mensaje()});
        return proceso.Resumen();
    }
};

// Two databases with the same contents: the batch run on one, the window's run on the other.
TEST_P(LoteTest, EscribeLoMismoQueLaCorridaDeLaVentana) {
    auto copia = BasePrueba::Crea(GetParam());
    ASSERT_TRUE(copia);
    for (BasePrueba* b : {&Base(), copia.get()}) {
        b->Ejecuta(QString::fromUtf8(kRemitos));
        b->Ejecuta(QString::fromUtf8(kConRechazo));
    }

    const P::Salida s = Lote(Base());
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();  // the line item without article
    const ResumenProceso ventana = CorridaDeLaVentana(*copia);

    const QStringList movimientos = Movimientos(Base());
    EXPECT_EQ(movimientos, Movimientos(*copia));
    // The one already there, 4 + 2 + 2 + 1 new ones, and 2 of the voucher with the rejection.
    EXPECT_EQ(movimientos.size(), 12) << movimientos.join(u'\n').toStdString();
    EXPECT_EQ(Configuracion(Base()), Configuracion(*copia));
    EXPECT_EQ(Configuracion(Base()), QStringList{QStringLiteral("DATOS|DescargaStockRemitos|SI")});
    const QByteArray log = LeeArchivo(Log(Base()));
    EXPECT_EQ(log, LeeArchivo(Log(*copia)));
    EXPECT_EQ(log.count("\r\n"), 6) << log.toStdString();

    // The summary counts what the run counted, and ends with the run's own message.
    EXPECT_EQ(DelResumen(s.errores, QStringLiteral("remitos pendientes")), ventana.remitos);
    EXPECT_EQ(DelResumen(s.errores, QStringLiteral("movimientos escritos")), ventana.movimientos);
    EXPECT_EQ(DelResumen(s.errores, QStringLiteral("movimientos rechazados")), 1);
    EXPECT_TRUE(s.errores.trimmed().endsWith(ventana.Mensaje().toUtf8())) << s.Todo();
    EXPECT_TRUE(s.salida.isEmpty()) << s.Todo();
    if (!Base().Password().isEmpty()) {
        EXPECT_FALSE(s.errores.contains(Base().Password().toUtf8())) << s.Todo();
    }
}

// Without the configuration table every read and write of a key fails and is asked about:
// batch mode prints each question once, answers Abortar (never a retry loop) and goes on.
TEST_P(LoteTest, PreguntaDeErrorSeRespondeAbortar) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    // The table is there, so the start-up takes the database for the system's, but without
    // the columns the configuration reads and writes.
    Base().Ejecuta(QStringLiteral(
        "DROP TABLE TA_CONFIGURACION; CREATE TABLE TA_CONFIGURACION (Otra INTEGER)"));

    const P::Salida s = Lote(Base());
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    const QString errores = QString::fromUtf8(s.errores);
    EXPECT_EQ(errores.count(QStringLiteral("remitos-stock: error en GrabaDfg: Error ")), 1)
        << s.Todo();
    EXPECT_GE(errores.count(QStringLiteral("remitos-stock: error en Cfg: Error ")), 1) << s.Todo();
    EXPECT_EQ(errores.count(QStringLiteral("(respuesta: Abortar)\n")),
              errores.count(QStringLiteral("remitos-stock: error en ")));
    EXPECT_TRUE(errores.contains(QStringLiteral("no se grabó la clave DescargaStockRemitos")))
        << s.Todo();
    EXPECT_EQ(Movimientos(Base()).size(), 10) << "el proceso sigue tras la pregunta";
}

INSTANTIATE_TEST_SUITE_P(Bases, LoteTest, testing::ValuesIn(BackendsDePrueba()), NombreBackend);

// Three thousand vouchers: the progress must not print one line each. SQLite is enough.
class LoteMasivoTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        base_ = BasePrueba::Crea(Backend::Sqlite);
        ASSERT_TRUE(base_);
        base_->Ejecuta(Muchos(3000));
    }
    BasePrueba& Base() { return *base_; }
    std::unique_ptr<BasePrueba> base_;
};

// Not on a terminal (a log file, a pipe): a line per tenth of the vouchers, not one each.
TEST_F(LoteMasivoTest, SinTerminalPocasLineasDeAvance) {
    QElapsedTimer reloj;
    reloj.start();
    const P::Salida s =
        P::Corre({QStringLiteral("--batch"), P::Parametros(Base())}, P::Entorno(Base().Carpeta()));
    const qint64 segundos = reloj.elapsed() / 1000;
    ASSERT_EQ(s.codigo, CodigoSalida::Bien) << s.Todo();

    QStringList avance;
    for (const QString& linea : QString::fromUtf8(s.errores).split(u'\n'))
        if (linea.contains(QStringLiteral(" remitos ("))) avance << linea;
    EXPECT_GE(avance.size(), 10) << s.Todo();
    EXPECT_LE(avance.size(), 12 + segundos / 5) << s.Todo();
    ASSERT_FALSE(avance.isEmpty());
    EXPECT_TRUE(avance.last().startsWith(QStringLiteral("remitos-stock: 3000/3000 remitos (100%)")))
        << avance.last().toStdString();
    EXPECT_FALSE(s.errores.contains('\r'));
    EXPECT_EQ(DelResumen(s.errores, QStringLiteral("movimientos escritos")), 3000);
}

// On a terminal: one line redrawn in place, never wider than the terminal, at most about ten
// times a second, and cleared before the summary.
TEST_F(LoteMasivoTest, EnTerminalUnaLineaQueSeRedibuja) {
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty()) GTEST_SKIP() << "falta script(1) para darle una terminal";

    const QString orden = QStringLiteral("stty cols 60 rows 20; exec '%1' --batch '%2'")
                              .arg(P::Ruta(), P::Parametros(Base()));
    QElapsedTimer reloj;
    reloj.start();
    const P::Salida s = [&] {
        QProcess proceso;
        proceso.setProcessEnvironment(P::Entorno(Base().Carpeta()));
        proceso.start(script, {QStringLiteral("-qec"), orden, QStringLiteral("/dev/null")});
        P::Salida salida;
        if (proceso.waitForFinished(120000)) salida.codigo = proceso.exitCode();
        salida.salida = proceso.readAllStandardOutput();
        return salida;
    }();
    const qint64 milisegundos = reloj.elapsed();
    ASSERT_EQ(s.codigo, CodigoSalida::Bien) << s.Todo();

    const QString texto = QString::fromUtf8(s.salida);
    const qsizetype resumen = texto.indexOf(QStringLiteral("Resumen:"));
    ASSERT_GT(resumen, 0) << s.Todo();
    const QString avance = texto.left(resumen);
    EXPECT_FALSE(avance.contains(u'\n')) << "el avance ocupa una sola línea";
    const QStringList dibujos = avance.split(QStringLiteral("\r\033[K"), Qt::SkipEmptyParts);
    // Redrawn in place, at most ten times a second: a run shorter than a few tenths of a
    // second may show a single drawing.
    EXPECT_GE(dibujos.size(), 1) << s.Todo();
    if (milisegundos >= 500) {
        EXPECT_GE(dibujos.size(), 2) << s.Todo();
        EXPECT_TRUE(texto.contains(QStringLiteral("/3000 ("))) << s.Todo();
    }
    EXPECT_LE(dibujos.size(), milisegundos / 100 + 3) << s.Todo();
    for (const QString& dibujo : dibujos) EXPECT_LE(dibujo.size(), 59) << dibujo.toStdString();
    EXPECT_TRUE(avance.endsWith(QStringLiteral("\r\033[K"))) << "borrada antes del resumen";
}

// ---- The front-end's own output, on a stream the test reads back ----

// Columns a text takes on a terminal, for the characters these tests use: ideographs take
// two, a combining accent none, everything else one.
int ColumnasDe(const QString& texto) {
    int columnas = 0;
    for (const QChar c : texto) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            columnas += 2;
        else if (c.unicode() != 0x0301)
            ++columnas;
    }
    return columnas;
}

// A temporary file as the front-end's stream; what was written, read back.
class Flujo {
  public:
    Flujo() : archivo_(std::tmpfile()) {}
    ~Flujo() {
        if (archivo_) std::fclose(archivo_);
    }
    std::FILE* Archivo() const { return archivo_; }
    QByteArray Escrito() const {
        std::fflush(archivo_);
        const long largo = std::ftell(archivo_);
        QByteArray bytes(largo, '\0');
        std::rewind(archivo_);
        const size_t leidos = std::fread(bytes.data(), 1, static_cast<size_t>(largo), archivo_);
        bytes.resize(static_cast<qsizetype>(leidos));
        std::fseek(archivo_, 0, SEEK_END);
        return bytes;
    }

  private:
    std::FILE* archivo_;
};

// On a terminal the status line is one line whatever the voucher's name holds: wide
// characters are counted by the columns they take (a stream that is no terminal has the
// default 80), and a line break, tab or escape in the data cannot move the cursor.
TEST(LoteEnTerminalTest, StatusLineFitsTheColumnsWhateverTheText) {
    const QString casos[] = {
        QStringLiteral("Procesando... RM") + QString(60, QChar(0x5009)),  // 120 columns
        QStringLiteral("Procesando... RM") + QString(40, u'a') + QString(40, QChar(0x0301)),
        QStringLiteral("Procesando... RM0001\n\r\033[2J\tX") + QString(70, u'x'),
        QStringLiteral("Procesando... RM") + QString(30, u'x') +
            QString::fromUcs4(U"\U0001F600", 1),
    };
    for (const QString& texto : casos) {
        SCOPED_TRACE(texto.toStdString());
        Flujo flujo;
        Lote lote(flujo.Archivo(), true, JuegoDeCaracteres("UTF-8"));
        qint64 ahora = 0;
        lote.reloj = [&] { return ahora += 1000; };
        lote.AvanceRemito(41, 3000);
        lote.MuestraEstado(texto);
        lote.MuestraEstado(texto);
        lote.MuestraEstado(QString());
        const QString escrito = QString::fromUtf8(flujo.Escrito());
        EXPECT_FALSE(escrito.contains(u'\n'));
        const QStringList dibujos = escrito.split(QStringLiteral("\r\033[K"), Qt::SkipEmptyParts);
        ASSERT_EQ(dibujos.size(), 2);
        for (const QString& dibujo : dibujos) {
            EXPECT_LE(ColumnasDe(dibujo), 79) << dibujo.toStdString();
            EXPECT_GE(ColumnasDe(dibujo), 70) << "cut at the columns, not far before";
            EXPECT_FALSE(dibujo.contains(u'\r') || dibujo.contains(u'\033') ||
                         dibujo.contains(u'\t'));
            EXPECT_TRUE(dibujo.startsWith(QStringLiteral("Procesando... RM")));
        }
    }
}

// Messages go out in the locale's character set: Latin-1 bytes in a Latin-1 session, "?" for
// a character it lacks.
TEST(LoteEnTerminalTest, MessagesFollowTheLocalesCharacterSet) {
    Flujo latin1, utf8;
    Lote(latin1.Archivo(), false, JuegoDeCaracteres("ISO-8859-1"))
        .Avisa(QStringLiteral("Sin conexión: año 中"));
    Lote(utf8.Archivo(), false, JuegoDeCaracteres("UTF-8"))
        .Avisa(QStringLiteral("Sin conexión: año 中"));
    EXPECT_EQ(latin1.Escrito(), QByteArray("Sin conexi\xF3n: a\xF1o ?\n"));
    EXPECT_EQ(utf8.Escrito(), QStringLiteral("Sin conexión: año 中\n").toUtf8());
}

// The summary counts the run log's lines written with "?" and says what that means; the
// final message stays last. None, no row.
TEST(LoteEnTerminalTest, SummaryCountsTheLogLinesNotWrittenExactly) {
    ResumenProceso resumen;
    resumen.remitos = resumen.remitosCompletados = 3;
    for (const qsizetype inexactas : {qsizetype{0}, qsizetype{2}}) {
        SCOPED_TRACE(inexactas);
        Flujo flujo;
        Lote lote(flujo.Archivo(), false, JuegoDeCaracteres("UTF-8"));
        lote.ImprimeResumen(resumen, inexactas, PaginaDeCodigos::Windows1252);
        const QString escrito = QString::fromUtf8(flujo.Escrito());
        EXPECT_EQ(DelResumen(flujo.Escrito(), QStringLiteral("líneas del log inexactas")),
                  inexactas > 0 ? inexactas : -1)
            << escrito.toStdString();
        EXPECT_EQ(escrito.contains(QStringLiteral(
                      "2 línea(s) de KALTERON.LOG no se escribieron exactas: tienen caracteres "
                      "que la página de códigos windows-1252 no tiene")),
                  inexactas > 0)
            << escrito.toStdString();
        EXPECT_TRUE(escrito.endsWith(QStringLiteral("\nProceso Finalizado!\n")));
        EXPECT_EQ(lote.CodigoDeSalida(resumen), CodigoSalida::Bien)
            << "the movements are all there; only the log's text is not exact";
    }
}

// The batch run itself, with two vouchers the log's code page cannot tell apart.
TEST_F(LoteMasivoTest, LogLinesNotWrittenExactlyAreCountedOnStderr) {
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) "
        "VALUES ('RM', '0001-中', 1, '2003-05-12', 0, 'C'), "
        "('RM', '0001-国', 1, '2003-05-13', 0, 'C');"
        "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, "
        "Cantidad) VALUES ('RM', '0001-中', 1, 1, 'A', 1), ('RM', '0001-国', 1, 1, 'A', 1);"));
    QProcessEnvironment entorno = P::Entorno(Base().Carpeta());
    entorno.remove(QStringLiteral("REMITOS_PAGINA_CODIGOS"));
    const P::Salida s = P::Corre({QStringLiteral("--batch"), P::Parametros(Base())}, entorno);
    ASSERT_EQ(s.codigo, CodigoSalida::Bien) << s.Todo();
    EXPECT_EQ(DelResumen(s.errores, QStringLiteral("líneas del log inexactas")), 2) << s.Todo();
    EXPECT_TRUE(s.errores.contains("2 línea(s) de KALTERON.LOG no se escribieron exactas"))
        << s.Todo();
    const QByteArray log = LeeArchivo(QDir(Base().Carpeta()).filePath(ProcesoRemitos::kNombreLog));
    EXPECT_EQ(log.count("RM0001-?\r\n"), 2) << log.toStdString();
}

// On a real terminal 40 columns wide, vouchers named in a script of wide characters: the
// progress still takes one line, redrawn.
TEST_F(LoteMasivoTest, EnTerminalLosCaracteresAnchosNoPartenLaLinea) {
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty()) GTEST_SKIP() << "falta script(1) para darle una terminal";
    Base().Ejecuta(QStringLiteral(
        "UPDATE V_MV_Cpte SET IDCOMPROBANTE = '倉庫倉庫倉庫倉庫' || IDCOMPROBANTE;"
        "UPDATE V_Mv_CpteInsumos SET IdComprobante = '倉庫倉庫倉庫倉庫' || IdComprobante;"));
    const QString orden = QStringLiteral("stty cols 40 rows 20; exec '%1' --batch '%2'")
                              .arg(P::Ruta(), P::Parametros(Base()));
    QProcess proceso;
    proceso.setProcessEnvironment(P::Entorno(Base().Carpeta()));
    proceso.start(script, {QStringLiteral("-qec"), orden, QStringLiteral("/dev/null")});
    ASSERT_TRUE(proceso.waitForFinished(120000));
    ASSERT_EQ(proceso.exitCode(), CodigoSalida::Bien);
    const QString texto = QString::fromUtf8(proceso.readAllStandardOutput());
    const qsizetype resumen = texto.indexOf(QStringLiteral("Resumen:"));
    ASSERT_GT(resumen, 0) << texto.toStdString();
    const QString avance = texto.left(resumen);
    EXPECT_FALSE(avance.contains(u'\n')) << "el avance ocupa una sola línea";
    const QStringList dibujos = avance.split(QStringLiteral("\r\033[K"), Qt::SkipEmptyParts);
    ASSERT_GE(dibujos.size(), 1);
    for (const QString& dibujo : dibujos) EXPECT_LE(ColumnasDe(dibujo), 39) << dibujo.toStdString();
    EXPECT_TRUE(avance.contains(QStringLiteral("倉庫"))) << avance.toStdString();
}

}  // namespace
