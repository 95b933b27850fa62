#include "support/BasePrueba.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <atomic>

#include "components/Ajustes.h"
#include "components/ClsDatos.h"
#include "components/ErrorSistema.h"
#include "components/Recordset.h"
#include "db/GuionSql.h"

namespace {

const char* const kSinPostgres =
    "PostgreSQL no disponible: ejecutar con scripts/ejecutar-pruebas.sh";

// The test server as scripts/servidor-pg.sh describes it in the environment.
struct ServidorPrueba {
    QString host, puerto, usuario, password, administrador, plantilla, driver;

    static ServidorPrueba DelEntorno() {
        ServidorPrueba s;
        const QString servidor = ::DelEntorno("REMITOS_TEST_PG_SERVIDOR");
        const qsizetype dosPuntos = servidor.lastIndexOf(u':');
        s.host = dosPuntos < 0 ? servidor : servidor.left(dosPuntos);
        s.puerto = dosPuntos < 0 ? QStringLiteral("5432") : servidor.mid(dosPuntos + 1);
        s.usuario = ::DelEntorno("REMITOS_TEST_PG_USUARIO");
        s.password = ::DelEntorno("REMITOS_TEST_PG_PASSWORD");
        s.administrador = ::DelEntorno("REMITOS_TEST_PG_ADMIN", QStringLiteral("postgres"));
        s.plantilla =
            ::DelEntorno("REMITOS_TEST_PG_PLANTILLA", QStringLiteral("remitos_plantilla"));
        s.driver = Ajustes::DesdeEntorno().driverOdbc;
        return s;
    }

