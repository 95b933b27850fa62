/*
 * Creates a throwaway database for a test on SQLite, PostgreSQL or MariaDB and offers one set of
 * calls to fill it, query it and connect the program's component to it. Crea skips the test when a
 * server is not configured; otherwise it builds the database from the schema script or from a
 * template on the server. Later statements go through datosPropios_ on SQLite and MariaDB, and
 * through a named Qt ODBC connection on PostgreSQL. The destructor undoes this in reverse: roles
 * while the connection is still open, then the connection, then the database. The drivers of live
 * server fixtures are also kept in a process-wide map under a mutex, keyed by program folder.
 */
#include "support/BasePrueba.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <atomic>

#include "components/ClsDatos.h"
#include "components/Recordset.h"
#include "components/soporte/Ajustes.h"
#include "components/soporte/ErrorSistema.h"
#include "tools/remitos-base/GuionSql.h"

namespace {

const char* const kSinPostgres =
    "PostgreSQL no disponible: ejecutar con scripts/ejecutar-pruebas.sh";
const char* const kSinMariaDb =
    "MariaDB no disponible: ejecutar con scripts/ejecutar-pruebas.sh (o a mano: ver README, "
    "Tests)";

// A test server as scripts/servidor-pg.sh or scripts/servidor-mariadb.sh describes it in the
// environment.
struct ServidorPrueba {
    // servidor keeps the text as configured, with its port if it has one; host and puerto are the
    // two halves of it. The administrador account creates and drops databases, while usuario is
    // the account the program connects with.
    QString servidor, host, puerto, usuario, password, administrador, plantilla, driver;
    QString fuente, baseDeLaFuente;

    static ServidorPrueba DelEntorno(Backend backend) {
        const bool pg = backend == Backend::Postgres;
        // The leading :: is needed because the static member of the same name hides the free
        // function. The prefix picks the server: SERVIDOR is read from REMITOS_TEST_PG_SERVIDOR or
        // from REMITOS_TEST_MY_SERVIDOR.
        const auto variable = [pg](const char* nombre, const QString& defecto = {}) {
            return ::DelEntorno(
                (QByteArray(pg ? "REMITOS_TEST_PG_" : "REMITOS_TEST_MY_") + nombre).constData(),
                defecto);
        };
        ServidorPrueba s;
        s.servidor = variable("SERVIDOR");
        // The last colon separates the port: "db:5433" gives host "db" and port "5433", while
        // plain "db" gets the backend's usual port.
        const qsizetype dosPuntos = s.servidor.lastIndexOf(u':');
        s.host = dosPuntos < 0 ? s.servidor : s.servidor.left(dosPuntos);
        s.puerto = dosPuntos < 0 ? (pg ? QStringLiteral("5432") : QStringLiteral("3306"))
                                 : s.servidor.mid(dosPuntos + 1);
        s.usuario = variable("USUARIO");
        s.password = variable("PASSWORD");
        s.administrador =
            variable("ADMIN", pg ? QStringLiteral("postgres") : QStringLiteral("root"));
        s.plantilla = variable("PLANTILLA", QStringLiteral("remitos_plantilla"));
        s.fuente = variable("DSN");
        s.baseDeLaFuente = variable("BASE_DSN");
        s.driver = pg ? Ajustes::DesdeEntorno().driverOdbc
                      : variable("DRIVER", QStringLiteral("MariaDB Unicode"));
        return s;
    }

    // The administrator connects without a password (trust on the loopback interface).
    QString CadenaConexion(const QString& base) const {
        // The braces keep a driver name with spaces in one piece within the connection string.
        return QStringLiteral("DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4;UID=%5;PWD=;")
            .arg(driver, host, puerto, base, administrador);
    }
};

QString NombreUnico(const char* prefijo) {
    static std::atomic<int> contador{0};
    // The process id separates test processes running at once, the counter separates names within
    // one process, and the random part covers a process id that is used again. The result has the
    // form t_4321_1_00af3c: with a plain prefix it holds letters, digits and underscores, so it
    // can stand unquoted in SQL.
    return QStringLiteral("%1_%2_%3_%4")
        .arg(QString::fromLatin1(prefijo))
        .arg(QCoreApplication::applicationPid())
        .arg(++contador)
        .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QChar(u'0'));
}

