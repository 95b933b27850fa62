#pragma once

#include <sql.h>
#include <sqlext.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class ConexionOdbc;
struct ErrorSistema;

// How texts cross to the driver: UTF-16 through the wide interface, or UTF-8 as plain
// characters for a driver whose wide conversion miscounts some characters.
enum class TextoOdbc { Utf16, Utf8 };

// The server's type a bound value takes, from the column it is compared with or stored in;
// tipoSql 0 where none is known (the value's own type then).
struct TipoDeParametro {
    SQLSMALLINT tipoSql = 0;
    SQLULEN tamanio = 0;        // a text type's characters, an exact number's precision
    SQLSMALLINT decimales = 0;  // an exact number's scale
};

// One ODBC statement handle, owned: executed directly or prepared with bound values, and its
// results read row by row into Qt values. Statement texts always go through the wide
// interface with their exact length; bound texts carry no terminating NUL.
class SentenciaOdbc {
  public:
    SentenciaOdbc(ConexionOdbc& conexion, TextoOdbc textos);
    ~SentenciaOdbc();
    SentenciaOdbc(const SentenciaOdbc&) = delete;
    SentenciaOdbc& operator=(const SentenciaOdbc&) = delete;

    /// Seconds a statement may run before the driver cancels it (ODBC's query time-out).
    void FijaTiempo(int segundos);
    /// Executes a text (one statement or several); false when the driver refused it.
    bool Ejecuta(const QString& sql);
    /// Prepares a text with "?" markers.
    bool Prepara(const QString& sql);
    /// Binds the values to the markers, in order, and executes the prepared statement. With
    /// the marker's column type (tipos, by position), a text every code page holds goes as
    /// SQL_VARCHAR against a non-national text column, a number (or a number's text) as the
    /// column's numeric type; a value of another kind keeps its own.
    bool EjecutaCon(const QVariantList& valores, const std::vector<TipoDeParametro>& tipos = {});

    /// Columns of the current result (0 for a statement without rows).
    int Columnas();
    QStringList Nombres();
    /// The next row; false at the end (and ok false when fetching failed).
    bool Siguiente(bool& ok);
    /// A column of the current row, from 0; null as a null QVariant.
    QVariant Valor(int columna, bool& ok);
    /// Moves to the next result of a text of several statements; false when none is left
    /// (ok false when the next statement failed).
    bool MasResultados(bool& ok);
    /// Rows the last statement changed.
    qint64 FilasAfectadas();
    /// Closes the cursor; the handle can run another statement.
    void Cierra();
    /// The error the last call left.
    ErrorSistema Error(const QString& sentencia) const;

  private:
    struct Columna {
        SQLSMALLINT tipo = 0;
        SQLULEN tamanio = 0;
        SQLSMALLINT decimales = 0;
    };
    void Describe();
    // The statement's text in texto_, with zeros after it: one driver (MariaDB's) reads some
    // bytes past the length it is given when the text holds certain characters.
    SQLWCHAR* Texto(const QString& sql);
    std::vector<char16_t> texto_;
    QVariant Texto(int columna, bool& ok);
    QVariant Binario(int columna, bool& ok);
    void Vincula(const QVariantList& valores, const std::vector<TipoDeParametro>& tipos);

    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    TextoOdbc textos_;
    std::vector<Columna> columnas_;
    bool descrita_ = false;
    // Bound values must live until the statement has run.
    std::vector<QByteArray> buffers_;
    std::vector<SQLLEN> largos_;
};
