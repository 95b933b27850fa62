// PostgreSQL: a block of vouchers' movements in one statement. Only the vouchers' values
// travel, as arrays of their literals' texts; the server joins them to the line items, numbers
// the line items, re-checks the movements' table and inserts, all in one snapshot.

#include "components/datos/odbc/ArreglosPostgres.h"
#include "components/datos/odbc/SesionOdbc.h"

namespace {

QString Identificador(const QString& nombre) {
    return u'"' + QString(nombre).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

}  // namespace

// The primary key's columns, else every column in the table's order: the per-key select and
// the block statement order the line items alike.
QString SesionOdbc::OrdenPostgres(const QString& tabla) {
    const QString lit = Literal(tabla, QStringLiteral("'"));
    Filas f = LeeSola(QStringLiteral("SELECT a.attname FROM pg_index x JOIN pg_attribute a ON "
                                     "a.attrelid = x.indrelid AND a.attnum = ANY (x.indkey) "
                                     "WHERE x.indisprimary AND x.indrelid = ") +
                      lit +
                      QStringLiteral("::regclass ORDER BY array_position(x.indkey::int2[], "
                                     "a.attnum)"));
    if (f.filas == 0)
        f = LeeSola(QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = ") + lit +
                    QStringLiteral("::regclass AND attnum > 0 AND NOT attisdropped ORDER BY "
                                   "attnum"));
    QStringList columnas;
    for (const QVariant& v : f.valores) columnas << Identificador(v.toString());
    return columnas.join(QStringLiteral(", "));
}

QString SesionOdbc::SentenciaPostgres(const PlanDeMovimientos& plan) {
    const qsizetype n = plan.delimitadores.size();
    QStringList marcas, nombres;
    for (qsizetype v = 0; v < n; ++v) {
        marcas << QStringLiteral("?::text[]");
        nombres << QStringLiteral("v%1").arg(v);
    }
    const auto valor = [&](int v, const QString& tabla, const QString& columna) {
        return ArreglosPostgres::Conversion(QStringLiteral("k.v%1").arg(v),
                                            plan.delimitadores.value(v),
                                            TiposDe(tabla, {columna}).front());
    };
    const auto comparable = [&](int v, const QString& tabla, const QString& columna) {
        return ArreglosPostgres::Comparable(QStringLiteral("k.v%1").arg(v),
                                            plan.delimitadores.value(v),
                                            TiposDe(tabla, {columna}).front());
    };
    // The re-check, NULL-safe: a voucher whose key holds a NULL finds its own movements.
    QStringList yaTiene;
    for (size_t c = 0; c < plan.claveExistentes.size(); ++c) {
        const QString& col = plan.columnasExistentes[static_cast<qsizetype>(c)];
        yaTiene << QStringLiteral("s.") + col + QStringLiteral(" IS NOT DISTINCT FROM ") +
                       comparable(plan.claveExistentes[c], plan.existentes, col);
    }
    const QString existe = QStringLiteral("EXISTS (SELECT 1 FROM ") + plan.existentes +
                           QStringLiteral(" s WHERE ") + yaTiene.join(QStringLiteral(" AND ")) +
                           u')';
    // The line items as each voucher's select finds them: its key's values as literals would
    // compare with the columns.
    QStringList union_;
    for (size_t c = 0; c < plan.claveInsumos.size(); ++c) {
        const QString& col = plan.columnasInsumos[static_cast<qsizetype>(c)];
        union_ << QStringLiteral("t.") + col + QStringLiteral(" = ") +
                      comparable(plan.claveInsumos[c], plan.insumos, col);
    }
    const QString orden = OrdenPostgres(plan.insumos);
    QStringList destino, origen;
    for (const PlanDeMovimientos::Columna& c : plan.columnas) {
        destino << c.nombre;
        switch (c.origen) {
            case PlanDeMovimientos::Origen::Remito:
                origen << valor(c.indice, plan.movimientos, c.nombre);
                break;
            case PlanDeMovimientos::Origen::Insumo: {
                // A fixed-width text keeps its padding, as it reaches a client.
                const ArreglosPostgres::Columna tipo = TiposDe(plan.insumos, {c.fuente}).front();
                origen << (tipo.tipo == u"character"
                               ? QStringLiteral("format('%s', m.") + c.fuente + u')'
                               : QStringLiteral("m.") + c.fuente);
                break;
            }
            case PlanDeMovimientos::Origen::InsumoNegado: {
                const ArreglosPostgres::Columna tipo = TiposDe(plan.insumos, {c.fuente}).front();
                origen << (tipo.esTexto
                               ? QStringLiteral("-(m.") + c.fuente + QStringLiteral("::numeric)")
                               : QStringLiteral("-1 * m.") + c.fuente);
                break;
            }
            case PlanDeMovimientos::Origen::Secuencia:
                origen << QStringLiteral("m.remitos_n");
                break;
            case PlanDeMovimientos::Origen::Constante:
                origen << Literal(c.fuente, c.delimitador);
                break;
        }
    }
    return QStringLiteral("WITH k AS (SELECT * FROM unnest(") + marcas.join(QStringLiteral(", ")) +
           QStringLiteral(") WITH ORDINALITY AS k(") + nombres.join(QStringLiteral(", ")) +
           QStringLiteral(
               ", remitos_i)), m AS (SELECT k.remitos_i AS remitos_k, row_number() "
               "OVER (PARTITION BY k.remitos_i ORDER BY ") +
           (orden.isEmpty()
                ? QStringLiteral("1")
                : QStringLiteral("t.") +
                      QString(orden).replace(QStringLiteral(", "), QStringLiteral(", t."))) +
           QStringLiteral(") AS remitos_n, t.* FROM k JOIN ") + plan.insumos +
           QStringLiteral(" t ON ") + union_.join(QStringLiteral(" AND ")) +
           QStringLiteral(" WHERE NOT ") + existe + QStringLiteral("), e AS (INSERT INTO ") +
           plan.movimientos + QStringLiteral(" (") + destino.join(u',') +
           QStringLiteral(") SELECT ") + origen.join(QStringLiteral(", ")) +
           QStringLiteral(
               " FROM m JOIN k ON k.remitos_i = m.remitos_k) SELECT k.remitos_i, "
               "(SELECT count(*) FROM m WHERE m.remitos_k = k.remitos_i), ") +
           existe + QStringLiteral(" FROM k ORDER BY k.remitos_i");
}

std::vector<ResultadoDeRemito> SesionOdbc::BloquePostgres(
    const PlanDeMovimientos& plan, const std::vector<QVariantList>& remitos) {
    const QString sql = SentenciaPostgres(plan);
    const auto arreglos = [&](size_t desde, size_t hasta) {
        QVariantList a;
        for (qsizetype v = 0; v < plan.delimitadores.size(); ++v) {
            std::vector<QString> textos;
            for (size_t r = desde; r < hasta; ++r)
                textos.push_back(
                    ArreglosPostgres::TextoDe(remitos[r].value(v), plan.delimitadores[v]));
            a << ArreglosPostgres::Arreglo(textos);
        }
        return a;
    };
    const auto lee = [&](const Filas& f, size_t desde, std::vector<ResultadoDeRemito>& r) {
        for (qsizetype i = 0; i < f.filas; ++i) {
            const auto fila = f.valores.begin() + i * 3;
            const qlonglong k = fila[0].toLongLong();
            if (k < 1 || desde + static_cast<size_t>(k) > r.size()) continue;
            ResultadoDeRemito& suyo = r[desde + static_cast<size_t>(k) - 1];
            suyo.movimientos = fila[1].toLongLong();
            const QString ya = fila[2].toString();
            suyo.estado = suyo.movimientos > 0 ? ResultadoDeRemito::Estado::Escrito
                          : (ya == u"1" || ya.startsWith(u't', Qt::CaseInsensitive))
                              ? ResultadoDeRemito::Estado::YaTenia
                              : ResultadoDeRemito::Estado::SinInsumos;
        }
    };
    std::vector<ResultadoDeRemito> resultados(remitos.size());
    try {
        lee(LeeConValores(sql, arreglos(0, remitos.size())), 0, resultados);
        return resultados;
    } catch (const ErrorDeSesion&) {
        throw;
    } catch (const ErrorSistema& e) {
        if (remitos.size() == 1) {
            if (YaTiene(plan, remitos.front(), QString())) {
                resultados.front().estado = ResultadoDeRemito::Estado::YaTenia;
            } else {
                resultados.front().estado = ResultadoDeRemito::Estado::Rechazado;
                resultados.front().motivo = e;
            }
            return resultados;
        }
    }
    // One voucher refused: each alone, so that only it stays out.
    for (size_t r = 0; r < remitos.size(); ++r) {
        try {
            lee(LeeConValores(sql, arreglos(r, r + 1)), r, resultados);
        } catch (const ErrorDeSesion&) {
            throw;
        } catch (const ErrorSistema& e) {
            // Written meanwhile by another program: done, and no failure of this run.
            if (YaTiene(plan, remitos[r], QString())) {
                resultados[r].estado = ResultadoDeRemito::Estado::YaTenia;
                continue;
            }
            resultados[r].estado = ResultadoDeRemito::Estado::Rechazado;
            resultados[r].motivo = e;
        }
    }
    return resultados;
}
