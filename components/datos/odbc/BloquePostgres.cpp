// PostgreSQL: a block of vouchers' movements in one statement. Only the vouchers' values
// travel, as arrays of their literals' texts; the server joins them to the line items, numbers
// the line items, re-checks the movements' table and inserts, all in one snapshot.

#include <algorithm>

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

// Whether the insert's RETURNING gives the rows as the table then holds them: a table, or a
// partitioned one whose partitions are tables, with no trigger of its own (an AFTER trigger's
// change is not in them, an INSTEAD OF one returns what it likes) and no rule. Elsewhere the
// written rows are read back.
bool SesionOdbc::DevuelveFilas(const QString& tabla) {
    const QString clave = tabla.toUpper();
    const auto hallado = devuelven_.constFind(clave);
    if (hallado != devuelven_.constEnd()) return *hallado;
    if (!PorArreglos()) {
        const bool puede = DevuelveMariaDb(tabla);
        devuelven_.insert(clave, puede);
        return puede;
    }
    const QString lit = Literal(tabla, QStringLiteral("'")) + QStringLiteral("::regclass");
    const QString arbol = QStringLiteral("(SELECT relid FROM pg_partition_tree(") + lit + u')' +
                          QStringLiteral(" UNION SELECT ") + lit + u')';
    bool puede = false;
    try {
        // The partitions' catalog function came with version 12; before it, read back.
        if (ValorUnico(QStringLiteral("SHOW server_version_num")).toInt() < 120000) {
            devuelven_.insert(clave, false);
            return false;
        }
        const QString r = ValorUnico(
            QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM pg_class c WHERE c.oid IN ") + arbol +
            QStringLiteral(" AND c.relkind NOT IN ('r', 'p')) AND NOT EXISTS (SELECT 1 FROM "
                           "pg_trigger g WHERE NOT g.tgisinternal AND g.tgrelid IN ") +
            arbol +
            QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM pg_rewrite w WHERE w.ev_type <> '1' "
                           "AND w.ev_class IN ") +
            arbol + u')');
        puede = r == u"1" || r.startsWith(u't', Qt::CaseInsensitive);
    } catch (const ErrorDeSesion&) {
        throw;
    } catch (const ErrorSistema&) {
    }
    devuelven_.insert(clave, puede);
    return puede;
}

QString SesionOdbc::SentenciaPostgres(const PlanDeMovimientos& plan, bool conNulos,
                                      bool devolviendo) {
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
    // The re-check: plain equality, which the index serves, for vouchers whose key holds no
    // NULL; IS NOT DISTINCT FROM, which it does not, for those that hold one (their own
    // statement), so that they find their own movements.
    QStringList condicion;
    for (size_t c = 0; c < plan.claveExistentes.size(); ++c) {
        const QString& col = plan.columnasExistentes[static_cast<qsizetype>(c)];
        condicion << QStringLiteral("s.") + col +
                         (conNulos ? QStringLiteral(" IS NOT DISTINCT FROM ")
                                   : QStringLiteral(" = ")) +
                         comparable(plan.claveExistentes[c], plan.existentes, col);
    }
    const QString existe = QStringLiteral("EXISTS (SELECT 1 FROM ") + plan.existentes +
                           QStringLiteral(" s WHERE ") + condicion.join(QStringLiteral(" AND ")) +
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
    // Returned rows meet their voucher by the movements' key, compared as the re-check
    // compares it; each voucher gives one row per movement written, or one row without a
    // movement when it wrote none.
    QStringList devueltas, suyas;
    QString secuencia;
    if (devolviendo) {
        devueltas << QStringLiteral("1 AS remitos_e");
        for (const PlanDeMovimientos::Columna& c : plan.columnas) {
            devueltas << c.nombre;
            suyas << QStringLiteral("e.") + c.nombre;
            if (c.origen == PlanDeMovimientos::Origen::Secuencia) secuencia = c.nombre;
        }
    }
    QStringList deEse;
    for (const PlanDeMovimientos::Columna& c : plan.columnas) {
        if (!devolviendo || c.origen != PlanDeMovimientos::Origen::Remito ||
            std::find(plan.claveExistentes.begin(), plan.claveExistentes.end(), c.indice) ==
                plan.claveExistentes.end())
            continue;
        deEse << QStringLiteral("e.") + c.nombre +
                     (conNulos ? QStringLiteral(" IS NOT DISTINCT FROM ") : QStringLiteral(" = ")) +
                     ArreglosPostgres::Comparable(QStringLiteral("k.v%1").arg(c.indice),
                                                  plan.delimitadores.value(c.indice),
                                                  TiposDe(plan.movimientos, {c.nombre}).front());
    }
    const QString retorno =
        devolviendo ? QStringLiteral(" RETURNING ") + devueltas.join(QStringLiteral(", "))
                    : QString();
    const QString columnasDevueltas =
        devolviendo ? QStringLiteral(", e.remitos_e, ") + suyas.join(QStringLiteral(", "))
                    : QString();
    const QString unionDevueltas =
        devolviendo ? QStringLiteral(" LEFT JOIN e ON n.remitos_n IS NOT NULL AND ") +
                          deEse.join(QStringLiteral(" AND "))
                    : QString();
    const QString ordenDevueltas =
        devolviendo && !secuencia.isEmpty() ? QStringLiteral(", e.") + secuencia : QString();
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
           QStringLiteral(" FROM m JOIN k ON k.remitos_i = m.remitos_k") + retorno +
           QStringLiteral(
               "), n AS (SELECT remitos_k, count(*) "
               "AS remitos_n FROM m GROUP BY remitos_k) SELECT k.remitos_i, "
               "coalesce(n.remitos_n, 0), CASE WHEN n.remitos_n IS NULL THEN ") +
           existe + QStringLiteral(" ELSE false END") + columnasDevueltas +
           QStringLiteral(" FROM k LEFT JOIN n ON n.remitos_k = k.remitos_i") + unionDevueltas +
           QStringLiteral(" ORDER BY k.remitos_i") + ordenDevueltas;
}

