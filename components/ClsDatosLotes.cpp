// The data-access component's work in several statements at a time: cached prepared
// queries, batches that travel in one round trip where the server allows, several readers
// opened together.
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "components/ClsDatos.h"
#include "components/DiagnosticoOdbc.h"
#include "components/SqliteDirecto.h"

QVariant ClsDatos::Escalar(const QString& sql, const QVariantList& parametros) {
    ExigeConexion(sql);
    if (sqlite_) return SqliteDirecto::Escalar(sqlite_, preparadasSqlite_, sql, parametros);
    std::shared_ptr<QSqlQuery> preparada = preparadasOdbc_.value(sql);
    if (!preparada) {
        preparada = std::make_shared<QSqlQuery>(db_);
        preparada->setForwardOnly(true);
        if (!preparada->prepare(sql)) Falla(*preparada, sql);
        preparadasOdbc_.insert(sql, preparada);
    }
    QSqlQuery& q = *preparada;
    for (int i = 0; i < parametros.size(); ++i) q.bindValue(i, parametros[i]);
    if (!q.exec()) {
        // A failed statement leaves the cache, so the next call with this text prepares it afresh.
        // The local shared pointer still owns it, which keeps q valid while Falla reads its error.
        preparadasOdbc_.remove(sql);
        Falla(q, sql);
    }
    QVariant valor;
    // No row and a null first column both give an invalid QVariant, so the caller cannot tell them
    // apart.
    if (q.next()) valor = q.isNull(0) ? QVariant() : q.value(0);
    // Releases the cursor but keeps the statement prepared for the next call.
    q.finish();
    return valor;
}

// Gives the open query when the batch was accepted, and null when it was not sent or was rejected;
// callers then fall back to smaller sends. That retry needs a rejected batch to leave nothing
// behind, hence the condition on rollbackPorSentencia_. Fewer than two statements gain nothing
// from joining.
std::unique_ptr<QSqlQuery> ClsDatos::EnviaJuntas(const QStringList& sentencias) {
    if (motor_ != MotorBD::Postgres || !rollbackPorSentencia_ || sentencias.size() < 2)
        return nullptr;
    ExigeConexion(sentencias.first());
    auto q = std::make_unique<QSqlQuery>(db_);
    q->setForwardOnly(true);
    if (q->exec(sentencias.join(u';'))) return q;
    ErrorSistema e = ErrorDeConsulta(q->lastError(), QString());
    DiagnosticoOdbc::CompletaEstado(*q, e);
    // A lost connection is thrown instead of answered with null, since a retry would meet the same
    // dead connection. The flag is set first because the catch blocks of the callers' loops
    // consult it.
    if (DiagnosticoOdbc::EsPerdidaDeConexion(e.sqlState)) {
        conexionPerdida_ = true;
        throw e;
    }
    return nullptr;
}

std::vector<bool> ClsDatos::EjecutaLote(const QStringList& sentencias) {
    std::vector<bool> hechas(static_cast<size_t>(sentencias.size()), false);
    // One round trip for the lot where the driver undoes a failed batch as a whole; then,
    // if one was rejected, each again on its own so that only that one stays out.
    if (EnviaJuntas(sentencias)) {
        std::fill(hechas.begin(), hechas.end(), true);
        return hechas;
    }
    for (qsizetype i = 0; i < sentencias.size(); ++i) {
        try {
            Ejecuta(sentencias[i]);
            hechas[static_cast<size_t>(i)] = true;
        } catch (const ErrorSistema&) {
            if (conexionPerdida_) throw;
        }
    }
    return hechas;
}

std::vector<std::vector<bool>> ClsDatos::EjecutaLotes(const std::vector<QStringList>& grupos) {
    std::vector<std::vector<bool>> hechas;
    hechas.reserve(grupos.size());
    QStringList todas;
    for (const QStringList& g : grupos) {
        hechas.emplace_back(static_cast<size_t>(g.size()), false);
        todas << g;
    }
    if (todas.isEmpty()) return hechas;
    // A single group is left to EjecutaLote, which sends that same batch itself; trying it here
    // too would send it twice after a rejection.
    if (grupos.size() > 1 && EnviaJuntas(todas)) {
        for (auto& h : hechas) std::fill(h.begin(), h.end(), true);
        return hechas;
    }
    // After a rejection each group gets its own batch. With groups of 3 and 2 statements and one
    // bad statement in the first, only those 3 are then run singly, while the other 2 still travel
    // together.
    for (size_t i = 0; i < grupos.size(); ++i) hechas[i] = EjecutaLote(grupos[i]);
    return hechas;
}

void ClsDatos::AbreRecordsets(const QStringList& consultas, std::vector<Recordset>& recordsets,
                              std::vector<bool>& leidos) {
    recordsets.assign(static_cast<size_t>(consultas.size()), Recordset());
    leidos.assign(static_cast<size_t>(consultas.size()), false);
    if (consultas.isEmpty()) return;
    if (std::unique_ptr<QSqlQuery> juntas = EnviaJuntas(consultas)) {
        QSqlQuery& q = *juntas;
        size_t i = 0;
        do {
            if (i >= recordsets.size()) break;
            Recordset& rs = recordsets[i];
            const QSqlRecord registro = q.record();
            for (int c = 0; c < registro.count(); ++c) rs.nombres_ << registro.fieldName(c);
            while (q.next()) {
                // Values are stored flat, row after row: with 3 columns, column 2 of row 1 lands
                // at index 1 * 3 + 2 = 5.
                for (int c = 0; c < registro.count(); ++c)
                    rs.valores_.push_back(q.isNull(c) ? QVariant() : q.value(c));
                ++rs.filas_;
            }
            rs.abierto_ = true;
            ++i;
        } while (q.nextResult());
        // The joint read counts only if every query produced its result and no error ended the
        // loop early.
        if (i == recordsets.size() && !q.lastError().isValid()) {
            std::fill(leidos.begin(), leidos.end(), true);
            return;
        }
        // Drops partly filled recordsets so that the one-by-one reading starts from empty ones.
        recordsets.assign(recordsets.size(), Recordset());
    }
    for (qsizetype i = 0; i < consultas.size(); ++i) {
        try {
            AbreLector(consultas[i], recordsets[static_cast<size_t>(i)]);
            leidos[static_cast<size_t>(i)] = true;
        } catch (const ErrorSistema&) {
            recordsets[static_cast<size_t>(i)].Cierra();
            if (conexionPerdida_) throw;
        }
    }
}
