/*
 * Runs single statements on an SQLite connection that the caller owns. Ejecuta and Lee prepare the
 * text, step it to its end and finalize it on leaving, while Escalar keeps its prepared statements
 * in the caller's cache, keyed by the query text. All of them go through Prepara, which accepts
 * exactly one statement, and report failures with the message and extended code that the
 * connection holds at that moment.
 */
#include "components/SqliteDirecto.h"

#include <sqlite3.h>

#include <utility>

#include "components/ErrorSistema.h"

namespace SqliteDirecto {
namespace {

// Reads the connection's latest error, so it must run before another SQLite call on that
// connection can replace it.
ErrorSistema Error(sqlite3* conexion, const QString& sentencia) {
    ErrorSistema e(NroError::BaseDeDatos, QString::fromUtf8(sqlite3_errmsg(conexion)),
                   QStringLiteral("ClsDatos"));
    e.nativo = QString::number(sqlite3_extended_errcode(conexion));
    e.sentencia = sentencia;
    return e;
}

// Finalizes the statement however the caller leaves.
struct Sentencia {
    sqlite3_stmt* st = nullptr;
    ~Sentencia() { sqlite3_finalize(st); }
};

// Leaves the statement in s, whose destructor finalizes it even when a check below throws.
// Whatever follows the first statement may only be blanks or semicolons: "DELETE FROM t; " passes,
// while "DELETE FROM t; -- x" is refused, since a comment counts as text too.
void Prepara(sqlite3* conexion, const QString& sql, const QByteArray& texto, Sentencia& s) {
    const char* resto = nullptr;
    if (sqlite3_prepare_v2(conexion, texto.constData(), static_cast<int>(texto.size()), &s.st,
                           &resto) != SQLITE_OK)
        throw Error(conexion, sql);
    // One statement per call: a second one hidden in the text never runs.
    for (const char* p = resto; p && p < texto.constData() + texto.size(); ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') {
            ErrorSistema e(NroError::BaseDeDatos,
                           QStringLiteral("No se ejecutan varias sentencias a la vez"),
                           QStringLiteral("ClsDatos"));
            e.sentencia = sql;
            throw e;
        }
    }
    // SQLite reports success but gives no statement for text that is empty or only a comment.
    if (!s.st) {
        ErrorSistema e(NroError::BaseDeDatos, QStringLiteral("Sentencia vacía"),
                       QStringLiteral("ClsDatos"));
        e.sentencia = sql;
        throw e;
    }
}

QVariant Columna(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(st, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(st, i));
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                       sqlite3_column_bytes(st, i)));
        default:
            // Text is taken with its byte length, so a zero character inside it does not cut it
            // short.
            return QVariant(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                  sqlite3_column_bytes(st, i)));
    }
}

}  // namespace

int Ejecuta(sqlite3* conexion, const QString& sentencia) {
    const QByteArray texto = sentencia.toUtf8();
    Sentencia s;
    Prepara(conexion, sentencia, texto, s);
    int rc;
    // Rows the statement returns are discarded; stepping on to the end is what completes it.
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw Error(conexion, sentencia);
    return sqlite3_changes(conexion);
}

// Appends to nombres and valores and adds to filas without clearing them. Starting empty, two rows
// of three columns give six values, the last at index 1 * 3 + 2 = 5. A failure midway leaves the
// rows already read in place.
void Lee(sqlite3* conexion, const QString& consulta, QStringList& nombres,
         std::vector<QVariant>& valores, qsizetype& filas) {
    const QByteArray texto = consulta.toUtf8();
    Sentencia s;
    Prepara(conexion, consulta, texto, s);
    const int columnas = sqlite3_column_count(s.st);
    for (int i = 0; i < columnas; ++i) nombres << QString::fromUtf8(sqlite3_column_name(s.st, i));
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        for (int i = 0; i < columnas; ++i) valores.push_back(Columna(s.st, i));
        ++filas;
    }
    if (rc != SQLITE_DONE) throw Error(conexion, consulta);
}

QVariant Escalar(sqlite3* conexion, QHash<QString, sqlite3_stmt*>& cache, const QString& consulta,
                 const QVariantList& parametros) {
    sqlite3_stmt* st = cache.value(consulta, nullptr);
    if (!st) {
        Sentencia nueva;
        Prepara(conexion, consulta, consulta.toUtf8(), nueva);
        // Ownership passes to the cache: the guard is left with null, which finalizing ignores. If
        // Prepara throws, nothing is cached.
        st = std::exchange(nueva.st, nullptr);
        cache.insert(consulta, st);
    }
    // A statement must be reset before it can be bound again, and a reset keeps the old values, so
    // they are cleared apart; a marker without a parameter then reads as NULL.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (int i = 0; i < parametros.size(); ++i) {
        const QVariant& v = parametros[i];
        int rc;
        if (v.isNull() || !v.isValid()) {
            // Markers count from 1, the list from 0.
            rc = sqlite3_bind_null(st, i + 1);
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            rc = sqlite3_bind_double(st, i + 1, v.toDouble());
        } else if (v.typeId() == QMetaType::QString) {
            const QByteArray t = v.toString().toUtf8();
            // SQLite must copy the text, because t is gone before the statement is stepped.
            rc = sqlite3_bind_text(st, i + 1, t.constData(), static_cast<int>(t.size()),
                                   SQLITE_TRANSIENT);
        } else if (v.canConvert<qlonglong>()) {
            rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
        } else {
            rc = SQLITE_MISMATCH;
        }
        if (rc != SQLITE_OK) throw Error(conexion, consulta);
    }
    QVariant valor;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        valor = Columna(st, 0);
    else if (rc != SQLITE_DONE) {
        // The error is captured first, ahead of the reset's own call on the connection.
        const ErrorSistema e = Error(conexion, consulta);
        sqlite3_reset(st);
        throw e;
    }
    // Ends the read, so the cached statement does not keep it open between calls; valor already
    // holds its own copy.
    sqlite3_reset(st);
    return valor;
}

}  // namespace SqliteDirecto