std::vector<ResultadoDeRemito> SesionOdbc::BloquePostgres(
    const PlanDeMovimientos& plan, const std::vector<QVariantList>& remitos) {
    std::vector<ResultadoDeRemito> resultados(remitos.size());
    std::vector<size_t> sinNulos, conNulos;
    for (size_t r = 0; r < remitos.size(); ++r) {
        bool nulo = false;
        for (const int v : plan.claveExistentes) {
            const QVariant& valor = remitos[r].value(v);
            nulo = nulo || !valor.isValid() || valor.isNull();
        }
        (nulo ? conNulos : sinNulos).push_back(r);
    }
    const bool devolviendo = plan.conFilas && DevuelveFilas(plan.movimientos);
    if (!sinNulos.empty())
        EscribePostgres(SentenciaPostgres(plan, false, devolviendo), plan, remitos, sinNulos,
                        resultados);
    if (!conNulos.empty())
        EscribePostgres(SentenciaPostgres(plan, true, devolviendo), plan, remitos, conNulos,
                        resultados);
    if (plan.conFilas) {
        // Read back: every written voucher without the insert's rows, and one whose returned
        // rows do not make up its count (none of them is kept then).
        const auto escritos = [&](const std::vector<size_t>& de) {
            std::vector<size_t> e;
            for (const size_t r : de) {
                ResultadoDeRemito& suyo = resultados[r];
                if (suyo.estado != ResultadoDeRemito::Estado::Escrito) continue;
                if (devolviendo && static_cast<qsizetype>(suyo.filas.size()) == suyo.movimientos)
                    continue;
                suyo.filas.clear();
                e.push_back(r);
            }
            return e;
        };
        LeeEscritasPostgres(plan, remitos, escritos(sinNulos), false, resultados);
        LeeEscritasPostgres(plan, remitos, escritos(conNulos), true, resultados);
    }
    return resultados;
}

