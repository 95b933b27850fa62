/*
 * Checks how ModGlobal::Sistema creates, shares and releases its six components. A component
 * exists from the first call of its accessor, while HayInstancia asks about it without creating
 * it, so the order of these calls matters in each test. The fixture's observer adds the name of
 * each released component to liberadas_, which the tests compare with the expected release order.
 * The observer has to be set before LiberaObjetos, because the list fills while that call runs.
 */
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

using ModGlobal::Componente;

const Componente kComponentes[] = {Componente::Ini,        Componente::Util,
                                   Componente::Datos,      Componente::Entorno,
                                   Componente::Aplicacion, Componente::Consultas};

QStringList Nombres(std::initializer_list<Componente> componentes) {
    QStringList nombres;
    for (Componente c : componentes) nombres << ModGlobal::NombreDe(c);
    return nombres;
}

// Calling an accessor is enough to create its instance, so the returned references are not needed.
void CreaTodas(ModGlobal::Sistema& sistema) {
    sistema.Ini();
    sistema.Util();
    sistema.Datos();
    sistema.Entorno();
    sistema.Aplicacion();
    sistema.Consultas();
}

class ModGlobalTest : public ::testing::Test {
  protected:
    ModGlobal::Sistema sistema_;
    QStringList liberadas_;
    // The callback holds a pointer to the fixture, so an observed system must not release
    // components after the fixture is gone.
    void Observa(ModGlobal::Sistema& sistema) {
        sistema.AlLiberar(
            [this](Componente componente) { liberadas_ << ModGlobal::NombreDe(componente); });
    }
};

TEST_F(ModGlobalTest, EachInstanceIsCreatedOnFirstUseAndThenShared) {
    for (Componente c : kComponentes)
        EXPECT_FALSE(sistema_.HayInstancia(c)) << ModGlobal::NombreDe(c).toStdString();

    // The address is kept to show that the second call of Util() returns the same object and not
    // an equal copy.
    ClsUtil* util = &sistema_.Util();
    EXPECT_TRUE(sistema_.HayInstancia(Componente::Util));
    EXPECT_FALSE(sistema_.HayInstancia(Componente::Datos));
    EXPECT_EQ(util, &sistema_.Util());

    sistema_.Aplicacion().AsignaRuta(QStringLiteral("/programa/"));
    EXPECT_EQ(sistema_.Aplicacion().Ruta(), QStringLiteral("/programa/"));
    // A value outside the enumeration names no component and has no instance.
    const auto ajeno = static_cast<Componente>(99);
    EXPECT_FALSE(sistema_.HayInstancia(ajeno));
    EXPECT_TRUE(ModGlobal::NombreDe(ajeno).isEmpty());
}

TEST_F(ModGlobalTest, EachComponentHasItsClassName) {
    // The parentheses around QStringList keep the commas inside its braces from being read as
    // separate macro arguments.
    EXPECT_EQ(Nombres({Componente::Ini, Componente::Util, Componente::Datos, Componente::Entorno,
                       Componente::Aplicacion, Componente::Consultas}),
              (QStringList{"ClsIni", "ClsUtil", "ClsDatos", "ClsEntorno", "ClsAplicacion",
                           "ClsConsultas"}));
}

TEST_F(ModGlobalTest, LiberaObjetosReleasesFiveInOrderAndKeepsConsultas) {
    CreaTodas(sistema_);
    // A value of its own tells the kept Consultas from a fresh one when it is read after the
    // release.
    sistema_.Consultas().setArchivo(QStringLiteral("/programa/consultas.cvx"));
    Observa(sistema_);

    sistema_.LiberaObjetos();

    EXPECT_EQ(liberadas_,
              (QStringList{"ClsIni", "ClsUtil", "ClsDatos", "ClsEntorno", "ClsAplicacion"}));
    for (Componente c : {Componente::Ini, Componente::Util, Componente::Datos, Componente::Entorno,
                         Componente::Aplicacion})
        EXPECT_FALSE(sistema_.HayInstancia(c)) << ModGlobal::NombreDe(c).toStdString();
    // HayInstancia has to be asked first: the call of Consultas() below would itself create a
    // missing instance.
    ASSERT_TRUE(sistema_.HayInstancia(Componente::Consultas));
    EXPECT_EQ(sistema_.Consultas().Archivo(), QStringLiteral("/programa/consultas.cvx"));
}

TEST_F(ModGlobalTest, LiberaObjetosPassesOverInstancesNeverCreated) {
    sistema_.Datos();
    sistema_.Entorno();
    Observa(sistema_);

    sistema_.LiberaObjetos();
    EXPECT_EQ(liberadas_, Nombres({Componente::Datos, Componente::Entorno}));

    // A second exit finds nothing left to release.
    liberadas_.clear();
    sistema_.LiberaObjetos();
    EXPECT_TRUE(liberadas_.isEmpty());
}

TEST_F(ModGlobalTest, AnInstanceUsedAfterReleaseIsANewOne) {
    // The path is set so that its absence later proves that Aplicacion() built a new object.
    sistema_.Aplicacion().AsignaRuta(QStringLiteral("/antes/"));
    sistema_.LiberaObjetos();
    EXPECT_TRUE(sistema_.Aplicacion().Ruta().isEmpty());
}

// Each system starts with nothing of another one: no instance, no value, no option and no
// observer; and the end of a system is not an exit.
TEST_F(ModGlobalTest, ANewSistemaHasNoInstancesValuesOptionsOrObserver) {
    {
        ModGlobal::Sistema anterior;
        CreaTodas(anterior);
        anterior.Modulo().CadenaConexion = QStringLiteral("DSN=x; UID=y; PWD=z");
        // These values differ from the defaults checked below, so anything shared between two
        // systems would show.
        anterior.Modulo().ColorFondo = 0xFFFFFF;
        anterior.Modulo().EstiloBarras = 2.0;
        anterior.LasOpciones().MarcaOpciones = true;
        anterior.LasOpciones().TituloClientes = QStringLiteral("Clientes");
        Observa(anterior);
    }
    EXPECT_TRUE(liberadas_.isEmpty()) << "the end of a system is not an exit";

    ModGlobal::Sistema nuevo;
    for (Componente c : kComponentes)
        EXPECT_FALSE(nuevo.HayInstancia(c)) << ModGlobal::NombreDe(c).toStdString();
    EXPECT_TRUE(nuevo.Modulo().CadenaConexion.isEmpty());
    EXPECT_EQ(nuevo.Modulo().ColorFondo, 0);
    EXPECT_FALSE(nuevo.Modulo().EstiloBarras.isValid());
    EXPECT_FALSE(nuevo.LasOpciones().MarcaOpciones);
    EXPECT_TRUE(nuevo.LasOpciones().TituloClientes.isEmpty());

    // The observer went with the system it was given to.
    nuevo.Util();
    // Util was created just before so that there is something to release; without an instance an
    // empty list would prove nothing about the observer.
    nuevo.LiberaObjetos();
    EXPECT_TRUE(liberadas_.isEmpty());
}

}  // namespace
