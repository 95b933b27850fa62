#include <cmath>
#include <limits>

#include "components/ClsUtil.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"
#include "services/Parametros.h"

namespace ModGlobal {
namespace {

bool EsSi(const QString& texto) {
    return texto.compare(QStringLiteral("SI"), Qt::CaseInsensitive) == 0;
}

// Nearest whole number with ties to even, as the classic conversion to a 32-bit integer
// rounds; a result outside the 32-bit range is an overflow.
qint32 AEntero32(double valor) {
    double entero = std::round(valor);
    if (std::fabs(valor - std::trunc(valor)) == 0.5) entero = 2.0 * std::round(valor / 2.0);
    if (!(entero >= std::numeric_limits<qint32>::min() &&
          entero <= std::numeric_limits<qint32>::max()))
        throw ErrorSistema(NroError::Desbordamiento, QStringLiteral("Desbordamiento"),
                           QStringLiteral("CargaOpciones"));
    return static_cast<qint32>(entero);
}

}  // namespace

// No error handling of its own: a failure ends the load at that step and goes to the
// start-up, with the options already read keeping their new values.
void CargaOpciones(Sistema& s, const QString& carpeta) {
    Opciones& o = s.LasOpciones();
    Valores& m = s.Modulo();
    ClsUtil& util = s.Util();
    const auto Cfg = [&s](const QString& clave) { return ModGlobal::Cfg(s, clave); };
    o.MostrarStockEnConsultas =
        EsSi(util.ATexto(Cfg(QStringLiteral("MostrarStockenConsultas"))).toString());
    o.TituloClientes = RecortaEspacios(Cfg(QStringLiteral("TituloClientes")));
    o.TituloProveedores = RecortaEspacios(Cfg(QStringLiteral("TituloProveedores")));
    o.ArchivoTareas = carpeta + QStringLiteral("CVDOCTareas.cvx");
    o.ExigeClaveConsultaLike = EsSi(Cfg(QStringLiteral("EXIGECLAVECONSULTALIKEARTICULOS")));
    o.UsaConsultaLike = EsSi(Cfg(QStringLiteral("UsaConsultaLike")));
    o.CantidadDecimales = Cfg(QStringLiteral("CantidadDecimales"));
    // The stored key is spelled this way in existing databases.
    o.UsaMultiplesMonedas = EsSi(Cfg(QStringLiteral("UsaMultilesMonedas")));
    o.UsaFacturaProforma = EsSi(Cfg(QStringLiteral("UsaFacturaProforma")));
    o.UnidadMedidaM3 = RecortaEspacios(Cfg(QStringLiteral("UNIDADDEMEDIDA_M3")));
    o.UnidadMedidaBL = RecortaEspacios(Cfg(QStringLiteral("UNIDADDEMEDIDA_BL")));
    o.UnidadMedidaKG = RecortaEspacios(Cfg(QStringLiteral("UNIDADDEMEDIDA_KG")));
    o.MarcaOpciones = true;
    m.ColorFondo = AEntero32(util.ANumero(Cfg(QStringLiteral("CFondo"))));
    m.ColorLetra = AEntero32(util.ANumero(Cfg(QStringLiteral("CLetra"))));
    if (m.ColorFondo == 0) m.ColorFondo = 0xFFFF00;
    o.ModuloOrdenDeTrabajo = RecortaEspacios(Cfg(QStringLiteral("ModuloOrdenDeTrabajo")))
                                 .compare(QStringLiteral("NO"), Qt::CaseInsensitive) != 0;
}

}  // namespace ModGlobal
