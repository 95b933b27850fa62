#include "app/corrida/RecorridoEnBloques.h"

#include "app/corrida/Corrida.h"
#include "app/corrida/ResumenProceso.h"
#include "components/ClsDatos.h"
#include "components/Recordset.h"
#include "components/datos/LiteralSql.h"

void RecorridoEnBloques::Recorre(Corrida& c) {
    qsizetype indice = 0;
    c.remitos.MoveFirst();
    while (!c.remitos.Eof()) {
        if (c.Interrumpida()) {
            c.DejaDesde(indice);
            break;
        }
        ClavesDeTabla claves = SentenciasRemito::ClavesDeInsumos();
        const std::vector<Remito> bloque = Anuncia(c, indice, claves);
        if (c.Detenida()) {
            c.resumen.remitosSinIntentar += static_cast<qsizetype>(bloque.size());
            continue;
        }
        // Where the next block starts, whatever this one leaves the selection on.
        const qsizetype siguiente = c.remitos.Posicion();
        try {
            std::vector<Recordset> insumos;
            std::vector<bool> leidos(claves.claves.size(), false);
            try {
                insumos = c.datos.LeePorClaves(claves);
                leidos.assign(insumos.size(), true);
            } catch (const ErrorDeSesion&) {
                throw;
            } catch (const ErrorSistema&) {
                insumos.resize(claves.claves.size());
            }
            if (!insumos.empty() && leidos.back()) c.insumos = insumos.back();
            Escribe(c, bloque, insumos, leidos);
            c.remitos.MueveA(siguiente);
            if (grupo_ && grupo_->Vencido()) {
                grupo_->Confirma();
                grupo_.reset();
            }
        } catch (const ErrorDeSesion& error) {
            // This block's vouchers are counted as not confirmed: the walk goes on after it.
            c.remitos.MueveA(siguiente);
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

// Each voucher of the next block is shown, logged and yielded for before its line items are
// read.
std::vector<RecorridoEnBloques::Remito> RecorridoEnBloques::Anuncia(Corrida& c, qsizetype& indice,
                                                                    ClavesDeTabla& claves) {
    std::vector<Remito> bloque;
    while (!c.remitos.Eof() && bloque.size() < size_t{kRemitosPorBloque}) {
        Remito r;
        r.fila = c.remitos.Posicion();
        try {
            c.Anuncia(indice++);
            // A key that has no literal could not be asked for: it stays out alone.
            QVariantList clave = SentenciasRemito::ClaveDeInsumos(c.remitos);
            for (qsizetype k = 0; k < clave.size(); ++k)
                ValorDeLiteral(clave[k], claves.delimitadores.value(k));
            claves.claves.push_back(std::move(clave));
            r.consulta = static_cast<int>(claves.claves.size() - 1);
        } catch (const ErrorSistema&) {
            ++c.resumen.fallasInsumos;
        }
        bloque.push_back(r);
        c.remitos.MoveNext();
    }
    return bloque;
}

void RecorridoEnBloques::Escribe(Corrida& c, const std::vector<Remito>& bloque,
                                 std::vector<Recordset>& insumos, const std::vector<bool>& leidos) {
    std::vector<const Remito*> conInsumos;
    std::vector<QVariantList> claves;
    for (const Remito& r : bloque) {
        if (r.consulta < 0) continue;
        if (!leidos[static_cast<size_t>(r.consulta)]) {
            ++c.resumen.fallasInsumos;
        } else if (!insumos[static_cast<size_t>(r.consulta)].Bof()) {
            c.remitos.MueveA(r.fila);
            conInsumos.push_back(&r);
            claves.push_back(c.Clave());
        }
    }
    if (conInsumos.empty()) return;
    const auto pendientes = static_cast<qsizetype>(conInsumos.size());
    std::vector<bool> completos;
    try {
        if (!grupo_) {
            grupo_.emplace(c.datos, c.resumen, c.diario);
            c.verificacion.AlAbrirGrupo();
        }
        completos = c.verificacion.YaTienenMovimientos(claves);
    } catch (const ErrorDeSesion&) {
        c.resumen.fallasRemito += pendientes;
        throw;
    } catch (const ErrorSistema&) {
        c.resumen.fallasRemito += pendientes;
        return;
    }
    std::vector<Corrida::Sentencias> deRemitos;
    for (size_t k = 0; k < conInsumos.size(); ++k) {
        if (completos[k]) {
            ++c.resumen.remitosOmitidos;
            continue;
        }
        c.remitos.MueveA(conInsumos[k]->fila);
        deRemitos.push_back(c.Arma(insumos[static_cast<size_t>(conInsumos[k]->consulta)]));
    }
    std::vector<std::vector<Rechazo>> rechazos;
    try {
        rechazos = c.datos.Inserta(Corrida::Movimientos(deRemitos));
    } catch (const ErrorDeSesion&) {
        c.resumen.fallasRemito += static_cast<qsizetype>(deRemitos.size());
        throw;
    }
    for (size_t i = 0; i < rechazos.size(); ++i) {
        const auto [escritos, rechazados] = c.Cuenta(deRemitos[i], rechazos[i]);
        grupo_->Agrega(deRemitos[i].remito, escritos, rechazados);
        grupo_->Anota(deRemitos[i].remito, Corrida::Escritas(deRemitos[i], rechazos[i]));
    }
}
