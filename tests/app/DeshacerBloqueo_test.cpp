#include <gtest/gtest.h>

#include <QDir>
#include <memory>

#include "app/Deshacer.h"
#include "app/corrida/Diario.h"
#include "app/corrida/ProcesoRemitos.h"
#include "app/corrida/RegistroDeCorridas.h"
#include "components/ClsDatos.h"
#include "components/Transaccion.h"
#include "support/PruebaDeCorrida.h"
#include "support/RemitosDePrueba.h"

// The undo takes its turn as a run does: while another run holds the database (the run lock
// on a server, the write lock of the file on SQLite) it removes nothing, and keeps every
// voucher whole; once the other lets go it removes them.
namespace {

class DeshacerBloqueoTest : public PruebaDeCorrida {};

TEST_P(DeshacerBloqueoTest, EsperaElBloqueoDeCorridaComoUnaCorrida) {
    Base().Ejecuta(QString::fromUtf8(RemitosDePrueba::kRemitos));
    Reconecta();
    {
        ProcesoRemitos proceso(Sistema(), interfaz_);
        ASSERT_TRUE(proceso.Ejecuta());
        ASSERT_EQ(proceso.Resumen().remitosCompletados, 4)
            << proceso.Resumen().Mensaje().toStdString();
    }
    Diario::Encabezado e;
    Diario::Identifica(Datos(), e);
    const auto corridas = RegistroDeCorridas::De(Base().Carpeta() + u'/', e);
    ASSERT_EQ(corridas.size(), 1u);
    const auto remitos = RegistroDeCorridas::Remitos(corridas.front().ruta);
    ASSERT_EQ(remitos.size(), 4u);  // 0001-00000001, 0005 twice, AÑO-€1
    const QStringList escritos = RemitosDePrueba::Movimientos(Base());

    Datos().Conexion()->setCommandTimeout(1);
    {
        ClsDatos otra;
        Base().Conecta(otra);
        auto bloqueo = std::make_unique<Transaccion>(otra);
        if (Base().EsServidor())
            otra.TomaBloqueoDeCorrida();
        else
            otra.Ejecuta(
                QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) "
                               "VALUES ('X', 'bloqueo', 'x')"));
        Deshacer esperando(Datos(), nullptr, nullptr);
        for (const auto& r : remitos) esperando.Remito(r);
        esperando.Termina();
        EXPECT_EQ(esperando.Resultado().borrados, 0);
        EXPECT_EQ(esperando.Resultado().fallas, 4);
        EXPECT_EQ(RemitosDePrueba::Movimientos(Base()), escritos);
    }
    Deshacer libre(Datos(), nullptr, nullptr);
    for (const auto& r : remitos) libre.Remito(r);
    libre.Termina();
    EXPECT_EQ(libre.Resultado().borrados, 4);
    EXPECT_EQ(libre.Resultado().fallas, 0);
    EXPECT_EQ(RemitosDePrueba::Movimientos(Base()).size(), 1);  // the fixture's own
}

INSTANTIATE_TEST_SUITE_P(Bases, DeshacerBloqueoTest, testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
