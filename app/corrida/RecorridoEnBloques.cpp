#include "app/corrida/RecorridoEnBloques.h"

#include "app/corrida/Corrida.h"
#include "app/corrida/ResumenProceso.h"
#include "app/corrida/SentenciasRemito.h"
#include "components/ClsDatos.h"
#include "components/datos/LiteralSql.h"
#include "components/Recordset.h"

void RecorridoEnBloques::Recorre(Corrida& c) {
    plan_ = SentenciasRemito::Plan();
    qsizetype indice = 0;
    c.remitos.MoveFirst();
    while (!c.remitos.Eof()) {
        const std::vector<Remito> bloque = Anuncia(c, indice);
        if (c.Detenida()) {
            c.resumen.remitosSinIntentar += static_cast<qsizetype>(bloque.size());
            continue;
        }
        try {
            Escribe(c, bloque);
            if (grupo_ && grupo_->Vencido()) {
                grupo_->Confirma();
                grupo_.reset();
            }
        } catch (const ErrorDeSesion& error) {
            // This block's vouchers are counted as not confirmed: the walk goes on after it.
            grupo_.reset();
            c.Detiene(error);
            if (c.resumen.conexionPerdida) return;
        }
    }
    try {
        if (grupo_) grupo_->Confirma();
    } catch (const ErrorDeSesion& error) {
        c.Detiene(error);
    }
    grupo_.reset();
}

// Each voucher of the next block is shown, logged and yielded for before the block is written.
// One whose values have no literal could not travel: it is rejected alone.
std::vector<RecorridoEnBloques::Remito> RecorridoEnBloques::Anuncia(Corrida& c, qsizetype& indice) {
    std::vector<Remito> bloque;
    qsizetype vistos = 0;
    while (!c.remitos.Eof() && vistos < kRemitosPorBloque) {
        ++vistos;
        try {
            c.Anuncia(indice++);
            Remito r{c.Nombre(), SentenciasRemito::ValoresDelRemito(c.remitos, *c.columnas)};
            try {
                for (qsizetype k = 0; k < r.valores.size(); ++k)
                    ValorDeLiteral(r.valores[k], plan_.delimitadores.value(k));
                bloque.push_back(std::move(r));
            } catch (const ErrorSistema& e) {
                c.Rechaza(r.nombre, 0, e);
            }
        } catch (const ErrorSistema&) {
            ++c.resumen.fallasRemito;  // a voucher row without the fields the run reads
        }
        c.remitos.MoveNext();
    }
    return bloque;
}

void RecorridoEnBloques::Escribe(Corrida& c, const std::vector<Remito>& bloque) {
    if (bloque.empty()) return;
    std::vector<QVariantList> valores;
    valores.reserve(bloque.size());
    for (const Remito& r : bloque) valores.push_back(r.valores);
    std::vector<ResultadoDeRemito> resultados;
    try {
        if (!grupo_) grupo_.emplace(c.datos, c.resumen);
        resultados = c.datos.EscribeBloque(plan_, valores);
    } catch (const ErrorDeSesion&) {
        c.resumen.fallasRemito += static_cast<qsizetype>(bloque.size());
        throw;
    } catch (const ErrorSistema&) {
        c.resumen.fallasRemito += static_cast<qsizetype>(bloque.size());
        return;
    }
    for (size_t i = 0; i < resultados.size(); ++i) {
        const ResultadoDeRemito& r = resultados[i];
        switch (r.estado) {
            case ResultadoDeRemito::Estado::Escrito:
                grupo_->Agrega(r.movimientos);
                break;
            case ResultadoDeRemito::Estado::YaTenia:
                ++c.resumen.remitosOmitidos;
                break;
            case ResultadoDeRemito::Estado::SinInsumos:
                break;
            case ResultadoDeRemito::Estado::Rechazado:
                c.Rechaza(bloque[i].nombre, 0,
                          r.motivo
                              ? *r.motivo
                              : ErrorSistema(NroError::BaseDeDatos, QStringLiteral("rechazado")));
                break;
        }
    }
}
