#include <gtest/gtest.h>

#include <QDir>

#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"
#include "support/InterlocutorGuionado.h"
#include "support/ProgramaEnProceso.h"

// A database that is not the system's: the start-up names the tables it lacks and ends the
// program as without a connection, before any question is asked or any file is written.
namespace {

const char* const kTablas[] = {"V_MV_Cpte", "V_Mv_CpteInsumos", "V_MV_STOCK", "TA_CONFIGURACION"};

class ArranqueSinTablasTest : public PruebaConBase {
  protected:
    void TearDown() override {
        sistema_.reset();  // the system's connection goes before its database
        PruebaConBase::TearDown();
    }

    // A start-up of a new system on the fixture's database; the reason it ended the program,
    // or nothing when it did not.
    std::optional<QString> Arranca() {
        Ajustes ajustes = Base().AjustesDelEntorno();
        ajustes.carpetaPrograma = Base().Carpeta();
        sistema_ = std::make_unique<ModGlobal::Sistema>(std::move(ajustes));
        operador_ = InterlocutorGuionado();
        sistema_->FijaInterlocutor(&operador_);
        try {
            ModGlobal::IniciaSistema(*sistema_, false, ProgramaEnProceso::Parametros(Base()));
        } catch (const FinDelPrograma& fin) {
            return fin.motivo;
        }
        return std::nullopt;
    }

    std::unique_ptr<ModGlobal::Sistema> sistema_;
    InterlocutorGuionado operador_;
};

TEST_P(ArranqueSinTablasTest, CadaTablaQueFaltaTerminaElProgramaNombrandola) {
    for (const char* tabla : kTablas) {
        SCOPED_TRACE(tabla);
        const QString nombre = QString::fromLatin1(tabla);
        Base().Ejecuta(QStringLiteral("ALTER TABLE %1 RENAME TO fuera_de_lugar").arg(nombre));
        const std::optional<QString> motivo = Arranca();
        Base().Ejecuta(QStringLiteral("ALTER TABLE fuera_de_lugar RENAME TO %1").arg(nombre));

        ASSERT_TRUE(motivo.has_value()) << "the start-up went on without " << tabla;
        EXPECT_TRUE(motivo->contains(QStringLiteral("no es una base de datos del sistema")) &&
                    motivo->endsWith(QStringLiteral("falta la tabla ") + nombre))
            << motivo->toStdString();
        if (!Base().Password().isEmpty()) {
            EXPECT_FALSE(motivo->contains(Base().Password())) << motivo->toStdString();
        }
        EXPECT_FALSE(sistema_->Datos().EstaConectado());
        EXPECT_TRUE(operador_.Preguntas().empty()) << "no question before the program ends";
        EXPECT_TRUE(QDir(Base().Carpeta()).isEmpty()) << "no file beside the program";
    }
    // With every table in place the start-up connects and prepares the program folder.
    EXPECT_EQ(Arranca(), std::nullopt);
    EXPECT_TRUE(sistema_->Datos().EstaConectado());
    EXPECT_TRUE(QFile::exists(Base().Carpeta() + QStringLiteral("/consultas.cvx")));
}

TEST_P(ArranqueSinTablasTest, UnaBaseSinNingunaTablaDelSistemaLasNombraTodas) {
    for (const char* tabla : kTablas)
        Base().Ejecuta(QStringLiteral("DROP TABLE %1").arg(QLatin1String(tabla)));
    Base().Ejecuta(QStringLiteral("CREATE TABLE clientes (codigo INTEGER)"));
    const std::optional<QString> motivo = Arranca();
    ASSERT_TRUE(motivo.has_value());
    EXPECT_TRUE(motivo->endsWith(QStringLiteral(
        "faltan las tablas V_MV_Cpte, V_Mv_CpteInsumos, V_MV_STOCK, TA_CONFIGURACION")))
        << motivo->toStdString();
    EXPECT_TRUE(operador_.Preguntas().empty());
    EXPECT_TRUE(QDir(Base().Carpeta()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Bases, ArranqueSinTablasTest, ::testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
