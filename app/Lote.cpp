#include "app/Lote.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>

#include "app/Avisos.h"
#include "app/Interrupcion.h"
#include "app/corrida/ProcesoRemitos.h"
#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/soporte/CarpetasDelPrograma.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"

namespace {

const QString kPrograma = QStringLiteral("remitos-stock");
constexpr qint64 kIntervaloTerminal = 100;  // ms between redraws of the progress line
constexpr qint64 kIntervaloLineas = 5000;   // ms between plain progress lines at most

qint64 RelojMonotono() {
    static QElapsedTimer reloj = [] {
        QElapsedTimer r;
        r.start();
        return r;
    }();
    return reloj.elapsed();
}

// A line wider than the terminal wraps, and "\r" then redraws only its last part.
int AnchoTerminal(std::FILE* archivo) {
    winsize ventana{};
    if (::ioctl(::fileno(archivo), TIOCGWINSZ, &ventana) == 0 && ventana.ws_col > 0)
        return ventana.ws_col;
    return 80;
}

// Columns a character takes on a terminal: none for combining marks and format characters,
// two for the wide characters of East Asian scripts and for emoji, one for the rest.
int Columnas(char32_t c) {
    const QChar::Category categoria = QChar::category(c);
    if (categoria == QChar::Mark_NonSpacing || categoria == QChar::Mark_Enclosing ||
        categoria == QChar::Other_Format || (c >= 0x1160 && c <= 0x11FF))
        return 0;
    static constexpr std::pair<char32_t, char32_t> kAnchos[] = {
        {0x1100, 0x115F},   {0x2329, 0x232A},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
        {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
        {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
        {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
        {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
    for (const auto& [desde, hasta] : kAnchos)
        if (c >= desde && c <= hasta) return 2;
    return 1;
}

// The text as one line: a voucher's name may hold a line break, a tab or an escape sequence,
// which would move the cursor off the line that is redrawn.
QString EnUnaLinea(QString texto) {
    for (QChar& c : texto) {
        const QChar::Category categoria = c.category();
        if (c == u'\t')
            c = u' ';
        else if (categoria == QChar::Other_Control || categoria == QChar::Separator_Line ||
                 categoria == QChar::Separator_Paragraph)
            c = u'?';
    }
    return texto;
}

// The longest start of the text that takes at most the given columns.
QString HastaColumnas(const QString& texto, int columnas) {
    int usadas = 0;
    qsizetype i = 0;
    while (i < texto.size()) {
        char32_t c = texto.at(i).unicode();
        qsizetype largo = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(texto.at(i), texto.at(i + 1));
            largo = 2;
        }
        usadas += Columnas(c);
        if (usadas > columnas) break;
        i += largo;
    }
    return texto.left(i);
}

QString Segundos(double segundos) {
    return QString::number(segundos, 'f', 1).replace(u'.', u',') + QStringLiteral(" s");
}

}  // namespace

Lote::Lote(std::FILE* salida, bool terminal, const JuegoDeCaracteres& juego)
    : reloj(RelojMonotono), salida_(salida), terminal_(terminal), juego_(juego) {}

bool Lote::EsTerminal(std::FILE* archivo) {
    return ::isatty(::fileno(archivo)) == 1;
}

void Lote::Escribe(const QString& texto) {
    std::fputs(juego_.Codifica(texto).constData(), salida_);
    std::fflush(salida_);
}

void Lote::Avisa(const QString& linea) {
    if (lineaVisible_) Escribe(QStringLiteral("\r\033[K"));
    lineaVisible_ = false;
    ultimoDibujo_ = -1;  // the progress line comes back at once
    Escribe(linea + u'\n');
}

QString Lote::Transcurrido() const {
    const qint64 s = inicio_ < 0 ? 0 : (reloj() - inicio_) / 1000;
    const QString mmss = QStringLiteral("%1:%2").arg(s / 60 % 60).arg(s % 60, 2, 10, QChar(u'0'));
    return s >= 3600 ? QStringLiteral("%1:%2").arg(s / 3600).arg(mmss.rightJustified(5, u'0'))
                     : mmss;
}

void Lote::MuestraEstado(const QString& texto) {
    if (inicio_ < 0) inicio_ = reloj();
    if (texto.isEmpty()) {
        if (lineaVisible_) Escribe(QStringLiteral("\r\033[K"));
        lineaVisible_ = false;
        return;
    }
    estado_ = EnUnaLinea(texto);
    if (total_ == 0 && !terminal_)
        Avisa(kPrograma + QStringLiteral(": ") + texto);
    else
        Dibuja();
}

void Lote::Dibuja() {
    const qint64 ahora = reloj();
    const int porcentaje = total_ > 0 ? int(hecho_ * 100 / total_) : 0;
    if (terminal_) {
        if (ultimoDibujo_ >= 0 && ahora - ultimoDibujo_ < kIntervaloTerminal) return;
        QString linea = estado_;
        if (total_ > 0)
            linea += QStringLiteral("   %1/%2 (%3%)").arg(hecho_).arg(total_).arg(porcentaje);
        linea += QStringLiteral("   ") + Transcurrido();
        Escribe(QStringLiteral("\r\033[K") + HastaColumnas(linea, AnchoTerminal(salida_) - 1));
        lineaVisible_ = true;
    } else {
        const int decimo = porcentaje / 10;
        if (ultimoDibujo_ >= 0 && decimo <= ultimoDecimo_ &&
            ahora - ultimoDibujo_ < kIntervaloLineas)
            return;
        ultimoDecimo_ = decimo;
        Avisa(QStringLiteral("%1: %2/%3 remitos (%4%), %5: %6")
                  .arg(kPrograma)
                  .arg(hecho_)
                  .arg(total_)
                  .arg(porcentaje)
                  .arg(Transcurrido(), estado_));
    }
    ultimoDibujo_ = ahora;
}

void Lote::Cede() {
    QCoreApplication::processEvents();
}

void Lote::AvanceRemito(qsizetype indice, qsizetype total) {
    // The first voucher is shown at once, however soon the start-up line was drawn: a short
    // run shows what it works on before its summary.
    if (total_ == 0 && total > 0) ultimoDibujo_ = -1;
    hecho_ = indice + 1;
    total_ = total;
}

void Lote::MensajeFinal(const QString& texto) {
    mensajeFinal_ = texto;
}

qint16 Lote::PreguntaError(const ErrorSistema& error, const QString& procedimiento) {
    ++errores_;
    Avisa(kPrograma + QStringLiteral(": error en ") + procedimiento + QStringLiteral(": ") +
          error.TextoCompleto() + QStringLiteral(" (respuesta: Abortar)"));
    return Respuesta::Abortar;
}

void Lote::ImprimeResumen(const ResumenProceso& r, qsizetype lineasInexactas,
                          PaginaDeCodigos pagina) {
    const auto fila = [this](const char* nombre, qsizetype valor) {
        Avisa(QStringLiteral("  %1 %2").arg(QString::fromUtf8(nombre), -26).arg(valor));
    };
    if (!r.corteDistinto.isEmpty()) {
        Avisa(kPrograma + QStringLiteral(": ") + r.corteDistinto);
        return;
    }
    Avisa(QStringLiteral("Resumen:"));
    if (!r.corte.isEmpty())
        Avisa(QStringLiteral("  %1 %2").arg(QStringLiteral("corte:"), -26).arg(r.corte));
    fila("remitos pendientes:", r.remitos);
    fila("remitos completados:", r.remitosCompletados);
    if (r.remitosOmitidos > 0) fila("remitos ya completados:", r.remitosOmitidos);
    fila("movimientos escritos:", r.movimientos);
    fila("remitos rechazados:", r.remitosRechazados);
    if (r.fallasInsumos > 0) fila("remitos sin leer insumos:", r.fallasInsumos);
    if (r.fallasRemito > 0) fila("remitos sin confirmar:", r.fallasRemito);
    if (r.fechasIlegibles > 0) fila("remitos sin fecha legible:", r.fechasIlegibles);
    if (r.remitosSinIniciar > 0) fila("remitos sin empezar:", r.remitosSinIniciar);
    if (errores_ > 0) fila("errores informados:", errores_);
    if (lineasInexactas > 0) fila("líneas del log inexactas:", lineasInexactas);
    Avisa(
        QStringLiteral("  %1 %2").arg(QStringLiteral("tiempo:"), -26).arg(::Segundos(Segundos(r))));
    if (!r.diario.isEmpty())
        Avisa(QStringLiteral("  %1 corrida-%2.jsonl (remitos-stock --deshacer=%2)")
                  .arg(QStringLiteral("diario:"), -26)
                  .arg(r.diario));
    if (lineasInexactas > 0)
        Avisa(kPrograma + QStringLiteral(": ") + TextoLineasInexactas(lineasInexactas, pagina));
    Avisa(mensajeFinal_.isEmpty() ? r.Mensaje() : mensajeFinal_);
}

int Lote::Interrupcion() const {
    return Interrupcion::Senal();
}

int Lote::CodigoDeSalida(const ResumenProceso& resumen) const {
    if (resumen.senal != 0) return Interrupcion::CodigoDeSalida(resumen.senal);
    return resumen.HuboFallas() || errores_ > 0 ? CodigoSalida::ConFallas : CodigoSalida::Bien;
}

int Lote::Corre(ModGlobal::Sistema& sistema, const LineaDeComandos& linea) {
    Lote lote(stderr, EsTerminal(stderr));
    ArranqueSinVentana arranque(sistema, lote);
    if (!arranque.Arranca(linea)) return CodigoSalida::SinConexion;
    const Plataforma& plataforma = sistema.LaPlataforma();
    if (CarpetasDelPrograma::EsLaDeEstado(plataforma))
        lote.Avisa(kPrograma +
                   QStringLiteral(": no se puede escribir en la carpeta del programa ") +
                   plataforma.DirectorioPrograma() +
                   QStringLiteral("; KALTERON.LOG y consultas.cvx van a ") +
                   CarpetasDelPrograma::DeArchivos(plataforma));
    // Asked to stop during the start-up: the run is not begun at all.
    if (const int senal = Interrupcion::Senal()) {
        lote.Avisa(kPrograma + QStringLiteral(": interrumpido por %1 antes de empezar; no se "
                                              "escribió nada en la base de datos")
                                   .arg(NombreDeSenal(senal)));
        return Interrupcion::CodigoDeSalida(senal);
    }
    ProcesoRemitos proceso(sistema, lote);
    proceso.Ejecuta();
    lote.ImprimeResumen(proceso.Resumen(), proceso.LineasInexactasDelLog(),
                        sistema.LosAjustes().pagina);
    const int codigo = lote.CodigoDeSalida(proceso.Resumen());
    if (linea.opciones.resumen == OpcionesDeCorrida::Resumen::Json) {
        // For monitoring: one object on one line of the standard output, the text summary
        // staying on the error stream.
        QJsonObject json = proceso.Resumen().ComoJson();
        json.insert(QStringLiteral("segundos"), lote.Segundos(proceso.Resumen()));
        json.insert(QStringLiteral("erroresInformados"), lote.ErroresInformados());
        json.insert(QStringLiteral("estado"), codigo);
        std::fputs(QJsonDocument(json).toJson(QJsonDocument::Compact).append('\n').constData(),
                   stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            lote.Avisa(kPrograma +
                       QStringLiteral(": no se pudo escribir el resumen en la salida estándar"));
            return codigo == CodigoSalida::Bien ? CodigoSalida::ConFallas : codigo;
        }
    }
    return codigo;
}

// The progress line's clock, from the first thing the batch run showed (start-up waits
// included): the summary's time is read from it too, so that both tell the same time.
double Lote::Segundos(const ResumenProceso& r) const {
    return inicio_ < 0 ? r.segundos : double(reloj() - inicio_) / 1000.0;
}

ArranqueSinVentana::ArranqueSinVentana(ModGlobal::Sistema& sistema, Lote& lote)
    : sistema_(sistema), lote_(lote) {
    sistema_.Util().Inicializa(nullptr, QVariant::fromValue<qint16>(0));
    sistema_.FijaInterlocutor(&lote_);
}

ArranqueSinVentana::~ArranqueSinVentana() {
    // The connection closes while the application object still exists.
    sistema_.FijaInterlocutor(nullptr);
    sistema_.LiberaObjetos();
}

bool ArranqueSinVentana::Arranca(const LineaDeComandos& linea) {
    sistema_.LaPlataforma().FijaLineaDeComandos(linea.parametros);
    const ModoConexion conexion =
        linea.SoloLee() ? ModoConexion::Lectura : ModoConexion::LecturaEscritura;
    // A lock another program holds on the database is waited for already at start-up (the
    // table check, the options): said as the run says it.
    sistema_.Datos().AlEsperar([this](const QString& motivo, int segundos, int limite) {
        lote_.MuestraEstado(
            QStringLiteral("Esperando: %1 (%2 s de %3 s)").arg(motivo).arg(segundos).arg(limite));
    });
    bool conectado = true;
    try {
        // A blank parameter string takes the INI defaults, as the window does.
        ModGlobal::IniciaSistema(sistema_, true, QString(), conexion);
    } catch (const FinDelPrograma& fin) {
        lote_.Avisa(AvisoSinConexion::De(sistema_, linea.parametros, fin.motivo).Linea(linea.modo));
        conectado = false;
    }
    sistema_.Datos().AlEsperar({});
    // The driver the program chose for the server, so that the administrator knows it.
    const QString driver = sistema_.Datos().EleccionDelDriver();
    if (conectado && !driver.isEmpty()) lote_.Avisa(kPrograma + QStringLiteral(": ") + driver);
    return conectado;
}
