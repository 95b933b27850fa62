// MariaDB: a block of vouchers' movements written by the server. Only the vouchers' values
// travel, as the literals of a derived table; literals keep their weak collation there, so
// the line items' columns compare with them as with the per-voucher select's literals.

#include <algorithm>

#include "components/datos/odbc/SesionOdbc.h"

namespace {

QString Identificador(const QString& nombre) {
    return u'`' + QString(nombre).replace(u'`', QStringLiteral("``")) + u'`';
}

}  // namespace

QString SesionOdbc::OrdenMariaDb(const QString& tabla) {
    QStringList columnas = ClavePrimaria(tabla);
    if (columnas.isEmpty()) {
        const Filas f =
            LeeSola(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                                   "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ") +
                    Literal(NombreDeTabla(tabla), QStringLiteral("'")) +
                    QStringLiteral(" ORDER BY ORDINAL_POSITION"));
        for (const QVariant& v : f.valores) columnas << v.toString();
    }
    QStringList citadas;
    for (const QString& c : columnas) citadas << Identificador(c);
    return citadas.join(QStringLiteral(", "));
}

namespace {

// The block's vouchers as a derived table k (remitos_i, v0, v1, ...) of their literals.
QString Derivada(const Sesion& sesion, const PlanDeMovimientos& plan,
                 const std::vector<QVariantList>& remitos, size_t desde, size_t hasta) {
    QString sql = QStringLiteral("(");
    for (size_t r = desde; r < hasta; ++r) {
        sql += r == desde ? QStringLiteral("SELECT ") : QStringLiteral(" UNION ALL SELECT ");
        sql += QString::number(r - desde + 1);
        if (r == desde) sql += QStringLiteral(" AS remitos_i");
        for (qsizetype v = 0; v < plan.delimitadores.size(); ++v) {
            sql +=
                QStringLiteral(", ") + sesion.Literal(remitos[r].value(v), plan.delimitadores[v]);
            if (r == desde) sql += QStringLiteral(" AS v%1").arg(v);
        }
    }
    return sql + QStringLiteral(") k");
}

QString YaTieneK(const PlanDeMovimientos& plan) {
    QStringList c;
    for (size_t i = 0; i < plan.claveExistentes.size(); ++i)
        c << QStringLiteral("s.") + plan.columnasExistentes[static_cast<qsizetype>(i)] +
                 QStringLiteral(" <=> k.v%1").arg(plan.claveExistentes[i]);
    return QStringLiteral("EXISTS (SELECT 1 FROM ") + plan.existentes +
           QStringLiteral(" s WHERE ") + c.join(QStringLiteral(" AND ")) + u')';
}

QString UnionK(const PlanDeMovimientos& plan) {
    QStringList c;
    for (size_t i = 0; i < plan.claveInsumos.size(); ++i)
        c << QStringLiteral("t.") + plan.columnasInsumos[static_cast<qsizetype>(i)] +
                 QStringLiteral(" = k.v%1").arg(plan.claveInsumos[i]);
    return c.join(QStringLiteral(" AND "));
}

}  // namespace

