/*
 * Runs SQL on one ODBC statement handle and converts values between Qt and the driver's C types in
 * both directions. A text goes straight through Ejecuta, or through Prepara once and EjecutaCon as
 * often as needed, with Vincula binding the values before each execution. Rows are then reached
 * with Siguiente and their columns with Valor, which chooses the conversion from the types
 * Describe caches for the current result. That cache is dropped whenever the result may change.
 * Failures come back as false or through ok, and Error has to be asked before the handle is used
 * again.
 */
#include "components/datos/odbc/SentenciaOdbc.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <cstdint>
#include <cstring>

#include "components/datos/odbc/ConexionOdbc.h"
#include "components/datos/odbc/DiagnosticoOdbc.h"
#include "components/soporte/ErrorSistema.h"

namespace {

// Room for most values in one call; a longer one is read in more.
constexpr SQLLEN kTrozo = 1024;

// SQL_SUCCESS_WITH_INFO counts as success: it carries a warning, such as a value that did not fit
// in one piece.
bool Bien(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Reads a fixed-size value; T must be the C type that tipoC names, since the driver writes
// straight into it. Columns count from 0 here and from 1 in ODBC. An invalid QVariant with ok true
// is a null, with ok false a failed read.
template <typename T>
QVariant Fijo(SQLHSTMT stmt, int columna, SQLSMALLINT tipoC, bool& ok) {
    T valor{};
    SQLLEN indicador = 0;
    const SQLRETURN rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(columna + 1), tipoC, &valor,
                                    sizeof valor, &indicador);
    ok = Bien(rc);
    if (!ok || indicador == SQL_NULL_DATA) return QVariant();
    return QVariant::fromValue(valor);
}

// Dates, times and timestamps are all read as one timestamp structure, and the column's type
// decides which part is returned.
QVariant Fecha(SQLHSTMT stmt, int columna, SQLSMALLINT tipo, bool& ok) {
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN indicador = 0;
    ok = Bien(SQLGetData(stmt, static_cast<SQLUSMALLINT>(columna + 1), SQL_C_TYPE_TIMESTAMP, &ts,
                         sizeof ts, &indicador));
    if (!ok || indicador == SQL_NULL_DATA) return QVariant();
    const QDate dia(ts.year, ts.month, ts.day);
    // The fraction comes in nanoseconds and QTime holds milliseconds: 123000000 becomes 123, and
    // anything finer is dropped.
    const QTime hora(ts.hour, ts.minute, ts.second, static_cast<int>(ts.fraction / 1000000));
    if (tipo == SQL_TYPE_DATE) return dia;
    if (tipo == SQL_TYPE_TIME) return hora;
    return QDateTime(dia, hora);
}

}  // namespace

// A failed allocation is not reported here: the handle stays null, Ejecuta and Prepara return
// false, and Error then supplies a text of its own because there is no handle to read a diagnostic
// from.
SentenciaOdbc::SentenciaOdbc(ConexionOdbc& conexion, TextoOdbc textos) : textos_(textos) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conexion.Manejador(), &stmt_)))
        stmt_ = SQL_NULL_HSTMT;
}

SentenciaOdbc::~SentenciaOdbc() {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

ErrorSistema SentenciaOdbc::Error(const QString& sentencia) const {
    if (stmt_ == SQL_NULL_HSTMT) {
        ErrorSistema e(NroError::BaseDeDatos, QStringLiteral("No se pudo preparar la sentencia"),
                       QStringLiteral("ClsDatos"));
        e.sentencia = sentencia;
        return e;
    }
    return DiagnosticoOdbc::Lee(SQL_HANDLE_STMT, stmt_, sentencia);
}

// 0 means no limit in ODBC, and negative values are taken as 0.
void SentenciaOdbc::FijaTiempo(int segundos) {
    if (stmt_ == SQL_NULL_HSTMT) return;
    SQLSetStmtAttrW(stmt_, SQL_ATTR_QUERY_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(std::max(segundos, 0))), 0);
}

