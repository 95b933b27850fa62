/*
 * Stages a race on PostgreSQL between one run of the voucher process and a psql client, then
 * checks the run's journal and its undo. A view that sleeps on one voucher keeps the block
 * statement busy, while psql polls the server's activity until it sees that statement and then
 * commits a row with sequence 99. The journal is read back from the program folder and its
 * vouchers go to the undo, which must keep exactly one of them. The psql process has to be started
 * before the run, and has to end before the results are read.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <memory>

#include "app/Deshacer.h"
#include "app/corrida/ProcesoRemitos.h"
#include "app/corrida/RegistroDeCorridas.h"
#include "components/ClsDatos.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"
#include "support/InterfazGuionada.h"
#include "support/RemitosDePrueba.h"

// The journal holds the rows the run's own insert wrote, never a row another program wrote
// with the same voucher's key while the run's statement went: the undo must leave that row
// (and the voucher it joined) where it is.
namespace {

const QString kRemito = QStringLiteral("0001-00000001");

TEST(DiarioConOtraSesionTest, UnaFilaAjenaConLaClaveDelRemitoNoEntraEnElDiario) {
    if (!BasePrueba::PostgresDisponible()) GTEST_SKIP() << "sin servidor PostgreSQL de prueba";
    std::unique_ptr<BasePrueba> base = BasePrueba::Crea(Backend::Postgres);
    ASSERT_TRUE(base);
    base->Ejecuta(QString::fromUtf8(RemitosDePrueba::kRemitos));
    // The voucher's line items come slowly, so that the block statement is still running when
    // the other program writes.
    const QString insumos = base->Tabla(QStringLiteral("V_Mv_CpteInsumos"));
    // RENAME TO takes a bare name, so Tabla must give one without a schema. The view below takes
    // over the old name, and queries on it pass through the delay unchanged.
    base->Ejecuta(QStringLiteral("ALTER TABLE %1 RENAME TO %1_t").arg(insumos));
    // VOLATILE keeps the planner from reusing one result for several rows. A single row of the
    // voucher costs 0.4 s, already longer than the 0.3 s psql waits after seeing the statement.
    base->EjecutaSentencia(QStringLiteral(
        "CREATE FUNCTION despacio(n text) RETURNS boolean LANGUAGE plpgsql VOLATILE AS $$ BEGIN "
        "IF n = '0001-00000001' THEN PERFORM pg_sleep(0.4); END IF; RETURN true; END $$"));
    base->Ejecuta(
        QStringLiteral("CREATE VIEW %1 AS SELECT * FROM %1_t WHERE despacio(IdComprobante)")
            .arg(insumos));
    // The view is a new object, so grants on the renamed table do not reach it.
    base->Ejecuta(QStringLiteral("GRANT ALL ON %1 TO %2").arg(insumos, base->Usuario()));
    const QString movimientos = base->Tabla(QStringLiteral("V_MV_STOCK"));

    // The other program: once the run's block statement is running, a movement of the voucher
    // of its own, committed before the statement ends.
    QProcess otra;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("PGPASSWORD"), base->Password());
    otra.setProcessEnvironment(entorno);
    // Each -c is sent on its own, so the INSERT commits separately from the waiting block. Within
    // one transaction pg_stat_activity can stay frozen, hence the snapshot is cleared on every
    // turn, and clock_timestamp() is used because now() would not advance.
    otra.start(
        QStringLiteral("psql"),
        {QStringLiteral("-X"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
         QStringLiteral("-h"), base->Servidor().section(u':', 0, 0), QStringLiteral("-p"),
         base->Puerto(), QStringLiteral("-U"), base->Usuario(), QStringLiteral("-d"),
         base->BaseDeDatos(), QStringLiteral("-c"),
         QStringLiteral("DO $$ DECLARE fin timestamptz := clock_timestamp() + interval '60 s'; "
                        "BEGIN WHILE clock_timestamp() < fin AND NOT EXISTS (SELECT 1 FROM "
                        "pg_stat_activity WHERE pid <> pg_backend_pid() AND state = 'active' AND "
                        "query LIKE 'WITH k AS %') LOOP PERFORM pg_stat_clear_snapshot(); "
                        "PERFORM pg_sleep(0.01); END LOOP; PERFORM pg_sleep(0.3); END $$"),
         QStringLiteral("-c"),
         QStringLiteral("INSERT INTO %1 (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, "
                        "IDARTICULO, CANTIDAD) VALUES ('RM', '%2', 1, 99, 'AJENO', -7)")
             .arg(movimientos, kRemito)});
    ASSERT_TRUE(otra.waitForStarted(10000));

    Ajustes ajustes = base->AjustesDelEntorno();
    ajustes.carpetaPrograma = base->Carpeta();
    ModGlobal::Sistema sistema(ajustes);
    InterfazGuionada interfaz;
    sistema.FijaInterlocutor(&interfaz.interlocutor);
    base->Conecta(sistema.Datos());
    {
        ProcesoRemitos proceso(sistema, interfaz);
        EXPECT_TRUE(proceso.Ejecuta());
    }
    // Longer than the 60 s the polling loop may last, so psql can end by itself.
    ASSERT_TRUE(otra.waitForFinished(70000));
    ASSERT_EQ(otra.exitCode(), 0) << otra.readAllStandardError().toStdString();
    ASSERT_EQ(base->Valor(QStringLiteral("SELECT count(*) FROM %1 WHERE IDCOMPROBANTE = '%2' "
                                         "AND SECUENCIA = 99")
                              .arg(movimientos, kRemito))
                  .toInt(),
              1);

    const QStringList diarios =
        QDir(base->Carpeta()).entryList({QStringLiteral("corrida-*.jsonl")}, QDir::Files);
    ASSERT_EQ(diarios.size(), 1);
    const std::vector<RegistroDeCorridas::Remito> remitos =
        RegistroDeCorridas::Remitos(QDir(base->Carpeta()).filePath(diarios.front()));
    // Values 1 to 3 of a journal row are voucher, complement and sequence; the empty check must
    // come before front().
    const auto suyo = std::find_if(remitos.begin(), remitos.end(), [](const auto& r) {
        return !r.filas.empty() && r.filas.front().value(1).toString() == kRemito &&
               r.filas.front().value(2).toInt() == 1;
    });
    ASSERT_NE(suyo, remitos.end()) << "el remito no se escribió en la corrida";
    QStringList secuencias;
    // Whole doubles print without decimals, so 1.0 becomes "1" and the foreign row would show up
    // as "99".
    for (const QVariantList& f : suyo->filas) secuencias << QString::number(f.value(3).toDouble());
    EXPECT_EQ(secuencias, QStringList({"1", "2", "3", "4"}));

    // The undo takes back every voucher but that one, and the other program's row stays.
    Deshacer deshacer(sistema.Datos(), nullptr, nullptr);
    // Every voucher is handed over before Termina, and the totals are read after it.
    for (const RegistroDeCorridas::Remito& r : remitos) deshacer.Remito(r);
    deshacer.Termina();
    EXPECT_EQ(deshacer.Resultado().conservados, 1);
    EXPECT_EQ(deshacer.Resultado().borrados, static_cast<qsizetype>(remitos.size()) - 1);
    EXPECT_EQ(base->Valor(QStringLiteral("SELECT count(*) FROM %1 WHERE IDCOMPROBANTE = '%2' "
                                         "AND SECUENCIA = 99")
                              .arg(movimientos, kRemito))
                  .toInt(),
              1);
}

}  // namespace
