// SQLite: the movements of each voucher written by the engine from its own rows, one
// prepared INSERT ... SELECT per voucher under a savepoint of its own. Only the voucher's
// values are bound (as their literals denote); the line items are never read into the program.
// Where no index serves the line items' key, they are found through the map of keys to rowids
// (made in this transaction, under the write lock, so no other connection changes the table
// while it is used).

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "components/datos/sqlite/SesionSqlite.h"

namespace {

QString Identificador(const QString& nombre) {
    return u'"' + QString(nombre).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString Parametro(int valor) {
    return QStringLiteral("?%1").arg(valor + 1);
}

}  // namespace

namespace {

QString NoEsNumero(const QString& texto) {
    return QStringLiteral("La cantidad \"%1\" no es un número").arg(texto);
}

// -1 times the quantity as the run negates a value it reads: a number keeps its kind, a text
// that reads as a number is negated as its digits and goes in as the number literal those
// digits make; anything else is no quantity, and the statement is refused with the reason.
void Negado(sqlite3_context* contexto, int, sqlite3_value** argumentos) {
    sqlite3_value* v = argumentos[0];
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            sqlite3_result_null(contexto);
            return;
        case SQLITE_INTEGER: {
            const sqlite3_int64 n = sqlite3_value_int64(v);
            if (n == std::numeric_limits<sqlite3_int64>::min())
                sqlite3_result_text(contexto, "9223372036854775808", -1, SQLITE_STATIC);
            else
                sqlite3_result_int64(contexto, -n);
            return;
        }
        case SQLITE_FLOAT:
            sqlite3_result_double(contexto, -sqlite3_value_double(v));
            return;
        case SQLITE_TEXT: {
            const QString leido = QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
            QString t = leido.trimmed();
            bool ok = false;
            t.toDouble(&ok);
            if (!ok || t.contains(u'n', Qt::CaseInsensitive)) break;
            if (t.startsWith(u'+')) t.remove(0, 1);
            t = t.startsWith(u'-') ? t.mid(1) : u'-' + t;
            // As the engine reads the number literal of those digits.
            bool entero = false;
            const qlonglong n = t.toLongLong(&entero);
            if (entero)
                sqlite3_result_int64(contexto, n);
            else
                sqlite3_result_double(contexto, t.toDouble());
            return;
        }
        default:
            break;
    }
    const QByteArray mensaje =
        NoEsNumero(sqlite3_value_type(v) == SQLITE_TEXT
                       ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)))
                       : QString())
            .toUtf8();
    sqlite3_result_error(contexto, mensaje.constData(), static_cast<int>(mensaje.size()));
}

}  // namespace

bool SesionSqlite::RegistraNegado(sqlite3* db) {
    return sqlite3_create_function(db, kFuncionNegado, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, &Negado, nullptr, nullptr) == SQLITE_OK;
}

namespace {

// REAL affinity by the declared type, as the engine decides it.
bool AfinidadReal(const QString& declarado) {
    const QString t = declarado.toUpper();
    if (t.contains(u"INT") || t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT") ||
        t.contains(u"BLOB") || t.isEmpty())
        return false;
    return t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB");
}

QString SinComillas(const QString& nombre) {
    if (nombre.size() >= 2 &&
        (nombre.front() == u'"' || nombre.front() == u'`' || nombre.front() == u'['))
        return nombre.mid(1, nombre.size() - 2);
    return nombre;
}

}  // namespace

// RETURNING gives the values the engine stored, with the columns' affinity applied, but not
// what an AFTER trigger changes afterwards, nor anything on a view or a virtual table: there
// the rows are read back instead.
const SesionSqlite::Devolucion& SesionSqlite::DevuelveFilas(const PlanDeMovimientos& plan) {
    Devolucion& d = devoluciones_[plan.movimientos];
    if (d.decidida) return d;
    d.decidida = true;
    try {
        const Filas tabla = LeeConValores(
            QStringLiteral("SELECT type, sql FROM sqlite_schema WHERE name = ? COLLATE NOCASE"),
            {SinComillas(plan.movimientos)});
        const bool comun = tabla.filas == 1 && tabla.valores[0].toString() == u"table" &&
                           !tabla.valores[1].toString().trimmed().startsWith(u"CREATE VIRTUAL",
                                                                             Qt::CaseInsensitive);
        const qlonglong disparadores =
            Escalar(QStringLiteral("SELECT count(*) FROM (SELECT type, tbl_name FROM sqlite_schema "
                                   "UNION ALL SELECT type, tbl_name FROM sqlite_temp_schema) WHERE "
                                   "type = 'trigger' AND tbl_name = ? COLLATE NOCASE"),
                    {SinComillas(plan.movimientos)})
                .toLongLong();
        if (!comun || disparadores != 0) return d;
        const Filas tipos =
            LeeConValores(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"),
                          {SinComillas(plan.movimientos)});
        for (const PlanDeMovimientos::Columna& c : plan.columnas) {
            bool real = false;
            for (qsizetype i = 0; i < tipos.filas; ++i)
                if (tipos.valores[i * 2].toString().compare(SinComillas(c.nombre),
                                                            Qt::CaseInsensitive) == 0)
                    real = AfinidadReal(tipos.valores[i * 2 + 1].toString());
            d.reales.push_back(real);
        }
        d.puede = true;
    } catch (const ErrorDeSesion&) {
        throw;
    } catch (const ErrorSistema&) {
        d.puede = false;
    }
    return d;
}