// The returned pointer belongs to texto_ and is valid until the next call, which refills it. A
// statement of 10 units gets a buffer of 74; the callers pass the length 10, so the zeros are no
// part of the statement.
SQLWCHAR* SentenciaOdbc::Texto(const QString& sql) {
    constexpr size_t kHolgura = 64;  // units; 16 were read past the end at most, measured
    texto_.assign(static_cast<size_t>(sql.size()) + kHolgura, u'\0');
    std::copy(sql.utf16(), sql.utf16() + sql.size(), texto_.begin());
    return reinterpret_cast<SQLWCHAR*>(texto_.data());
}

bool SentenciaOdbc::Ejecuta(const QString& sql) {
    if (stmt_ == SQL_NULL_HSTMT) return false;
    // The new statement may return other columns, so those described before no longer count.
    descrita_ = false;
    const SQLRETURN rc = SQLExecDirectW(stmt_, Texto(sql), static_cast<SQLINTEGER>(sql.size()));
    // SQL_NO_DATA is how ODBC 3 reports an UPDATE or DELETE that matched no row: it ran, and that
    // is no failure.
    return Bien(rc) || rc == SQL_NO_DATA;
}

bool SentenciaOdbc::Prepara(const QString& sql) {
    if (stmt_ == SQL_NULL_HSTMT) return false;
    descrita_ = false;
    return Bien(SQLPrepareW(stmt_, Texto(sql), static_cast<SQLINTEGER>(sql.size())));
}

// Needs a successful Prepara first; the prepared statement can then be executed again with other
// values.
bool SentenciaOdbc::EjecutaCon(const QVariantList& valores,
                               const std::vector<TipoDeParametro>& tipos) {
    // A cursor left open by the previous execution would make SQLExecute fail. The old parameters
    // are released as well, because they point into buffers that Vincula is about to replace.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    descrita_ = false;
    Vincula(valores, tipos);
    const SQLRETURN rc = SQLExecute(stmt_);
    return Bien(rc) || rc == SQL_NO_DATA;
}

namespace {

bool EsEntero(SQLSMALLINT tipo) {
    return tipo == SQL_TINYINT || tipo == SQL_SMALLINT || tipo == SQL_INTEGER ||
           tipo == SQL_BIGINT || tipo == SQL_BIT;
}
bool EsExacto(SQLSMALLINT tipo) {
    return tipo == SQL_DECIMAL || tipo == SQL_NUMERIC;
}
bool EsNumerico(SQLSMALLINT tipo) {
    return EsEntero(tipo) || EsExacto(tipo) || tipo == SQL_DOUBLE || tipo == SQL_FLOAT ||
           tipo == SQL_REAL;
}
bool EsTextoPlano(SQLSMALLINT tipo) {
    return tipo == SQL_CHAR || tipo == SQL_VARCHAR;
}

// Whether an integer fits the column's integer type (or the integer digits of its exact one).
bool Cabe(qlonglong n, const TipoDeParametro& t) {
    switch (t.tipoSql) {
        case SQL_BIT:
            return n == 0 || n == 1;
        case SQL_TINYINT:
            // The range taken here is the unsigned one, so -1 does not fit and goes as a BIGINT.
            return n >= 0 && n <= 255;
        case SQL_SMALLINT:
            return n >= -32768 && n <= 32767;
        case SQL_INTEGER:
            return n >= INT32_MIN && n <= INT32_MAX;
        case SQL_BIGINT:
            return true;
        default:
            // The digits before the point are the precision less the scale: a DECIMAL(5,2) has
            // room for 3, so 999 fits and 1000 does not. The sign is not counted.
            return EsExacto(t.tipoSql) && QString::number(n).remove(u'-').size() <=
                                              static_cast<qsizetype>(t.tamanio) - t.decimales;
    }
}

// A number's text as the C locale writes it, with a point and no exponent (what a server
// sends of an exact number), and for an integer type one without a fraction that fits.
bool EsNumeroPara(const QString& texto, const TipoDeParametro& t) {
    // "12", "-3.50" and "12." pass; "1e5", ".5" and "1,5" do not and are bound as text.
    static const QRegularExpression kNumero(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]*)?$"));
    if (!kNumero.match(texto).hasMatch()) return false;
    // For the other numeric types only the form is checked here, not whether the digits fit the
    // column.
    if (!EsEntero(t.tipoSql)) return true;
    bool ok = false;
    // The conversion fails on a point, so "12.0" is not taken for an integer column, and neither
    // is a number beyond 64 bits.
    const qlonglong n = texto.toLongLong(&ok);
    return ok && Cabe(n, t);
}

