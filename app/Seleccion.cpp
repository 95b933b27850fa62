#include "app/Seleccion.h"

#include "app/SentenciasRemito.h"
#include "components/ClsDatos.h"

namespace Seleccion {

void Abre(ClsDatos& datos, Recordset& remitos) {
    // The cut-off must compare as a date also in an embedded file made elsewhere.
    if (!datos.ComparaComoFecha("V_MV_Cpte", "FECHA"))
        throw ErrorSistema(NroError::BaseDeDatos,
                           QStringLiteral("No se pudo comparar V_MV_Cpte.FECHA como fecha"),
                           QStringLiteral("ProcesoRemitos"));
    datos.AbreRecordset(SentenciasRemito::Seleccion(datos), remitos, nullptr,
                        TipoCursor::SoloAdelante, TipoBloqueo::SoloLectura,
                        OpcionesRecordset::SinEspecificar);
}

}  // namespace Seleccion
