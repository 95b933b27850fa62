#include "components/SesionOdbc.h"

#include <sql.h>
#include <sqlext.h>

#include <QAtomicInt>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include "components/CadenaOdbc.h"
#include "components/DiagnosticoOdbc.h"
#include "components/ErrorSistema.h"

namespace {

QString NuevoNombre() {
    static QAtomicInt contador = 0;
    return QStringLiteral("remitos-%1").arg(contador.fetchAndAddRelaxed(1));
}

// Key of the transaction lock by which runs on one PostgreSQL database take turns.
constexpr qint64 kClaveBloqueo = 7301200311;

ErrorSistema Perdida(const QString& descripcion, const QString& sentencia) {
    ErrorSistema e(NroError::BaseDeDatos, descripcion, QStringLiteral("ClsDatos"));
    e.sentencia = sentencia;
    e.sqlState = QStringLiteral("08003");
    return e;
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

void LlenaFilas(QSqlQuery& q, Filas& f) {
    const QSqlRecord registro = q.record();
    const int columnas = registro.count();
    for (int c = 0; c < columnas; ++c) f.nombres << registro.fieldName(c);
    while (q.next()) {
        for (int c = 0; c < columnas; ++c)
            f.valores.push_back(q.isNull(c) ? QVariant() : q.value(c));
        ++f.filas;
    }
}

}  // namespace

SesionOdbc::SesionOdbc() : nombre_(NuevoNombre()) {}

SesionOdbc::~SesionOdbc() {
    preparadas_.clear();
    if (db_.isValid()) {
        if (enTransaccion_ && db_.isOpen() && !perdida_) db_.rollback();
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(nombre_);
    }
}

std::unique_ptr<SesionOdbc> SesionOdbc::Abre(const Datos& datos, QString& error) {
    std::unique_ptr<SesionOdbc> sesion(new SesionOdbc());
    if (!sesion->Conecta(datos, error)) return nullptr;
    sesion->Reconoce();
    if (datos.soloLectura) {
        try {
            sesion->SesionDeSoloLectura();
        } catch (const ErrorSistema& e) {
            error =
                QStringLiteral("No se pudo abrir la sesión de solo lectura: ") + e.TextoCompleto();
            return nullptr;
        }
    }
    return sesion;
}

bool SesionOdbc::Conecta(const Datos& d, QString& error) {
    const QString base = d.base.trimmed();
    const bool servidorEnBlanco = d.servidor.trimmed().isEmpty();
    if (servidorEnBlanco && base.isEmpty()) {
        error = QStringLiteral("No se indicó base de datos (@DbName)");
        return false;
    }
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), nombre_);
    if (servidorEnBlanco) {
        // The driver writes "DSN=<name>;UID=<user>;PWD=<password>": each value goes in escaped.
        db_.setDatabaseName(CadenaOdbc::Valor(base));
        if (!d.usuario.isEmpty()) db_.setUserName(CadenaOdbc::Valor(d.usuario));
        if (!d.password.isEmpty()) db_.setPassword(CadenaOdbc::Valor(d.password, true));
    } else {
        QString cadena = CadenaOdbc::DeServidor(d.driver, d.servidor, base);
        if (!d.usuario.isEmpty()) cadena += QStringLiteral(";UID=") + CadenaOdbc::Valor(d.usuario);
        if (!d.password.isEmpty())
            cadena += QStringLiteral(";PWD=") + CadenaOdbc::Valor(d.password, true);
        db_.setDatabaseName(cadena);
    }
    db_.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db_.open()) {
        error = SinPassword(db_.lastError().text(), d.password);
        return false;
    }
    return true;
}

bool SesionOdbc::EsPostgres() const {
    return dbms_.contains(QLatin1String("PostgreSQL"));
}

