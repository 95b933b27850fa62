#include "app/corrida/ProcesoRemitos.h"

#include <QElapsedTimer>

#include "app/corrida/Corrida.h"
#include "app/corrida/Corte.h"
#include "app/corrida/InterfazProceso.h"
#include "app/corrida/RecorridoEnBloques.h"
#include "app/corrida/RecorridoPorRemito.h"
#include "app/corrida/Seleccion.h"
#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/Transaccion.h"
#include "components/soporte/CarpetasDelPrograma.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"

namespace {
// Ends a run's "running" state however the run ends.
struct MarcaCorrida {
    bool& corriendo;
    explicit MarcaCorrida(bool& c) : corriendo(c) { corriendo = true; }
    ~MarcaCorrida() { corriendo = false; }
};
}  // namespace

ProcesoRemitos::ProcesoRemitos(ModGlobal::Sistema& sistema, InterfazProceso& interfaz)
    : sistema_(sistema), interfaz_(interfaz), log_(sistema.LosAjustes().pagina) {}

// Every step is trapped: a failed step is left behind and the run goes on.
bool ProcesoRemitos::Ejecuta() {
    if (corriendo_) return false;
    MarcaCorrida marca(corriendo_);
    QElapsedTimer reloj;
    reloj.start();
    resumen_ = ResumenProceso();
    Corrida corrida(sistema_.Datos(), interfaz_, resumen_, RsRemitos, RsInsumos,
                    [this](const QString& linea) { Registra(linea); });

    // A statement that waits for another session's lock says so while it waits.
    corrida.datos.AlEsperar([this](const QString& motivo, int segundos, int limite) {
        interfaz_.MuestraEstado(
            QStringLiteral("Esperando: %1 (%2 s de %3 s)").arg(motivo).arg(segundos).arg(limite));
        interfaz_.Cede();
    });
    // However the run ends: the waits no longer told, the time taken, the final message.
    const auto Termina = [&] {
        corrida.datos.AlEsperar({});
        resumen_.segundos = reloj.nsecsElapsed() / 1e9;
        CierraDiario();
        interfaz_.MensajeFinal(resumen_.Mensaje());
        return true;
    };
    if (!corrida.datos.ServidorConocido())
        resumen_.servidorDesconocido = corrida.datos.NombreDelServidor();
    // A cut-off the server reads as another date would select other vouchers: nothing is
    // written, not even the log or the configuration key.
    const Corte corte = Corte::Lee(corrida.datos, sistema_.LosAjustes().ordenFecha);
    resumen_.corte = corte.Descripcion();
    if (!corte.Coincide()) {
        resumen_.corteDistinto = corte.Detencion();
        return Termina();
    }
    // Nothing is written that the run log could not tell of.
    if (!AbreLog()) return Termina();
    AbreDiario();
    corrida.diario = &diario_;
    GrabaConfiguracion();
    interfaz_.MuestraEstado(QStringLiteral("Procesando Datos... Por Favor Espere..."));
    interfaz_.Cede();
    SeleccionaRemitos(corrida);
    Seleccion::AnotaLoQueNoJuzga(corrida.datos, resumen_);
    RecorreRemitos(corrida);
    interfaz_.MuestraEstado(QString());
    CierraLog();
    return Termina();
}

bool ProcesoRemitos::AbreLog() {
    const QString carpeta = CarpetasDelPrograma::DeArchivos(sistema_.LaPlataforma());
    try {
        RutaLog = sistema_.Util().AgregaBarra(carpeta);
    } catch (const ErrorSistema&) {
        RutaLog = carpeta + u'/';
    }
    RutaLog += kNombreLog;
    resumen_.rutaLog = RutaLog;
    try {
        const QString error = CarpetasDelPrograma::Crea(carpeta);
        if (!error.isEmpty()) throw ErrorSistema(NroError::AccesoDenegado, error);
        log_.Abre(RutaLog);
    } catch (const ErrorSistema& error) {
        resumen_.logAbierto = false;
        resumen_.motivoLog = error.descripcion;
    }
    return resumen_.logAbierto;
}

// Beside the run log, made with the first commit. A run that cannot keep its journal still
// runs, as without its log, but says what cannot be undone.
void ProcesoRemitos::AbreDiario() {
    Diario::Encabezado e;
    e.tipo = QStringLiteral("corrida");
    Diario::Identifica(sistema_.Datos(), e);
    e.corte = resumen_.corte;
    const QString carpeta = RutaLog.left(RutaLog.size() - kNombreLog.size());
    diario_.Prepara(carpeta, e);
}

