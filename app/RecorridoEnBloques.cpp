/*
 * Walks the selected vouchers block by block, so that the line items of a block are read with one
 * call and its movements are written with another. For each block, Anuncia builds the queries,
 * AbreRecordsets runs them, and Escribe skips vouchers that already have movements and sends the
 * rest. All steps share the cursor c.remitos, which Escribe moves back over the block. The open
 * transaction group in grupo_ can span several blocks and is confirmed only between them or at the
 * end.
 */
#include "app/RecorridoEnBloques.h"

#include "app/Corrida.h"
#include "app/ResumenProceso.h"
#include "components/ClsDatos.h"
#include "components/Recordset.h"

void RecorridoEnBloques::Recorre(Corrida& c) {
    qsizetype indice = 0;
    c.remitos.MoveFirst();
    try {
        while (!c.remitos.Eof()) {
            QStringList consultas;
            const std::vector<Remito> bloque = Anuncia(c, indice, consultas);
            std::vector<Recordset> insumos;
            std::vector<bool> leidos;
            c.datos.AbreRecordsets(consultas, insumos, leidos);
            if (!insumos.empty() && leidos.back()) c.insumos = insumos.back();
            // Anuncia left the cursor on the first row of the next block; Escribe moves it back,
            // so without this position the loop would repeat or skip vouchers.
            const qsizetype siguiente = c.remitos.Posicion();
            Escribe(c, bloque, insumos, leidos);
            c.remitos.MueveA(siguiente);
            if (grupo_ && grupo_->Vencido()) {
                grupo_->Confirma();
                grupo_.reset();
            }
        }
        if (grupo_) grupo_->Confirma();
    } catch (const ConexionPerdida&) {
        c.resumen.conexionPerdida = true;
    }
    grupo_.reset();
}

// Each voucher of the next block is shown, logged and yielded for before its line items are
// read.
std::vector<RecorridoEnBloques::Remito> RecorridoEnBloques::Anuncia(Corrida& c, qsizetype& indice,
                                                                    QStringList& consultas) {
    std::vector<Remito> bloque;
    while (!c.remitos.Eof() && bloque.size() < size_t{kRemitosPorBloque}) {
        Remito r;
        r.fila = c.remitos.Posicion();
        try {
            c.Anuncia(indice++);
            consultas << SentenciasRemito::Insumos(c.datos, c.remitos);
            // Index into consultas, not into the block: if the second of three vouchers fails to
            // build its query, the third has index 1 though its place in the block is 2.
            r.consulta = static_cast<int>(consultas.size() - 1);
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
            // Clave takes no row argument, so the cursor must stand on this voucher first.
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
            grupo_.emplace(c.datos, c.resumen);
            c.verificacion.AlAbrirGrupo();
        }
        completos = c.verificacion.YaTienenMovimientos(claves);
    } catch (const ConexionPerdida&) {
        c.resumen.fallasRemito += pendientes;
        throw;
    } catch (const ErrorSistema&) {
        c.resumen.fallasRemito += pendientes;
        return;
    }
    std::vector<QStringList> sentencias;
    // Runs parallel to sentencias, not to conInsumos, because completed vouchers are skipped.
    std::vector<qsizetype> noArmadas;
    for (size_t k = 0; k < conInsumos.size(); ++k) {
        if (completos[k]) {
            ++c.resumen.remitosOmitidos;
            continue;
        }
        c.remitos.MueveA(conInsumos[k]->fila);
        Corrida::Sentencias s = c.Arma(insumos[static_cast<size_t>(conInsumos[k]->consulta)]);
        sentencias.push_back(std::move(s.textos));
        noArmadas.push_back(s.noArmadas);
    }
    std::vector<std::vector<bool>> hechas;
    try {
        hechas = c.datos.EjecutaGrupos(sentencias);
    } catch (const ConexionPerdida&) {
        // Only the vouchers sent count here; the omitted ones are already in remitosOmitidos.
        c.resumen.fallasRemito += static_cast<qsizetype>(sentencias.size());
        throw;
    }
    for (size_t i = 0; i < hechas.size(); ++i) {
        // Starts from the line items that could not be built: with 1 of those and results true,
        // false, true, it ends at 2 written and 2 rejected.
        qsizetype escritos = 0, rechazados = noArmadas[i];
        for (bool h : hechas[i]) h ? ++escritos : ++rechazados;
        grupo_->Agrega(escritos, rechazados);
    }
}
