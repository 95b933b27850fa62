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

// RETURNING came with 10.5; it gives the stored row after the BEFORE triggers, but nothing of
// what an AFTER trigger does, and a view is read back as it shows the rows: only a base table
// without triggers gives back its rows from the insert.
bool SesionOdbc::DevuelveMariaDb(const QString& tabla) {
    try {
        const QStringList version =
            ValorUnico(QStringLiteral("SELECT VERSION()")).section(u'-', 0, 0).split(u'.');
        const int mayor = version.value(0).toInt(), menor = version.value(1).toInt();
        if (mayor < 10 || (mayor == 10 && menor < 5)) return false;
        const QString nombre = Literal(NombreDeTabla(tabla), QStringLiteral("'"));
        const QString tipo = ValorUnico(
            QStringLiteral("SELECT TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA "
                           "= DATABASE() AND TABLE_NAME = ") +
            nombre);
        const QString disparadores = ValorUnico(
            QStringLiteral("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE "
                           "EVENT_OBJECT_SCHEMA = DATABASE() AND EVENT_OBJECT_TABLE = ") +
            nombre);
        return tipo == u"BASE TABLE" && disparadores == u"0";
    } catch (const ErrorDeSesion&) {
        throw;
    } catch (const ErrorSistema&) {
        return false;
    }
}

