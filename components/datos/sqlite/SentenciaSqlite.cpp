/*
 * Wraps one prepared SQLite statement, from preparing its text to binding values, stepping through
 * rows and reading columns as QVariant. The usual round is Vincula, Paso until it gives false,
 * then Reinicia before the next Vincula, as SQLite refuses to bind a statement still in execution.
 * Failures reported by SQLite leave through FallaSqlite as exceptions carrying the statement's
 * text. The object owns the statement but not the connection, which must outlive it.
 */
#include "components/datos/sqlite/SentenciaSqlite.h"

#include <sqlite3.h>

#include <utility>

#include "components/soporte/ErrorSistema.h"

// Never returns. It reads the connection's last error, so it must be called before any other call
// on that connection replaces it.
void FallaSqlite(sqlite3* conexion, const QString& sentencia) {
    ErrorSistema e(NroError::BaseDeDatos, QString::fromUtf8(sqlite3_errmsg(conexion)),
                   QStringLiteral("ClsDatos"));
    const int codigo = sqlite3_extended_errcode(conexion);
    e.nativo = QString::number(codigo);
    e.sentencia = sentencia;
    // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is
    // 5, SQLITE_BUSY. Locks thus get their own exception type whatever the variant, while nativo
    // keeps the full code.
    if ((codigo & 0xff) == SQLITE_BUSY || (codigo & 0xff) == SQLITE_LOCKED) {
        e.descripcion = QStringLiteral("otro programa tiene bloqueada la base de datos (%1)")
                            .arg(e.descripcion);
        throw EsperaAgotada(e);
    }
    throw e;
}

namespace {
// For refusals decided here, where the connection holds no error to read; nativo is not set.
ErrorSistema ErrorDeTexto(const QString& descripcion, const QString& sql) {
    ErrorSistema e(NroError::BaseDeDatos, descripcion, QStringLiteral("ClsDatos"));
    e.sentencia = sql;
    return e;
}
}  // namespace

SentenciaSqlite::SentenciaSqlite(sqlite3* conexion, const QString& sql)
    : conexion_(conexion), sql_(sql) {
    const QByteArray texto = sql.toUtf8();
    const char* resto = nullptr;
    if (sqlite3_prepare_v2(conexion, texto.constData(), static_cast<int>(texto.size()), &st_,
                           &resto) != SQLITE_OK)
        FallaSqlite(conexion, sql);
    // One statement per call: a second one hidden in the text never runs.
    for (const char* p = resto; p && p < texto.constData() + texto.size(); ++p) {
        // Blanks and semicolons may follow the statement: "SELECT 1; " passes. Anything else is
        // refused, even a comment after the semicolon.
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') {
            // A constructor that throws gets no destructor call, so the statement is released by
            // hand.
            sqlite3_finalize(std::exchange(st_, nullptr));
            throw ErrorDeTexto(QStringLiteral("No se ejecutan varias sentencias a la vez"), sql);
        }
    }
    // Text without a statement is no error to SQLite: it prepares to a null pointer.
    if (!st_) throw ErrorDeTexto(QStringLiteral("Sentencia vacía"), sql);
}

SentenciaSqlite::~SentenciaSqlite() {
    // Finalizing null does nothing, so a moved-from object can be destroyed.
    sqlite3_finalize(st_);
}

// The source is left with null, so only one object finalizes the statement. textos_ must travel
// with it, because the text bindings point into those bytes.
SentenciaSqlite::SentenciaSqlite(SentenciaSqlite&& otra) noexcept
    : conexion_(otra.conexion_),
      st_(std::exchange(otra.st_, nullptr)),
      sql_(std::move(otra.sql_)),
      textos_(std::move(otra.textos_)),
      nombres_(std::move(otra.nombres_)) {}

SentenciaSqlite& SentenciaSqlite::operator=(SentenciaSqlite&& otra) noexcept {
    // Without this check, assigning an object to itself would finalize the statement it is to
    // keep.
    if (this != &otra) {
        sqlite3_finalize(st_);
        conexion_ = otra.conexion_;
        st_ = std::exchange(otra.st_, nullptr);
        sql_ = std::move(otra.sql_);
        textos_ = std::move(otra.textos_);
        nombres_ = std::move(otra.nombres_);
    }
    return *this;
}

// The value at position i goes to marker i + 1, as SQLite counts from one. A value beyond the last
// marker makes the bind fail and throws; markers beyond the last value are not touched.
void SentenciaSqlite::Vincula(const QVariantList& valores) {
    textos_.clear();
    textos_.reserve(static_cast<size_t>(valores.size()));
    for (int i = 0; i < valores.size(); ++i) {
        const QVariant& v = valores[i];
        int rc;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(st_, i + 1);
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            rc = sqlite3_bind_double(st_, i + 1, v.toDouble());
        } else if (v.typeId() == QMetaType::QString) {
            // The bytes stay with the statement until it is bound again.
            textos_.push_back(static_cast<const QString*>(v.constData())->toUtf8());
            const QByteArray& t = textos_.back();
            rc = sqlite3_bind_text(st_, i + 1, t.constData(), static_cast<int>(t.size()),
                                   SQLITE_STATIC);
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            // b dies at the end of this branch, so SQLite is told to make its own copy, unlike the
            // texts above.
            rc = sqlite3_bind_blob(st_, i + 1, b.constData(), static_cast<int>(b.size()),
                                   SQLITE_TRANSIENT);
        } else if (v.canConvert<qlonglong>()) {
            // Whole numbers of any width and booleans end here; true is bound as 1.
            rc = sqlite3_bind_int64(st_, i + 1, v.toLongLong());
        } else {
            rc = SQLITE_MISMATCH;
        }
        if (rc != SQLITE_OK) FallaSqlite(conexion_, sql_);
    }
}

// True means a row is ready for Columna, false that the statement has finished. An error throws,
// with the statement already reset and its bindings kept.
bool SentenciaSqlite::Paso() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The error is read before the reset, which rearms the statement.
    try {
        FallaSqlite(conexion_, sql_);
    } catch (...) {
        sqlite3_reset(st_);
        throw;
    }
}

void SentenciaSqlite::Reinicia() {
    // The reset ends the execution but keeps the values, so they are cleared apart: a marker not
    // bound next time is NULL, not the earlier value. The reset's result repeats the last step's
    // error, which Paso has already thrown.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

// Zero for a statement that returns no rows, such as an INSERT without RETURNING.
int SentenciaSqlite::Columnas() const {
    return sqlite3_column_count(st_);
}

QString SentenciaSqlite::NombreColumna(int i) const {
    // The names are the same for every execution: read once.
    if (nombres_.isEmpty())
        for (int c = 0; c < sqlite3_column_count(st_); ++c)
            nombres_ << QString::fromUtf8(sqlite3_column_name(st_, c));
    // An index out of range gives an empty name.
    return nombres_.value(i);
}

// Valid only after Paso returned true. The type is that of the stored value in this row, not the
// column's declared one, so it may vary between rows. Texts and blobs are copied, as SQLite's own
// buffers last only until the next step or reset.
QVariant SentenciaSqlite::Columna(int i) const {
    switch (sqlite3_column_type(st_, i)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(st_, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(st_, i));
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st_, i)),
                                       sqlite3_column_bytes(st_, i)));
        default:
            return QVariant(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st_, i)),
                                  sqlite3_column_bytes(st_, i)));
    }
}
