#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "components/Ajustes.h"
#include "components/ErrorSistema.h"
#include "components/Recordset.h"

class ClsDatos;

// The connection object handed out by ClsDatos::Conexion: what callers use of it is the
// command time-out, applied to the backend where it has one.
class ConexionBD {
  public:
    int CommandTimeout() const { return timeout_; }
    void setCommandTimeout(int segundos);

  private:
    friend class ClsDatos;
    explicit ConexionBD(ClsDatos& datos) : datos_(datos) {}
    ClsDatos& datos_;
    int timeout_ = 30;
};

enum class MotorBD { Ninguno, Sqlite, Postgres, OtroOdbc };

// What a connection may do, numbered as the classic data objects' connect modes.
enum class ModoConexion : qint32 { Lectura = 1, Escritura = 2, LecturaEscritura = 3 };

// Makes the SQL literal of a value for the given engine. Delimiter "'" gives a quoted text,
// date or time literal, "@" a bare number. Null gives NULL. Raises ErrorSistema (13) for a
// value that has no literal of that kind and (5) for a text holding a NUL character.
QString LiteralSql(const QVariant& valor, const QString& delimitador, MotorBD motor,
                   bool barrasLiterales = true);

// The same, appended to destino (the statement being built) without a temporary.
void AgregaLiteralSql(QString& destino, const QVariant& valor, const QString& delimitador,
                      MotorBD motor, bool barrasLiterales = true);

// The data-access component: one database connection, recordsets, statements, literals.
class ClsDatos {
  public:
    ClsDatos();
    ~ClsDatos();
    /// The installation's settings the connection follows: the ODBC driver used when a
    /// server is given, and the day/month order of date literals on the embedded database.
    void Configura(const QString& driverOdbc, Ajustes::OrdenFecha ordenFecha) {
        driverOdbc_ = driverOdbc;
        ordenFecha_ = ordenFecha;
    }
    ClsDatos(const ClsDatos&) = delete;
    ClsDatos& operator=(const ClsDatos&) = delete;

    /// True while the connection is open.
    bool EstaConectado() const;
    /// True once a statement failed because the server went away.
    bool ConexionPerdida() const { return conexionPerdida_; }
    /// The connection object; its CommandTimeout applies to every later statement.
    ConexionBD* Conexion() { return &conexion_; }
    /// Server: blank for an SQLite file or an ODBC data source named by BaseDeDatos.
    void setServidor(const QString& servidor) { servidor_ = servidor; }
    QString Servidor() const { return servidor_; }
    /// Database: an SQLite file (.db, .sqlite, .sqlite3), a data source, or a database name.
    QString BaseDeDatos() const { return baseDeDatos_; }
    void setBaseDeDatos(const QString& nombre) { baseDeDatos_ = nombre; }
    QString Usuario() const { return usuario_; }
    void setUsuario(const QString& usuario) { usuario_ = usuario; }
    QString Password() const { return password_; }
    void setPassword(const QString& password) { password_ = password; }
    /// A description of the connection for the query-definition component; no password.
    QString TextoConsultas() const;

    /// Opens the connection from Servidor, BaseDeDatos, Usuario and Password. servidorEnBlanco
    /// says no server was given. modo Lectura opens it read-only: nothing it runs can write.
    /// texto is accepted for compatibility and unused. A failure leaves EstaConectado false;
    /// UltimoError says why.
    void Conecta(bool servidorEnBlanco, ModoConexion modo, const QString& texto);
    bool SoloLectura() const { return modo_ == ModoConexion::Lectura; }
    /// Closes the connection (an open transaction is rolled back).
    void Desconecta();
    QString UltimoError() const { return ultimoError_; }

