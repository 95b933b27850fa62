#include "services/ModGlobal.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <cstring>

#include "components/ClsAplicacion.h"
#include "components/ClsConsultas.h"
#include "components/ClsDatos.h"
#include "components/ClsEntorno.h"
#include "components/ClsIni.h"
#include "components/ClsUtil.h"

namespace ModGlobal {
namespace {

// The module's state: one slot per component, empty until its first use.
struct Estado {
    std::unique_ptr<ClsIni> ini;
    std::unique_ptr<ClsUtil> util;
    std::unique_ptr<ClsDatos> datos;
    std::unique_ptr<ClsEntorno> entorno;
    std::unique_ptr<ClsAplicacion> aplicacion;
    std::unique_ptr<ClsConsultas> consultas;
    Valores valores;
    Opciones opciones;
    std::function<void(const QString&)> observador;
};

Estado& ElEstado() {
    static Estado estado = [] {
        // The database registry must outlive the connection held here: touching it first
        // makes it be destroyed after this state at exit.
        QSqlDatabase::connectionNames();
        return Estado();
    }();
    return estado;
}

// The connection goes with the application object, while the driver plugins are still there.
void LiberaDatosAlSalir() {
    ElEstado().datos.reset();
}

template <typename T>
T& Instancia(std::unique_ptr<T>& ranura) {
    if (!ranura) ranura = std::make_unique<T>();
    return *ranura;
}

template <typename T>
void Libera(std::unique_ptr<T>& ranura, const char* nombre) {
    if (!ranura) return;
    ranura.reset();
    if (ElEstado().observador) ElEstado().observador(QString::fromLatin1(nombre));
}

}  // namespace

ClsIni& Ini() {
    return Instancia(ElEstado().ini);
}
ClsUtil& Util() {
    return Instancia(ElEstado().util);
}
ClsDatos& Datos() {
    if (!ElEstado().datos && QCoreApplication::instance()) {
        static bool registrado = false;
        if (!registrado) qAddPostRoutine(&LiberaDatosAlSalir);
        registrado = true;
    }
    return Instancia(ElEstado().datos);
}
ClsEntorno& Entorno() {
    return Instancia(ElEstado().entorno);
}
ClsAplicacion& Aplicacion() {
    return Instancia(ElEstado().aplicacion);
}
ClsConsultas& Consultas() {
    return Instancia(ElEstado().consultas);
}

bool HayInstancia(const char* componente) {
    const Estado& e = ElEstado();
    if (std::strcmp(componente, "ClsIni") == 0) return e.ini != nullptr;
    if (std::strcmp(componente, "ClsUtil") == 0) return e.util != nullptr;
    if (std::strcmp(componente, "ClsDatos") == 0) return e.datos != nullptr;
    if (std::strcmp(componente, "ClsEntorno") == 0) return e.entorno != nullptr;
    if (std::strcmp(componente, "ClsAplicacion") == 0) return e.aplicacion != nullptr;
    if (std::strcmp(componente, "ClsConsultas") == 0) return e.consultas != nullptr;
    return false;
}

Valores& Modulo() {
    return ElEstado().valores;
}
Opciones& LasOpciones() {
    return ElEstado().opciones;
}

// ClsConsultas is not released here: it lives until the program ends.
void LiberaObjetos() {
    Estado& e = ElEstado();
    Libera(e.ini, "ClsIni");
    Libera(e.util, "ClsUtil");
    Libera(e.datos, "ClsDatos");
    Libera(e.entorno, "ClsEntorno");
    Libera(e.aplicacion, "ClsAplicacion");
}

void AlLiberar(std::function<void(const QString&)> observador) {
    ElEstado().observador = std::move(observador);
}

void Reinicia() {
    Estado& e = ElEstado();
    e.ini.reset();
    e.util.reset();
    e.datos.reset();
    e.entorno.reset();
    e.aplicacion.reset();
    e.consultas.reset();
    e.valores = Valores{};
    e.opciones = Opciones{};
    e.observador = nullptr;
}

}  // namespace ModGlobal