// Printable ASCII: the same bytes in every code page a non-national column may have.
bool EnTodoCodigo(const QString& texto) {
    // An empty text passes, having no character to object to.
    for (const QChar c : texto)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

}  // namespace

// Each value in the C type that keeps it whole; texts with their exact byte length, so that
// no terminating NUL reaches the server. With its column's type, the server's type is that
// column's where the value is of its kind.
void SentenciaOdbc::Vincula(const QVariantList& valores,
                            const std::vector<TipoDeParametro>& tipos) {
    // Both vectors get their final size before the first bind. ODBC keeps the addresses of each
    // buffer and length and reads them at SQLExecute, so growing either vector in the loop would
    // leave earlier parameters pointing at freed memory.
    buffers_.assign(static_cast<size_t>(valores.size()), QByteArray());
    largos_.assign(static_cast<size_t>(valores.size()), 0);
    for (int i = 0; i < valores.size(); ++i) {
        const QVariant& v = valores[i];
        QByteArray& b = buffers_[static_cast<size_t>(i)];
        SQLLEN& largo = largos_[static_cast<size_t>(i)];
        // These are the types of a text, and also of a null, which has no kind of its own to go
        // by.
        SQLSMALLINT tipoC = textos_ == TextoOdbc::Utf8 ? SQL_C_CHAR : SQL_C_WCHAR;
        SQLSMALLINT tipoSql = textos_ == TextoOdbc::Utf8 ? SQL_VARCHAR : SQL_WVARCHAR;
        SQLULEN tamanio = 1;
        SQLSMALLINT decimales = 0;
        // A position beyond the end of tipos gets a default with type 0, which matches none of the
        // column checks below, so the value's own type is kept.
        const TipoDeParametro columna = static_cast<size_t>(i) < tipos.size()
                                            ? tipos[static_cast<size_t>(i)]
                                            : TipoDeParametro();
        // Copies a local value into the parameter's buffer: the local is gone by the end of its
        // branch, long before the driver reads it.
        const auto copia = [&](const void* datos, size_t n) {
            b = QByteArray(static_cast<const char*>(datos), static_cast<qsizetype>(n));
            largo = static_cast<SQLLEN>(n);
        };
        // A null is told by the length indicator alone; the buffer's content is not read.
        if (!v.isValid() || v.isNull()) {
            largo = SQL_NULL_DATA;
        } else if (v.typeId() == QMetaType::QByteArray) {
            b = v.toByteArray();
            largo = b.size();
            tipoC = SQL_C_BINARY, tipoSql = SQL_VARBINARY, tamanio = std::max<SQLULEN>(1, largo);
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            copia(&d, sizeof d);
            // 15 is the number of decimal digits a double is sure to hold.
            tipoC = SQL_C_DOUBLE, tipoSql = SQL_DOUBLE, tamanio = 15;
        } else if (v.typeId() == QMetaType::Bool || v.typeId() == QMetaType::Int ||
                   v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt ||
                   v.typeId() == QMetaType::Short || v.typeId() == QMetaType::UShort) {
            // Unsigned 64-bit values are not among these types, since they may not fit a signed
            // one; they go on to the text branches.
            const qlonglong n = v.toLongLong();
            copia(&n, sizeof n);
            tipoC = SQL_C_SBIGINT, tipoSql = SQL_BIGINT, tamanio = 19;
            // The column's type is used only when the number fits it: 300 against a TINYINT stays
            // a BIGINT and is compared as 300 instead of overflowing.
            if ((EsEntero(columna.tipoSql) || EsExacto(columna.tipoSql)) && Cabe(n, columna))
                tipoSql = columna.tipoSql, tamanio = columna.tamanio, decimales = columna.decimales;
        } else if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
            const QDateTime dt = v.toDateTime();
            SQL_TIMESTAMP_STRUCT ts{};
            ts.year = static_cast<SQLSMALLINT>(dt.date().year());
            ts.month = static_cast<SQLUSMALLINT>(dt.date().month());
            ts.day = static_cast<SQLUSMALLINT>(dt.date().day());
            ts.hour = static_cast<SQLUSMALLINT>(dt.time().hour());
            ts.minute = static_cast<SQLUSMALLINT>(dt.time().minute());
            ts.second = static_cast<SQLUSMALLINT>(dt.time().second());
            // Milliseconds to the nanoseconds ODBC expects: 123 becomes 123000000.
            ts.fraction = static_cast<SQLUINTEGER>(dt.time().msec()) * 1000000u;
            copia(&ts, sizeof ts);
            // 23 is the length of "yyyy-mm-dd hh:mm:ss.fff", with 3 decimals of a second. A plain
            // date goes the same way, with midnight as its time.
            tipoC = SQL_C_TYPE_TIMESTAMP, tipoSql = SQL_TYPE_TIMESTAMP, tamanio = 23, decimales = 3;
        } else if (EsNumerico(columna.tipoSql) && EsNumeroPara(v.toString().trimmed(), columna)) {
            // The digits as text, converted by the driver: no text compared with the column.
            b = v.toString().trimmed().toLatin1();
            // "12.50" for a DECIMAL(10,2) is sent as 5 characters, declared as DECIMAL with
            // precision 10 and scale 2.
            largo = b.size();
            tipoC = SQL_C_CHAR, tipoSql = columna.tipoSql, tamanio = columna.tamanio;
            decimales = columna.decimales;
        } else if (EsTextoPlano(columna.tipoSql) && EnTodoCodigo(v.toString())) {
            // Nothing is lost in Latin-1, since EnTodoCodigo has let through printable ASCII only.
            b = v.toString().toLatin1();
            largo = b.size();
            tipoC = SQL_C_CHAR, tipoSql = SQL_VARCHAR;
            // Three characters for a VARCHAR(20) are declared as 20, and thirty as 30, so that a
            // text longer than the column is compared whole and not cut to its size.
            tamanio = std::max<SQLULEN>({1, columna.tamanio, static_cast<SQLULEN>(largo)});
        } else if (textos_ == TextoOdbc::Utf8) {
            b = v.toString().toUtf8();
            largo = b.size();
            // The size counts bytes here, not characters: "ñ" takes 2.
            tamanio = std::max<SQLULEN>(1, largo);
        } else {
            const QString t = v.toString();
            copia(t.utf16(), static_cast<size_t>(t.size()) * sizeof(char16_t));
            // The length is in bytes and the declared size in UTF-16 units: "abc" has 6 and 3.
            tamanio = std::max<SQLULEN>(1, t.size());
            // A longer declared size than the value's, the column's own, is one plan for all.
            if (columna.tipoSql == SQL_WVARCHAR || columna.tipoSql == SQL_WCHAR)
                tamanio = std::max<SQLULEN>(tamanio, columna.tamanio);
        }
        // An empty text still needs a buffer: only a null value may come without one.
        if (b.isNull()) b = QByteArray("", 0);
        // The driver stores the address of largo, not its value, so buffers_ and largos_ must stay
        // untouched until SQLExecute returns.
        SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, tipoC, tipoSql,
                         tamanio, decimales, b.data(), b.size(), &largo);
    }
}

