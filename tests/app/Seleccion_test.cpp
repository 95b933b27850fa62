#include <gtest/gtest.h>

#include <QDir>
#include <cstdio>

#include "app/Lote.h"
#include "app/Simulacion.h"
#include "app/corrida/ProcesoRemitos.h"
#include "app/corrida/Seleccion.h"
#include "components/ClsDatos.h"
#include "support/PruebaDeCorrida.h"
#include "support/RemitosDePrueba.h"

// Pending delivery notes whose date the cut-off cannot judge, on each backend: the run and
// the dry run leave them alone, as the selection does, and say how many and which.
namespace {

class SeleccionTest : public PruebaDeCorrida {
  protected:
    void SetUp() override {
        PruebaDeCorrida::SetUp();
        if (!Lista()) return;
        // A server's date column holds dates or nothing; the embedded file holds any text.
        if (GetParam() == Backend::Postgres)
            Base().Ejecuta(
                QStringLiteral("ALTER TABLE V_MV_Cpte ALTER COLUMN FECHA DROP NOT NULL"));
        if (GetParam() == Backend::MariaDb)
            Base().Ejecuta(QStringLiteral("ALTER TABLE V_MV_Cpte MODIFY FECHA DATETIME(3) NULL"));
        Base().Conecta(Datos());
    }

    // What the backend holds for a date it cannot judge, and how the run describes it.
    QString Ilegible() const {
        return GetParam() != Backend::Sqlite ? QStringLiteral("NULL")
                                             : QStringLiteral("'31/02/2004'");
    }
    QString Descrita() const {
        return GetParam() != Backend::Sqlite ? QStringLiteral("sin FECHA")
                                             : QStringLiteral("FECHA \"31/02/2004\"");
    }

    // A voucher with one line item; n of them with the unreadable date besides.
    void Carga(int ilegibles) {
        QString sql =
            QStringLiteral(
                "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
                "('RM', 'BUENA', 1, '2004-01-05 00:00:00', 0), ('RM', 'ANULADA', 1, %1, 1), "
                "('FA', 'FACTURA', 1, %1, 0);")
                .arg(Ilegible());
        for (int i = 1; i <= ilegibles; ++i)
            sql += QStringLiteral(
                       "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) "
                       "VALUES ('RM', 'SF-%1', 1, %2, 0);")
                       .arg(i, 2, 10, QChar(u'0'))
                       .arg(Ilegible());
        sql += QStringLiteral(
            "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, "
            "Cantidad) SELECT TC, IDCOMPROBANTE, 1, 1, 'A', 1 FROM V_MV_Cpte");
        Base().Ejecuta(sql);
    }
};

TEST_P(SeleccionTest, LaCorridaInformaCadaRemitoConFechaIlegible) {
    Carga(2);
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    const ResumenProceso& r = proceso.Resumen();
    EXPECT_EQ(r.remitos, 1);
    EXPECT_EQ(r.fechasIlegibles, 2);
    const QStringList descritos = {
        QStringLiteral("RMSF-01 (IdComplemento 1, ") + Descrita() + u')',
        QStringLiteral("RMSF-02 (IdComplemento 1, ") + Descrita() + u')'};
    QStringList vistos = r.remitosIlegibles;
    vistos.sort();
    EXPECT_EQ(vistos.join(u'|').toStdString(), descritos.join(u'|').toStdString());
    ASSERT_EQ(interfaz_.mensajes.size(), 1);
    EXPECT_TRUE(interfaz_.mensajes[0].startsWith(
        QStringLiteral("Proceso Finalizado!\nCon errores: 2 remito(s) con fecha ilegible, sin "
                       "procesar: RMSF-0")))
        << interfaz_.mensajes[0].toStdString();
    EXPECT_EQ(Movimientos(), QStringList{QStringLiteral("BUENA:1:-1")});
    EXPECT_EQ(
        RemitosDePrueba::LeeArchivo(QDir(Base().Carpeta()).filePath(ProcesoRemitos::kNombreLog)),
        QByteArray("RMBUENA\r\n"));
}

// Many of them: the summary names the first ones and counts the rest; the dry run counts all.
TEST_P(SeleccionTest, MuchosSeCuentanTodosYSeNombranLosPrimeros) {
    Carga(25);
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    EXPECT_EQ(proceso.Resumen().fechasIlegibles, 25);
    EXPECT_EQ(proceso.Resumen().remitosIlegibles.size(), Seleccion::SinFecha::kMuestra);
    EXPECT_TRUE(proceso.Resumen().Mensaje().endsWith(QStringLiteral(" y 5 más.")))
        << proceso.Resumen().Mensaje().toStdString();

    Base().Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK"));
    std::FILE* salida = std::tmpfile();
    ASSERT_NE(salida, nullptr);
    Lote avisos(salida, false);
    Simulacion simulacion(salida, avisos);
    simulacion.Recorre(Datos());
    simulacion.ImprimeTotales();
    EXPECT_EQ(simulacion.Resultado().fechasIlegibles, 25);
    EXPECT_EQ(simulacion.Resultado().remitos, 1);
    EXPECT_TRUE(simulacion.Resultado().HuboFallas());
    std::fclose(salida);
}

// Without them nothing changes: no line, no failure.
TEST_P(SeleccionTest, SinFechasIlegiblesNadaCambia) {
    Carga(0);
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    EXPECT_EQ(proceso.Resumen().fechasIlegibles, 0);
    EXPECT_FALSE(proceso.Resumen().fechasSinRevisar);
    EXPECT_EQ(interfaz_.mensajes, QStringList{QStringLiteral("Proceso Finalizado!")});
}

INSTANTIATE_TEST_SUITE_P(Bases, SeleccionTest, ::testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