void SesionOdbc::Reconoce() {
    SQLHANDLE hdbc = nullptr;
    if (DiagnosticoOdbc::HandleDe(db_.driver()->handle(), "SQLHANDLE", hdbc)) {
        char nombre[128] = {0};
        SQLSMALLINT largo = 0;
        if (SQL_SUCCEEDED(SQLGetInfoA(hdbc, SQL_DBMS_NAME, nombre, sizeof nombre, &largo)))
            dbms_ = QString::fromLatin1(nombre);
    }
    if (!EsPostgres()) return;
    QSqlQuery q(db_);
    if (q.exec(QStringLiteral("SHOW standard_conforming_strings")) && q.next() &&
        q.value(0).toString().compare(u"on", Qt::CaseInsensitive) != 0)
        literales_.texto = EstiloDeTexto::EscapesE;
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

// A PostgreSQL session is made read-only before anything is read; another server works
// inside a transaction that is rolled back when the connection closes.
void SesionOdbc::SesionDeSoloLectura() {
    if (EsPostgres()) {
        EjecutaSimple(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    } else {
        Inicia();
        transaccionDeLectura_ = true;
    }
}

bool SesionOdbc::Admite(Capacidad capacidad) const {
    switch (capacidad) {
        case Capacidad::RechazoPorSentencia:
        case Capacidad::SentenciasEnBloque:
            return EsPostgres() && rollbackPorSentencia_;
        case Capacidad::BloqueoDeCorrida:
        case Capacidad::SesionDeSoloLectura:
            return EsPostgres();
        case Capacidad::BloqueoDeFila:
            return !EsPostgres();
        case Capacidad::VersionDeDatos:
            return false;
    }
    return false;
}

ErrorSistema SesionOdbc::Error(const QSqlError& error, const QString& sentencia) const {
    ErrorSistema e(NroError::BaseDeDatos,
                   error.databaseText().isEmpty() ? error.text() : error.databaseText(),
                   QStringLiteral("ClsDatos"));
    if (!error.driverText().isEmpty() && !error.databaseText().isEmpty())
        e.descripcion += QStringLiteral(" (") + error.driverText() + u')';
    e.nativo = error.nativeErrorCode();
    e.sentencia = sentencia;
    return e;
}

void SesionOdbc::Falla(const QSqlQuery& q, const QString& sentencia) {
    ErrorSistema e = Error(q.lastError(), sentencia);
    DiagnosticoOdbc::CompletaEstado(q, e);
    if (DiagnosticoOdbc::EsPerdidaDeConexion(e.sqlState)) {
        perdida_ = true;
        throw ConexionPerdida(e);
    }
    throw e;
}

void SesionOdbc::ExigeViva(const QString& sentencia) const {
    if (perdida_ || !db_.isOpen())
        throw ConexionPerdida(
            Perdida(QStringLiteral("No hay conexión con la base de datos"), sentencia));
}

void SesionOdbc::EjecutaSimple(const QString& sentencia) {
    ExigeViva(sentencia);
    QSqlQuery q(db_);
    if (!q.exec(sentencia)) Falla(q, sentencia);
}

int SesionOdbc::Ejecuta(const QString& sentencia) {
    ExigeViva(sentencia);
    if (transaccionDeshecha_) throw TransaccionDeshecha(sentencia);
    // A server that aborts the whole transaction on an error gets a savepoint around each
    // statement, so a rejected one is undone alone and the rest of the transaction stands.
    const bool punto = enTransaccion_ && !rollbackPorSentencia_;
    if (punto) EjecutaSimple(QStringLiteral("SAVEPOINT remitos_sentencia"));
    QSqlQuery q(db_);
    if (!q.exec(sentencia)) {
        ErrorSistema e = Error(q.lastError(), sentencia);
        DiagnosticoOdbc::CompletaEstado(q, e);
        q = QSqlQuery();
        if (DiagnosticoOdbc::EsPerdidaDeConexion(e.sqlState)) {
            perdida_ = true;
            throw ConexionPerdida(e);
        }
        if (punto) {
            // A driver set to undo the whole transaction on an error has done so already,
            // savepoint and all: what the transaction wrote so far is gone.
            QSqlQuery deshace(db_);
            if (!deshace.exec(QStringLiteral("ROLLBACK TO SAVEPOINT remitos_sentencia")))
                transaccionDeshecha_ = true;
        }
        throw e;
    }
    const int filas = q.numRowsAffected();
    if (punto) EjecutaSimple(QStringLiteral("RELEASE SAVEPOINT remitos_sentencia"));
    return filas;
}

int SesionOdbc::EjecutaConValores(const QString& sentencia, const QVariantList& valores) {
    ExigeViva(sentencia);
    QSqlQuery q(db_);
    if (!q.prepare(sentencia)) Falla(q, sentencia);
    for (const QVariant& v : valores) q.addBindValue(v);
    if (!q.exec()) Falla(q, sentencia);
    return q.numRowsAffected();
}

Filas SesionOdbc::Lee(const QString& consulta) {
    ExigeViva(consulta);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(consulta)) Falla(q, consulta);
    Filas f;
    LlenaFilas(q, f);
    if (q.lastError().isValid()) Falla(q, consulta);
    return f;
}

QVariant SesionOdbc::Escalar(const QString& sql, const QVariantList& valores) {
    ExigeViva(sql);
    std::shared_ptr<QSqlQuery> preparada = preparadas_.value(sql);
    if (!preparada) {
        preparada = std::make_shared<QSqlQuery>(db_);
        preparada->setForwardOnly(true);
        if (!preparada->prepare(sql)) Falla(*preparada, sql);
        preparadas_.insert(sql, preparada);
    }
    QSqlQuery& q = *preparada;
    for (int i = 0; i < valores.size(); ++i) q.bindValue(i, valores[i]);
    if (!q.exec()) {
        preparadas_.remove(sql);
        Falla(q, sql);
    }
    QVariant valor;
    if (q.next()) valor = q.isNull(0) ? QVariant() : q.value(0);
    q.finish();
    return valor;
}

void SesionOdbc::Inicia() {
    ExigeViva(QStringLiteral("BEGIN"));
    if (!db_.transaction()) throw Error(db_.lastError(), QStringLiteral("BEGIN"));
    enTransaccion_ = true;
}

void SesionOdbc::Confirma() {
    enTransaccion_ = false;
    // The server ended the session and with it the transaction: nothing is left to commit,
    // and the driver would report the commit of a dead connection as done.
    if (perdida_)
        throw ConexionPerdida(
            Perdida(QStringLiteral("Se perdió la conexión: la transacción no se confirmó"),
                    QStringLiteral("COMMIT")));
    if (transaccionDeshecha_) {
        transaccionDeshecha_ = false;
        db_.rollback();
        throw TransaccionDeshecha(QStringLiteral("COMMIT"));
    }
    if (!db_.commit()) {
        ErrorSistema e = Error(db_.lastError(), QStringLiteral("COMMIT"));
        if (ConexionMuerta(db_, e)) {
            perdida_ = true;
            throw ConexionPerdida(e);
        }
        db_.rollback();
        throw e;
    }
}

void SesionOdbc::Deshace() {
    enTransaccion_ = false;
    transaccionDeshecha_ = false;
    if (perdida_) return;
    if (!db_.rollback()) throw Error(db_.lastError(), QStringLiteral("ROLLBACK"));
}

void SesionOdbc::FijaTiempoDeEspera(int segundos) {
    if (!EsPostgres() || perdida_) return;
    QSqlQuery q(db_);
    q.exec(QStringLiteral("SET statement_timeout = %1").arg(qint64(segundos) * 1000));
}

// Runs of this program on one database take turns by commit: one lock, so two runs never
// wait on each other in a cycle, and a re-check made after it sees the other's work.
void SesionOdbc::TomaBloqueoDeCorrida() {
    if (EsPostgres())
        Escalar(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kClaveBloqueo), {});
}

