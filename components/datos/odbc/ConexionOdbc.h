#pragma once

#include <sql.h>
#include <sqlext.h>

#include <QString>

struct ErrorSistema;

// One ODBC connection handle, owned: the environment it belongs to (ODBC 3), the connection,
// and the calls made on it, through the driver manager's C interface. Texts cross it as
// UTF-16, the driver manager's wide characters.
class ConexionOdbc {
  public:
    ConexionOdbc();
    ~ConexionOdbc();
    ConexionOdbc(const ConexionOdbc&) = delete;
    ConexionOdbc& operator=(const ConexionOdbc&) = delete;

    /// Connects with a full connection string, giving the server segundos to answer the login
    /// (0: the driver's own wait); false, with the driver's text, when it cannot.
    bool Conecta(const QString& cadena, QString& error, int segundos = 0);
    bool Conectada() const { return conectada_; }
    /// Closes the connection (what a transaction left open is undone); it may connect again.
    void Desconecta();
    /// A text the driver tells of itself or of the server (SQL_DBMS_NAME and the like).
    QString Info(SQLUSMALLINT tipo) const;
    /// Off: statements run inside a transaction until Termina.
    bool FijaAutocommit(bool activo);
    /// SQL_ATTR_ACCESS_MODE: a hint to the driver that nothing will be written.
    void FijaSoloLectura(bool soloLectura);
    /// Commits or rolls back the open transaction.
    bool Termina(bool confirmar);
    /// True when the driver holds the connection for dead.
    bool Muerta() const;
    /// The error the last call on the connection left, with the statement that failed.
    ErrorSistema Error(const QString& sentencia) const;

    SQLHDBC Manejador() const { return dbc_; }

  private:
    void NuevosManejadores();

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool conectada_ = false;
};

// Texts to and from the driver manager's wide characters (UTF-16 on this platform).
inline const SQLWCHAR* Ancho(const QString& texto) {
    return reinterpret_cast<const SQLWCHAR*>(texto.utf16());
}