// The movements of the vouchers at those places, as the table holds them now: in the writing
// transaction, after the re-check found none, they are the ones just written.
void SesionOdbc::LeeEscritasPostgres(const PlanDeMovimientos& plan,
                                     const std::vector<QVariantList>& remitos,
                                     const std::vector<size_t>& cuales, bool conNulos,
                                     std::vector<ResultadoDeRemito>& resultados) {
    if (cuales.empty()) return;
    QStringList marcas, nombres, columnas, condicion;
    for (qsizetype v = 0; v < plan.delimitadores.size(); ++v) {
        marcas << QStringLiteral("?::text[]");
        nombres << QStringLiteral("v%1").arg(v);
    }
    QString secuencia;
    for (const PlanDeMovimientos::Columna& c : plan.columnas) {
        columnas << QStringLiteral("s.") + c.nombre;
        if (c.origen == PlanDeMovimientos::Origen::Secuencia) secuencia = c.nombre;
        if (c.origen != PlanDeMovimientos::Origen::Remito ||
            std::find(plan.claveExistentes.begin(), plan.claveExistentes.end(), c.indice) ==
                plan.claveExistentes.end())
            continue;
        condicion << QStringLiteral("s.") + c.nombre +
                         (conNulos ? QStringLiteral(" IS NOT DISTINCT FROM ")
                                   : QStringLiteral(" = ")) +
                         ArreglosPostgres::Comparable(
                             QStringLiteral("k.v%1").arg(c.indice),
                             plan.delimitadores.value(c.indice),
                             TiposDe(plan.movimientos, {c.nombre}).front());
    }
    const QString sql =
        QStringLiteral("SELECT k.remitos_i, ") + columnas.join(QStringLiteral(", ")) +
        QStringLiteral(" FROM unnest(") + marcas.join(QStringLiteral(", ")) +
        QStringLiteral(") WITH ORDINALITY AS k(") + nombres.join(QStringLiteral(", ")) +
        QStringLiteral(", remitos_i) JOIN ") + plan.movimientos + QStringLiteral(" s ON ") +
        condicion.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY k.remitos_i") +
        (secuencia.isEmpty() ? QString() : QStringLiteral(", s.") + secuencia);
    QVariantList arreglos;
    for (qsizetype v = 0; v < plan.delimitadores.size(); ++v) {
        std::vector<QString> textos;
        for (const size_t r : cuales)
            textos.push_back(ArreglosPostgres::TextoDe(remitos[r].value(v), plan.delimitadores[v]));
        arreglos << ArreglosPostgres::Arreglo(textos);
    }
    const Filas f = LeeConValores(sql, arreglos);
    const qsizetype n = f.nombres.size();
    for (qsizetype i = 0; i < f.filas; ++i) {
        const auto fila = f.valores.begin() + i * n;
        const qlonglong k = fila->toLongLong();
        if (k < 1 || static_cast<size_t>(k) > cuales.size()) continue;
        resultados[cuales[static_cast<size_t>(k) - 1]].filas.emplace_back(fila + 1, fila + n);
    }
}

// The vouchers at those places in one statement; where it is refused, each alone, so that
// only the refused one stays out.
void SesionOdbc::EscribePostgres(const QString& sql, const PlanDeMovimientos& plan,
                                 const std::vector<QVariantList>& remitos,
                                 const std::vector<size_t>& cuales,
                                 std::vector<ResultadoDeRemito>& resultados) {
    const auto arreglos = [&](size_t desde, size_t hasta) {
        QVariantList a;
        for (qsizetype v = 0; v < plan.delimitadores.size(); ++v) {
            std::vector<QString> textos;
            for (size_t i = desde; i < hasta; ++i)
                textos.push_back(
                    ArreglosPostgres::TextoDe(remitos[cuales[i]].value(v), plan.delimitadores[v]));
            a << ArreglosPostgres::Arreglo(textos);
        }
        return a;
    };
    // Each row: the voucher's place, its count, whether it had movements already; with the
    // insert's rows, a mark that a movement follows and the movement's values.
    const auto lee = [&](const Filas& f, size_t desde, size_t hasta) {
        const qsizetype ancho = f.nombres.size();
        for (qsizetype i = 0; i < f.filas; ++i) {
            const auto fila = f.valores.begin() + i * ancho;
            const qlonglong k = fila[0].toLongLong();
            if (k < 1 || desde + static_cast<size_t>(k) > hasta) continue;
            ResultadoDeRemito& suyo = resultados[cuales[desde + static_cast<size_t>(k) - 1]];
            if (ancho > 4 && !fila[3].isNull()) suyo.filas.emplace_back(fila + 4, fila + ancho);
            suyo.movimientos = fila[1].toLongLong();
            const QString ya = fila[2].toString();
            suyo.estado = suyo.movimientos > 0 ? ResultadoDeRemito::Estado::Escrito
                          : (ya == u"1" || ya.startsWith(u't', Qt::CaseInsensitive))
                              ? ResultadoDeRemito::Estado::YaTenia
                              : ResultadoDeRemito::Estado::SinInsumos;
        }
    };
    if (cuales.size() > 1) {
        try {
            lee(LeeConValores(sql, arreglos(0, cuales.size())), 0, cuales.size());
            return;
        } catch (const ErrorDeSesion&) {
            throw;
        } catch (const ErrorSistema&) {
        }
    }
    for (size_t i = 0; i < cuales.size(); ++i) {
        ResultadoDeRemito& suyo = resultados[cuales[i]];
        suyo = ResultadoDeRemito();
        try {
            lee(LeeConValores(sql, arreglos(i, i + 1)), i, i + 1);
        } catch (const ErrorDeSesion&) {
            throw;
        } catch (const ErrorSistema& e) {
            // Written meanwhile by another program: done, and no failure of this run.
            if (YaTiene(plan, remitos[cuales[i]], QString())) {
                suyo.estado = ResultadoDeRemito::Estado::YaTenia;
                continue;
            }
            suyo.estado = ResultadoDeRemito::Estado::Rechazado;
            suyo.motivo = e;
        }
    }
}
