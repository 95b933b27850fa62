/*
 * Gives the walks over the vouchers their common steps for the row that remitos stands on:
 * announcing it, reading its key and building its statements. The objects are held by reference,
 * so they have to outlive the Corrida.
 */
#include "app/Corrida.h"

#include "app/InterfazProceso.h"
#include "app/ResumenProceso.h"
#include "components/ClsDatos.h"
#include "components/Recordset.h"

namespace {
QString Texto(const QVariant& valor) {
    // A NULL column reads as empty text, so a voucher with Tc "RM" and a NULL number is logged as
    // "RM".
    return valor.isNull() ? QString() : valor.toString();
}
}  // namespace

Corrida::Corrida(ClsDatos& datos_, InterfazProceso& interfaz_, ResumenProceso& resumen_,
                 Recordset& remitos_, Recordset& insumos_,
                 std::function<void(const QString&)> registra)
    : datos(datos_),
      interfaz(interfaz_),
      resumen(resumen_),
      remitos(remitos_),
      insumos(insumos_),
      verificacion(datos_),
      registra_(std::move(registra)) {}

void Corrida::Anuncia(qsizetype indice) {
    interfaz.Cede();
    interfaz.AvanceRemito(indice, resumen.remitos);
    const QString tc = Texto(remitos.Valor(QStringLiteral("Tc")));
    const QString comprobante = Texto(remitos.Valor(QStringLiteral("IdComprobante")));
    interfaz.MuestraEstado(QStringLiteral("Procesando... ") + tc + comprobante);
    registra_(tc + comprobante);
}

QVariantList Corrida::Clave() const {
    return {remitos.Valor(QStringLiteral("IdComplemento")), remitos.Valor(QStringLiteral("Tc")),
            remitos.Valor(QStringLiteral("IdComprobante"))};
}

Corrida::Sentencias Corrida::Arma(Recordset& deInsumos) const {
    Sentencias s;
    // An empty columnas is passed on as a null pointer; otherwise the pointer leads into this
    // Corrida's own member.
    for (const SentenciasRemito::Armada& a :
         SentenciasRemito::DeRemito(datos, remitos, columnas ? &*columnas : nullptr, deInsumos)) {
        if (a.error)
            ++s.noArmadas;  // this line item has no movement; its number is skipped
        else
            s.textos << a.sentencia;
    }
    return s;
}
