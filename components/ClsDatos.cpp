#include "components/ClsDatos.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUrl>

#include "AjustesCompilados.h"
#include "components/DiagnosticoOdbc.h"
#include "components/FechaSqlite.h"
#include "components/SqliteDirecto.h"

namespace {

QString NuevoNombreConexion() {
    static QAtomicInt contador = 0;
    return QStringLiteral("remitos-%1").arg(contador.fetchAndAddRelaxed(1));
}

bool EsArchivoSqlite(const QString& nombre) {
    for (const char* ext : {".db", ".sqlite", ".sqlite3"})
        if (nombre.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return true;
    return false;
}

// An attribute value of an ODBC connection string; braces when it could end the attribute.
// The PostgreSQL driver takes the braces off the password only, and decodes "+" and "%xx" in
// a password without them; every other value it reads as written, so those get braces only
// when nothing else keeps the attribute whole.
QString ValorOdbc(const QString& valor, bool esPassword = false) {
    const bool llaves =
        esPassword || valor != valor.trimmed() || valor.startsWith(u'{') || valor.contains(u';');
    if (!llaves) return valor;
    QString cuerpo = valor;
    cuerpo.replace(u'}', QStringLiteral("}}"));
    return u'{' + cuerpo + u'}';
}

// A failed commit carries its diagnostics on the connection handle: their SQLSTATE, and
// whether the driver now holds the connection for dead.
bool ConexionMuerta(const QSqlDatabase& db, ErrorSistema& e) {
    SQLHANDLE hdbc = nullptr;
    if (!DiagnosticoOdbc::HandleDe(db.driver()->handle(), "SQLHANDLE", hdbc)) return false;
    QString estado, nativo;
    DiagnosticoOdbc::Lee(SQL_HANDLE_DBC, hdbc, estado, nativo);
    if (!estado.isEmpty()) e.sqlState = estado;
    if (!nativo.isEmpty()) e.nativo = nativo;
    SQLUINTEGER muerta = SQL_CD_FALSE;
    const bool consultada =
        SQL_SUCCEEDED(SQLGetConnectAttr(hdbc, SQL_ATTR_CONNECTION_DEAD, &muerta, 0, nullptr));
    return DiagnosticoOdbc::EsPerdidaDeConexion(e.sqlState) ||
           (consultada && muerta == SQL_CD_TRUE);
}

}  // namespace

void ConexionBD::setCommandTimeout(int segundos) {
    timeout_ = segundos;
    datos_.AplicaTimeout();
}

ClsDatos::ClsDatos()
    : nombreConexion_(NuevoNombreConexion()),
      driverOdbc_(QStringLiteral(REMITOS_DRIVER_ODBC_DEFECTO)) {}

ClsDatos::~ClsDatos() {
    Desconecta();
}

bool ClsDatos::EstaConectado() const {
    return motor_ != MotorBD::Ninguno && !conexionPerdida_ && db_.isOpen();
}

QString ClsDatos::TextoConsultas() const {
    switch (motor_) {
        case MotorBD::Sqlite:
            return QStringLiteral("SQLITE;") + baseDeDatos_;
        case MotorBD::Postgres:
        case MotorBD::OtroOdbc:
            return QStringLiteral("ODBC;") +
                   (servidor_.trimmed().isEmpty() ? QString() : servidor_ + u'/') + baseDeDatos_;
        case MotorBD::Ninguno:
            break;
    }
    return {};
}

void ClsDatos::Desconecta() {
    for (sqlite3_stmt* st : std::as_const(preparadasSqlite_)) sqlite3_finalize(st);
    preparadasSqlite_.clear();
    preparadasOdbc_.clear();
    if (db_.isValid()) {
        if (enTransaccion_ && db_.isOpen() && !conexionPerdida_) DeshaceTransaccionSilenciosa();
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(nombreConexion_);
    }
    motor_ = MotorBD::Ninguno;
    sqlite_ = nullptr;
    enTransaccion_ = false;
    transaccionDeshecha_ = false;
    conexionPerdida_ = false;
    barrasLiterales_ = true;
    rollbackPorSentencia_ = false;
}

void ClsDatos::Conecta(bool servidorEnBlanco, ModoConexion modo, const QString& /*texto*/) {
    Desconecta();
    modo_ = modo;
    ultimoError_.clear();
    if (servidorEnBlanco && EsArchivoSqlite(baseDeDatos_.trimmed()))
        AbreSqlite();
    else
        AbreOdbc(servidorEnBlanco);
    if (EstaConectado() && SoloLectura() && motor_ != MotorBD::Sqlite) SesionDeSoloLectura();
    if (EstaConectado()) AplicaTimeout();
}

// The embedded database is opened read-only by its file mode. A PostgreSQL session is made
// read-only before anything is read; another server works inside a transaction that is
// rolled back when the connection closes.
void ClsDatos::SesionDeSoloLectura() {
    try {
        if (motor_ == MotorBD::Postgres)
            EjecutaSimple(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
        else
            IniciaTransaccion();
    } catch (const ErrorSistema& error) {
        ultimoError_ =
            QStringLiteral("No se pudo abrir la sesión de solo lectura: ") + error.TextoCompleto();
        Desconecta();
    }
}

namespace {
// Each connection is used by one thread at a time, so SQLite's own locks and its memory
// statistics are pure overhead on a run of many small statements. Only possible before the
// library first starts; later calls are refused harmlessly.
void ConfiguraSqliteUnaVez() {
    static const bool hecho = [] {
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)hecho;
}
}  // namespace

void ClsDatos::AbreSqlite() {
    ConfiguraSqliteUnaVez();
    const QString ruta = QFileInfo(baseDeDatos_.trimmed()).absoluteFilePath();
    if (!QFileInfo(ruta).isFile()) {
        ultimoError_ = QStringLiteral("No existe el archivo de base de datos %1").arg(ruta);
        return;
    }
    const bool lectura = SoloLectura();
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombreConexion_);
    // A URI with an explicit mode never creates a missing file.
    QUrl uri = QUrl::fromLocalFile(ruta);
    uri.setQuery(lectura ? QStringLiteral("mode=ro") : QStringLiteral("mode=rw"));
    db_.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db_.open()) {
        ultimoError_ = db_.lastError().text();
        Desconecta();
        return;
    }
    sqlite3* h = nullptr;
    if (!DiagnosticoOdbc::HandleDe(db_.driver()->handle(), "sqlite3*", h) ||
        !FechaSqlite::Registra(h, ordenFecha_)) {
        ultimoError_ = QStringLiteral("No se pudo preparar la conexión SQLite");
        Desconecta();
        return;
    }
    QSqlQuery prueba(db_);
    if (!prueba.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        ultimoError_ = QStringLiteral("%1 no es una base de datos SQLite: %2")
                           .arg(ruta, prueba.lastError().text());
        prueba = QSqlQuery();
        Desconecta();
        return;
    }
    motor_ = MotorBD::Sqlite;
    sqlite_ = h;
}

