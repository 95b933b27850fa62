#include "app/Simulacion.h"

#include <optional>

#include "app/LineaDeComandos.h"
#include "app/Lote.h"
#include "app/ProcesoRemitos.h"
#include "app/Seleccion.h"
#include "app/SentenciasRemito.h"
#include "components/ClsDatos.h"
#include "components/ErrorSistema.h"
#include "components/Recordset.h"
#include "services/ModGlobal.h"

namespace {

const QString kPrograma = QStringLiteral("remitos-stock");

QString Texto(const QVariant& valor) {
    return valor.isNull() ? QString() : valor.toString();
}

// A comment ends at the line's end: a value with a line break must not end it early.
QString Comentario(QString texto) {
    texto.replace(u'\r', u' ').replace(u'\n', u' ');
    return QStringLiteral("-- ") + texto + u'\n';
}

}  // namespace

bool Simulacion::Totales::HuboFallas() const {
    return seleccionFallida || noArmados > 0 || fallasInsumos > 0 || fallasRemito > 0 ||
           fechasIlegibles > 0 || fechasSinRevisar;
}

Simulacion::Simulacion(std::FILE* salida, Lote& avisos) : salida_(salida), avisos_(avisos) {}

void Simulacion::Imprime(const QString& texto) {
    std::fputs(texto.toUtf8().constData(), salida_);
}

void Simulacion::Recorre(ClsDatos& datos) {
    Recordset remitos, insumos;
    try {
        Seleccion::Abre(datos, remitos);
    } catch (const ErrorSistema& error) {
        totales_.seleccionFallida = true;
        avisos_.Avisa(kPrograma + QStringLiteral(": no se pudieron leer los remitos pendientes: ") +
                      error.TextoCompleto());
        return;
    }
    MuestraFechasIlegibles(datos);
    if (remitos.Bof()) return;
    std::optional<SentenciasRemito::ColumnasRemito> columnas;
    try {
        columnas.emplace(remitos);
    } catch (const ErrorSistema&) {
    }
    remitos.MoveFirst();
    while (!remitos.Eof()) {
        ++totales_.remitos;
        try {
            MuestraRemito(datos, remitos, columnas ? &*columnas : nullptr, insumos);
        } catch (const ErrorSistema& error) {
            // The run leaves such a voucher pending as well.
            ++totales_.fallasRemito;
            Imprime(Comentario(QStringLiteral("  remito ilegible: ") + error.TextoCompleto()));
        }
        remitos.MoveNext();
    }
}

// The run would leave them behind as well, and say so.
void Simulacion::MuestraFechasIlegibles(ClsDatos& datos) {
    Seleccion::SinFecha sinFecha;
    try {
        sinFecha = Seleccion::FechasIlegibles(datos);
    } catch (const ErrorSistema& error) {
        totales_.fechasSinRevisar = true;
        Imprime(
            Comentario(QStringLiteral("no se pudieron buscar los remitos con fecha ilegible: ") +
                       error.TextoCompleto()));
        return;
    }
    totales_.fechasIlegibles = sinFecha.cantidad;
    if (sinFecha.cantidad == 0) return;
    Imprime(u'\n' + Comentario(QStringLiteral("%1 remitos con fecha ilegible, sin procesar:")
                                   .arg(sinFecha.cantidad)));
    for (const QString& remito : sinFecha.remitos)
        Imprime(Comentario(QStringLiteral("  ") + remito));
    if (sinFecha.cantidad > sinFecha.remitos.size())
        Imprime(Comentario(
            QStringLiteral("  y %1 más").arg(sinFecha.cantidad - sinFecha.remitos.size())));
}

void Simulacion::MuestraRemito(ClsDatos& datos, const Recordset& remito,
                               const SentenciasRemito::ColumnasRemito* columnas,
                               Recordset& insumos) {
    Imprime(QStringLiteral("\n") +
            Comentario(Texto(remito.Valor(QStringLiteral("Tc"))) +
                       Texto(remito.Valor(QStringLiteral("IdComprobante"))) +
                       QStringLiteral(" (IdComplemento ") +
                       Texto(remito.Valor(QStringLiteral("IdComplemento"))) + u')'));
    try {
        datos.AbreRecordset(SentenciasRemito::Insumos(datos, remito), insumos);
    } catch (const ErrorSistema& error) {
        insumos.Cierra();
        ++totales_.fallasInsumos;
        Imprime(Comentario(QStringLiteral("  no se pudieron leer sus insumos: ") +
                           error.TextoCompleto()));
        return;
    }
    if (insumos.Bof()) {
        ++totales_.sinInsumos;
        Imprime(Comentario(QStringLiteral("  sin insumos: ningún movimiento")));
        return;
    }
    for (const SentenciasRemito::Armada& a :
         SentenciasRemito::DeRemito(remito, columnas, insumos)) {
        std::optional<ErrorSistema> error = a.error;
        if (!error) {
            try {
                Imprime(SentenciasRemito::Movimiento(datos, a.valores) + QStringLiteral(";\n"));
                ++totales_.movimientos;
                continue;
            } catch (const ErrorSistema& e) {
                error = e;
            }
        }
        ++totales_.noArmados;
        Imprime(Comentario(QStringLiteral("  secuencia %1: no se puede armar la sentencia: %2")
                               .arg(a.secuencia)
                               .arg(error->TextoCompleto())));
    }
}

void Simulacion::ImprimeTotales() {
    const Totales& t = totales_;
    QString texto =
        QStringLiteral("Simulación: %1 remitos pendientes (%2 sin insumos), %3 movimientos")
            .arg(t.remitos)
            .arg(t.sinInsumos)
            .arg(t.movimientos);
    if (t.noArmados > 0) texto += QStringLiteral(", %1 sentencias sin armar").arg(t.noArmados);
    if (t.fallasInsumos > 0)
        texto += QStringLiteral(", %1 remitos sin leer insumos").arg(t.fallasInsumos);
    if (t.fallasRemito > 0) texto += QStringLiteral(", %1 remitos ilegibles").arg(t.fallasRemito);
    if (t.seleccionFallida) texto += QStringLiteral(", sin poder leer los remitos pendientes");
    if (t.fechasIlegibles > 0)
        texto += QStringLiteral(", %1 remitos con fecha ilegible").arg(t.fechasIlegibles);
    if (t.fechasSinRevisar)
        texto += QStringLiteral(", sin poder buscar los remitos con fecha ilegible");
    texto += QStringLiteral("; no se escribió nada en la base de datos.");
    Imprime(u'\n' + Comentario(texto));
    std::fflush(salida_);
    avisos_.Avisa(texto);
}

int Simulacion::Corre(ModGlobal::Sistema& sistema, const QString& parametros,
                      const OpcionesDeCorrida& /*opciones*/) {
    Lote avisos(stderr, false);
    ArranqueSinVentana arranque(sistema, avisos);
    // The start-up opens the database read-only.
    if (!arranque.Arranca(parametros, LineaDeComandos::Modo::Simulacion))
        return CodigoSalida::SinConexion;
    ClsDatos& datos = sistema.Datos();
    Simulacion simulacion(stdout, avisos);
    simulacion.Imprime(
        Comentario(QStringLiteral("Simulación: sentencias que el proceso ejecutaría; además "
                                  "grabaría DescargaStockRemitos = SI y una línea por remito en ") +
                   ProcesoRemitos::kNombreLog));
    simulacion.Recorre(datos);
    simulacion.ImprimeTotales();
    return simulacion.Resultado().HuboFallas() || avisos.ErroresInformados() > 0
               ? CodigoSalida::ConFallas
               : CodigoSalida::Bien;
}