// One statement on the server's maintenance database "postgres", through a connection
// opened for it alone, so that nothing stays connected to the template or to a database
// about to be dropped.
bool EjecutaComoAdministrador(const ServidorPrueba& servidor, const QString& sql, QString& error) {
    const QString nombre = NombreUnico("admin");
    bool bien = false;
    {
        // db and consulta live in this inner block so that they are gone before removeDatabase,
        // which Qt requires: a connection must not be removed while a handle or query still uses
        // it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), nombre);
        db.setDatabaseName(servidor.CadenaConexion(QStringLiteral("postgres")));
        if (!db.open()) {
            error = QStringLiteral("no se pudo conectar como %1 a %2:%3: %4")
                        .arg(servidor.administrador, servidor.host, servidor.puerto,
                             db.lastError().text());
        } else {
            QSqlQuery consulta(db);
            bien = consulta.exec(sql);
            if (!bien) error = consulta.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(nombre);
    return bien;
}

// The MariaDB server's administrator through the system's own component, on base (none when
// empty). Null, with the reason, when it does not connect.
std::unique_ptr<ClsDatos> AdministradorMariaDb(const ServidorPrueba& servidor, const QString& base,
                                               QString& error) {
    auto datos = std::make_unique<ClsDatos>();
    datos->Configura(servidor.driver, Ajustes::OrdenFecha::DiaMesAnio);
    datos->setServidor(servidor.servidor);
    datos->setBaseDeDatos(base);
    datos->setUsuario(servidor.administrador);
    datos->Conecta(false, ModoConexion::LecturaEscritura, QString());
    // The outcome is read from EstaConectado after the attempt, and the reason from UltimoError
    // while datos still exists.
    if (datos->EstaConectado()) return datos;
    error = QStringLiteral("no se pudo conectar como %1 a %2: %3")
                .arg(servidor.administrador, servidor.servidor, datos->UltimoError());
    return nullptr;
}

// The test folders of the fixtures alive in this process, with their backends' drivers.
QMutex carpetasMutex;
// Built on first use and shared by all fixtures of the process. Callers must hold carpetasMutex
// while they touch it, and must pass keys through QDir::cleanPath so that one folder has one
// spelling.
QHash<QString, QString>& DriversPorCarpeta() {
    static QHash<QString, QString> carpetas;
    return carpetas;
}

// A name quoted as an SQL identifier, its letter case and any character kept.
QString Identificador(QString nombre) {
    // nombre is taken by value because replace changes it in place. For example, a"b becomes
    // "a""b".
    return u'"' + nombre.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Runs the script statement by statement and stops at the first failure, with the error and the
// statement in error. No transaction is opened here, so what ran before the failure is not undone
// by this function. db is a handle to the shared connection, not a second connection.
bool EjecutaGuion(QSqlDatabase db, const QString& sql, QString& error) {
    for (const QString& sentencia : SentenciasDelGuion(sql)) {
        QSqlQuery consulta(db);
        if (!consulta.exec(sentencia)) {
            error = QStringLiteral("%1\n  en: %2").arg(consulta.lastError().text(), sentencia);
            return false;
        }
    }
    return true;
}

// The same through the system's own component (the embedded database, which no Qt driver
// opens for the program, and MariaDB).
bool EjecutaGuion(ClsDatos& datos, const QString& sql, QString& error) {
    for (const QString& sentencia : SentenciasDelGuion(sql)) {
        try {
            // The component reports a failure by throwing ErrorSistema; it is turned into false
            // and a text here, so that both overloads behave alike for EjecutaAqui.
            datos.Ejecuta(sentencia);
        } catch (const ErrorSistema& e) {
            error = QStringLiteral("%1\n  en: %2").arg(e.TextoCompleto(), sentencia);
            return false;
        }
    }
    return true;
}

}  // namespace

// The default applies only when the variable is missing. One that is set but empty yields the
// empty text.
QString DelEntorno(const char* nombre, const QString& defecto) {
    const auto entorno = QProcessEnvironment::systemEnvironment();
    const QString clave = QString::fromLatin1(nombre);
    return entorno.contains(clave) ? entorno.value(clave) : defecto;
}

// Returns the first field of the first row as text. Bof straight after opening means there are no
// rows, and the marker text keeps that apart from an empty value. An ErrorSistema from the query
// goes on to the caller.
QString DelServidor(ClsDatos& datos, const QString& sql) {
    Recordset rs;
    datos.AbreRecordset(sql, rs);
    return rs.Bof() ? QStringLiteral("<sin filas>") : rs.Valor(rs.NombreCampo(0)).toString();
}

// The servers are listed even when they are not configured; their tests then report a skip instead
// of vanishing from the run.
std::vector<Backend> BackendsDePrueba() {
    return {Backend::Sqlite, Backend::Postgres, Backend::MariaDb};
}

std::vector<Backend> ServidoresDePrueba() {
    return {Backend::Postgres, Backend::MariaDb};
}

namespace {
// The result also becomes part of a GoogleTest test name, which allows letters, digits and
// underscores only, so a new backend needs a name of that kind.
const char* Nombre(Backend backend) {
    switch (backend) {
        case Backend::Sqlite:
            return "Sqlite";
        case Backend::Postgres:
            return "Postgres";
        case Backend::MariaDb:
            return "MariaDb";
    }
    return "?";
}
}  // namespace

std::string NombreBackend(const testing::TestParamInfo<Backend>& info) {
    return Nombre(info.param);
}

// GoogleTest finds this overload by the argument's type and uses it in messages, which then show
// the backend's name and not its raw value.
void PrintTo(Backend backend, std::ostream* salida) {
    *salida << Nombre(backend);
}

// Looks at the setting without trying to connect. A server that is configured but down therefore
// makes the test fail in Crea and not skip.
bool BasePrueba::PostgresDisponible() {
    return !DelEntorno("REMITOS_TEST_PG_SERVIDOR").trimmed().isEmpty();
}

bool BasePrueba::MariaDbDisponible() {
    return !DelEntorno("REMITOS_TEST_MY_SERVIDOR").trimmed().isEmpty();
}

BasePrueba::BasePrueba(Backend backend) : backend_(backend) {
    // The program folder is a subfolder, so the database file and odbc.ini, which go in the
    // temporary folder itself, stay outside it.
    QDir(carpeta_.path()).mkdir(QStringLiteral("programa"));
}

QString BasePrueba::Carpeta() const {
    return carpeta_.filePath(QStringLiteral("programa"));
}

// Returns an empty text for a folder that was not registered, which includes those of SQLite
// fixtures. Cleaning the path lets a folder with a trailing slash find the same entry.
QString BasePrueba::DriverDeLaCarpeta(const QString& carpeta) {
    QMutexLocker cerrojo(&carpetasMutex);
    return DriversPorCarpeta().value(QDir::cleanPath(carpeta));
}

// Table names can be case-sensitive in MariaDB, so there any spelling is mapped to the stored one:
// "ta_configuracion" becomes "TA_CONFIGURACION". An unknown name fails the test and comes back
// unchanged. The other backends get the name as it was given.
QString BasePrueba::Tabla(const QString& nombre) const {
    if (backend_ != Backend::MariaDb) return nombre;
    for (const char* tabla : {"V_MV_Cpte", "V_Mv_CpteInsumos", "V_MV_STOCK", "TA_CONFIGURACION"})
        if (nombre.compare(QLatin1String(tabla), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(tabla);
    ADD_FAILURE() << "Tabla: " << nombre.toStdString() << " no es una tabla del sistema";
    return nombre;
}

Ajustes BasePrueba::AjustesDelEntorno() const {
    Ajustes a = Ajustes::DesdeEntorno();
    // SQLite keeps the driver that the environment gives, since driver_ is filled in only for the
    // servers.
    if (EsServidor()) a.driverOdbc = driver_;
    return a;
}

std::unique_ptr<BasePrueba> BasePrueba::Crea(Backend backend) {
    if (backend == Backend::Postgres && !PostgresDisponible()) {
        // GTEST_SKIP contains a return without a value, which does not compile in a function that
        // returns a pointer. The lambda gives it a void function to leave, and Crea then returns
        // null itself.
        [] { GTEST_SKIP() << kSinPostgres; }();
        return nullptr;
    }
    if (backend == Backend::MariaDb && !MariaDbDisponible()) {
        [] { GTEST_SKIP() << kSinMariaDb; }();
        return nullptr;
    }
    std::unique_ptr<BasePrueba> base(new BasePrueba(backend));
    QString error;
    bool bien = base->carpeta_.isValid();
    if (bien) {
        switch (backend) {
            case Backend::Sqlite:
                bien = base->CreaSqlite(error);
                break;
            case Backend::Postgres:
                bien = base->CreaPostgres(error);
                break;
            case Backend::MariaDb:
                bien = base->CreaMariaDb(error);
                break;
        }
    }
    // Returning null also destroys base, and its destructor removes whatever the failed creation
    // had already made.
    if (!bien) {
        ADD_FAILURE() << "No se pudo crear la base de prueba (" << Nombre(backend)
                      << "): " << error.toStdString();
        return nullptr;
    }
    // The folder is registered only once its database is ready, so a lookup does not find a
    // fixture that is half built.
    if (base->EsServidor()) {
        QMutexLocker cerrojo(&carpetasMutex);
        DriversPorCarpeta().insert(QDir::cleanPath(base->Carpeta()), base->driver_);
    }
    return base;
}

// An empty file is a valid empty SQLite database, so it is enough to create the file, connect to
// it and run the schema script. The connection stays open in datosPropios_ for the fixture's later
// statements.
bool BasePrueba::CreaSqlite(QString& error) {
    baseDeDatos_ = carpeta_.filePath(QStringLiteral("remitos.db"));
    QFile vacio(baseDeDatos_);  // ClsDatos opens only files that exist
    if (!vacio.open(QIODevice::WriteOnly)) {
        error = vacio.errorString();
        return false;
    }
    vacio.close();
    datosPropios_ = std::make_unique<ClsDatos>();
    datosPropios_->setBaseDeDatos(baseDeDatos_);
    datosPropios_->Conecta(true, ModoConexion::LecturaEscritura, QString());
    if (!datosPropios_->EstaConectado()) {
        error = datosPropios_->UltimoError();
        return false;
    }
    return EjecutaGuion(*datosPropios_, Guion(QStringLiteral("db/sqlite/schema.sql")), error);
}

bool BasePrueba::CreaPostgres(QString& error) {
    const ServidorPrueba servidor = ServidorPrueba::DelEntorno(Backend::Postgres);
    servidor_ = servidor.servidor;
    puerto_ = servidor.puerto;
    usuario_ = servidor.usuario;
    password_ = servidor.password;
    driver_ = servidor.driver;
    fuente_ = servidor.fuente;
    baseDeLaFuente_ = servidor.baseDeLaFuente;
    // PostgreSQL folds unquoted names to lower case, but the connection string has to name the
    // database exactly. Lower case from the start makes both agree.
    baseDeDatos_ = NombreUnico("t").toLower();
    const QString crear = QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 OWNER %3")
                              .arg(baseDeDatos_, servidor.plantilla, servidor.usuario);
    // A copy fails while anyone is connected to the template; that passes.
    for (int intento = 0;; ++intento) {
        // Only the "accessed by other users" error is tried again, with 250 ms between attempts.
        // After 40 waits, about ten seconds, the next failure is final; any other error ends the
        // loop at once.
        if (EjecutaComoAdministrador(servidor, crear, error)) break;
        if (intento >= 40 || !error.contains(QStringLiteral("accessed by other users"))) {
            // An empty name tells the destructor that there is no database to drop.
            baseDeDatos_.clear();
            return false;
        }
        QThread::msleep(250);
    }
    nombreConexion_ = NombreUnico("base_prueba");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), nombreConexion_);
    db.setDatabaseName(servidor.CadenaConexion(baseDeDatos_));
    // When this fails, the database and the connection name are already recorded, so the
    // destructor still cleans up both.
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    return true;
}

// MariaDB cannot copy a database: each of the template's tables is made LIKE it (columns,
// keys, indexes and checks), in a database that the program's user may do anything in.
bool BasePrueba::CreaMariaDb(QString& error) {
    const ServidorPrueba servidor = ServidorPrueba::DelEntorno(Backend::MariaDb);
    servidor_ = servidor.servidor;
    puerto_ = servidor.puerto;
    usuario_ = servidor.usuario;
    password_ = servidor.password;
    driver_ = servidor.driver;
    fuente_ = servidor.fuente;
    baseDeLaFuente_ = servidor.baseDeLaFuente;
    // The first connection names no database, because the one to work in does not exist yet.
    std::unique_ptr<ClsDatos> admin = AdministradorMariaDb(servidor, QString(), error);
    if (!admin) return false;
    const QString base = NombreUnico("t").toLower();
    try {
        admin->Ejecuta(QStringLiteral("CREATE DATABASE ") + base);
        // Recorded only after CREATE DATABASE has succeeded, so the destructor drops a database
        // made here, even if a later step fails.
        baseDeDatos_ = base;
        Recordset tablas;
        admin->AbreRecordset(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES "
                                            "WHERE TABLE_SCHEMA = '%1' AND TABLE_TYPE = "
                                            "'BASE TABLE'")
                                 .arg(servidor.plantilla),
                             tablas);
        // Without this check a missing or empty template would give a database without tables, and
        // the tests would fail later with less obvious errors.
        if (tablas.Bof()) {
            error = QStringLiteral("la plantilla %1 no tiene tablas").arg(servidor.plantilla);
            return false;
        }
        // The table's name appears twice as %3 and goes over exactly as the template has it, so
        // its letter case is kept.
        for (; !tablas.Eof(); tablas.MoveNext())
            admin->Ejecuta(QStringLiteral("CREATE TABLE %1.%3 LIKE %2.%3")
                               .arg(base, servidor.plantilla, tablas.Valor(0).toString()));
        admin->Ejecuta(
            QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO '%2'@'%'").arg(base, servidor.usuario));
    } catch (const ErrorSistema& e) {
        error = e.TextoCompleto();
        return false;
    }
    // A second administrator connection, this time on the new database. It stays open as the
    // fixture's own and runs the statements the tests ask for.
    datosPropios_ = AdministradorMariaDb(servidor, base, error);
    if (!datosPropios_) return false;
    try {
        // In this mode a backslash in a literal is an ordinary character, as it is in SQLite, so
        // doubling the quotes is enough to write any text. The mode is put in front of the
        // existing ones, which stay in force.
        datosPropios_->Ejecuta(QStringLiteral(
            "SET SESSION sql_mode = CONCAT('NO_BACKSLASH_ESCAPES,', @@SESSION.sql_mode)"));
        Recordset columnas;
        // The names are kept in upper case for ComoNumero, which looks them up the same way. They
        // are collected without their table, so a name that is decimal in one table counts as
        // decimal in all of them.
        datosPropios_->AbreRecordset(
            QStringLiteral("SELECT DISTINCT UPPER(COLUMN_NAME) FROM information_schema.COLUMNS "
                           "WHERE TABLE_SCHEMA = DATABASE() AND DATA_TYPE = 'decimal'"),
            columnas);
        for (; !columnas.Eof(); columnas.MoveNext()) decimales_ << columnas.Valor(0).toString();
    } catch (const ErrorSistema& e) {
        error = e.TextoCompleto();
        return false;
    }
    return true;
}

// Sessions still on the database (a run's connection a test did not close) would keep it
// from being dropped: they are ended first, as PostgreSQL's DROP DATABASE ... WITH (FORCE)
// does.
void BasePrueba::BorraMariaDb() {
    // The fixture's own connection closes first; the administrator connection opened next is on no
    // database, so it does not hold the one to be dropped.
    datosPropios_.reset();
    QString error;
    std::unique_ptr<ClsDatos> admin =
        AdministradorMariaDb(ServidorPrueba::DelEntorno(Backend::MariaDb), QString(), error);
    try {
        // Throwing here sends a failed connection to the same report as a failed statement.
        // Nothing of this type may leave the method, since the destructor calls it.
        if (!admin) throw ErrorSistema(NroError::BaseDeDatos, error, QStringLiteral("BasePrueba"));
        Recordset sesiones;
        admin->AbreRecordset(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE "
                                            "DB = '%1' AND ID <> CONNECTION_ID()")
                                 .arg(baseDeDatos_),
                             sesiones);
        for (; !sesiones.Eof(); sesiones.MoveNext()) {
            try {
                admin->Ejecuta(QStringLiteral("KILL ") + sesiones.Valor(0).toString());
            } catch (const ErrorSistema&) {
                // It ended on its own meanwhile.
            }
        }
        admin->Ejecuta(QStringLiteral("DROP DATABASE IF EXISTS ") + baseDeDatos_);
    } catch (const ErrorSistema& e) {
        ADD_FAILURE() << "No se pudo borrar la base de prueba " << baseDeDatos_.toStdString()
                      << ": " << e.TextoCompleto().toStdString();
    }
}

BasePrueba::~BasePrueba() {
    {
        // Done while carpeta_ still exists, because the key is computed from it. Removing a folder
        // that was not registered, as for SQLite, has no effect.
        QMutexLocker cerrojo(&carpetasMutex);
        DriversPorCarpeta().remove(QDir::cleanPath(Carpeta()));
    }
    for (const QString& rol : roles_) {
        QString error;
        // A MariaDB user is written as a string literal, so single quotes are doubled; a
        // PostgreSQL role is an identifier and goes in double quotes.
        const QString borra =
            backend_ == Backend::MariaDb
                ? QStringLiteral("DROP USER IF EXISTS '%1'@'%'")
                      .arg(QString(rol).replace(u'\'', QStringLiteral("''")))
                : QStringLiteral("DROP ROLE IF EXISTS %1").arg(Identificador(rol));
        // This needs the fixture's connection, so the roles go before it is closed. A failure is
        // reported and the clean-up carries on with the next role.
        if (!EjecutaAqui(borra, error))
            ADD_FAILURE() << "No se pudo borrar el rol " << rol.toStdString() << ": "
                          << error.toStdString();
    }
    if (backend_ == Backend::MariaDb && !baseDeDatos_.isEmpty()) {
        BorraMariaDb();
        return;
    }
    datosPropios_.reset();
    if (!nombreConexion_.isEmpty()) {
        // The false argument fetches the connection without opening it. The handle is a temporary
        // that ends with this statement, so none is left when removeDatabase runs.
        QSqlDatabase::database(nombreConexion_, false).close();
        QSqlDatabase::removeDatabase(nombreConexion_);
    }
    if (backend_ == Backend::Postgres && !baseDeDatos_.isEmpty()) {
        QString error;
        // The statement runs from the maintenance database, since PostgreSQL does not drop the
        // database a session is connected to. FORCE ends the sessions a test left open.
        if (!EjecutaComoAdministrador(
                ServidorPrueba::DelEntorno(Backend::Postgres),
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(baseDeDatos_), error))
            ADD_FAILURE() << "No se pudo borrar la base de prueba " << baseDeDatos_.toStdString()
                          << ": " << error.toStdString();
    }
}

// False keeps Qt from opening a closed connection on its own.
QSqlDatabase BasePrueba::Conexion() {
    return QSqlDatabase::database(nombreConexion_, false);
}

// The one place that chooses the route: the component when datosPropios_ is set (SQLite and
// MariaDB), the Qt connection otherwise. The text may hold several statements, which are split and
// run in order.
bool BasePrueba::EjecutaAqui(const QString& sql, QString& error) {
    if (datosPropios_) return EjecutaGuion(*datosPropios_, sql, error);
    return EjecutaGuion(Conexion(), sql, error);
}

// Connects as the program's own user, not as the administrator, so the test sees the rights the
// program has. A failed ASSERT returns only from this method; callers that go on should check
// EstaConectado.
void BasePrueba::Conecta(ClsDatos& d) const {
    // The order the connection was given stays: the cut-off is written and checked by it.
    if (EsServidor()) d.Configura(driver_, d.OrdenDeFechas());
    d.setServidor(servidor_);
    d.setBaseDeDatos(baseDeDatos_);
    d.setUsuario(usuario_);
    d.setPassword(password_);
    // The first argument is true when there is no server, as with SQLite, where the database is a
    // file.
    d.Conecta(servidor_.trimmed().isEmpty(), ModoConexion::LecturaEscritura, QString());
    ASSERT_TRUE(d.EstaConectado()) << "ClsDatos no se conectó a " << baseDeDatos_.toStdString()
                                   << ": " << d.UltimoError().toStdString();
}

QString BasePrueba::EscribeFuente(const QString& nombre, const QStringList& extra) const {
    const QString archivo = carpeta_.filePath(QStringLiteral("odbc.ini"));
    // The file holds a single source. Its name is fixed and opening it for writing empties it, so
    // a second call on the same fixture replaces the first source.
    QStringList lineas{u'[' + nombre + u']', QStringLiteral("Driver = ") + driver_};
    if (backend_ == Backend::Postgres)
        lineas << QStringLiteral("Servername = ") + servidor_.section(u':', 0, -2)
               << QStringLiteral("Port = ") + puerto_
               << QStringLiteral("Database = ") + baseDeDatos_;
    else
        lineas << QStringLiteral("SERVER = ") + servidor_.section(u':', 0, -2)
               << QStringLiteral("PORT = ") + puerto_
               << QStringLiteral("DATABASE = ") + baseDeDatos_;
    lineas << extra;
    QFile f(archivo);
    if (!f.open(QIODevice::WriteOnly) || f.write((lineas.join(u'\n') + u'\n').toUtf8()) < 0)
        ADD_FAILURE() << "No se pudo escribir " << archivo.toStdString();
    return archivo;
}

// The driver manager reads ODBCINI when it connects: the test's own file only for that.
void BasePrueba::ConectaPorFuente(ClsDatos& d, const QString& nombre,
                                  const QString& archivo) const {
    const QByteArray previo = qgetenv("ODBCINI");
    qputenv("ODBCINI", QFile::encodeName(archivo));
    // With no server given, the database name carries the name of the source, and the driver, host
    // and port come from the file.
    d.setServidor(QString());
    d.setBaseDeDatos(nombre);
    d.setUsuario(usuario_);
    d.setPassword(password_);
    d.Conecta(true, ModoConexion::LecturaEscritura, QString());
    // This comes before the ASSERT because a failed ASSERT returns at once and would leave the
    // process pointing at the test's file.
    qputenv("ODBCINI", previo);
    ASSERT_TRUE(d.EstaConectado()) << "ClsDatos no se conectó a la fuente " << nombre.toStdString()
                                   << ": " << d.UltimoError().toStdString();
}

// Opens d again so that a backslash in a literal is an escape or an ordinary character, as escapes
// says, and then asks the server whether the session really works that way. It starts by
// disconnecting because the settings used here take effect when a session begins.
void BasePrueba::ConectaConBarras(ClsDatos& d, bool escapes) {
    d.Desconecta();
    switch (backend_) {
        case Backend::Sqlite:
            ASSERT_FALSE(escapes) << "SQLite no tiene escapes en los literales";
            Conecta(d);
            return;
        case Backend::Postgres:
            // ALTER DATABASE ... SET reaches only sessions opened afterwards, so it has to come
            // before Conecta. "off" makes backslashes act as escapes in plain literals, "on" keeps
            // them as ordinary characters.
            Ejecuta(QStringLiteral("ALTER DATABASE %1 SET standard_conforming_strings = %2")
                        .arg(baseDeDatos_, escapes ? QStringLiteral("off") : QStringLiteral("on")));
            Conecta(d);
            ASSERT_EQ(DelServidor(d, QStringLiteral("SHOW standard_conforming_strings")),
                      escapes ? QStringLiteral("off") : QStringLiteral("on"));
            return;
        case Backend::MariaDb:
            if (escapes) {
                Conecta(d);
            } else {
                // MariaDB treats backslashes as escapes unless told otherwise, so only this branch
                // needs a change. The source's INITSTMT is run by the driver as it connects, which
                // sets the mode before the component sends anything of its own.
                const QString fuente = QStringLiteral("remitos_sin_barras");
                ConectaPorFuente(
                    d, fuente,
                    EscribeFuente(
                        fuente,
                        {QStringLiteral("INITSTMT = SET SESSION sql_mode = "
                                        "CONCAT('NO_BACKSLASH_ESCAPES,', @@SESSION.sql_mode)")}));
            }
            // An ASSERT that failed inside the connecting method did not leave this one, so the
            // query below must not run without a connection.
            if (!d.EstaConectado()) return;
            // FIND_IN_SET gives the position of the mode in the list, or 0 when it is absent, so
            // the comparison yields "1" exactly when backslashes are ordinary characters.
            ASSERT_EQ(DelServidor(d, QStringLiteral("SELECT FIND_IN_SET('NO_BACKSLASH_ESCAPES', "
                                                    "@@SESSION.sql_mode) > 0")),
                      escapes ? QStringLiteral("0") : QStringLiteral("1"));
            return;
    }
}

void BasePrueba::Ejecuta(const QString& sql) {
    QString error;
    if (!EjecutaAqui(sql, error)) ADD_FAILURE() << error.toStdString();
}

// Sends the text whole, as one statement. Ejecuta splits its text into statements first, so this
// is the call for SQL that must arrive undivided.
void BasePrueba::EjecutaSentencia(const QString& sql) {
    if (datosPropios_) {
        try {
            datosPropios_->Ejecuta(sql);
        } catch (const ErrorSistema& e) {
            ADD_FAILURE() << e.TextoCompleto().toStdString() << "\n  en: " << sql.toStdString();
        }
        return;
    }
    QSqlQuery consulta(Conexion());
    if (!consulta.exec(sql))
        ADD_FAILURE() << consulta.lastError().text().toStdString()
                      << "\n  en: " << sql.toStdString();
}

// The id is the one TerminaSesion expects. Both queries are for servers; SQLite has no sessions to
// tell apart.
QString BasePrueba::IdDeSesion(ClsDatos& d) const {
    return DelServidor(d, backend_ == Backend::MariaDb ? QStringLiteral("SELECT CONNECTION_ID()")
                                                       : QStringLiteral("SELECT pg_backend_pid()"));
}

void BasePrueba::TerminaSesion(const QString& id) {
    const bool mariadb = backend_ == Backend::MariaDb;
    Ejecuta(mariadb ? QStringLiteral("KILL ") + id
                    : QStringLiteral("SELECT pg_terminate_backend(%1)").arg(id));
    const QString sigue =
        mariadb ? QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ")
                : QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ");
    // The server may still list a session for a moment after it was told to end. This polls up to
    // 250 times, 20 ms apart, so about five seconds, and fails the test if the session is still
    // there.
    for (int i = 0; i < 250; ++i) {
        if (Valor(sigue + id).toInt() == 0) return;
        QThread::msleep(20);
    }
    ADD_FAILURE() << "la sesión " << id.toStdString() << " no terminó";
}

QString BasePrueba::Hex(const QString& columna) const {
    switch (backend_) {
        case Backend::Sqlite:
            return QStringLiteral("hex(%1)").arg(columna);
        case Backend::Postgres:
            // encode gives lower-case digits, so upper brings them to the form the other two
            // backends use. The bytes are those of the UTF-8 text: ñ gives C3B1.
            return QStringLiteral("upper(encode(convert_to(%1, 'UTF8'), 'hex'))").arg(columna);
        case Backend::MariaDb:
            return QStringLiteral("HEX(%1)").arg(columna);
    }
    return columna;
}

// For statements that may be refused: a failure is returned and does not fail the test. When error
// is given it is overwritten, and it ends up empty on success.
bool BasePrueba::Intenta(const QString& sql, QString* error) {
    QString texto;
    const bool bien = EjecutaAqui(sql, texto);
    if (error) *error = texto;
    return bien;
}

// The MariaDB driver gives exact decimals as their digits, a text like any other.
QVariant BasePrueba::ComoNumero(const QString& columna, const QVariant& valor) const {
    // Only a text from a column listed in decimales_ is converted, so "12.50" becomes 12.5 while a
    // code made of digits stays text. The list is filled only for MariaDB, so SQLite values pass
    // through. A result column with an alias is looked up by that alias.
    if (valor.isNull() || valor.typeId() != QMetaType::QString ||
        !decimales_.contains(columna.toUpper()))
        return valor;
    bool esNumero = false;
    const double numero = valor.toString().toDouble(&esNumero);
    return esNumero ? QVariant(numero) : valor;
}

// Returns the rows with their values in the order of the SELECT. A query that fails marks the test
// as failed and returns an empty list, which looks the same to the caller as a query without rows.
QList<QVariantList> BasePrueba::Filas(const QString& select) {
    QList<QVariantList> filas;
    if (datosPropios_) {
        Recordset rs;
        try {
            datosPropios_->AbreRecordset(select, rs);
        } catch (const ErrorSistema& e) {
            ADD_FAILURE() << e.TextoCompleto().toStdString() << "\n  en: " << select.toStdString();
            return filas;
        }
        for (; !rs.Eof(); rs.MoveNext()) {
            QVariantList fila;
            for (int c = 0; c < rs.CantidadCampos(); ++c)
                fila.append(ComoNumero(rs.NombreCampo(c), rs.Valor(c)));
            filas.append(fila);
        }
        return filas;
    }
    QSqlQuery consulta(Conexion());
    // The rows are read once from first to last, so Qt need not keep earlier ones in memory.
    consulta.setForwardOnly(true);
    if (!consulta.exec(select)) {
        ADD_FAILURE() << consulta.lastError().text().toStdString()
                      << "\n  en: " << select.toStdString();
        return filas;
    }
    while (consulta.next()) {
        QVariantList fila;
        for (int c = 0; c < consulta.record().count(); ++c) fila.append(consulta.value(c));
        filas.append(fila);
    }
    return filas;
}

QVariant BasePrueba::Valor(const QString& select) {
    const QList<QVariantList> filas = Filas(select);
    // Both a query without rows and one that failed give an invalid QVariant, whose toInt is 0.
    return filas.isEmpty() || filas.first().isEmpty() ? QVariant() : filas.first().first();
}

QString BasePrueba::CreaRol(const QString& nombre, const QString& password, const QString& extra) {
    if (!EsServidor()) {
        ADD_FAILURE() << "CreaRol: los roles son de un servidor";
        return nombre;
    }
    // Noted before the role is created, so the destructor also removes one whose later grants
    // failed. Its DROP uses IF EXISTS, which copes with a role that was never made.
    roles_ << nombre;
    QString clave = password;
    clave.replace(u'\'', QStringLiteral("''"));
    if (backend_ == Backend::MariaDb) {
        const QString usuario = QString(nombre).replace(u'\'', QStringLiteral("''"));
        // The user gets rights on this fixture's database and also on the one the configured data
        // source names. extra has no part here; it goes only into PostgreSQL's CREATE ROLE.
        Ejecuta(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2';"
                               "GRANT ALL PRIVILEGES ON %3.* TO '%1'@'%';"
                               "GRANT ALL PRIVILEGES ON %4.* TO '%1'@'%'")
                    .arg(usuario, clave, baseDeDatos_, baseDeLaFuente_));
        return nombre;
    }
    Ejecuta(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' %3")
                .arg(Identificador(nombre), clave, extra));
    return nombre;
}

