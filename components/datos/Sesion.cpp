/*
 * Builds a session's batch, key and insert operations out of single statements, so a backend that
 * supplies only the basic calls still gets working, if slower, versions. Inserts go from values to
 * text through TextoDeInsercion, then through EjecutaGrupos to Ejecuta, and the rejections travel
 * back to the rows they belong to. Key lookups either write literals into the condition
 * (Condicion) or bind equivalent values (LeeCadaClave). No transaction is opened or committed
 * here, so the caller decides how long writes and locks last.
 */
#include "components/datos/Sesion.h"

#include "components/datos/LiteralSql.h"
#include "components/soporte/ErrorSistema.h"

std::vector<std::vector<Rechazo>> Sesion::EjecutaGrupos(const std::vector<QStringList>& grupos) {
    std::vector<std::vector<Rechazo>> hechas;
    hechas.reserve(grupos.size());
    for (const QStringList& grupo : grupos) {
        // The entries start empty, meaning "ran", so only a rejection has to be written.
        std::vector<Rechazo>& suyas = hechas.emplace_back(static_cast<size_t>(grupo.size()));
        for (qsizetype i = 0; i < grupo.size(); ++i) {
            try {
                Ejecuta(grupo[i]);
            } catch (const ErrorDeSesion&) {
                // This handler stands before the ErrorSistema one so that a session error leaves
                // the loops instead of being noted as one statement's rejection; the results
                // gathered so far are lost with it.
                throw;
            } catch (const ErrorSistema& e) {
                suyas[static_cast<size_t>(i)] = e;
            }
        }
    }
    return hechas;
}

void Sesion::LeeVarias(const QStringList& consultas, std::vector<Filas>& filas,
                       std::vector<bool>& leidas) {
    filas.assign(static_cast<size_t>(consultas.size()), Filas());
    leidas.assign(static_cast<size_t>(consultas.size()), false);
    for (qsizetype i = 0; i < consultas.size(); ++i) {
        try {
            filas[static_cast<size_t>(i)] = Lee(consultas[i]);
            // Set only after Lee returns, so a rejected query keeps false and an empty Filas,
            // which tells it apart from a query that read no rows.
            leidas[static_cast<size_t>(i)] = true;
        } catch (const ErrorDeSesion&) {
            throw;
        } catch (const ErrorSistema&) {
        }
    }
}

// Values pair with columns and delimiters by position. The last value brings the closing
// parenthesis, so fila needs at least one: 5 with "@" and a with "'" end as (5,'a').
QString TextoDeInsercion(const QString& tabla, const QStringList& columnas,
                         const QStringList& delimitadores, const QVariantList& fila,
                         const ReglasLiterales& reglas) {
    QString s;
    s.reserve(columnas.size() * 24 + 64);
    s += QStringLiteral("INSERT INTO ") + tabla + QStringLiteral(" (") + columnas.join(u',') +
         QStringLiteral(")  VALUES (");
    for (qsizetype c = 0; c < fila.size(); ++c) {
        AgregaLiteralSql(s, fila[c], delimitadores.value(c), reglas);
        s += c + 1 < fila.size() ? u',' : u')';
    }
    return s;
}

// Each row as the text of its statement; a row that has no literal is rejected alone.
std::vector<std::vector<Rechazo>> Sesion::Inserta(const Inserciones& ins) {
    std::vector<std::vector<Rechazo>> rechazos(ins.grupos.size());
    std::vector<QStringList> textos(ins.grupos.size());
    std::vector<std::vector<size_t>> posiciones(ins.grupos.size());
    for (size_t g = 0; g < ins.grupos.size(); ++g) {
        rechazos[g].resize(ins.grupos[g].size());
        for (size_t f = 0; f < ins.grupos[g].size(); ++f) {
            try {
                textos[g] << TextoDeInsercion(ins.tabla, ins.columnas, ins.delimitadores,
                                              ins.grupos[g][f], Literales());
                // Reached only when the text was built and appended, which keeps textos and
                // posiciones the same length.
                posiciones[g].push_back(f);
            } catch (const ErrorSistema& e) {
                rechazos[g][f] = e;
            }
        }
    }
    const std::vector<std::vector<Rechazo>> hechas = EjecutaGrupos(textos);
    // Results are numbered by statement, not by row. If row 1 of three has no literal, posiciones
    // holds 0 and 2, and the result of statement 1 goes to row 2.
    for (size_t g = 0; g < hechas.size(); ++g)
        for (size_t i = 0; i < hechas[g].size(); ++i) rechazos[g][posiciones[g][i]] = hechas[g][i];
    return rechazos;
}