void ClsDatos::AbreOdbc(bool servidorEnBlanco) {
    const QString base = baseDeDatos_.trimmed();
    QString cadena;
    if (servidorEnBlanco) {
        if (base.isEmpty()) {
            ultimoError_ = QStringLiteral("No se indicó base de datos (@DbName)");
            return;
        }
    } else {
        QString servidor = servidor_.trimmed(), puerto;
        const qsizetype dosPuntos = servidor.lastIndexOf(u':');
        if (dosPuntos > 0 && dosPuntos + 1 < servidor.size()) {
            bool esNumero = false;
            servidor.mid(dosPuntos + 1).toUShort(&esNumero);
            if (esNumero) puerto = servidor.mid(dosPuntos + 1), servidor.truncate(dosPuntos);
        }
        cadena = QStringLiteral("DRIVER=") + u'{' + driverOdbc_ + u'}' +
                 QStringLiteral(";SERVER=") + ValorOdbc(servidor);
        if (!puerto.isEmpty()) cadena += QStringLiteral(";PORT=") + puerto;
        if (!base.isEmpty()) cadena += QStringLiteral(";DATABASE=") + ValorOdbc(base);
    }
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), nombreConexion_);
    if (servidorEnBlanco) {
        // The driver writes "DSN=<name>;UID=<user>;PWD=<password>": each value goes in escaped.
        db_.setDatabaseName(ValorOdbc(base));
        if (!usuario_.isEmpty()) db_.setUserName(ValorOdbc(usuario_));
        if (!password_.isEmpty()) db_.setPassword(ValorOdbc(password_, true));
    } else {
        if (!usuario_.isEmpty()) cadena += QStringLiteral(";UID=") + ValorOdbc(usuario_);
        if (!password_.isEmpty()) cadena += QStringLiteral(";PWD=") + ValorOdbc(password_, true);
        db_.setDatabaseName(cadena);
    }
    db_.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db_.open()) {
        QString texto = db_.lastError().text();
        if (!password_.isEmpty()) texto.replace(password_, QStringLiteral("****"));
        ultimoError_ = texto;
        Desconecta();
        return;
    }
    ReconoceMotorOdbc();
}