QString BasePrueba::CreaRolConClave(const QString& nombre, const QString& password) {
    if (backend_ == Backend::MariaDb) return CreaRol(nombre, password);
    // The group may already exist or be created by another test process at the same moment, and
    // both errors are swallowed. It is not added to roles_, because other tests may be using it,
    // so this fixture leaves it on the server.
    Ejecuta(QStringLiteral("DO 'BEGIN CREATE ROLE %1 NOLOGIN; EXCEPTION WHEN duplicate_object OR "
                           "unique_violation THEN NULL; END'")
                .arg(QLatin1String(kGrupoConClave)));
    return CreaRol(nombre, password, QStringLiteral("IN ROLE ") + QLatin1String(kGrupoConClave));
}

QString BasePrueba::Guion(const QString& rutaRelativa) {
    // The path starts at the source folder fixed at compile time, so it does not depend on the
    // current directory, which some tests change.
    QFile archivo(QStringLiteral(REMITOS_SOURCE_DIR "/") + rutaRelativa);
    if (!archivo.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "No se pudo leer " << archivo.fileName().toStdString() << ": "
                      << archivo.errorString().toStdString();
        return {};
    }
    return QString::fromUtf8(archivo.readAll());
}

void PruebaConBase::SetUp() {
    base_ = BasePrueba::Crea(GetParam());
    // Crea also returns null after a skip, and that must not count as a failure. Both the skip and
    // the FAIL return only from this method, so a derived SetUp has to check base_ before using
    // it.
    if (!base_ && !IsSkipped()) FAIL() << "sin base de prueba";
}