QString SesionOdbc::IdentidadDeFila() const {
    return EsPostgres() ? QStringLiteral("ctid::text") : QString();
}

QString SesionOdbc::CondicionDeIdentidad() const {
    return EsPostgres() ? QStringLiteral("ctid = CAST(? AS tid)") : QString();
}

// One round trip for the lot where the driver undoes a failed batch as a whole; false when
// it cannot or the batch was rejected (the caller goes one by one).
bool SesionOdbc::EnviaJuntas(const QStringList& sentencias, std::unique_ptr<QSqlQuery>& q) {
    if (!Admite(Capacidad::SentenciasEnBloque) || sentencias.size() < 2) return false;
    ExigeViva(sentencias.first());
    q = std::make_unique<QSqlQuery>(db_);
    q->setForwardOnly(true);
    if (q->exec(sentencias.join(u';'))) return true;
    ErrorSistema e = Error(q->lastError(), QString());
    DiagnosticoOdbc::CompletaEstado(*q, e);
    q.reset();
    if (DiagnosticoOdbc::EsPerdidaDeConexion(e.sqlState)) {
        perdida_ = true;
        throw ConexionPerdida(e);
    }
    return false;
}

std::vector<std::vector<bool>> SesionOdbc::EjecutaGrupos(const std::vector<QStringList>& grupos) {
    QStringList todas;
    for (const QStringList& g : grupos) todas << g;
    std::unique_ptr<QSqlQuery> juntas;
    if (grupos.size() > 1 && EnviaJuntas(todas, juntas)) {
        std::vector<std::vector<bool>> hechas;
        for (const QStringList& g : grupos)
            hechas.emplace_back(static_cast<size_t>(g.size()), true);
        return hechas;
    }
    // Group by group: each in one round trip, and a rejected one statement by statement.
    std::vector<std::vector<bool>> hechas;
    for (const QStringList& g : grupos) {
        if (EnviaJuntas(g, juntas))
            hechas.emplace_back(static_cast<size_t>(g.size()), true);
        else
            hechas.push_back(Sesion::EjecutaGrupos({g}).front());
    }
    return hechas;
}