void SentenciaOdbc::Describe() {
    // The columns are asked for once per result. Ejecuta, Prepara, EjecutaCon, MasResultados and
    // Cierra clear the flag; another method that changes the result has to clear it too.
    if (descrita_) return;
    descrita_ = true;
    columnas_.clear();
    SQLSMALLINT n = 0;
    // A failed count is treated as a result without columns, so Valor then gives nulls.
    if (!Bien(SQLNumResultCols(stmt_, &n))) n = 0;
    columnas_.resize(static_cast<size_t>(std::max<SQLSMALLINT>(n, 0)));
    for (SQLSMALLINT c = 0; c < n; ++c) {
        Columna& col = columnas_[static_cast<size_t>(c)];
        SQLSMALLINT nulos = 0;
        SQLDescribeColW(stmt_, static_cast<SQLUSMALLINT>(c + 1), nullptr, 0, nullptr, &col.tipo,
                        &col.tamanio, &col.decimales, &nulos);
    }
}

int SentenciaOdbc::Columnas() {
    Describe();
    return static_cast<int>(columnas_.size());
}

QStringList SentenciaOdbc::Nombres() {
    QStringList nombres;
    for (int c = 0; c < Columnas(); ++c) {
        SQLWCHAR nombre[256] = {0};
        SQLSMALLINT largo = 0, tipo = 0, decimales = 0, nulos = 0;
        SQLULEN tamanio = 0;
        SQLDescribeColW(stmt_, static_cast<SQLUSMALLINT>(c + 1), nombre, 256, &largo, &tipo,
                        &tamanio, &decimales, &nulos);
        // largo is the full length of the name even when it was cut, and 255 units is what the
        // buffer holds besides its terminator.
        nombres << QString::fromUtf16(reinterpret_cast<const char16_t*>(nombre),
                                      std::min<qsizetype>(largo, 255));
    }
    return nombres;
}

