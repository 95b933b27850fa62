#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "components/ClsDatos.h"
#include "components/soporte/Ajustes.h"
#include "components/soporte/Plataforma.h"

class ClsIni;
class ClsUtil;
class ClsEntorno;
class ClsAplicacion;
class ClsConsultas;
class Interlocutor;
class QObject;

// The shared module of system services: the start-up, the configuration table, the working
// options, the window icon and the query-definition file, all working on one Sistema.
namespace ModGlobal {

// Values set by the start-up, kept for the whole run.
struct Valores {
    QVariant EstiloBarras;
    qint32 ColorFondo = 0;
    qint32 ColorLetra = 0;
    QString SeccionIni;
    QString CadenaConexion;
    QString ParametroAdicional;
    QString Menu;
    QString UsuarioLogeado;
    QString Caja;
};

// Working options loaded from the configuration table.
struct Opciones {
    bool MostrarStockEnConsultas = false;
    QString TituloClientes;
    QString TituloProveedores;
    QString ArchivoTareas;
    bool ExigeClaveConsultaLike = false;
    bool UsaConsultaLike = false;
    QString CantidadDecimales;
    bool UsaMultiplesMonedas = false;
    bool UsaFacturaProforma = false;
    QString UnidadMedidaM3, UnidadMedidaBL, UnidadMedidaKG;
    bool MarcaOpciones = false;
    bool ModuloOrdenDeTrabajo = false;
};

// The in-house components, by the names LiberaObjetos releases them under.
enum class Componente { Ini, Util, Datos, Entorno, Aplicacion, Consultas };
QString NombreDe(Componente componente);

// What the system shares, made by the front-end and handed to whoever needs it: the
// installation's settings, the environment, one instance of each in-house component
// (created on first use), the start-up's values, the working options and the operator's
// interlocutor. Nothing of it is reached through a global.
class Sistema {
  public:
    explicit Sistema(Ajustes ajustes = Ajustes::DesdeEntorno());
    ~Sistema();
    Sistema(const Sistema&) = delete;
    Sistema& operator=(const Sistema&) = delete;

    const Ajustes& LosAjustes() const { return ajustes_; }
    Plataforma& LaPlataforma() { return plataforma_; }

    // Shared component instances, created on first use.
    ClsIni& Ini();
    ClsUtil& Util();
    ClsDatos& Datos();
    ClsEntorno& Entorno();
    ClsAplicacion& Aplicacion();
    ClsConsultas& Consultas();
    bool HayInstancia(Componente componente) const;

    Valores& Modulo() { return valores_; }
    Opciones& LasOpciones() { return opciones_; }

    /// Whoever answers the error questions (the window, the batch mode, a test); kept across
    /// a release of the utility component.
    void FijaInterlocutor(Interlocutor* interlocutor);

    /// Releases ClsIni, ClsUtil, ClsDatos, ClsEntorno and ClsAplicacion, in that order.
    void LiberaObjetos();
    /// Called with each component as LiberaObjetos releases it (for tests).
    void AlLiberar(std::function<void(Componente)> observador) {
        observador_ = std::move(observador);
    }

  private:
    template <typename T>
    void Libera(std::unique_ptr<T>& ranura, Componente componente);

    Ajustes ajustes_;
    Plataforma plataforma_;
    std::unique_ptr<ClsIni> ini_;
    std::unique_ptr<ClsUtil> util_;
    std::unique_ptr<ClsDatos> datos_;
    std::unique_ptr<ClsEntorno> entorno_;
    std::unique_ptr<ClsAplicacion> aplicacion_;
    std::unique_ptr<ClsConsultas> consultas_;
    Valores valores_;
    Opciones opciones_;
    Interlocutor* interlocutor_ = nullptr;
    std::function<void(Componente)> observador_;
};

// Start-up: reads the parameter string (Parametros, or the command line when empty),
// connects in the given mode, and prepares the query-definition component and the options.
// Throws FinDelPrograma when no connection results. A read-only start-up (the dry run)
// writes no file either.
void IniciaSistema(Sistema& sistema, bool usarIni, const QString& parametros,
                   ModoConexion modo = ModoConexion::LecturaEscritura);
// Where the start-up reads the database of a blank parameter string (when asked to): the INI
// file's name, looked up in the program folder and then in the current one, and its section
// for this workstation and user. For the front-end's word on what is missing.
QString ArchivoIni();
QString SeccionIniDeLaBase(Sistema& sistema);
// The part after the first "/", or the whole text when it has none.
QString TextoTrasBarra(const QString& texto);

// Configuration table. Cfg returns " " for a missing key and "" when the read failed.
QString Cfg(Sistema& sistema, const QString& clave);
// Returns false when the write was abandoned or a step of it was skipped. detalle, when
// given, says whether the row was saved all the same and which steps were skipped (Ignorar).
struct GrabacionDfg {
    bool guardada = false;
    QStringList omitidos;
};
bool GrabaDfg(Sistema& sistema, const QString& clave, const QVariant& valor,
              GrabacionDfg* detalle = nullptr);
// The read of a key's row both make: "SELECT <columnas> FROM <tabla> WHERE CLAVE = <literal>",
// the table spelled as the connection needs and the literal under its rules.
QString ConsultaDeClave(const QString& tabla, const QString& columnas, const QString& clave,
                        const ReglasLiterales& reglas);

void CargaOpciones(Sistema& sistema, const QString& carpeta);
void CreaConsultas(Sistema& sistema);
void AsignaIcono(Sistema& sistema, QObject* ventana);

}  // namespace ModGlobal
