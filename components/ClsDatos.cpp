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

#include "components/Ajustes.h"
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

template <typename Handle>
bool HandleDe(const QVariant& v, const char* tipo, Handle& h) {
    // Qt names ODBC handles by their underlying type, void*.
    const bool odbc = qstrcmp(tipo, "SQLHANDLE") == 0 && qstrcmp(v.typeName(), "void*") == 0;
    if (!v.isValid() || (qstrcmp(v.typeName(), tipo) != 0 && !odbc)) return false;
    h = *static_cast<Handle const*>(v.data());
    return h != nullptr;
}

// SQLSTATE and native code of the first diagnostic record of an ODBC handle.
void DiagnosticoOdbc(SQLSMALLINT tipo, SQLHANDLE h, QString& sqlState, QString& nativo) {
    SQLCHAR estado[6] = {0};
    SQLINTEGER codigo = 0;
    SQLCHAR mensaje[8];
    SQLSMALLINT largo = 0;
    if (SQL_SUCCEEDED(
            SQLGetDiagRecA(tipo, h, 1, estado, &codigo, mensaje, sizeof mensaje, &largo))) {
        sqlState = QString::fromLatin1(reinterpret_cast<const char*>(estado));
        nativo = QString::number(codigo);
    }
}

bool EsPerdidaDeConexion(const QString& sqlState) {
    return sqlState.startsWith(QLatin1String("08")) || sqlState == u"57P01" ||
           sqlState == u"57P02" || sqlState == u"57P03";
}

// A failed commit carries its diagnostics on the connection handle: their SQLSTATE, and
// whether the driver now holds the connection for dead.
bool ConexionMuerta(const QSqlDatabase& db, ErrorSistema& e) {
    SQLHANDLE hdbc = nullptr;
    if (!HandleDe(db.driver()->handle(), "SQLHANDLE", hdbc)) return false;
    QString estado, nativo;
    DiagnosticoOdbc(SQL_HANDLE_DBC, hdbc, estado, nativo);
    if (!estado.isEmpty()) e.sqlState = estado;
    if (!nativo.isEmpty()) e.nativo = nativo;
    SQLUINTEGER muerta = SQL_CD_FALSE;
    const bool consultada =
        SQL_SUCCEEDED(SQLGetConnectAttr(hdbc, SQL_ATTR_CONNECTION_DEAD, &muerta, 0, nullptr));
    return EsPerdidaDeConexion(e.sqlState) || (consultada && muerta == SQL_CD_TRUE);
}

}  // namespace

void ConexionBD::setCommandTimeout(int segundos) {
    timeout_ = segundos;
    datos_.AplicaTimeout();
}

ClsDatos::ClsDatos() : nombreConexion_(NuevoNombreConexion()) {}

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

void ClsDatos::Conecta(bool servidorEnBlanco, qint32 /*modo*/, const QString& /*texto*/) {
    Desconecta();
    ultimoError_.clear();
    if (servidorEnBlanco && EsArchivoSqlite(baseDeDatos_.trimmed()))
        AbreSqlite();
    else
        AbreOdbc(servidorEnBlanco);
    if (EstaConectado()) AplicaTimeout();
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
    const bool lectura = Ajustes::Actuales().soloLectura;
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
    if (!HandleDe(db_.driver()->handle(), "sqlite3*", h) ||
        !FechaSqlite::Registra(h, Ajustes::Actuales().ordenFecha)) {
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
        cadena = QStringLiteral("DRIVER=") + u'{' + Ajustes::Actuales().driverOdbc + u'}' +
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
    if (HandleDe(db_.driver()->handle(), "SQLHANDLE", hdbc)) {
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
        if (HandleDe(db_.driver()->handle(), "sqlite3*", h))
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

namespace {
// Fills the SQLSTATE of an ODBC statement that failed; the driver's text lacks it.
void CompletaEstado(const QSqlQuery& q, ErrorSistema& e) {
    SQLHANDLE hstmt = nullptr;
    if (q.result() && HandleDe(q.result()->handle(), "SQLHANDLE", hstmt)) {
        QString estado, nativo;
        DiagnosticoOdbc(SQL_HANDLE_STMT, hstmt, estado, nativo);
        if (!estado.isEmpty()) e.sqlState = estado;
        if (!nativo.isEmpty()) e.nativo = nativo;
    }
}
}  // namespace

void ClsDatos::Falla(const QSqlQuery& q, const QString& sentencia) {
    ErrorSistema e = ErrorDeConsulta(q.lastError(), sentencia);
    if (motor_ != MotorBD::Sqlite) CompletaEstado(q, e);
    if (motor_ != MotorBD::Sqlite && EsPerdidaDeConexion(e.sqlState)) conexionPerdida_ = true;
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
        if (motor_ != MotorBD::Sqlite) CompletaEstado(q, e);
        if (motor_ != MotorBD::Sqlite && EsPerdidaDeConexion(e.sqlState)) conexionPerdida_ = true;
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

void ClsDatos::CierraRecordset(Recordset& rs) {
    rs.Cierra();
}

QString ClsDatos::FormatoSQL(const QVariant& valor, const QString& delimitador) const {
    return LiteralSql(valor, delimitador, motor_, barrasLiterales_);
}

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
        preparadasOdbc_.remove(sql);
        Falla(q, sql);
    }
    QVariant valor;
    if (q.next()) valor = q.isNull(0) ? QVariant() : q.value(0);
    q.finish();
    return valor;
}

std::unique_ptr<QSqlQuery> ClsDatos::EnviaJuntas(const QStringList& sentencias) {
    if (motor_ != MotorBD::Postgres || !rollbackPorSentencia_ || sentencias.size() < 2)
        return nullptr;
    ExigeConexion(sentencias.first());
    auto q = std::make_unique<QSqlQuery>(db_);
    q->setForwardOnly(true);
    if (q->exec(sentencias.join(u';'))) return q;
    ErrorSistema e = ErrorDeConsulta(q->lastError(), QString());
    CompletaEstado(*q, e);
    if (EsPerdidaDeConexion(e.sqlState)) {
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
    if (grupos.size() > 1 && EnviaJuntas(todas)) {
        for (auto& h : hechas) std::fill(h.begin(), h.end(), true);
        return hechas;
    }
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
                for (int c = 0; c < registro.count(); ++c)
                    rs.valores_.push_back(q.isNull(c) ? QVariant() : q.value(c));
                ++rs.filas_;
            }
            rs.abierto_ = true;
            ++i;
        } while (q.nextResult());
        if (i == recordsets.size() && !q.lastError().isValid()) {
            std::fill(leidos.begin(), leidos.end(), true);
            return;
        }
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