bool SentenciaOdbc::Siguiente(bool& ok) {
    const SQLRETURN rc = SQLFetch(stmt_);
    // The end of the rows leaves ok true, which is how a caller tells it from a failed fetch.
    ok = Bien(rc) || rc == SQL_NO_DATA;
    return Bien(rc);
}

// Read a column once per row and in ascending order: SQLGetData does not give a value again once
// it has been read whole, and many drivers refuse to go back to an earlier column. A column out of
// range gives a null with ok still true.
QVariant SentenciaOdbc::Valor(int columna, bool& ok) {
    Describe();
    ok = true;
    if (columna < 0 || columna >= static_cast<int>(columnas_.size())) return QVariant();
    switch (columnas_[static_cast<size_t>(columna)].tipo) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
            // The smaller integer types are widened to 32 bits, so one C type serves the three.
            return Fijo<SQLINTEGER>(stmt_, columna, SQL_C_SLONG, ok);
        case SQL_BIGINT:
            return Fijo<qlonglong>(stmt_, columna, SQL_C_SBIGINT, ok);
        case SQL_BIT: {
            const QVariant b = Fijo<unsigned char>(stmt_, columna, SQL_C_BIT, ok);
            // A null or a failed read is passed on as it is, so that it does not turn into false.
            return b.isNull() ? b : QVariant(b.value<unsigned char>() != 0);
        }
        case SQL_REAL:
            return Fijo<float>(stmt_, columna, SQL_C_FLOAT, ok);
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return Fijo<double>(stmt_, columna, SQL_C_DOUBLE, ok);
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATETIME:
            return Fecha(stmt_, columna, columnas_[static_cast<size_t>(columna)].tipo, ok);
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return Binario(columna, ok);
        default:
            // Texts, and exact decimals as the digits the server sent.
            return Texto(columna, ok);
    }
}