void ProcesoRemitos::CierraDiario() {
    if (diario_.Fallo()) {
        resumen_.fallaDiario = diario_.Error();
        if (diario_.Creado())
            resumen_.remitosSinDiario = resumen_.remitosCompletados - diario_.Remitos();
    }
    if (!diario_.EstaAbierto()) return;
    resumen_.diario = diario_.Id();
    QJsonObject fin{{QStringLiteral("remitosPendientes"), resumen_.remitos},
                    {QStringLiteral("segundos"), resumen_.segundos},
                    {QStringLiteral("conErrores"), resumen_.HuboFallas()}};
    if (resumen_.senal != 0) {
        fin.insert(QStringLiteral("interrumpida"), NombreDeSenal(resumen_.senal));
        fin.insert(QStringLiteral("remitosSinIniciar"), resumen_.remitosSinIniciar);
    }
    diario_.Cierra(fin, true);
    if (diario_.Remitos() == 0) resumen_.diario.clear();
}

// Runs started at once take turns for the key: it is read and written inside one transaction
// that holds the run lock, so one run inserts the row and every later one finds and updates
// it. Where no such transaction can be had, or its commit is refused (another program's
// reader on the file), the key is written as it is, its failures told as ever.
void ProcesoRemitos::Graba(const QString& clave, const QString& valor) {
    ModGlobal::GrabacionDfg detalle;
    resumen_.configuracionGrabada = ModGlobal::GrabaDfg(sistema_, clave, valor, &detalle);
    if (!resumen_.configuracionGrabada && detalle.guardada)
        resumen_.configuracionOmitida = detalle.omitidos;
}

void ProcesoRemitos::GrabaConfiguracion() {
    const QString clave = QStringLiteral("DescargaStockRemitos");
    const QString valor = QStringLiteral("SI");
    ClsDatos& datos = sistema_.Datos();
    bool intentada = false;  // GrabaDfg ran in the turn, and told its own failures
    try {
        Transaccion turno(datos);
        if (datos.Admite(Capacidad::BloqueoDeCorrida)) datos.TomaBloqueoDeCorrida();
        intentada = true;
        Graba(clave, valor);
        turno.Confirma();
        return;
    } catch (const ConexionPerdida&) {
        resumen_.configuracionGrabada = false;
        return;
    } catch (const ErrorSistema&) {
        // Without the turn, or a write that its commit lost: written as it is.
        if (intentada && !resumen_.configuracionGrabada) return;
    }
    try {
        Graba(clave, valor);
    } catch (const ErrorSistema&) {
        resumen_.configuracionGrabada = false;
    }
}

void ProcesoRemitos::SeleccionaRemitos(Corrida& corrida) {
    // Read before the selection: any commit of another connection after it is noticed.
    corrida.verificacion.AntesDeSeleccionar();
    try {
        Seleccion::Abre(corrida.datos, RsRemitos);
    } catch (const ErrorSistema& error) {
        RsRemitos.Cierra();
        resumen_.seleccionFallida = true;
        resumen_.motivoSeleccion = error.descripcion.section(u'\n', 0, 0).simplified();
        while (resumen_.motivoSeleccion.endsWith(u';')) resumen_.motivoSeleccion.chop(1);
        if (dynamic_cast<const ConexionPerdida*>(&error)) resumen_.conexionPerdida = true;
    }
    resumen_.remitos = RsRemitos.CantidadFilas();
    corrida.columnas.reset();
    try {
        if (RsRemitos.EstaAbierto()) corrida.columnas.emplace(RsRemitos);
    } catch (const ErrorSistema&) {
    }
}

void ProcesoRemitos::RecorreRemitos(Corrida& corrida) {
    if (RsRemitos.Bof()) return;
    RecorridoEnBloques enBloques;
    RecorridoPorRemito porRemito;
    // Rows without the fields a movement needs are rejected voucher by voucher.
    Recorrido& recorrido = corrida.datos.Admite(Capacidad::EscrituraEnServidor) && corrida.columnas
                               ? static_cast<Recorrido&>(enBloques)
                               : static_cast<Recorrido&>(porRemito);
    recorrido.Recorre(corrida);
    // A walk that stopped early (a signal, the connection lost) leaves it at its end all the
    // same; what a page reader still held on the connection is dropped.
    if (RsRemitos.EstaAbierto() && !RsRemitos.Eof()) RsRemitos.MueveA(RsRemitos.CantidadFilas());
}

void ProcesoRemitos::CierraLog() {
    try {
        log_.Cierra();
    } catch (const ErrorSistema&) {
        if (resumen_.logAbierto) ++resumen_.fallasLog;
    }
}

void ProcesoRemitos::Registra(const QString& mensaje) {
    try {
        log_.Imprime(mensaje);
    } catch (const ErrorSistema&) {
        if (resumen_.logAbierto) ++resumen_.fallasLog;
    }
}