    /// Closes a recordset.
    void CierraRecordset(Recordset& rs);
    /// Executes one statement. Inside a transaction a rejected statement is undone alone.
    void Ejecuta(const QString& sentencia);
    /// Executes several statements in order, as few round trips as the server allows; a
    /// rejected one is left out alone. Returns, per statement, whether it was executed.
    /// Raises only when the connection is lost.
    std::vector<bool> EjecutaLote(const QStringList& sentencias);
    /// The same for groups of statements (one group per voucher): all groups in one round
    /// trip; when one is rejected, group by group, and within a rejected group one by one.
    std::vector<std::vector<bool>> EjecutaLotes(const std::vector<QStringList>& grupos);
    /// Opens several readers, in one round trip where the server allows; leidos says which
    /// opened. Raises only when the connection is lost.
    void AbreRecordsets(const QStringList& consultas, std::vector<Recordset>& recordsets,
                        std::vector<bool>& leidos);
    /// Number of rows the last Ejecuta changed.
    int FilasAfectadas() const { return filasAfectadas_; }
    /// Opens sql into rs. Without a connection the recordset is a reader; with one, cursor 2
    /// and lock 3 make it a writer of the single table it reads.
    void AbreRecordset(const QString& sql, Recordset& rs, ConexionBD* conexion = nullptr,
                       qint32 tipoCursor = 0, qint32 tipoBloqueo = 1, qint32 opciones = -1);
    /// The first value of the first row of a query with "?" markers bound to parametros, null
    /// when there is no row. The statement is prepared once per connection and reused.
    QVariant Escalar(const QString& sqlConMarcadores, const QVariantList& parametros);
    /// The SQL literal of a value: "'" for texts and dates, "@" for numbers.
    QString FormatoSQL(const QVariant& valor, const QString& delimitador) const;
    /// FormatoSQL appended to the statement being built.
    void AgregaFormatoSQL(QString& destino, const QVariant& valor,
                          const QString& delimitador) const {
        AgregaLiteralSql(destino, valor, delimitador, motor_, barrasLiterales_);
    }

    /// Transactions: one voucher's movements are written inside one. On SQLite the write
    /// lock is taken at the start.
    void IniciaTransaccion();
    void ConfirmaTransaccion();
    void DeshaceTransaccion();
    bool EnTransaccion() const { return enTransaccion_; }
    /// True when a rejected statement inside a transaction is undone alone, so the rest of
    /// the transaction stands (always on the embedded database).
    bool RechazoPorSentencia() const {
        return motor_ == MotorBD::Sqlite || rollbackPorSentencia_ || motor_ == MotorBD::OtroOdbc;
    }

    /// Makes comparisons on a date column compare dates on this connection, where the engine
    /// itself would compare text (an SQLite file whose column lacks the date collation).
    bool ComparaComoFecha(const char* tabla, const char* columna);

    /// The embedded database's data version: it changes when another connection commits
    /// (never for this connection's own commits). -1 on a server.
    qint64 VersionDeDatos();

    MotorBD Motor() const { return motor_; }
    QSqlDatabase& Base() { return db_; }

  private:
    friend class ConexionBD;
    friend class Recordset;

    void AplicaTimeout();
    ErrorSistema ErrorDeConsulta(const class QSqlError& error, const QString& sentencia) const;
    [[noreturn]] void Falla(const class QSqlQuery& q, const QString& sentencia);
    void ExigeConexion(const QString& sentencia) const;
    static ErrorSistema TransaccionDeshecha(const QString& sentencia);
    void EjecutaSimple(const QString& sentencia);
    void DeshaceTransaccionSilenciosa() noexcept;
    void AbreLector(const QString& sql, Recordset& rs);
    // Sends the statements in one round trip where the driver undoes a failed batch as a
    // whole; null when it cannot or the batch was rejected (the caller goes one by one).
    std::unique_ptr<QSqlQuery> EnviaJuntas(const QStringList& sentencias);
    void AbreEscritor(const QString& sql, Recordset& rs);
    void AbreSqlite();
    void AbreOdbc(bool servidorEnBlanco);
    void SesionDeSoloLectura();
    void ReconoceMotorOdbc();

    QString nombreConexion_;
    QSqlDatabase db_;
    struct sqlite3* sqlite_ = nullptr;  // the embedded database's own handle, when open
    QHash<QString, struct sqlite3_stmt*> preparadasSqlite_;
    QHash<QString, std::shared_ptr<QSqlQuery>> preparadasOdbc_;
    ConexionBD conexion_{*this};
    MotorBD motor_ = MotorBD::Ninguno;
    bool barrasLiterales_ = true;  // backslashes are plain characters in string literals
    bool enTransaccion_ = false;
    bool conexionPerdida_ = false;
    bool rollbackPorSentencia_ = false;  // the driver undoes a rejected statement alone
    bool transaccionDeshecha_ = false;   // the driver undid the open transaction on an error
    int filasAfectadas_ = 0;
    int nroSavepoint_ = 0;
    QString servidor_, baseDeDatos_, usuario_, password_;
    QString driverOdbc_;
    Ajustes::OrdenFecha ordenFecha_ = Ajustes::OrdenFecha::DiaMesAnio;
    ModoConexion modo_ = ModoConexion::LecturaEscritura;
    QString ultimoError_;
};
