#include "app/corrida/RecorridoEnBloques.h"

#include <algorithm>

#include "app/corrida/Corrida.h"
#include "app/corrida/ResumenProceso.h"
#include "app/corrida/SentenciasRemito.h"
#include "components/ClsDatos.h"
#include "components/Recordset.h"
#include "components/datos/LiteralSql.h"

void RecorridoEnBloques::Recorre(Corrida& c) {
    plan_ = SentenciasRemito::Plan();
    plan_.conFilas = c.diario != nullptr;
    try {
        porBloque_ = std::max(1, c.datos.RemitosPorBloque(plan_));
    } catch (const ErrorSistema&) {
        porBloque_ = kRemitosPorBloque;
    }
    qsizetype indice = 0;
    c.remitos.MoveFirst();
    while (!c.remitos.Eof()) {
        if (c.Interrumpida()) {
            c.DejaDesde(indice);
            break;
        }
        const std::vector<Remito> bloque = Anuncia(c, indice);
        if (c.Detenida()) {
            c.resumen.remitosSinIntentar += static_cast<qsizetype>(bloque.size());
            continue;
        }
        try {
            Escribe(c, bloque);
            if (grupo_ && grupo_->Vencido()) {
                grupo_->Confirma();
                CierraGrupo();
            }
        } catch (const ErrorDeSesion& error) {
            // This block's vouchers are counted as not confirmed: the walk goes on after it.
            CierraGrupo();
            c.Detiene(error);
            if (c.resumen.conexionPerdida) return;
        }
    }
    try {
        if (grupo_) grupo_->Confirma();
    } catch (const ErrorDeSesion& error) {
        c.Detiene(error);
    }
    CierraGrupo();
}

void RecorridoEnBloques::CierraGrupo() {
    grupo_.reset();
    delGrupo_.clear();
}

// Each voucher of the next block is shown, logged and yielded for before the block is written.
// One whose values have no literal could not travel: it is rejected alone. A signal ends the
// block where it came.
std::vector<RecorridoEnBloques::Remito> RecorridoEnBloques::Anuncia(Corrida& c, qsizetype& indice) {
    std::vector<Remito> bloque;
    qsizetype vistos = 0;
    while (!c.remitos.Eof() && vistos < porBloque_) {
        // A signal ends the block at the vouchers already shown: they are written, no more.
        if (vistos > 0 && c.Interrumpida()) break;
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
        c.Avanza();
    }
    return bloque;
}

void RecorridoEnBloques::Escribe(Corrida& c, std::vector<Remito> bloque) {
    while (!bloque.empty()) {
        std::vector<QVariantList> valores;
        valores.reserve(bloque.size());
        for (const Remito& r : bloque) valores.push_back(r.valores);
        std::vector<ResultadoDeRemito> resultados;
        try {
            if (!grupo_) grupo_.emplace(c.datos, c.resumen, c.diario);
            resultados = c.datos.EscribeBloque(plan_, valores);
        } catch (const TransaccionPerdida& e) {
            // The group is gone: its vouchers and the rest of this block go again, in a new one.
            const size_t k =
                std::min(static_cast<size_t>(std::max<qsizetype>(e.remito, 0)), bloque.size() - 1);
            c.Rechaza(bloque[k].nombre, 0, e);
            std::vector<Remito> otra = std::move(delGrupo_);
            for (size_t i = 0; i < bloque.size(); ++i)
                if (i != k) otra.push_back(std::move(bloque[i]));
            if (grupo_) grupo_->Descarta();
            CierraGrupo();
            bloque = std::move(otra);
            continue;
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
                    grupo_->Anota(bloque[i].nombre, r.filas);
                    delGrupo_.push_back(bloque[i]);
                    break;
                case ResultadoDeRemito::Estado::YaTenia:
                    ++c.resumen.remitosOmitidos;
                    break;
                case ResultadoDeRemito::Estado::SinInsumos:
                    break;
                case ResultadoDeRemito::Estado::Rechazado:
                    c.Rechaza(bloque[i].nombre, 0,
                              r.motivo ? *r.motivo
                                       : ErrorSistema(NroError::BaseDeDatos,
                                                      QStringLiteral("rechazado")));
                    break;
            }
        }
        return;
    }
}
