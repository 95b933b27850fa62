#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class ClsIni;
class ClsUtil;
class ClsDatos;
class ClsEntorno;
class ClsAplicacion;
class ClsConsultas;
class QObject;

// The shared module of system services: one instance per component, created on first use,
// the start-up values, the configuration table and the working options.
namespace ModGlobal {

// Shared component instances, created on first use.
ClsIni& Ini();
ClsUtil& Util();
ClsDatos& Datos();
ClsEntorno& Entorno();
ClsAplicacion& Aplicacion();
ClsConsultas& Consultas();
bool HayInstancia(const char* componente);  // "ClsIni", "ClsUtil", ...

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
Valores& Modulo();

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
Opciones& LasOpciones();

// Start-up: reads the parameter string (Parametros, or the command line when empty),
// connects, and prepares the query-definition component and the options. May throw
// FinDelPrograma when no connection results.
void IniciaSistema(bool usarIni, const QString& parametros);
// The part after the first "/", or the whole text when it has none.
QString TextoTrasBarra(const QString& texto);

// Configuration table. Cfg returns " " for a missing key and "" when the read failed.
QString Cfg(const QString& clave);
// Returns false when the write was abandoned or a step of it was skipped.
bool GrabaDfg(const QString& clave, const QVariant& valor);

void CargaOpciones(const QString& carpeta);
void CreaConsultas();
void AsignaIcono(QObject* ventana);

// Releases ClsIni, ClsUtil, ClsDatos, ClsEntorno and ClsAplicacion, in that order.
void LiberaObjetos();
// Called with each component's name as LiberaObjetos releases it (for tests).
void AlLiberar(std::function<void(const QString&)> observador);
// Forgets every instance and value, ClsConsultas included (tests, and the end of a run).
void Reinicia();

}  // namespace ModGlobal