void ClsDatos::ReconoceMotorOdbc() {
    motor_ = MotorBD::OtroOdbc;
    SQLHANDLE hdbc = nullptr;
    if (DiagnosticoOdbc::HandleDe(db_.driver()->handle(), "SQLHANDLE", hdbc)) {
        char nombre[128] = {0};
        SQLSMALLINT largo = 0;
        if (SQL_SUCCEEDED(SQLGetInfoA(hdbc, SQL_DBMS_NAME, nombre, sizeof nombre, &largo)) &&
            QByteArray(nombre).contains("PostgreSQL"))
            motor_ = MotorBD::Postgres;
    }
    if (motor_ == MotorBD::Postgres) {
        QSqlQuery q(db_);
        if (q.exec(QStringLiteral("SHOW standard_conforming_strings")) && q.next())
            barrasLiterales_ = q.value(0).toString().compare(u"on", Qt::CaseInsensitive) == 0;
        // The server aborts a whole transaction on an error; the driver can undo just the
        // failed statement instead, depending on how its data source is set up. Asked once.
        // A setting made in the transaction must survive the failed statement.
        if (db_.transaction()) {
            QSqlQuery prueba(db_);
            prueba.exec(QStringLiteral("SET LOCAL remitos.sonda = 'si'"));
            prueba.exec(QStringLiteral("SELECT 1/0"));
            rollbackPorSentencia_ =
                prueba.exec(QStringLiteral("SELECT current_setting('remitos.sonda', true)")) &&
                prueba.next() && prueba.value(0).toString() == u"si";
            prueba = QSqlQuery();
            db_.rollback();
        }
    }
}

void ClsDatos::AplicaTimeout() {
    if (!EstaConectado()) return;
    const int segundos = conexion_.CommandTimeout();
    if (motor_ == MotorBD::Sqlite) {
        // The embedded database's only wait is for another writer's lock.
        sqlite3* h = nullptr;
        if (DiagnosticoOdbc::HandleDe(db_.driver()->handle(), "sqlite3*", h))
            sqlite3_busy_timeout(h, segundos > 0 ? segundos * 1000 : 0);
    } else if (motor_ == MotorBD::Postgres) {
        QSqlQuery q(db_);
        q.exec(QStringLiteral("SET statement_timeout = %1").arg(qint64(segundos) * 1000));
    }
}

ErrorSistema ClsDatos::ErrorDeConsulta(const QSqlError& error, const QString& sentencia) const {
    ErrorSistema e(NroError::BaseDeDatos,
                   error.databaseText().isEmpty() ? error.text() : error.databaseText(),
                   QStringLiteral("ClsDatos"));
    if (!error.driverText().isEmpty() && !error.databaseText().isEmpty())
        e.descripcion += QStringLiteral(" (") + error.driverText() + u')';
    e.nativo = error.nativeErrorCode();
    e.sentencia = sentencia;
    return e;
}

void ClsDatos::Falla(const QSqlQuery& q, const QString& sentencia) {
    ErrorSistema e = ErrorDeConsulta(q.lastError(), sentencia);
    if (motor_ != MotorBD::Sqlite) DiagnosticoOdbc::CompletaEstado(q, e);
    if (motor_ != MotorBD::Sqlite && DiagnosticoOdbc::EsPerdidaDeConexion(e.sqlState))
        conexionPerdida_ = true;
    throw e;
}

ErrorSistema ClsDatos::TransaccionDeshecha(const QString& sentencia) {
    ErrorSistema e(NroError::BaseDeDatos,
                   QStringLiteral("El driver deshizo la transacción tras un error: lo escrito "
                                  "en ella se perdió y no se confirma nada"),
                   QStringLiteral("ClsDatos"));
    e.sentencia = sentencia;
    e.sqlState = QStringLiteral("25P02");
    return e;
}

void ClsDatos::ExigeConexion(const QString& sentencia) const {
    if (EstaConectado()) return;
    ErrorSistema e(NroError::BaseDeDatos, QStringLiteral("No hay conexión con la base de datos"),
                   QStringLiteral("ClsDatos"));
    e.sentencia = sentencia;
    e.sqlState = QStringLiteral("08003");
    throw e;
}

void ClsDatos::EjecutaSimple(const QString& sentencia) {
    ExigeConexion(sentencia);
    if (sqlite_) {
        SqliteDirecto::Ejecuta(sqlite_, sentencia);
        return;
    }
    QSqlQuery q(db_);
    if (!q.exec(sentencia)) Falla(q, sentencia);
}

