#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/Interlocutor.h"
#include "components/Recordset.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"
#include "services/Parametros.h"

namespace ModGlobal {
namespace {

// Saltado means the step failed but the chain goes on; Abandonado stops it.
enum class Desenlace { Hecho, Saltado, Abandonado };

// Gives an ordinary C++ exception the number and procedure that ReportaError needs, so both kinds
// of failure reach the operator the same way.
ErrorSistema ComoErrorSistema(const std::exception& error, const QString& procedimiento) {
    return ErrorSistema(51,
                        QStringLiteral("Error interno: ") + QString::fromLocal8Bit(error.what()),
                        procedimiento);
}

// Runs one step of Cfg or GrabaDfg. A failure is reported and the answer decides: Ignore goes
// on with the next step, Retry repeats the step where repetir says so, anything else abandons.
Desenlace Paso(ClsUtil& util, const QString& procedimiento, bool repetir,
               const std::function<void()>& accion) {
    // Loops only on Retry with repetir set; every other outcome returns.
    for (;;) {
        qint16 respuesta = Respuesta::Abortar;
        try {
            accion();
            return Desenlace::Hecho;
        } catch (const ErrorSistema& error) {
            respuesta = util.ReportaError(error, procedimiento);
        } catch (const std::exception& error) {
            respuesta = util.ReportaError(ComoErrorSistema(error, procedimiento), procedimiento);
        }
        if (respuesta == Respuesta::Ignorar) return Desenlace::Saltado;
        if (respuesta != Respuesta::Reintentar || !repetir) return Desenlace::Abandonado;
    }
}

// Testing BOF of a recordset that never opened is an error, as with the classic data objects;
// otherwise a read that failed and was ignored would pass for a missing key.
bool EstaAlPrincipio(const Recordset& rs) {
    if (!rs.EstaAbierto())
        throw ErrorSistema(3704,
                           QStringLiteral("Operación no permitida: el recordset está cerrado"),
                           QStringLiteral("Recordset"));
    return rs.Bof();
}

QString ConsultaDeClave(ClsDatos& datos, const QString& columnas, const QString& clave) {
    return ModGlobal::ConsultaDeClave(datos.NombreDeTabla(QStringLiteral("TA_CONFIGURACION")),
                                      columnas, clave, datos.Literales());
}

}  // namespace

QString ConsultaDeClave(const QString& tabla, const QString& columnas, const QString& clave,
                        const ReglasLiterales& reglas) {
    return QStringLiteral("SELECT ") + columnas + QStringLiteral(" FROM ") + tabla +
           QStringLiteral(" WHERE CLAVE = ") + LiteralSql(clave, QStringLiteral("'"), reglas);
}

// A skipped step leaves its variable at the initial value: if reading Valor fails and is ignored,
// the result is "". Abandoning any step, even the final close, discards a value already read.
QString Cfg(Sistema& sistema, const QString& clave) {
    const QString nombre = QStringLiteral("Cfg");
    QString resultado;
    QString sql;
    Recordset rs;
    bool sinFilas = false;
    // Retry ends Cfg like Abort: only GrabaDfg repeats a step.
    const auto paso = [&](const std::function<void()>& accion) {
        return Paso(sistema.Util(), nombre, false, accion) != Desenlace::Abandonado;
    };
    // The && chain stops at the first abandoned step, so nothing later touches the recordset.
    const bool sigue =
        paso([&] {
            sql = ConsultaDeClave(sistema.Datos(), QStringLiteral("VALOR"), RecortaEspacios(clave));
        }) &&
        paso([&] { sistema.Datos().AbreRecordset(sql, rs); }) &&
        paso([&] { sinFilas = EstaAlPrincipio(rs); }) &&
        (sinFilas ? paso([&] { resultado = QStringLiteral(" "); }) : paso([&] {
            resultado = sistema.Util().ATexto(rs.Valor(QStringLiteral("Valor"))).toString();
        })) &&
        paso([&] { sistema.Datos().CierraRecordset(rs); });
    return sigue ? resultado : QString();
}

bool GrabaDfg(Sistema& sistema, const QString& clave, const QVariant& valor,
              GrabacionDfg* detalle) {
    const QString nombre = QStringLiteral("GrabaDfg");
    QString sql;
    Recordset rs;
    bool sinFilas = false;
    bool completo = true;
    GrabacionDfg propio;
    GrabacionDfg& g = detalle ? *detalle : propio;
    g = GrabacionDfg();
    // A step answered Ignorar is left out and the next one runs: it is named, so that the
    // caller can say what was kept and what was not.
    const auto paso = [&](const char* que, const std::function<void()>& accion) {
        const Desenlace d = Paso(sistema.Util(), nombre, true, accion);
        if (d != Desenlace::Hecho) completo = false;
        if (d == Desenlace::Saltado) g.omitidos << QString::fromLatin1(que);
        return d != Desenlace::Abandonado;
    };
    const bool sigue =
        paso("consulta",
             [&] { sql = ConsultaDeClave(sistema.Datos(), QStringLiteral("*"), clave); }) &&
        paso("lectura",
             [&] {
                 sistema.Datos().AbreRecordset(sql, rs, sistema.Datos().Conexion(),
                                               TipoCursor::Dinamico, TipoBloqueo::Optimista,
                                               OpcionesRecordset::SinEspecificar);
             }) &&
        paso("lectura", [&] { sinFilas = EstaAlPrincipio(rs); }) &&
        (sinFilas ? paso("fila nueva", [&] { rs.AddNew(); })
                  : paso("lectura", [&] { rs.MoveFirst(); })) &&
        paso("Grupo", [&] { rs.Asigna(QStringLiteral("Grupo"), QStringLiteral("DATOS")); }) &&
        paso("Clave", [&] { rs.Asigna(QStringLiteral("Clave"), RecortaEspacios(clave)); }) &&
        paso("Valor",
             [&] {
                 rs.Asigna(QStringLiteral("Valor"),
                           RecortaEspacios(sistema.Util().ATexto(valor).toString()));
             }) &&
        paso("grabación",
             [&] {
                 rs.Update();
                 g.guardada = true;
             }) &&
        paso("cierre", [&] { sistema.Datos().CierraRecordset(rs); });
    return sigue && completo;
}

}  // namespace ModGlobal
