#include "services/ModGlobal.h"

#include "components/ClsAplicacion.h"
#include "components/ClsConsultas.h"
#include "components/ClsEntorno.h"
#include "components/ClsIni.h"
#include "components/ClsUtil.h"
#include "components/soporte/CarpetasDelPrograma.h"

namespace ModGlobal {

namespace {
// The arguments count only when the slot is empty; an existing instance is returned unchanged.
template <typename T, typename... Args>
T& Instancia(std::unique_ptr<T>& ranura, Args&&... args) {
    if (!ranura) ranura = std::make_unique<T>(std::forward<Args>(args)...);
    return *ranura;
}
}  // namespace

QString NombreDe(Componente componente) {
    switch (componente) {
        case Componente::Ini:
            return QStringLiteral("ClsIni");
        case Componente::Util:
            return QStringLiteral("ClsUtil");
        case Componente::Datos:
            return QStringLiteral("ClsDatos");
        case Componente::Entorno:
            return QStringLiteral("ClsEntorno");
        case Componente::Aplicacion:
            return QStringLiteral("ClsAplicacion");
        case Componente::Consultas:
            return QStringLiteral("ClsConsultas");
    }
    return {};
}

// ajustes_ is declared before plataforma_ and so is initialised first; plataforma_ must read the
// member, since the parameter has been moved from.
Sistema::Sistema(Ajustes ajustes)
    : ajustes_(std::move(ajustes)), plataforma_(ajustes_.carpetaPrograma) {}

// The connection closes first, while the rest of the system it may report to still exists.
Sistema::~Sistema() {
    datos_.reset();
}

ClsIni& Sistema::Ini() {
    return Instancia(ini_, plataforma_.DirectorioPrograma(), ajustes_.pagina,
                     CarpetasDelPrograma::DeConfiguracion());
}

// Without an interlocutor set, the new ClsUtil keeps its own default.
ClsUtil& Sistema::Util() {
    if (!util_) {
        util_ = std::make_unique<ClsUtil>();
        if (interlocutor_) util_->FijaInterlocutor(interlocutor_);
    }
    return *util_;
}

// Configured once, at creation, before any caller can use it.
ClsDatos& Sistema::Datos() {
    if (!datos_) {
        datos_ = std::make_unique<ClsDatos>();
        datos_->Configura(ajustes_.driverOdbc, ajustes_.ordenFecha);
    }
    return *datos_;
}

ClsEntorno& Sistema::Entorno() {
    return Instancia(entorno_);
}
ClsAplicacion& Sistema::Aplicacion() {
    return Instancia(aplicacion_);
}
ClsConsultas& Sistema::Consultas() {
    return Instancia(consultas_);
}

// Looks at the slots directly, because calling an accessor would create the component being asked
// about.
bool Sistema::HayInstancia(Componente componente) const {
    switch (componente) {
        case Componente::Ini:
            return ini_ != nullptr;
        case Componente::Util:
            return util_ != nullptr;
        case Componente::Datos:
            return datos_ != nullptr;
        case Componente::Entorno:
            return entorno_ != nullptr;
        case Componente::Aplicacion:
            return aplicacion_ != nullptr;
        case Componente::Consultas:
            return consultas_ != nullptr;
    }
    return false;
}

// The pointer is stored, not owned. An existing ClsUtil gets it now, a later one when Util()
// creates it.
void Sistema::FijaInterlocutor(Interlocutor* interlocutor) {
    interlocutor_ = interlocutor;
    if (util_) util_->FijaInterlocutor(interlocutor);
}

// An empty slot is passed over without notice; the observer runs after the component is destroyed,
// when HayInstancia already gives false for it.
template <typename T>
void Sistema::Libera(std::unique_ptr<T>& ranura, Componente componente) {
    if (!ranura) return;
    ranura.reset();
    if (observador_) observador_(componente);
}

// ClsConsultas is not released here: it lives until the program ends.
void Sistema::LiberaObjetos() {
    Libera(ini_, Componente::Ini);
    Libera(util_, Componente::Util);
    Libera(datos_, Componente::Datos);
    Libera(entorno_, Componente::Entorno);
    Libera(aplicacion_, Componente::Aplicacion);
}

}  // namespace ModGlobal