namespace {

// MariaDB's ODBC driver (3.1) gives no result for an INSERT ... RETURNING whose text
// reaches 32 KiB: the rows are written but not returned. Longer texts are split or read back.
constexpr qsizetype kLimiteDevolviendo = 32000;

// A returned key value against the voucher's: as text (the server drops a CHAR's trailing
// spaces), else as numbers (a text key in a numeric column).
bool MismoValor(const QVariant& devuelto, const QVariant& suyo) {
    if (devuelto.isNull() || suyo.isNull()) return devuelto.isNull() && suyo.isNull();
    const auto sinFinal = [](QString t) {
        while (t.endsWith(u' ')) t.chop(1);
        return t;
    };
    if (sinFinal(devuelto.toString()).compare(sinFinal(suyo.toString()), Qt::CaseInsensitive) == 0)
        return true;
    bool a = false, b = false;
    const double x = devuelto.toString().trimmed().toDouble(&a);
    const double y = suyo.toString().trimmed().toDouble(&b);
    return a && b && x == y;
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
                              QStringLiteral(") AS remitos_n");
                break;
            case PlanDeMovimientos::Origen::Constante:
                origen << Literal(c.fuente, c.delimitador);
                break;
        }
    }
    // With the journal, the insert gives back the rows it wrote, in the order it wrote them:
    // by voucher, then by SECUENCIA.
    // Without an index on the line items every statement reads the whole table: a block the
    // driver's limit would split into many is written in one statement and read back instead.
    const bool devolviendo = plan.conFilas && DevuelveFilas(plan.movimientos) &&
                             RemitosPorBloque(plan) <= kRemitosConIndice;
    qsizetype secuencia = -1;
    for (size_t c = 0; c < plan.columnas.size(); ++c)
        if (plan.columnas[c].origen == PlanDeMovimientos::Origen::Secuencia)
            secuencia = static_cast<qsizetype>(c);
    const auto texto = [&](size_t desde, size_t hasta, bool devuelve = true) {
        return QStringLiteral("INSERT INTO ") + plan.movimientos + QStringLiteral(" (") +
               destino.join(u',') + QStringLiteral(") SELECT ") +
               origen.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
               Derivada(*this, plan, remitos, desde, hasta) + QStringLiteral(" JOIN ") +
               plan.insumos + QStringLiteral(" t ON ") + UnionK(plan) +
               QStringLiteral(" WHERE NOT ") + YaTieneK(plan) +
               (devolviendo && devuelve
                    ? QStringLiteral(" ORDER BY k.remitos_i") +
                          (secuencia >= 0 ? QStringLiteral(", remitos_n") : QString()) +
                          QStringLiteral(" RETURNING ") + destino.join(QStringLiteral(", "))
                    : QString());
    };
    const auto inserta = [&](size_t desde, size_t hasta) {
        return Ejecuta(texto(desde, hasta, false));
    };
    // Rows [desde, desde + cuantas) of the returned ones are voucher r's own: SECUENCIA 1 to
    // cuantas in order, and its key's values.
    const auto propias = [&](const Filas& f, qsizetype desde, qsizetype cuantas, size_t r) {
        const qsizetype n = f.nombres.size();
        if (n != static_cast<qsizetype>(plan.columnas.size()) || desde + cuantas > f.filas)
            return false;
        for (qsizetype j = 0; j < cuantas; ++j) {
            const auto fila = f.valores.begin() + (desde + j) * n;
            bool esNumero = false;
            if (secuencia >= 0 &&
                (fila[secuencia].toString().toDouble(&esNumero) != static_cast<double>(j + 1) ||
                 !esNumero))
                return false;
            for (size_t c = 0; c < plan.columnas.size(); ++c) {
                const PlanDeMovimientos::Columna& col = plan.columnas[c];
                if (col.origen == PlanDeMovimientos::Origen::Remito &&
                    std::find(plan.claveExistentes.begin(), plan.claveExistentes.end(),
                              col.indice) != plan.claveExistentes.end() &&
                    !MismoValor(fila[static_cast<qsizetype>(c)], remitos[r].value(col.indice)))
                    return false;
            }
        }
        return true;
    };
    std::vector<ResultadoDeRemito> resultados(remitos.size());
    // What each voucher would get, read first; where the insert wrote another count, something
    // changed between the two reads, and the block is written voucher by voucher instead.
    bool enBloque = remitos.size() > 1;
    bool punto = false;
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
            punto = true;
            if (devolviendo) {
                // The block in as few statements as the driver's limit allows, each checked.
                std::vector<QVariantList> devueltas;
                bool propiasTodas = true;
                size_t paso = remitos.size();
                for (size_t desde = 0; propiasTodas && desde < remitos.size();) {
                    size_t hasta = std::min(remitos.size(), desde + paso);
                    QString sql = texto(desde, hasta);
                    while (sql.toUtf8().size() >= kLimiteDevolviendo && hasta - desde > 1) {
                        hasta = desde + (hasta - desde) / 2;
                        sql = texto(desde, hasta);
                    }
                    paso = hasta - desde;
                    const Filas f =
                        sql.toUtf8().size() < kLimiteDevolviendo ? LeeDeUnaVez(sql) : Filas();
                    qsizetype esperadas = 0, fila = 0;
                    for (size_t r = desde; r < hasta; ++r)
                        if (resultados[r].estado == ResultadoDeRemito::Estado::Escrito)
                            esperadas += resultados[r].movimientos;
                    propiasTodas = f.filas == esperadas && (esperadas == 0 || !f.nombres.isEmpty());
                    for (size_t r = desde; propiasTodas && r < hasta; ++r) {
                        if (resultados[r].estado != ResultadoDeRemito::Estado::Escrito) continue;
                        propiasTodas = propias(f, fila, resultados[r].movimientos, r);
                        fila += resultados[r].movimientos;
                    }
                    const qsizetype n = f.nombres.size();
                    for (qsizetype i = 0; propiasTodas && i < f.filas; ++i)
                        devueltas.emplace_back(f.valores.begin() + i * n,
                                               f.valores.begin() + (i + 1) * n);
                    desde = hasta;
                }
                if (propiasTodas) {
                    EjecutaSola(QStringLiteral("RELEASE SAVEPOINT remitos_bloque"));
                    auto fila = devueltas.begin();
                    for (ResultadoDeRemito& r : resultados) {
                        if (r.estado != ResultadoDeRemito::Estado::Escrito) continue;
                        r.filas.reserve(static_cast<size_t>(r.movimientos));
                        for (qsizetype j = 0; j < r.movimientos; ++j, ++fila)
                            r.filas.push_back(std::move(*fila));
                    }
                    return resultados;
                }
            } else if (inserta(0, remitos.size()) == esperados) {
                EjecutaSola(QStringLiteral("RELEASE SAVEPOINT remitos_bloque"));
                if (plan.conFilas) LeeEscritasMariaDb(plan, remitos, resultados);
                return resultados;
            }
            EjecutaSola(QStringLiteral("ROLLBACK TO SAVEPOINT remitos_bloque"));
            EjecutaSola(QStringLiteral("RELEASE SAVEPOINT remitos_bloque"));
        } catch (const ErrorDeSesion&) {
            throw;
        } catch (const ErrorSistema&) {
            // A refused statement is undone alone, but the block's earlier statements are
            // not: back to the savepoint, and the block is tried voucher by voucher.
            if (punto) {
                try {
                    EjecutaSola(QStringLiteral("ROLLBACK TO SAVEPOINT remitos_bloque"));
                    EjecutaSola(QStringLiteral("RELEASE SAVEPOINT remitos_bloque"));
                } catch (const ErrorDeSesion&) {
                    throw;
                } catch (const ErrorSistema&) {
                }
            }
        }
    }
    for (size_t r = 0; r < remitos.size(); ++r) {
        resultados[r] = ResultadoDeRemito();
        try {
            const QString uno = texto(r, r + 1);
            if (devolviendo && uno.toUtf8().size() < kLimiteDevolviendo) {
                const Filas f = LeeDeUnaVez(uno);
                const qsizetype n = f.nombres.size();
                std::vector<QVariantList>& filas = resultados[r].filas;
                for (qsizetype i = 0; i < f.filas; ++i)
                    filas.emplace_back(f.valores.begin() + i * n, f.valores.begin() + (i + 1) * n);
                if (secuencia >= 0)
                    std::stable_sort(filas.begin(), filas.end(),
                                     [secuencia](const QVariantList& a, const QVariantList& b) {
                                         return a[secuencia].toDouble() < b[secuencia].toDouble();
                                     });
                resultados[r].movimientos = f.filas;
            } else {
                // Its rows are read back below.
                resultados[r].movimientos = Ejecuta(devolviendo ? texto(r, r + 1, false) : uno);
            }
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
        if (resultados[r].estado == ResultadoDeRemito::Estado::Escrito &&
            resultados[r].filas.empty()) {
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
