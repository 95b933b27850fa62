#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include "components/Ajustes.h"
#include "components/ClsDatos.h"
#include "components/ErrorSistema.h"
#include "components/FechaSqlite.h"
#include "components/Recordset.h"

// The embedded database's connection on files another program made: the system's tables are
// told from other objects.
namespace {

using Orden = Ajustes::OrdenFecha;

class SesionSqliteTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(carpeta_.isValid()); }

    QString Ruta() const { return carpeta_.filePath(QStringLiteral("ajena.db")); }

    // The file as another program leaves it: made through the library alone.
    void Crea(const char* guion) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(Ruta()).constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, guion, nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << guion;
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // A connection of the program to the file, in the given date order.
    std::unique_ptr<ClsDatos> Conecta(Orden orden = Orden::DiaMesAnio,
                                      ModoConexion modo = ModoConexion::LecturaEscritura) {
        auto d = std::make_unique<ClsDatos>();
        d->Configura(QStringLiteral("PostgreSQL Unicode"), orden);
        d->setBaseDeDatos(Ruta());
        d->Conecta(true, modo, QString());
        EXPECT_TRUE(d->EstaConectado()) << d->UltimoError().toStdString();
        return d;
    }

    QTemporaryDir carpeta_;
};

// ---- The system's tables ----

TEST_F(SesionSqliteTest, LasTablasQueFaltanSeNombran) {
    Crea(
        "CREATE TABLE v_mv_cpte (x); CREATE TABLE otra (x);"
        "CREATE VIEW V_MV_STOCK AS SELECT * FROM otra;");
    const QStringList delSistema = {QStringLiteral("V_MV_Cpte"), QStringLiteral("V_Mv_CpteInsumos"),
                                    QStringLiteral("V_MV_STOCK"),
                                    QStringLiteral("TA_CONFIGURACION")};
    auto d = Conecta();
    EXPECT_EQ(d->TablasQueFaltan(delSistema).join(u',').toStdString(),
              "V_Mv_CpteInsumos,TA_CONFIGURACION");
}

// A file another program holds locked has its tables all the same.
TEST_F(SesionSqliteTest, UnArchivoBloqueadoNoPasaPorAjeno) {
    Crea(
        "CREATE TABLE V_MV_Cpte (x); CREATE TABLE V_Mv_CpteInsumos (x);"
        "CREATE TABLE V_MV_STOCK (x); CREATE TABLE TA_CONFIGURACION (x);");
    auto d = Conecta();
    d->Conexion()->setCommandTimeout(0);  // no wait for the lock
    sqlite3* otro = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Ruta()).constData(), &otro), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(otro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(d->Escalar(QStringLiteral("SELECT count(*) FROM V_MV_STOCK"), {}), ErrorSistema)
        << "the lock must be in the way";
    EXPECT_EQ(d->TablasQueFaltan({QStringLiteral("V_MV_Cpte"), QStringLiteral("V_Mv_CpteInsumos"),
                                  QStringLiteral("V_MV_STOCK"), QStringLiteral("TA_CONFIGURACION")})
                  .join(u',')
                  .toStdString(),
              "");
    sqlite3_exec(otro, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(otro);
}

}  // namespace