// The rows the insert gave back, in the order of their SECUENCIA (the engine gives them in
// any order). A REAL column holds no integer: an integral value the insert reports as one is
// the double the table holds.
void SesionSqlite::LeeDevueltas(SentenciaSqlite& s, const PlanDeMovimientos& plan,
                                std::vector<QVariantList>& filas) {
    const Devolucion& d = devoluciones_[plan.movimientos];
    const int n = s.Columnas();
    while (s.Paso()) {
        QVariantList fila;
        fila.reserve(n);
        for (int i = 0; i < n; ++i) {
            QVariant v = s.Columna(i);
            if (d.reales[static_cast<size_t>(i)] && v.typeId() == QMetaType::LongLong)
                v = QVariant(static_cast<double>(v.toLongLong()));
            fila.push_back(std::move(v));
        }
        filas.push_back(std::move(fila));
    }
    qsizetype secuencia = -1;
    for (size_t c = 0; c < plan.columnas.size(); ++c)
        if (plan.columnas[c].origen == PlanDeMovimientos::Origen::Secuencia)
            secuencia = static_cast<qsizetype>(c);
    if (secuencia >= 0)
        std::stable_sort(filas.begin(), filas.end(),
                         [secuencia](const QVariantList& a, const QVariantList& b) {
                             return a[secuencia].toDouble() < b[secuencia].toDouble();
                         });
}

QString SesionSqlite::SentenciaDeBloque(const PlanDeMovimientos& plan, bool devolviendo) {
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
                valores << QLatin1String(kFuncionNegado) + QStringLiteral("(t.") + c.fuente + u')';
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
           QStringLiteral(" s WHERE ") + yaTiene.join(QStringLiteral(" AND ")) + u')' +
           (devolviendo ? QStringLiteral(" RETURNING ") + destino.join(QStringLiteral(", "))
                        : QString());
}

std::vector<ResultadoDeRemito> SesionSqlite::EscribeBloque(
    const PlanDeMovimientos& plan, const std::vector<QVariantList>& remitos) {
    std::vector<ResultadoDeRemito> resultados(remitos.size());
    if (remitos.empty()) return resultados;
    const bool devolviendo = plan.conFilas && DevuelveFilas(plan).puede;
    const QString sql = SentenciaDeBloque(plan, devolviendo);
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
            if (devolviendo) {
                SentenciaSqlite& s = Preparada(sql);
                s.Vincula(valores);
                LeeDevueltas(s, plan, suyo.filas);
                suyo.movimientos = sqlite3_changes(db_);
                s.Reinicia();
            } else {
                suyo.movimientos = EjecutaConValores(sql, valores);
            }
        } catch (const ErrorDeSesion&) {
            throw;
        } catch (const ErrorSistema& e) {
            suyo.filas.clear();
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
        else if (plan.conFilas && !devolviendo)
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
    // Each row straight into its list: the journal takes them as they come.
    SentenciaSqlite& s = Preparada(
        QStringLiteral("SELECT ") + columnas.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
        plan.movimientos + QStringLiteral(" WHERE ") + condicion.join(QStringLiteral(" AND ")) +
        (secuencia.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + secuencia));
    s.Vincula(valores.mid(0, usados));
    std::vector<QVariantList> filas;
    const int n = s.Columnas();
    while (s.Paso()) {
        QVariantList fila;
        fila.reserve(n);
        for (int i = 0; i < n; ++i) fila.push_back(s.Columna(i));
        filas.push_back(std::move(fila));
    }
    s.Reinicia();
    return filas;
}