void SesionOdbc::LeeVarias(const QStringList& consultas, std::vector<Filas>& filas,
                           std::vector<bool>& leidas) {
    std::unique_ptr<QSqlQuery> juntas;
    if (EnviaJuntas(consultas, juntas)) {
        filas.assign(static_cast<size_t>(consultas.size()), Filas());
        size_t i = 0;
        do {
            if (i >= filas.size()) break;
            LlenaFilas(*juntas, filas[i++]);
        } while (juntas->nextResult());
        if (i == filas.size() && !juntas->lastError().isValid()) {
            leidas.assign(filas.size(), true);
            return;
        }
    }
    Sesion::LeeVarias(consultas, filas, leidas);
}

// One statement for the lot: the block's keys as a row-value list.
std::vector<bool> SesionOdbc::TienenFilas(const ClavesDeTabla& claves) {
    if (!EsPostgres() || claves.claves.empty()) return Sesion::TienenFilas(claves);
    const QString columnas = claves.columnas.join(u',');
    QStringList filas;
    const auto literalDe = [&](const QVariantList& clave) {
        QStringList valores;
        for (qsizetype c = 0; c < claves.columnas.size(); ++c)
            valores << Literal(clave.value(c), claves.delimitadores.value(c));
        return valores.join(u',');
    };
    for (const QVariantList& clave : claves.claves) filas << u'(' + literalDe(clave) + u')';
    const Filas hallados =
        Lee(QStringLiteral("SELECT ") + columnas + QStringLiteral(" FROM ") + claves.tabla +
            QStringLiteral(" WHERE (") + columnas + QStringLiteral(") IN (") + filas.join(u',') +
            QStringLiteral(") GROUP BY ") + columnas);
    QSet<QString> conFilas;
    const qsizetype n = hallados.nombres.size();
    for (qsizetype f = 0; f < hallados.filas; ++f) {
        QVariantList clave;
        for (qsizetype c = 0; c < n; ++c) clave << hallados.valores[static_cast<size_t>(f * n + c)];
        conFilas.insert(literalDe(clave));
    }
    std::vector<bool> tienen;
    for (const QVariantList& clave : claves.claves)
        tienen.push_back(conFilas.contains(literalDe(clave)));
    return tienen;
}