    // The administrator connects without a password (trust on the loopback interface).
    QString CadenaConexion(const QString& base) const {
        return QStringLiteral("DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4;UID=%5;PWD=;")
            .arg(driver, host, puerto, base, administrador);
    }
};

QString NombreUnico(const char* prefijo) {
    static std::atomic<int> contador{0};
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

// A name quoted as an SQL identifier, its letter case and any character kept.
QString Identificador(QString nombre) {
    return u'"' + nombre.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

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
// opens for the program).
bool EjecutaGuion(ClsDatos& datos, const QString& sql, QString& error) {
    for (const QString& sentencia : SentenciasDelGuion(sql)) {
        Recordset rs;
        try {
            datos.AbreRecordset(sentencia, rs);
        } catch (const ErrorSistema& e) {
            error = QStringLiteral("%1\n  en: %2").arg(e.TextoCompleto(), sentencia);
            return false;
        }
    }
    return true;
}

}  // namespace

QString DelEntorno(const char* nombre, const QString& defecto) {
    const auto entorno = QProcessEnvironment::systemEnvironment();
    const QString clave = QString::fromLatin1(nombre);
    return entorno.contains(clave) ? entorno.value(clave) : defecto;
}

QString DelServidor(ClsDatos& datos, const QString& sql) {
    Recordset rs;
    datos.AbreRecordset(sql, rs);
    return rs.Bof() ? QStringLiteral("<sin filas>") : rs.Valor(rs.NombreCampo(0)).toString();
}

std::vector<Backend> BackendsDePrueba() {
    return {Backend::Sqlite, Backend::Postgres};
}

std::string NombreBackend(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

void PrintTo(Backend backend, std::ostream* salida) {
    *salida << (backend == Backend::Sqlite ? "Sqlite" : "Postgres");
}

bool BasePrueba::PostgresDisponible() {
    return !DelEntorno("REMITOS_TEST_PG_SERVIDOR").trimmed().isEmpty();
}

BasePrueba::BasePrueba(Backend backend) : backend_(backend) {
    QDir(carpeta_.path()).mkdir(QStringLiteral("programa"));
}

QString BasePrueba::Carpeta() const {
    return carpeta_.filePath(QStringLiteral("programa"));
}

std::unique_ptr<BasePrueba> BasePrueba::Crea(Backend backend) {
    if (backend == Backend::Postgres && !PostgresDisponible()) {
        [] { GTEST_SKIP() << kSinPostgres; }();
        return nullptr;
    }
    std::unique_ptr<BasePrueba> base(new BasePrueba(backend));
    QString error;
    const bool bien =
        base->carpeta_.isValid() &&
        (backend == Backend::Sqlite ? base->CreaSqlite(error) : base->CreaPostgres(error));
    if (!bien) {
        ADD_FAILURE() << "No se pudo crear la base de prueba ("
                      << (backend == Backend::Sqlite ? "SQLite" : "PostgreSQL")
                      << "): " << error.toStdString();
        return nullptr;
    }
    return base;
}

bool BasePrueba::CreaSqlite(QString& error) {
    baseDeDatos_ = carpeta_.filePath(QStringLiteral("remitos.db"));
    QFile vacio(baseDeDatos_);  // ClsDatos opens only files that exist
    if (!vacio.open(QIODevice::WriteOnly)) {
        error = vacio.errorString();
        return false;
    }
    vacio.close();
    datosSqlite_ = std::make_unique<ClsDatos>();
    datosSqlite_->setBaseDeDatos(baseDeDatos_);
    datosSqlite_->Conecta(true, ModoConexion::LecturaEscritura, QString());
    if (!datosSqlite_->EstaConectado()) {
        error = datosSqlite_->UltimoError();
        return false;
    }
    return EjecutaGuion(*datosSqlite_, Guion(QStringLiteral("db/sqlite/schema.sql")), error);
}

bool BasePrueba::CreaPostgres(QString& error) {
    const ServidorPrueba servidor = ServidorPrueba::DelEntorno();
    servidor_ = DelEntorno("REMITOS_TEST_PG_SERVIDOR");
    puerto_ = servidor.puerto;
    usuario_ = servidor.usuario;
    password_ = servidor.password;
    baseDeDatos_ = NombreUnico("t").toLower();
    const QString crear = QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 OWNER %3")
                              .arg(baseDeDatos_, servidor.plantilla, servidor.usuario);
    // A copy fails while anyone is connected to the template; that passes.
    for (int intento = 0;; ++intento) {
        if (EjecutaComoAdministrador(servidor, crear, error)) break;
        if (intento >= 40 || !error.contains(QStringLiteral("accessed by other users"))) {
            baseDeDatos_.clear();
            return false;
        }
        QThread::msleep(250);
    }
    nombreConexion_ = NombreUnico("base_prueba");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), nombreConexion_);
    db.setDatabaseName(servidor.CadenaConexion(baseDeDatos_));
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    return true;
}

BasePrueba::~BasePrueba() {
    for (const QString& rol : roles_) {
        QString error;
        if (!EjecutaAqui(QStringLiteral("DROP ROLE IF EXISTS %1").arg(Identificador(rol)), error))
            ADD_FAILURE() << "No se pudo borrar el rol " << rol.toStdString() << ": "
                          << error.toStdString();
    }
    datosSqlite_.reset();
    if (!nombreConexion_.isEmpty()) {
        QSqlDatabase::database(nombreConexion_, false).close();
        QSqlDatabase::removeDatabase(nombreConexion_);
    }
    if (backend_ == Backend::Postgres && !baseDeDatos_.isEmpty()) {
        QString error;
        if (!EjecutaComoAdministrador(
                ServidorPrueba::DelEntorno(),
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(baseDeDatos_), error))
            ADD_FAILURE() << "No se pudo borrar la base de prueba " << baseDeDatos_.toStdString()
                          << ": " << error.toStdString();
    }
}

QSqlDatabase BasePrueba::Conexion() {
    return QSqlDatabase::database(nombreConexion_, false);
}

bool BasePrueba::EjecutaAqui(const QString& sql, QString& error) {
    if (datosSqlite_) return EjecutaGuion(*datosSqlite_, sql, error);
    return EjecutaGuion(Conexion(), sql, error);
}

void BasePrueba::Conecta(ClsDatos& d) const {
    d.setServidor(servidor_);
    d.setBaseDeDatos(baseDeDatos_);
    d.setUsuario(usuario_);
    d.setPassword(password_);
    d.Conecta(servidor_.trimmed().isEmpty(), ModoConexion::LecturaEscritura, QString());
    ASSERT_TRUE(d.EstaConectado()) << "ClsDatos no se conectó a " << baseDeDatos_.toStdString()
                                   << ": " << d.UltimoError().toStdString();
}

void BasePrueba::Ejecuta(const QString& sql) {
    QString error;
    if (!EjecutaAqui(sql, error)) ADD_FAILURE() << error.toStdString();
}

bool BasePrueba::Intenta(const QString& sql, QString* error) {
    QString texto;
    const bool bien = EjecutaAqui(sql, texto);
    if (error) *error = texto;
    return bien;
}

QList<QVariantList> BasePrueba::Filas(const QString& select) {
    QList<QVariantList> filas;
    if (datosSqlite_) {
        Recordset rs;
        try {
            datosSqlite_->AbreRecordset(select, rs);
        } catch (const ErrorSistema& e) {
            ADD_FAILURE() << e.TextoCompleto().toStdString() << "\n  en: " << select.toStdString();
            return filas;
        }
        for (; !rs.Eof(); rs.MoveNext()) {
            QVariantList fila;
            for (int c = 0; c < rs.CantidadCampos(); ++c) fila.append(rs.Valor(c));
            filas.append(fila);
        }
        return filas;
    }
    QSqlQuery consulta(Conexion());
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
    return filas.isEmpty() || filas.first().isEmpty() ? QVariant() : filas.first().first();
}

QString BasePrueba::CreaRol(const QString& nombre, const QString& password, const QString& extra) {
    if (backend_ != Backend::Postgres) {
        ADD_FAILURE() << "CreaRol: los roles son del servidor PostgreSQL";
        return nombre;
    }
    roles_ << nombre;
    QString clave = password;
    clave.replace(u'\'', QStringLiteral("''"));
    Ejecuta(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' %3")
                .arg(Identificador(nombre), clave, extra));
    return nombre;
}

QString BasePrueba::CreaRolConClave(const QString& nombre, const QString& password) {
    Ejecuta(QStringLiteral("DO 'BEGIN CREATE ROLE %1 NOLOGIN; EXCEPTION WHEN duplicate_object OR "
                           "unique_violation THEN NULL; END'")
                .arg(QLatin1String(kGrupoConClave)));
    return CreaRol(nombre, password, QStringLiteral("IN ROLE ") + QLatin1String(kGrupoConClave));
}

QString BasePrueba::Guion(const QString& rutaRelativa) {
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
    if (!base_ && !IsSkipped()) FAIL() << "sin base de prueba";
}