std::vector<ResultadoDeRemito> SesionOdbc::BloqueMariaDb(const PlanDeMovimientos& plan,
                                                         const std::vector<QVariantList>& remitos) {
    const QString orden = OrdenMariaDb(plan.insumos);
    QStringList destino, origen;
    for (const PlanDeMovimientos::Columna& c : plan.columnas) {
        destino << c.nombre;
        switch (c.origen) {
            case PlanDeMovimientos::Origen::Remito:
                origen << QStringLiteral("k.v%1").arg(c.indice);
                break;
            case PlanDeMovimientos::Origen::Insumo:
                origen << QStringLiteral("t.") + c.fuente;
                break;
            case PlanDeMovimientos::Origen::InsumoNegado:
                origen << QStringLiteral("-1 * t.") + c.fuente;
                break;
            case PlanDeMovimientos::Origen::Secuencia:
                origen << QStringLiteral("ROW_NUMBER() OVER (PARTITION BY k.remitos_i ORDER BY ") +
                              (orden.isEmpty()
                                   ? QStringLiteral("1")
                                   : QStringLiteral("t.") +
                                         QString(orden).replace(QStringLiteral(", "),
                                                                QStringLiteral(", t."))) +
                              u')';
                break;
            case PlanDeMovimientos::Origen::Constante:
                origen << Literal(c.fuente, c.delimitador);
                break;
        }
    }
    const auto inserta = [&](size_t desde, size_t hasta) {
        return Ejecuta(QStringLiteral("INSERT INTO ") + plan.movimientos + QStringLiteral(" (") +
                       destino.join(u',') + QStringLiteral(") SELECT ") +
                       origen.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                       Derivada(*this, plan, remitos, desde, hasta) + QStringLiteral(" JOIN ") +
                       plan.insumos + QStringLiteral(" t ON ") + UnionK(plan) +
                       QStringLiteral(" WHERE NOT ") + YaTieneK(plan));
    };
    std::vector<ResultadoDeRemito> resultados(remitos.size());
    // What each voucher would get, read first; where the insert wrote another count, something
    // changed between the two reads, and the block is written voucher by voucher instead.
    bool enBloque = remitos.size() > 1;
    if (enBloque) {
        try {
            const Filas f =
                Lee(QStringLiteral("SELECT k.remitos_i, ") + YaTieneK(plan) +
                    QStringLiteral(", COUNT(t.") + plan.columnasInsumos.value(0) +
                    QStringLiteral(") FROM ") + Derivada(*this, plan, remitos, 0, remitos.size()) +
                    QStringLiteral(" LEFT JOIN ") + plan.insumos + QStringLiteral(" t ON ") +
                    UnionK(plan) + QStringLiteral(" GROUP BY k.remitos_i"));
            qsizetype esperados = 0;
            for (qsizetype i = 0; i < f.filas; ++i) {
                const auto fila = f.valores.begin() + i * 3;
                const qlonglong k = fila[0].toLongLong();
                if (k < 1 || static_cast<size_t>(k) > resultados.size()) continue;
                ResultadoDeRemito& r = resultados[static_cast<size_t>(k) - 1];
                if (fila[1].toLongLong() != 0) {
                    r.estado = ResultadoDeRemito::Estado::YaTenia;
                } else if (fila[2].toLongLong() == 0) {
                    r.estado = ResultadoDeRemito::Estado::SinInsumos;
                } else {
                    r.movimientos = fila[2].toLongLong();
                    esperados += r.movimientos;
                }
            }
            EjecutaSola(QStringLiteral("SAVEPOINT remitos_bloque"));
            if (inserta(0, remitos.size()) == esperados) {
                EjecutaSola(QStringLiteral("RELEASE SAVEPOINT remitos_bloque"));
                if (plan.conFilas) LeeEscritasMariaDb(plan, remitos, resultados);
                return resultados;
            }
            EjecutaSola(QStringLiteral("ROLLBACK TO SAVEPOINT remitos_bloque"));
            EjecutaSola(QStringLiteral("RELEASE SAVEPOINT remitos_bloque"));
        } catch (const ErrorDeSesion&) {
            throw;
        } catch (const ErrorSistema&) {
            // A refused statement is undone alone: the block is tried voucher by voucher.
        }
    }
    for (size_t r = 0; r < remitos.size(); ++r) {
        resultados[r] = ResultadoDeRemito();
        try {
            resultados[r].movimientos = inserta(r, r + 1);
            if (resultados[r].movimientos > 0) continue;
            // Nothing written: the movements' table as it is now says why.
            resultados[r].estado = YaTiene(plan, remitos[r], QStringLiteral(" LOCK IN SHARE MODE"))
                                       ? ResultadoDeRemito::Estado::YaTenia
                                       : ResultadoDeRemito::Estado::SinInsumos;
        } catch (const ErrorDeSesion&) {
            throw;
        } catch (const ErrorSistema& e) {
            if (YaTiene(plan, remitos[r], QStringLiteral(" LOCK IN SHARE MODE"))) {
                resultados[r].estado = ResultadoDeRemito::Estado::YaTenia;
                continue;
            }
            resultados[r].estado = ResultadoDeRemito::Estado::Rechazado;
            resultados[r].motivo = e;
        }
    }
    if (plan.conFilas) LeeEscritasMariaDb(plan, remitos, resultados);
    return resultados;
}

// The movements of the vouchers written, as the table holds them now: in the writing
// transaction, after the re-check found none, they are the ones just written.
void SesionOdbc::LeeEscritasMariaDb(const PlanDeMovimientos& plan,
                                    const std::vector<QVariantList>& remitos,
                                    std::vector<ResultadoDeRemito>& resultados) {
    std::vector<QVariantList> escritos;
    std::vector<size_t> donde;
    for (size_t r = 0; r < remitos.size(); ++r)
        if (resultados[r].estado == ResultadoDeRemito::Estado::Escrito) {
            escritos.push_back(remitos[r]);
            donde.push_back(r);
        }
    if (escritos.empty()) return;
    QStringList columnas, condicion;
    QString secuencia;
    for (const PlanDeMovimientos::Columna& c : plan.columnas) {
        columnas << QStringLiteral("s.") + c.nombre;
        if (c.origen == PlanDeMovimientos::Origen::Secuencia) secuencia = c.nombre;
        if (c.origen == PlanDeMovimientos::Origen::Remito &&
            std::find(plan.claveExistentes.begin(), plan.claveExistentes.end(), c.indice) !=
                plan.claveExistentes.end())
            condicion << QStringLiteral("s.") + c.nombre +
                             QStringLiteral(" <=> k.v%1").arg(c.indice);
    }
    const Filas f =
        Lee(QStringLiteral("SELECT k.remitos_i, ") + columnas.join(QStringLiteral(", ")) +
            QStringLiteral(" FROM ") + Derivada(*this, plan, escritos, 0, escritos.size()) +
            QStringLiteral(" JOIN ") + plan.movimientos + QStringLiteral(" s ON ") +
            condicion.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY k.remitos_i") +
            (secuencia.isEmpty() ? QString() : QStringLiteral(", s.") + secuencia));
    const qsizetype n = f.nombres.size();
    for (qsizetype i = 0; i < f.filas; ++i) {
        const auto fila = f.valores.begin() + i * n;
        const qlonglong k = fila->toLongLong();
        if (k < 1 || static_cast<size_t>(k) > donde.size()) continue;
        resultados[donde[static_cast<size_t>(k) - 1]].filas.emplace_back(fila + 1, fila + n);
    }
}
