#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement of the embedded database, owned: finalized when the handle goes.
// The text goes in as UTF-8 with no layer in between. Failures raise ErrorSistema with
// SQLite's extended code.
class SentenciaSqlite {
  public:
    SentenciaSqlite() = default;
    /// Prepares the text; a text holding more than one statement is refused.
    SentenciaSqlite(sqlite3* conexion, const QString& sql);
    ~SentenciaSqlite();
    SentenciaSqlite(SentenciaSqlite&& otra) noexcept;
    SentenciaSqlite& operator=(SentenciaSqlite&& otra) noexcept;
    SentenciaSqlite(const SentenciaSqlite&) = delete;
    SentenciaSqlite& operator=(const SentenciaSqlite&) = delete;

    bool Preparada() const { return st_ != nullptr; }
    /// Binds the values to the "?" markers in order: integers, doubles, texts, blobs, null.
    void Vincula(const QVariantList& valores);
    /// One step: true when a row is there to read, false when the statement is done.
    bool Paso();
    /// Ready to run again, its bindings cleared.
    void Reinicia();

    int Columnas() const;
    QString NombreColumna(int i) const;
    QVariant Columna(int i) const;
    /// The statement as given, for error messages.
    const QString& Texto() const { return sql_; }

  private:
    sqlite3* conexion_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
    QString sql_;
    std::vector<QByteArray> textos_;  // texts bound, alive until the next binding
    mutable QStringList nombres_;
};

// Raises the error of the last call on the connection, with the statement that failed: as
// EsperaAgotada when another connection or program held the lock past the time-out.
[[noreturn]] void FallaSqlite(sqlite3* conexion, const QString& sentencia);