// The driver's length is not taken on trust: where it says less than it wrote, the
// terminating NUL it wrote tells the real end.
QVariant SentenciaOdbc::Texto(int columna, bool& ok) {
    const bool utf8 = textos_ == TextoOdbc::Utf8;
    const SQLLEN unidad = utf8 ? 1 : static_cast<SQLLEN>(sizeof(SQLWCHAR));
    QByteArray todo;
    // 1024 units per piece, of which 1023 are data and one is the terminating NUL the driver adds.
    QByteArray trozo(kTrozo * unidad, Qt::Uninitialized);
    for (bool primero = true;; primero = false) {
        SQLLEN indicador = 0;
        const SQLRETURN rc =
            SQLGetData(stmt_, static_cast<SQLUSMALLINT>(columna + 1),
                       utf8 ? SQL_C_CHAR : SQL_C_WCHAR, trozo.data(), trozo.size(), &indicador);
        // The previous piece completed the value and nothing is left to read.
        if (rc == SQL_NO_DATA) break;
        ok = Bien(rc);
        if (!ok) return QVariant();
        if (indicador == SQL_NULL_DATA) return primero ? QVariant() : QVariant(QString());
        const SQLLEN cabe = kTrozo - 1;  // units of data in a full piece
        // The indicator gives the bytes that remained before this call, not those just written. A
        // UTF-16 text of 2500 units reports 5000, 2954 and 908 bytes, which give pieces of 1023,
        // 1023 and 454 units.
        SQLLEN n = indicador == SQL_NO_TOTAL ? cabe : std::min(indicador / unidad, cabe);
        if (rc == SQL_SUCCESS_WITH_INFO && (indicador == SQL_NO_TOTAL || indicador / unidad > cabe))
            n = cabe;  // a full piece: more to come
        const auto fin = [&](SQLLEN i) {
            return utf8 ? trozo.constData()[i] == 0
                        : reinterpret_cast<const char16_t*>(trozo.constData())[i] == 0;
        };
        while (n < cabe && !fin(n)) ++n;
        // The terminator is left out, so the pieces join without a NUL between them.
        todo.append(trozo.constData(), n * unidad);
        if (rc == SQL_SUCCESS) break;
    }
    // Decoded only once joined: a piece may end in the middle of a UTF-8 sequence, which would be
    // garbled if converted by itself.
    if (utf8) return QString::fromUtf8(todo);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(todo.constData()), todo.size() / 2);
}

QVariant SentenciaOdbc::Binario(int columna, bool& ok) {
    QByteArray todo;
    QByteArray trozo(kTrozo, Qt::Uninitialized);
    for (bool primero = true;; primero = false) {
        SQLLEN indicador = 0;
        const SQLRETURN rc = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(columna + 1), SQL_C_BINARY,
                                        trozo.data(), trozo.size(), &indicador);
        if (rc == SQL_NO_DATA) break;
        ok = Bien(rc);
        if (!ok) return QVariant();
        if (indicador == SQL_NULL_DATA) return primero ? QVariant() : QVariant(QByteArray());
        // Bytes have no terminator, so a piece fills the whole buffer: 3000 bytes arrive as 1024,
        // 1024 and 952.
        const SQLLEN n = indicador == SQL_NO_TOTAL || indicador > kTrozo ? kTrozo : indicador;
        todo.append(trozo.constData(), n);
        if (rc == SQL_SUCCESS) break;
    }
    return todo;
}

bool SentenciaOdbc::MasResultados(bool& ok) {
    // The next result has columns of its own.
    descrita_ = false;
    const SQLRETURN rc = SQLMoreResults(stmt_);
    ok = Bien(rc) || rc == SQL_NO_DATA;
    return Bien(rc);
}

qint64 SentenciaOdbc::FilasAfectadas() {
    SQLLEN filas = 0;
    if (!Bien(SQLRowCount(stmt_, &filas))) return 0;
    // Passed on as the driver gives it, which may be -1 where the count is not known.
    return filas;
}

void SentenciaOdbc::Cierra() {
    // SQL_CLOSE drops the pending rows but keeps the prepared statement and its parameters, and
    // does nothing when no cursor is open.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    descrita_ = false;
}
