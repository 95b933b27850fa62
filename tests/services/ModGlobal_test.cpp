#include "services/ModGlobal.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "components/ClsAplicacion.h"
#include "components/ClsConsultas.h"
#include "components/ClsDatos.h"
#include "components/ClsEntorno.h"
#include "components/ClsIni.h"
#include "components/ClsUtil.h"

namespace {

const char* const kComponentes[] = {"ClsIni",     "ClsUtil",       "ClsDatos",
                                    "ClsEntorno", "ClsAplicacion", "ClsConsultas"};

void CreaTodas() {
    ModGlobal::Ini();
    ModGlobal::Util();
    ModGlobal::Datos();
    ModGlobal::Entorno();
    ModGlobal::Aplicacion();
    ModGlobal::Consultas();
}

class ModGlobalTest : public ::testing::Test {
  protected:
    void SetUp() override { ModGlobal::Reinicia(); }
    void TearDown() override { ModGlobal::Reinicia(); }

    QStringList liberadas_;
    void Observa() {
        ModGlobal::AlLiberar([this](const QString& nombre) { liberadas_ << nombre; });
    }
};

TEST_F(ModGlobalTest, EachInstanceIsCreatedOnFirstUseAndThenShared) {
    for (const char* nombre : kComponentes) EXPECT_FALSE(ModGlobal::HayInstancia(nombre)) << nombre;

    ClsUtil* util = &ModGlobal::Util();
    EXPECT_TRUE(ModGlobal::HayInstancia("ClsUtil"));
    EXPECT_FALSE(ModGlobal::HayInstancia("ClsDatos"));
    EXPECT_EQ(util, &ModGlobal::Util());

    ModGlobal::Aplicacion().AsignaRuta(QStringLiteral("/programa/"));
    EXPECT_EQ(ModGlobal::Aplicacion().Ruta(), QStringLiteral("/programa/"));
    EXPECT_FALSE(ModGlobal::HayInstancia("ClsNoExiste"));
}

TEST_F(ModGlobalTest, LiberaObjetosReleasesFiveInOrderAndKeepsConsultas) {
    CreaTodas();
    ModGlobal::Consultas().setArchivo(QStringLiteral("/programa/consultas.cvx"));
    Observa();

    ModGlobal::LiberaObjetos();

    EXPECT_EQ(liberadas_,
              (QStringList{"ClsIni", "ClsUtil", "ClsDatos", "ClsEntorno", "ClsAplicacion"}));
    for (const char* nombre : {"ClsIni", "ClsUtil", "ClsDatos", "ClsEntorno", "ClsAplicacion"})
        EXPECT_FALSE(ModGlobal::HayInstancia(nombre)) << nombre;
    ASSERT_TRUE(ModGlobal::HayInstancia("ClsConsultas"));
    EXPECT_EQ(ModGlobal::Consultas().Archivo(), QStringLiteral("/programa/consultas.cvx"));
}

TEST_F(ModGlobalTest, LiberaObjetosPassesOverInstancesNeverCreated) {
    ModGlobal::Datos();
    ModGlobal::Entorno();
    Observa();

    ModGlobal::LiberaObjetos();
    EXPECT_EQ(liberadas_, (QStringList{"ClsDatos", "ClsEntorno"}));

    // A second exit finds nothing left to release.
    liberadas_.clear();
    ModGlobal::LiberaObjetos();
    EXPECT_TRUE(liberadas_.isEmpty());
}

TEST_F(ModGlobalTest, AnInstanceUsedAfterReleaseIsANewOne) {
    ModGlobal::Aplicacion().AsignaRuta(QStringLiteral("/antes/"));
    ModGlobal::LiberaObjetos();
    EXPECT_TRUE(ModGlobal::Aplicacion().Ruta().isEmpty());
}

TEST_F(ModGlobalTest, ReiniciaForgetsInstancesValuesOptionsAndObserver) {
    CreaTodas();
    ModGlobal::Modulo().CadenaConexion = QStringLiteral("DSN=x; UID=y; PWD=z");
    ModGlobal::Modulo().ColorFondo = 0xFFFFFF;
    ModGlobal::Modulo().EstiloBarras = 2.0;
    ModGlobal::LasOpciones().MarcaOpciones = true;
    ModGlobal::LasOpciones().TituloClientes = QStringLiteral("Clientes");
    Observa();

    ModGlobal::Reinicia();

    for (const char* nombre : kComponentes) EXPECT_FALSE(ModGlobal::HayInstancia(nombre)) << nombre;
    EXPECT_TRUE(ModGlobal::Modulo().CadenaConexion.isEmpty());
    EXPECT_EQ(ModGlobal::Modulo().ColorFondo, 0);
    EXPECT_FALSE(ModGlobal::Modulo().EstiloBarras.isValid());
    EXPECT_FALSE(ModGlobal::LasOpciones().MarcaOpciones);
    EXPECT_TRUE(ModGlobal::LasOpciones().TituloClientes.isEmpty());
    EXPECT_TRUE(liberadas_.isEmpty()) << "Reinicia is not an exit";

    // The observer was forgotten with the rest.
    ModGlobal::Util();
    ModGlobal::LiberaObjetos();
    EXPECT_TRUE(liberadas_.isEmpty());
}

}  // namespace
