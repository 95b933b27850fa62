#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include "support/BasePrueba.h"
#include "support/ProgramaEnProceso.h"

namespace {

constexpr int kInsumos = 3;

// n pending delivery notes with kInsumos line items each; line item i of voucher v moves
// v + i units.
QString Remitos(int n) {
    QString sql;
    for (int v = 1; v <= n; ++v) {
        const QString nro = QStringLiteral("K-%1").arg(v, 6, 10, QLatin1Char('0'));
        sql += QStringLiteral(
                   "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, "
                   "ANULADA, Cuenta) VALUES ('RM', '%1', 1, '2004-05-06 00:00:00', 0, "
                   "'C%2');\n")
                   .arg(nro)
                   .arg(v);
        for (int i = 1; i <= kInsumos; ++i)
            sql += QStringLiteral(
                       "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, "
                       "Renglon, IdArticulo, Descripcion, IdUnidad, Cantidad, Costo, "
                       "Importe, CLASEPRECIO) VALUES ('RM', '%1', 1, %2, 'ART-%3-%2', "
                       "'Artículo %3/%2', 'UN', %4, 1, 1, 1);\n")
                       .arg(nro)
                       .arg(i)
                       .arg(v)
                       .arg(v + i);
    }
    return sql;
}

class Interrupciones : public PruebaConBase {
  protected:
    // Starts a run in a process of its own.
    std::unique_ptr<QProcess> Lanza(int matarTras = 0) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        ProgramaEnProceso::FijaDriver(entorno, Base());
        p->setProcessEnvironment(entorno);
        p->start(QStringLiteral(REMITOS_BINARY_DIR "/tests/remitos-prueba-hija"),
                 {Base().Servidor(), Base().BaseDeDatos(), Base().Usuario(), Base().Password(),
                  Base().Carpeta(), QString::number(matarTras)});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    static QString Termina(QProcess& p) {
        EXPECT_TRUE(p.waitForFinished(120000));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Movement count per voucher; every voucher must have none or all of its movements.
    void CompruebaAtomicidad(int remitos, bool completos) {
        const auto filas = Base().Filas(QStringLiteral(
            "SELECT IDCOMPROBANTE, COUNT(*), MIN(SECUENCIA), MAX(SECUENCIA) FROM V_MV_STOCK "
            "GROUP BY IDCOMPROBANTE"));
        for (const QVariantList& f : filas) {
            EXPECT_EQ(f[1].toInt(), kInsumos) << f[0].toString().toStdString();
            EXPECT_EQ(f[2].toDouble(), 1);
            EXPECT_EQ(f[3].toDouble(), kInsumos);
        }
        if (completos) {
            EXPECT_EQ(filas.size(), remitos);
        }
        if (GetParam() == Backend::Sqlite) {
            EXPECT_EQ(Base().Valor(QStringLiteral("PRAGMA integrity_check")).toString(),
                      QStringLiteral("ok"));
        }
    }
    // The movements a single uninterrupted run writes.
    void CompruebaMovimientos(int remitos) {
        CompruebaAtomicidad(remitos, true);
        const auto filas = Base().Filas(
            QStringLiteral("SELECT IDCOMPROBANTE, SECUENCIA, IDARTICULO, CANTIDAD FROM V_MV_STOCK "
                           "ORDER BY IDCOMPROBANTE, SECUENCIA"));
        ASSERT_EQ(filas.size(), remitos * kInsumos);
        for (int k = 0; k < filas.size(); ++k) {
            const int v = k / kInsumos + 1, i = k % kInsumos + 1;
            EXPECT_EQ(filas[k][2].toString(), QStringLiteral("ART-%1-%2").arg(v).arg(i));
            EXPECT_EQ(filas[k][3].toDouble(), -(v + i));
        }
    }

    // Starts a run on a server that is killed at its n-th movement: the insert waits inside a
    // trigger for a lock the fixture holds, the process is killed there, and the lock is let
    // go once the process is gone, so the server finds the session dead and undoes its open
    // transaction. Returns when the server has let the session go.
    void CorridaMuertaEnElMovimiento(int n) {
        const bool mariadb = GetParam() == Backend::MariaDb;
        // The lock's name is one of the server's: the database's own name keeps it apart.
        const QString candado = Base().BaseDeDatos();
        if (mariadb) {
            Base().Ejecuta(QStringLiteral("CREATE SEQUENCE inserciones"));
            Base().EjecutaSentencia(
                QStringLiteral("CREATE TRIGGER detiene AFTER INSERT ON V_MV_STOCK FOR EACH ROW "
                               "BEGIN IF SUBSTRING_INDEX(USER(), '@', 1) = '%1' AND "
                               "NEXTVAL(inserciones) >= %2 THEN DO GET_LOCK('%3', 600); END IF; "
                               "END")
                    .arg(Base().Usuario())
                    .arg(n)
                    .arg(candado));
            ASSERT_EQ(Base().Valor(QStringLiteral("SELECT GET_LOCK('%1', 0)").arg(candado)).toInt(),
                      1);
        } else {
            Base().Ejecuta(
                QStringLiteral(
                    "CREATE SEQUENCE inserciones; GRANT USAGE ON SEQUENCE inserciones TO %1;"
                    "CREATE FUNCTION detiene() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN IF "
                    "session_user = ''%1'' AND nextval(''inserciones'') >= %2 THEN PERFORM "
                    "pg_advisory_lock(7301); END IF; RETURN NULL; END';"
                    "CREATE TRIGGER detiene AFTER INSERT ON V_MV_STOCK FOR EACH ROW EXECUTE "
                    "FUNCTION detiene();"
                    "SELECT pg_advisory_lock(7301)")
                    .arg(Base().Usuario())
                    .arg(n));
        }
        const QString esperando =
            mariadb ? QStringLiteral(
                          "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                          "DB = '%1' AND STATE = 'User lock'")
                          .arg(Base().BaseDeDatos())
                    : QStringLiteral(
                          "SELECT count(*) FROM pg_stat_activity WHERE datname = "
                          "current_database() AND wait_event = 'advisory'");
        const QString sesiones =
            mariadb ? QStringLiteral(
                          "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                          "DB = '%1' AND USER = '%2'")
                          .arg(Base().BaseDeDatos(), Base().Usuario())
                    : QStringLiteral(
                          "SELECT count(*) FROM pg_stat_activity WHERE datname = "
                          "current_database() AND usename = '%1'")
                          .arg(Base().Usuario());
        auto hija = Lanza();
        bool detenida = false;
        for (int i = 0; i < 1000 && !detenida; ++i) {
            detenida = Base().Valor(esperando).toInt() == 1;
            if (!detenida) QThread::msleep(10);
        }
        EXPECT_TRUE(detenida) << "the run never reached movement " << n;
        hija->kill();
        Termina(*hija);
        EXPECT_EQ(hija->exitStatus(), QProcess::CrashExit);
        Base().Ejecuta(mariadb ? QStringLiteral("DO RELEASE_LOCK('%1')").arg(candado)
                               : QStringLiteral("SELECT pg_advisory_unlock(7301)"));
        for (int i = 0; i < 500 && Base().Valor(sesiones).toInt() > 0; ++i) QThread::msleep(10);
        EXPECT_EQ(Base().Valor(sesiones).toInt(), 0) << "the killed run's session stayed";
        Base().Ejecuta(mariadb ? QStringLiteral("DROP TRIGGER detiene")
                               : QStringLiteral("DROP TRIGGER detiene ON V_MV_STOCK"));
    }
};

// On SQLite the process kills itself right after its movement; on a server it is killed while
// the insert of that movement waits.
TEST_P(Interrupciones, MuerteEntreDosInsumosNoDejaMovimientosSueltos) {
    Base().Ejecuta(Remitos(3));
    // Killed at the second line item of the second voucher.
    if (GetParam() == Backend::Sqlite) {
        auto hija = Lanza(kInsumos + 2);
        Termina(*hija);
        EXPECT_EQ(hija->exitStatus(), QProcess::CrashExit);
    } else {
        CorridaMuertaEnElMovimiento(kInsumos + 2);
    }
    // Commits fall between vouchers only: the first voucher is in or out as a whole (it may
    // have shared the second one's commit), the second has nothing.
    const int antes = Base().Valor(QStringLiteral("SELECT COUNT(*) FROM V_MV_STOCK")).toInt();
    EXPECT_TRUE(antes == 0 || antes == kInsumos) << antes;
    CompruebaAtomicidad(3, false);

    auto siguiente = Lanza();
    const int pendientes = 3 - antes / kInsumos;
    EXPECT_EQ(Termina(*siguiente),
              QStringLiteral("remitos=%1 completados=%1 omitidos=0 movimientos=%2 fallas=0")
                  .arg(pendientes)
                  .arg(pendientes * kInsumos));
    CompruebaMovimientos(3);
}

TEST_P(Interrupciones, MuertesAlAzarYUnaCorridaFinalDejanLoMismoQueUnaSola) {
    constexpr int remitos = 60;
    Base().Ejecuta(Remitos(remitos));
    auto* azar = QRandomGenerator::global();
    for (int intento = 0; intento < 12; ++intento) {
        std::unique_ptr<QProcess> hija;
        if (GetParam() == Backend::Sqlite) {
            hija = Lanza(1 + azar->bounded(remitos * kInsumos));
        } else {
            // On the server the kill comes from outside, at a random moment.
            hija = Lanza();
            QThread::msleep(20 + azar->bounded(400));
            hija->kill();
        }
        Termina(*hija);
        SCOPED_TRACE(intento);
        CompruebaAtomicidad(remitos, false);
    }
    auto final = Lanza();
    Termina(*final);
    EXPECT_EQ(final->exitCode(), 0);
    CompruebaMovimientos(remitos);
}

TEST_P(Interrupciones, DosCorridasALaVezEscribenCadaMovimientoUnaVez) {
    constexpr int remitos = 150;
    // Without the key, a doubled movement would be stored instead of rejected.
    if (GetParam() == Backend::Sqlite) {
        Base().Ejecuta(QStringLiteral(
            "CREATE TABLE S AS SELECT * FROM V_MV_STOCK; DROP TABLE V_MV_STOCK; "
            "CREATE TABLE V_MV_STOCK (TC VARCHAR(4), IDCOMPROBANTE VARCHAR(13), IDCOMPLEMENTO "
            "INTEGER, SECUENCIA REAL, FECHA TEXT COLLATE FECHA, IDARTICULO VARCHAR(25), "
            "DESCRIPCION VARCHAR(100), IDUNIDAD VARCHAR(4), CANTIDAD REAL, COSTO REAL, "
            "PRECIOVENTA REAL, CLASEPRECIO INTEGER, IDDEPOSITO VARCHAR(4), IDMOTIVOSTOCK "
            "VARCHAR(4), CUENTAPROVEEDOR VARCHAR(15)); DROP TABLE S;"));
    } else if (GetParam() == Backend::Postgres) {
        Base().Ejecuta(QStringLiteral("ALTER TABLE V_MV_STOCK DROP CONSTRAINT v_mv_stock_pkey"));
    } else {
        Base().Ejecuta(QStringLiteral("ALTER TABLE V_MV_STOCK DROP PRIMARY KEY"));
    }
    Base().Ejecuta(Remitos(remitos));
    for (int vuelta = 0; vuelta < 4; ++vuelta) {
        SCOPED_TRACE(vuelta);
        auto a = Lanza();
        auto b = Lanza();
        const QString ra = Termina(*a), rb = Termina(*b);
        // Both write the configuration key at once: the later optimistic write may lose and
        // say so; no voucher may fail.
        EXPECT_TRUE(ra.endsWith(QStringLiteral("fallas=0"))) << ra.toStdString();
        EXPECT_TRUE(rb.endsWith(QStringLiteral("fallas=0"))) << rb.toStdString();
        CompruebaMovimientos(remitos);
        EXPECT_EQ(Base()
                      .Valor(QStringLiteral("SELECT Valor FROM TA_CONFIGURACION WHERE Clave = "
                                            "'DescargaStockRemitos'"))
                      .toString(),
                  QStringLiteral("SI"));
        Base().Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK"));
    }
}

// Eight runs started at once on a database without the configuration key, then eight more
// with the key already SI: exactly one row holds it whatever the order they reach it in, and
// no run counts its write of the key (nor anything else) as failed.
TEST_P(Interrupciones, OchoCorridasALaVezDejanLaClaveEnUnaFila) {
    constexpr int remitos = 40;
    Base().Ejecuta(Remitos(remitos));
    Base().Ejecuta(QStringLiteral("DELETE FROM TA_CONFIGURACION"));
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        SCOPED_TRACE(vuelta);
        std::vector<std::unique_ptr<QProcess>> corridas;
        for (int i = 0; i < 8; ++i) corridas.push_back(Lanza());
        for (auto& p : corridas) {
            const QString salida = Termina(*p);
            EXPECT_EQ(p->exitCode(), 0) << salida.toStdString();
        }
        EXPECT_EQ(Base().Filas(QStringLiteral("SELECT Grupo, Valor FROM TA_CONFIGURACION WHERE "
                                              "Clave = 'DescargaStockRemitos'")),
                  (QList<QVariantList>{{QStringLiteral("DATOS"), QStringLiteral("SI")}}));
        CompruebaMovimientos(remitos);
        Base().Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK"));
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, Interrupciones, ::testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
