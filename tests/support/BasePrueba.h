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

class ClsDatos;

// A variable of the environment; defecto when it is not set.
QString DelEntorno(const char* nombre, const QString& defecto = {});
// The first column of the first row of a query run through the component itself, as text;
// "<sin filas>" when there is none.
QString DelServidor(ClsDatos& datos, const QString& sql);

// The database engines every database test runs on.
enum class Backend { Sqlite, Postgres };

// Sqlite always, Postgres always too: without the test server its tests are skipped.
std::vector<Backend> BackendsDePrueba();
// Test names for INSTANTIATE_TEST_SUITE_P: "Sqlite", "Postgres".
std::string NombreBackend(const testing::TestParamInfo<Backend>& info);
void PrintTo(Backend backend, std::ostream* salida);

// A fresh database holding the system's empty tables, for one test. SQLite: a new file in a
// temporary folder. PostgreSQL: a new database copied from the test server's template and
// dropped again by the destructor; the server comes from the environment that
// scripts/servidor-pg.sh writes (REMITOS_TEST_PG_*).
//
// The fixture keeps a connection of its own for Ejecuta, Filas and Valor, opened when it is
// created, so that what a test does to the settings or to its own ClsDatos does not reach it.
class BasePrueba {
  public:
    // Null when the database could not be made: a PostgreSQL test without the server is
    // skipped (GTEST_SKIP), any other failure fails the test. Called from SetUp, either ends
    // the test before its body; called in a body, the caller returns on null.
    static std::unique_ptr<BasePrueba> Crea(Backend backend);
    static bool PostgresDisponible();
    ~BasePrueba();
    BasePrueba(const BasePrueba&) = delete;
    BasePrueba& operator=(const BasePrueba&) = delete;

    Backend backend() const { return backend_; }
    // "" for SQLite; "host:port" of the test server for PostgreSQL.
    QString Servidor() const { return servidor_; }
    // The test server's port; "" for SQLite.
    QString Puerto() const { return puerto_; }
    // The file's path for SQLite; the database's name for PostgreSQL.
    QString BaseDeDatos() const { return baseDeDatos_; }
    QString Usuario() const { return usuario_; }
    QString Password() const { return password_; }
    // An empty folder of this test, to serve as the program folder (run log, consultas.cvx).
    QString Carpeta() const;

    // Gives d this database's connection settings and connects it; the test fails when
    // no connection results.
    void Conecta(ClsDatos& d) const;

    // Runs one statement or a script of several on the fixture's connection; a failing
    // statement fails the test with the database's error, and the rest is not run.
    void Ejecuta(const QString& sql);
    // The same without failing the test: false and the error when a statement is rejected.
    bool Intenta(const QString& sql, QString* error = nullptr);
    // Every row of a query, each value as the driver gives it (null as a null QVariant).
    QList<QVariantList> Filas(const QString& select);
    // The first column of the first row; a null QVariant when there is no row.
    QVariant Valor(const QString& select);
    // A login role on the test server, made on the fixture's connection (PostgreSQL only).
    // Roles belong to the server, not to the database: the destructor drops the test's own
    // before the database. extra is added to CREATE ROLE as it is (say, "IN ROLE grupo").
    QString CreaRol(const QString& nombre, const QString& password, const QString& extra = {});
    // The test server asks for passwords only of the roles that its pg_hba.conf names: the
    // program's own role, and members of this group when scripts/servidor-pg.sh lists it.
    static constexpr const char* kGrupoConClave = "remitos_con_clave";
    // A login role of that group, which is made when missing and stays: tests running at the
    // same time share it.
    QString CreaRolConClave(const QString& nombre, const QString& password);
    // A script of the source tree (for example "db/sqlite/demo.sql"), as text.
    static QString Guion(const QString& rutaRelativa);

  private:
    explicit BasePrueba(Backend backend);
    bool CreaSqlite(QString& error);
    bool CreaPostgres(QString& error);
    QSqlDatabase Conexion();
    bool EjecutaAqui(const QString& sql, QString& error);

    Backend backend_;
    QTemporaryDir carpeta_;
    QString servidor_, puerto_, baseDeDatos_, usuario_, password_;
    std::unique_ptr<ClsDatos> datosSqlite_;  // SQLite: the fixture's own ClsDatos connection
    QString nombreConexion_;                 // PostgreSQL: the fixture's own Qt connection
    QStringList roles_;                      // made by CreaRol, dropped by the destructor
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
