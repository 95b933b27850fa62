#pragma once

#include <gtest/gtest.h>

#include "support/ImprimeQt.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "components/soporte/Ajustes.h"

class ClsDatos;

// A variable of the environment; defecto when it is not set.
QString DelEntorno(const char* nombre, const QString& defecto = {});
// The first column of the first row of a query run through the component itself, as text;
// "<sin filas>" when there is none.
QString DelServidor(ClsDatos& datos, const QString& sql);

// The database engines every database test runs on.
enum class Backend { Sqlite, Postgres, MariaDb };

// All three: SQLite always runs; without its test server a server's tests are skipped.
std::vector<Backend> BackendsDePrueba();
// The servers, for the cases that only a server has (sessions, roles, the server's settings).
std::vector<Backend> ServidoresDePrueba();
// Test names for INSTANTIATE_TEST_SUITE_P: "Sqlite", "Postgres", "MariaDb".
std::string NombreBackend(const testing::TestParamInfo<Backend>& info);
void PrintTo(Backend backend, std::ostream* salida);

// A fresh database holding the system's empty tables, for one test. SQLite: a new file in a
// temporary folder. PostgreSQL: a new database copied from the test server's template.
// MariaDB: a new database whose tables are made LIKE the template's. A server's database is
// dropped again by the destructor; the server comes from the environment that
// scripts/servidor-pg.sh and scripts/servidor-mariadb.sh write (REMITOS_TEST_PG_*,
// REMITOS_TEST_MY_*).
//
// The fixture keeps a connection of its own for Ejecuta, Filas and Valor, opened when it is
// created, so that what a test does to the settings or to its own ClsDatos does not reach it.
// It is the server's administrator, not the program's user. On MariaDB it goes through the
// system's own component (Qt's driver corrupts some texts there) and its session reads
// backslashes in literals as plain characters, so that a fixture's SQL means the same on
// every backend; exact decimals come back from it as numbers, as from the other backends.
// Table names are case-sensitive on the MariaDB server: SQL written for it spells them as the
// catalog does (V_MV_STOCK, V_MV_Cpte, V_Mv_CpteInsumos, TA_CONFIGURACION).
class BasePrueba {
  public:
    // Null when the database could not be made: a server test without its server is skipped
    // (GTEST_SKIP), any other failure fails the test. Called from SetUp, either ends the test
    // before its body; called in a body, the caller returns on null.
    static std::unique_ptr<BasePrueba> Crea(Backend backend);
    static bool PostgresDisponible();
    static bool MariaDbDisponible();
    ~BasePrueba();
    BasePrueba(const BasePrueba&) = delete;
    BasePrueba& operator=(const BasePrueba&) = delete;

    Backend backend() const { return backend_; }
    bool EsServidor() const { return backend_ != Backend::Sqlite; }
    // "" for SQLite; "host:port" of the test server.
    QString Servidor() const { return servidor_; }
    // The test server's port; "" for SQLite.
    QString Puerto() const { return puerto_; }
    // The file's path for SQLite; the database's name on a server.
    QString BaseDeDatos() const { return baseDeDatos_; }
    // The program's user on the server and its password.
    QString Usuario() const { return usuario_; }
    QString Password() const { return password_; }
    // The ODBC driver that reaches this backend's server; "" for SQLite.
    QString DriverOdbc() const { return driver_; }
    // The test server's ODBC data source, and the database it names; "" for SQLite.
    QString FuenteDeDatos() const { return fuente_; }
    QString BaseDeLaFuente() const { return baseDeLaFuente_; }
    // One of the four tables as SQL written by hand spells it here: the catalog's own
    // spelling on MariaDB, whatever the letter case given; as given elsewhere.
    QString Tabla(const QString& nombre) const;
    // The settings of the environment, with this backend's ODBC driver.
    Ajustes AjustesDelEntorno() const;
    // An empty folder of this test, to serve as the program folder (run log, consultas.cvx).
    QString Carpeta() const;
    // The ODBC driver of the test whose program folder carpeta is, "" when none is; for
    // the environment of a program started on a test's folder.
    static QString DriverDeLaCarpeta(const QString& carpeta);

