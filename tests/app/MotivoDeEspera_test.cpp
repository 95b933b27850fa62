#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/corrida/ProcesoRemitos.h"
#include "components/ClsDatos.h"
#include "components/Transaccion.h"
#include "support/PruebaDeCorrida.h"
#include "support/RemitosDePrueba.h"

// The lock-wait line names the table another session holds, or says "una tabla" when the
// statement that waits reads several and which one is held is not known: never a table that
// is not locked, nor a table function. SQLite locks the whole file, and says so.
namespace {

class MotivoDeEsperaTest : public PruebaDeCorrida {};

TEST_P(MotivoDeEsperaTest, NombraSoloLaTablaBloqueada) {
    Base().Ejecuta(QString::fromUtf8(RemitosDePrueba::kRemitos));
    const bool mariadb = GetParam() == Backend::MariaDb;
    for (const char* nombre : {"V_Mv_CpteInsumos", "V_MV_STOCK", "V_MV_Cpte"}) {
        const QString tabla = Base().Tabla(QString::fromLatin1(nombre));
        SCOPED_TRACE(nombre);
        Reconecta();
        Datos().Conexion()->setCommandTimeout(1);
        ResumenProceso resumen;
        {
            ClsDatos otra;
            Base().Conecta(otra);
            Transaccion bloqueo(otra);
            otra.Ejecuta(mariadb
                             ? QStringLiteral("LOCK TABLES %1 WRITE").arg(tabla)
                             : QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(tabla));
            ProcesoRemitos proceso(Sistema(), interfaz_);
            ASSERT_TRUE(proceso.Ejecuta());
            resumen = proceso.Resumen();
            if (mariadb) otra.Ejecuta(QStringLiteral("UNLOCK TABLES"));
        }
        const QString motivo = resumen.motivoEspera + resumen.motivoSeleccion;
        EXPECT_FALSE(motivo.contains(QStringLiteral("unnest"), Qt::CaseInsensitive))
            << motivo.toStdString();
        static const QRegularExpression nombrada(QStringLiteral("la tabla (\\w+)"));
        const QRegularExpressionMatch m = nombrada.match(motivo);
        if (m.hasMatch()) {
            EXPECT_EQ(m.captured(1).toUpper().toStdString(), tabla.toUpper().toStdString())
                << motivo.toStdString();
        }
        Base().Ejecuta(QStringLiteral("DELETE FROM %1 WHERE IDCOMPROBANTE <> '0001-00000007'")
                           .arg(Base().Tabla(QStringLiteral("V_MV_STOCK"))));
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, MotivoDeEsperaTest, testing::ValuesIn(ServidoresDePrueba()),
                         NombreBackend);

}  // namespace
