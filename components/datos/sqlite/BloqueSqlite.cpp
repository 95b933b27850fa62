// SQLite: the movements of each voucher written by the engine from its own rows, one
// prepared INSERT ... SELECT per voucher under a savepoint of its own. Only the voucher's
// values are bound (as their literals denote); the line items are never read into the program.
// Where no index serves the line items' key, they are found through the map of keys to rowids
// (made in this transaction, under the write lock, so no other connection changes the table
// while it is used).

#include <sqlite3.h>

#include <algorithm>

#include "components/datos/sqlite/SesionSqlite.h"

namespace {

QString Identificador(const QString& nombre) {
    return u'"' + QString(nombre).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString Parametro(int valor) {
    return QStringLiteral("?%1").arg(valor + 1);
}

}  // namespace

QString SesionSqlite::SentenciaDeBloque(const PlanDeMovimientos& plan) {
    ClavesDeTabla claves;
    claves.tabla = plan.insumos;
    claves.columnas = plan.columnasInsumos;
    const QString porMapa = ConsultaPorMapa(claves);
    QString origen, orden;
    QStringList condicion;
    if (!porMapa.isEmpty()) {
        const MapaDeClaves& mapa = mapas_[plan.insumos];
        for (size_t c = 0; c < plan.claveInsumos.size(); ++c)
            condicion << QStringLiteral("m.k%1 = ").arg(c) + Parametro(plan.claveInsumos[c]);
        origen = QStringLiteral("temp.") + Identificador(mapa.actual) +
                 QStringLiteral(" m JOIN main.") + Identificador(plan.insumos) +
                 QStringLiteral(" t ON t.rowid = m.r");
        orden = QStringLiteral("m.r");
    } else {
        for (size_t c = 0; c < plan.claveInsumos.size(); ++c)
            condicion << QStringLiteral("t.") + plan.columnasInsumos[static_cast<qsizetype>(c)] +
                             QStringLiteral(" = ") + Parametro(plan.claveInsumos[c]);
        origen = plan.insumos + QStringLiteral(" t");
        orden = OrdenDeFilas(plan.insumos);
        orden = orden.isEmpty() ? QStringLiteral("1")
                                : QStringLiteral("t.") +
                                      orden.replace(QStringLiteral(", "), QStringLiteral(", t."));
    }
    QStringList yaTiene;
    for (size_t c = 0; c < plan.claveExistentes.size(); ++c)
        yaTiene << QStringLiteral("s.") + plan.columnasExistentes[static_cast<qsizetype>(c)] +
                       QStringLiteral(" IS ") + Parametro(plan.claveExistentes[c]);
    QStringList destino, valores;
    for (const PlanDeMovimientos::Columna& c : plan.columnas) {
        destino << c.nombre;
        switch (c.origen) {
            case PlanDeMovimientos::Origen::Remito:
                valores << Parametro(c.indice);
                break;
            case PlanDeMovimientos::Origen::Insumo:
                valores << QStringLiteral("t.") + c.fuente;
                break;
            case PlanDeMovimientos::Origen::InsumoNegado:
                valores << QStringLiteral("-1 * t.") + c.fuente;
                break;
            case PlanDeMovimientos::Origen::Secuencia:
                valores << QStringLiteral("ROW_NUMBER() OVER (ORDER BY ") + orden + u')';
                break;
            case PlanDeMovimientos::Origen::Constante:
                valores << Literal(c.fuente, c.delimitador);
                break;
        }
    }
    return QStringLiteral("INSERT INTO ") + plan.movimientos + QStringLiteral(" (") +
           destino.join(u',') + QStringLiteral(") SELECT ") + valores.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM ") + origen + QStringLiteral(" WHERE ") +
           condicion.join(QStringLiteral(" AND ")) +
           QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ") + plan.existentes +
           QStringLiteral(" s WHERE ") + yaTiene.join(QStringLiteral(" AND ")) + u')';
}

std::vector<ResultadoDeRemito> SesionSqlite::EscribeBloque(
    const PlanDeMovimientos& plan, const std::vector<QVariantList>& remitos) {
    std::vector<ResultadoDeRemito> resultados(remitos.size());
    if (remitos.empty()) return resultados;
    const QString sql = SentenciaDeBloque(plan);
    QVariantList valores;
    for (size_t r = 0; r < remitos.size(); ++r) {
        ResultadoDeRemito& suyo = resultados[r];
        try {
            valores.clear();
            for (qsizetype v = 0; v < plan.delimitadores.size(); ++v)
                valores << ValorDeLiteral(remitos[r].value(v), plan.delimitadores[v]);
        } catch (const ErrorSistema& e) {
            suyo.estado = ResultadoDeRemito::Estado::Rechazado;
            suyo.motivo = e;
            continue;
        }
        const bool marcado = enTransaccion_ && MarcaGrupo();
        try {
            ExigeTransaccionViva(sql);
            suyo.movimientos = EjecutaConValores(sql, valores);
        } catch (const ErrorDeSesion&) {
            throw;
        } catch (const ErrorSistema& e) {
            if (!TransaccionViva()) {
                TransaccionPerdida perdida(e);
                perdida.remito = static_cast<qsizetype>(r);
                throw perdida;
            }
            if (marcado) DeshaceGrupo();
            suyo.estado = YaTiene(plan, remitos[r], {}) ? ResultadoDeRemito::Estado::YaTenia
                                                        : ResultadoDeRemito::Estado::Rechazado;
            if (suyo.estado == ResultadoDeRemito::Estado::Rechazado) suyo.motivo = e;
            continue;
        }
        if (marcado) LiberaGrupo();
        if (suyo.movimientos == 0)
            suyo.estado = YaTiene(plan, remitos[r], {}) ? ResultadoDeRemito::Estado::YaTenia
                                                        : ResultadoDeRemito::Estado::SinInsumos;
        else if (plan.conFilas)
            suyo.filas = LeeEscritas(plan, valores);
    }
    return resultados;
}

// The voucher's movements as the table holds them now: in the writing transaction, after the
// re-check found none, they are the ones just written.
std::vector<QVariantList> SesionSqlite::LeeEscritas(const PlanDeMovimientos& plan,
                                                    const QVariantList& valores) {
    QStringList columnas, condicion;
    QString secuencia;
    int usados = 0;  // the statement's markers: the first values, by their number
    for (const PlanDeMovimientos::Columna& c : plan.columnas) {
        columnas << c.nombre;
        if (c.origen == PlanDeMovimientos::Origen::Secuencia) secuencia = c.nombre;
        if (c.origen == PlanDeMovimientos::Origen::Remito &&
            std::find(plan.claveExistentes.begin(), plan.claveExistentes.end(), c.indice) !=
                plan.claveExistentes.end()) {
            condicion << c.nombre + QStringLiteral(" IS ") + Parametro(c.indice);
            usados = std::max(usados, c.indice + 1);
        }
    }
    const Filas f = LeeConValores(
        QStringLiteral("SELECT ") + columnas.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
            plan.movimientos + QStringLiteral(" WHERE ") + condicion.join(QStringLiteral(" AND ")) +
            (secuencia.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + secuencia),
        valores.mid(0, usados));
    std::vector<QVariantList> filas;
    const qsizetype n = f.nombres.size();
    for (qsizetype i = 0; i < f.filas; ++i)
        filas.emplace_back(f.valores.begin() + i * n, f.valores.begin() + (i + 1) * n);
    return filas;
}