    // Gives d this database's connection settings and its backend's ODBC driver and connects
    // it; the test fails when no connection results.
    void Conecta(ClsDatos& d) const;
    // A data source of this test's own for this database, in an odbc.ini of the test's
    // folder (not the program folder), with more driver attributes in extra (say,
    // "INITSTMT = ..."). Returns the file; ConectaPorFuente connects d through it.
    QString EscribeFuente(const QString& nombre, const QStringList& extra = {}) const;
    void ConectaPorFuente(ClsDatos& d, const QString& nombre, const QString& archivo) const;

    // Connects d with the server reading backslashes in string literals as escapes or as
    // plain characters, as the test asks. PostgreSQL: standard_conforming_strings set for
    // this database. MariaDB: its default sql_mode reads them as escapes; for the other
    // reading, a data source of the test whose initial statement adds NO_BACKSLASH_ESCAPES to
    // the session's sql_mode, so that nothing server-wide changes for the tests running at the
    // same time. SQLite has no escapes. The test fails when the session does not read them as
    // asked.
    void ConectaConBarras(ClsDatos& d, bool escapes);

    // Runs one statement or a script of several on the fixture's connection; a failing
    // statement fails the test with the database's error, and the rest is not run.
    void Ejecuta(const QString& sql);
    // One statement as it is, not split at its semicolons (a routine's or trigger's body).
    void EjecutaSentencia(const QString& sql);
    // The same without failing the test: false and the error when a statement is rejected.
    bool Intenta(const QString& sql, QString* error = nullptr);
    // Every row of a query, each value as the driver gives it (null as a null QVariant).
    QList<QVariantList> Filas(const QString& select);
    // The first column of the first row; a null QVariant when there is no row.
    QVariant Valor(const QString& select);
    // The server's number of d's session, and its end from the fixture's connection (an
    // administrator ending it, or a server restart), waiting until the server has let it go.
    QString IdDeSesion(ClsDatos& d) const;
    void TerminaSesion(const QString& id);
    // The SQL expression of a text column's UTF-8 bytes in upper-case hexadecimal digits.
    QString Hex(const QString& columna) const;
    // A login role on the test server, made on the fixture's connection: on MariaDB a user
    // from any host, with every privilege on this database and on the data source's.
    // Roles belong to the server, not to the database: the destructor drops the test's own
    // before the database. extra is added to PostgreSQL's CREATE ROLE as it is (say,
    // "IN ROLE grupo").
    QString CreaRol(const QString& nombre, const QString& password, const QString& extra = {});
    // The PostgreSQL test server asks for passwords only of the roles that its pg_hba.conf
    // names: the program's own role, and members of this group when scripts/servidor-pg.sh
    // lists it.
    static constexpr const char* kGrupoConClave = "remitos_con_clave";
    // A login role that must give its password: on PostgreSQL one of that group, which is
    // made when missing and stays (tests running at the same time share it); on MariaDB
    // every user must.
    QString CreaRolConClave(const QString& nombre, const QString& password);
    // A script of the source tree (for example "db/sqlite/demo.sql"), as text.
    static QString Guion(const QString& rutaRelativa);

  private:
    explicit BasePrueba(Backend backend);
    bool CreaSqlite(QString& error);
    bool CreaPostgres(QString& error);
    bool CreaMariaDb(QString& error);
    void BorraMariaDb();
    QSqlDatabase Conexion();
    bool EjecutaAqui(const QString& sql, QString& error);
    QVariant ComoNumero(const QString& columna, const QVariant& valor) const;

    Backend backend_;
    QTemporaryDir carpeta_;
    QString servidor_, puerto_, baseDeDatos_, usuario_, password_;
    QString driver_, fuente_, baseDeLaFuente_;
    // SQLite and MariaDB: the fixture's own connection through the system's component.
    std::unique_ptr<ClsDatos> datosPropios_;
    QString nombreConexion_;  // PostgreSQL: the fixture's own Qt connection
    QStringList roles_;       // made by CreaRol, dropped by the destructor
    QStringList decimales_;   // MariaDB: the columns of exact decimals, upper case
};

// A value-parameterised test with a fresh database per test:
//   class MiPrueba : public PruebaConBase {};
//   TEST_P(MiPrueba, Algo) { ClsDatos d; Base().Conecta(d); ... }
//   INSTANTIATE_TEST_SUITE_P(Bases, MiPrueba, testing::ValuesIn(BackendsDePrueba()),
//                            NombreBackend);
class PruebaConBase : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override;
    void TearDown() override { base_.reset(); }
    BasePrueba& Base() { return *base_; }

    std::unique_ptr<BasePrueba> base_;
};