void ClsDatos::Ejecuta(const QString& sentencia) {
    ExigeConexion(sentencia);
    filasAfectadas_ = 0;
    if (sqlite_) {
        // A rejected statement is undone alone by the embedded database itself, but a full
        // disk or an I/O error makes it undo the whole transaction: a statement after that
        // would commit on its own, outside the transaction the caller believes open.
        if (enTransaccion_ && sqlite3_get_autocommit(sqlite_)) transaccionDeshecha_ = true;
        if (transaccionDeshecha_) throw TransaccionDeshecha(sentencia);
        filasAfectadas_ = SqliteDirecto::Ejecuta(sqlite_, sentencia);
        return;
    }
    // A server that aborts the whole transaction on an error gets a savepoint around each
    // statement, so a rejected one is undone alone and the rest of the transaction stands.
    const bool punto = enTransaccion_ && motor_ != MotorBD::Sqlite && !rollbackPorSentencia_;
    if (transaccionDeshecha_) throw TransaccionDeshecha(sentencia);
    if (punto) EjecutaSimple(QStringLiteral("SAVEPOINT remitos_sentencia"));
    QSqlQuery q(db_);
    if (!q.exec(sentencia)) {
        ErrorSistema e = ErrorDeConsulta(q.lastError(), sentencia);
        if (motor_ != MotorBD::Sqlite) DiagnosticoOdbc::CompletaEstado(q, e);
        if (motor_ != MotorBD::Sqlite && DiagnosticoOdbc::EsPerdidaDeConexion(e.sqlState))
            conexionPerdida_ = true;
        q = QSqlQuery();
        if (punto && !conexionPerdida_) {
            // A driver set to undo the whole transaction on an error has done so already,
            // savepoint and all: what the transaction wrote so far is gone.
            QSqlQuery deshace(db_);
            if (!deshace.exec(QStringLiteral("ROLLBACK TO SAVEPOINT remitos_sentencia")))
                transaccionDeshecha_ = true;
        }
        throw e;
    }
    filasAfectadas_ = q.numRowsAffected();
    if (punto) EjecutaSimple(QStringLiteral("RELEASE SAVEPOINT remitos_sentencia"));
}

void ClsDatos::IniciaTransaccion() {
    ExigeConexion(QStringLiteral("BEGIN"));
    if (enTransaccion_) return;
    if (motor_ == MotorBD::Sqlite) {
        // Take the write lock now, so a check made inside the transaction still holds at commit.
        EjecutaSimple(QStringLiteral("BEGIN IMMEDIATE"));
    } else if (!db_.transaction()) {
        ErrorSistema e = ErrorDeConsulta(db_.lastError(), QStringLiteral("BEGIN"));
        throw e;
    }
    enTransaccion_ = true;
}

void ClsDatos::ConfirmaTransaccion() {
    if (!enTransaccion_) return;
    enTransaccion_ = false;
    // The server ended the session and with it the transaction: nothing is left to commit,
    // and the driver would report the commit of a dead connection as done.
    if (conexionPerdida_) {
        ErrorSistema e(NroError::BaseDeDatos,
                       QStringLiteral("Se perdió la conexión: la transacción no se confirmó"),
                       QStringLiteral("ClsDatos"));
        e.sentencia = QStringLiteral("COMMIT");
        e.sqlState = QStringLiteral("08003");
        throw e;
    }
    if (transaccionDeshecha_) {
        transaccionDeshecha_ = false;
        db_.rollback();
        throw TransaccionDeshecha(QStringLiteral("COMMIT"));
    }
    if (sqlite_) {
        try {
            SqliteDirecto::Ejecuta(sqlite_, QStringLiteral("COMMIT"));
        } catch (const ErrorSistema&) {
            try {
                SqliteDirecto::Ejecuta(sqlite_, QStringLiteral("ROLLBACK"));
            } catch (const ErrorSistema&) {
            }
            throw;
        }
    } else if (!db_.commit()) {
        ErrorSistema e = ErrorDeConsulta(db_.lastError(), QStringLiteral("COMMIT"));
        if (ConexionMuerta(db_, e)) conexionPerdida_ = true;
        if (!conexionPerdida_) db_.rollback();
        throw e;
    }
}

void ClsDatos::DeshaceTransaccion() {
    if (!enTransaccion_) return;
    enTransaccion_ = false;
    transaccionDeshecha_ = false;
    if (sqlite_) {
        SqliteDirecto::Ejecuta(sqlite_, QStringLiteral("ROLLBACK"));
    } else if (!db_.rollback()) {
        throw ErrorDeConsulta(db_.lastError(), QStringLiteral("ROLLBACK"));
    }
}

void ClsDatos::DeshaceTransaccionSilenciosa() noexcept {
    try {
        DeshaceTransaccion();
    } catch (const ErrorSistema&) {
    }
}

qint64 ClsDatos::VersionDeDatos() {
    if (!sqlite_) return -1;
    return SqliteDirecto::Escalar(sqlite_, preparadasSqlite_, QStringLiteral("PRAGMA data_version"),
                                  {})
        .toLongLong();
}

bool ClsDatos::ComparaComoFecha(const char* tabla, const char* columna) {
    return !sqlite_ || FechaSqlite::CubreColumna(sqlite_, tabla, columna);
}

void ClsDatos::CierraRecordset(Recordset& rs) {
    rs.Cierra();
}

QString ClsDatos::FormatoSQL(const QVariant& valor, const QString& delimitador) const {
    return LiteralSql(valor, delimitador, motor_, barrasLiterales_);
}