// Returns the error without raising it. SQLSTATE 25P02 is PostgreSQL's code for a failed
// transaction, set here whatever the backend.
ErrorSistema Sesion::TransaccionDeshecha(const QString& sentencia) {
    ErrorSistema e(NroError::BaseDeDatos,
                   QStringLiteral("La base deshizo la transacción tras un error: lo escrito "
                                  "en ella se perdió y no se confirma nada"),
                   QStringLiteral("ClsDatos"));
    e.sentencia = sentencia;
    e.sqlState = QStringLiteral("25P02");
    return e;
}

QString Sesion::Literal(const QVariant& valor, const QString& delimitador) const {
    return LiteralSql(valor, delimitador, Literales());
}

QString Sesion::Condicion(const ClavesDeTabla& claves, const QVariantList& clave) const {
    QString condicion;
    for (qsizetype c = 0; c < claves.columnas.size(); ++c) {
        if (c > 0) condicion += QStringLiteral(" AND ");
        condicion += claves.columnas[c] + QStringLiteral(" = ") +
                     Literal(clave.value(c), claves.delimitadores.value(c));
    }
    return condicion;
}

std::vector<bool> Sesion::TienenFilas(const ClavesDeTabla& claves) {
    std::vector<bool> tienen;
    tienen.reserve(claves.claves.size());
    for (const QVariantList& clave : claves.claves) {
        const Filas f = Lee(QStringLiteral("SELECT COUNT(*) FROM ") + claves.tabla +
                            QStringLiteral(" WHERE ") + Condicion(claves, clave));
        // The row count is tested first because front() on an empty vector is undefined.
        tienen.push_back(f.filas > 0 && f.valores.front().toLongLong() > 0);
    }
    return tienen;
}

std::vector<bool> Filas::Quedan(const QStringList& leidas, const QStringList& pedidas) {
    // Requested names that were not read are ignored, and columns sharing a requested name are all
    // kept.
    std::vector<bool> quedan(static_cast<size_t>(leidas.size()), pedidas.isEmpty());
    for (qsizetype i = 0; i < leidas.size(); ++i)
        for (const QString& p : pedidas)
            if (leidas[i].compare(p, Qt::CaseInsensitive) == 0)
                quedan[static_cast<size_t>(i)] = true;
    return quedan;
}

Filas Sesion::LeeColumnas(const QString& consulta, const QStringList& columnas) {
    Filas todas = Lee(consulta);
    const std::vector<bool> quedan = Filas::Quedan(todas.nombres, columnas);
    Filas f;
    f.filas = todas.filas;
    for (qsizetype c = 0; c < todas.nombres.size(); ++c)
        if (quedan[static_cast<size_t>(c)]) f.nombres << todas.nombres[c];
    const size_t n = static_cast<size_t>(todas.nombres.size());
    // Values are row-major, so i % n is the column: with three columns, value 4 is column 1 of row
    // 1. With no columns there must be no values, or n would be a zero divisor.
    for (size_t i = 0; i < todas.valores.size(); ++i)
        if (quedan[i % n]) f.valores.push_back(std::move(todas.valores[i]));
    return f;
}

// Markers follow the order of claves.columnas, the order in which LeeCadaClave binds them.
std::vector<Filas> Sesion::LeePorClaves(const ClavesDeTabla& claves) {
    QString sql = QStringLiteral("SELECT * FROM ") + claves.tabla + QStringLiteral(" WHERE ");
    for (qsizetype c = 0; c < claves.columnas.size(); ++c)
        sql +=
            (c ? QStringLiteral(" AND ") : QString()) + claves.columnas[c] + QStringLiteral(" = ?");
    if (!OrdenNatural().isEmpty()) sql += QStringLiteral(" ORDER BY ") + OrdenNatural();
    return LeeCadaClave(sql, claves);
}

std::vector<Filas> Sesion::LeeCadaClave(const QString& sql, const ClavesDeTabla& claves) {
    std::vector<Filas> filas;
    filas.reserve(claves.claves.size());
    QVariantList valores;
    for (const QVariantList& clave : claves.claves) {
        valores.clear();
        // A null key value is bound as null, and in standard SQL "= NULL" matches no row. An error
        // on one key ends the whole read.
        for (qsizetype c = 0; c < claves.columnas.size(); ++c)
            valores << ValorDeLiteral(clave.value(c), claves.delimitadores.value(c));
        filas.push_back(LeeConValores(sql, valores));
    }
    return filas;
}

void Sesion::BloqueaFilas(const ClavesDeTabla& claves) {
    // Needed before front() below, which requires at least one key.
    if (claves.claves.empty()) return;
    Lee(QStringLiteral("SELECT ") + claves.columnas.value(0) + QStringLiteral(" FROM ") +
        claves.tabla + QStringLiteral(" WHERE ") + Condicion(claves, claves.claves.front()) +
        QStringLiteral(" FOR UPDATE"));
}
