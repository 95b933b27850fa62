#include <gtest/gtest.h>

#include "components/Ajustes.h"
#include "components/ClsDatos.h"
#include "components/ErrorSistema.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"

// The start-up on the PostgreSQL server reached through unixODBC and its driver: the three
// ways it connects, the time-out it sets, and a password that never reaches a message.
namespace {

// Runs the start-up as the window does: no INI defaults, the command line given. True when it
// ended the program, with its reason.
bool TerminaElPrograma(ModGlobal::Sistema& sistema, const QString& lineaDeComandos,
                       QString* motivo = nullptr) {
    sistema.LaPlataforma().FijaLineaDeComandos(lineaDeComandos);
    try {
        ModGlobal::IniciaSistema(sistema, false, QString());
    } catch (const FinDelPrograma& fin) {
        if (motivo) *motivo = fin.motivo;
        return true;
    }
    return false;
}

// A system of the test's own, its program folder the test's: made anew by Nuevo, and gone
// before the test's database.
class SistemaDePrueba {
  public:
    void Nuevo(const QString& carpeta) {
        Ajustes ajustes = Ajustes::DesdeEntorno();
        ajustes.carpetaPrograma = carpeta;
        sistema_.reset();
        sistema_ = std::make_unique<ModGlobal::Sistema>(ajustes);
    }
    void Libera() { sistema_.reset(); }
    ModGlobal::Sistema& operator*() { return *sistema_; }
    ModGlobal::Sistema* operator->() { return sistema_.get(); }

  private:
    std::unique_ptr<ModGlobal::Sistema> sistema_;
};

// PostgreSQL only: what is asked of the server and its ODBC driver.
class ArranqueServidorTest : public PruebaConBase {
  protected:
    void SetUp() override {
        PruebaConBase::SetUp();
        if (!base_ || IsSkipped() || HasFatalFailure()) return;
        sistema_.Nuevo(Base().Carpeta());
    }
    void TearDown() override {
        sistema_.Libera();
        PruebaConBase::TearDown();
    }

    SistemaDePrueba sistema_;
};

// ---- Start-up ----

struct CaminoArranque {
    const char* nombre;
    enum { FuenteDeDatos, ServidorYPuerto, ConexionAbierta } camino;
};

void PrintTo(const CaminoArranque& c, std::ostream* os) {
    *os << c.nombre;
}

class OdbcArranqueTest : public testing::TestWithParam<CaminoArranque> {
  protected:
    void SetUp() override {
        base_ = BasePrueba::Crea(Backend::Postgres);
        if (!base_ || IsSkipped() || HasFatalFailure()) return;
        sistema_.Nuevo(base_->Carpeta());
    }
    void TearDown() override {
        sistema_.Libera();
        base_.reset();
    }
    BasePrueba& Base() { return *base_; }

    SistemaDePrueba sistema_;
    std::unique_ptr<BasePrueba> base_;
};

TEST_P(OdbcArranqueTest, LlegaAlServidorYAplicaElTiempoDeEspera) {
    const CaminoArranque& c = GetParam();
    const QString usuario = Base().Usuario(), password = Base().Password();
    const QString credenciales =
        QStringLiteral("@Usuario=%1; @Password=%2;").arg(usuario, password);
    QString base = Base().BaseDeDatos(), linea, timeout = QStringLiteral("6min");
    switch (c.camino) {
        case CaminoArranque::FuenteDeDatos:
            // A blank server: the database name is the ODBC data source.
            base = DelEntorno("REMITOS_TEST_PG_DSN");
            linea = QStringLiteral("@Server= ; @DbName=%1; ").arg(base) + credenciales;
            break;
        case CaminoArranque::ServidorYPuerto:
            linea = QStringLiteral("@Server=127.0.0.1:%1; @DbName=%2; ")
                        .arg(Base().Puerto(), Base().BaseDeDatos()) +
                    credenciales;
            break;
        case CaminoArranque::ConexionAbierta:
            Base().Conecta(sistema_->Datos());
            linea = QStringLiteral("@Server=otro:1; @DbName=otra; @Usuario=x; @Password=y;");
            timeout =
                QStringLiteral("30s");  // the connect default: an open connection is kept as it is
            break;
    }
    ASSERT_FALSE(TerminaElPrograma(*sistema_, linea)) << "the program was ended";

    ClsDatos& datos = sistema_->Datos();
    ASSERT_TRUE(datos.EstaConectado()) << datos.UltimoError().toStdString();
    EXPECT_TRUE(datos.Admite(Capacidad::BloqueoDeCorrida)) << "the server was not recognised";
    EXPECT_EQ(sistema_->Modulo().CadenaConexion,
              QStringLiteral("DSN=%1; UID=%2; PWD=%3").arg(base, usuario, password));
    const QString baseReal = c.camino == CaminoArranque::FuenteDeDatos
                                 ? DelEntorno("REMITOS_TEST_PG_BASE_DSN")
                                 : Base().BaseDeDatos();
    EXPECT_EQ(DelServidor(datos, QStringLiteral("SELECT current_database()")), baseReal);
    EXPECT_EQ(DelServidor(datos, QStringLiteral("SELECT current_user")), usuario);
    EXPECT_EQ(DelServidor(datos, QStringLiteral("SELECT inet_server_port()")), Base().Puerto());
    EXPECT_EQ(DelServidor(datos, QStringLiteral("SHOW statement_timeout")), timeout);
}

INSTANTIATE_TEST_SUITE_P(
    Caminos, OdbcArranqueTest,
    testing::Values(CaminoArranque{"FuenteDeDatos", CaminoArranque::FuenteDeDatos},
                    CaminoArranque{"ServidorYPuerto", CaminoArranque::ServidorYPuerto},
                    CaminoArranque{"ConexionAbierta", CaminoArranque::ConexionAbierta}),
    [](const testing::TestParamInfo<CaminoArranque>& i) { return std::string(i.param.nombre); });

TEST_P(ArranqueServidorTest, UnaClaveEquivocadaTerminaElProgramaSinMostrarla) {
    const QString equivocada = QStringLiteral("no-es-la-clave-7431");
    const QString lineas[] = {
        QStringLiteral("@DbName=%1; @Usuario=%2; @Password=%3;")
            .arg(DelEntorno("REMITOS_TEST_PG_DSN"), Base().Usuario(), equivocada),
        QStringLiteral("@Server=127.0.0.1:%1; @DbName=%2; @Usuario=%3; @Password=%4;")
            .arg(Base().Puerto(), Base().BaseDeDatos(), Base().Usuario(), equivocada)};
    for (const QString& linea : lineas) {
        sistema_.Nuevo(Base().Carpeta());
        QString motivo;
        ASSERT_TRUE(TerminaElPrograma(*sistema_, linea, &motivo))
            << "connected with a wrong password: " << linea.toStdString();
        EXPECT_TRUE(motivo.contains(QStringLiteral("password authentication failed")))
            << motivo.toStdString();
        EXPECT_FALSE(motivo.contains(equivocada)) << motivo.toStdString();
        EXPECT_FALSE(sistema_->Datos().UltimoError().contains(equivocada));
        EXPECT_FALSE(sistema_->Datos().EstaConectado());
        EXPECT_TRUE(sistema_->Modulo().CadenaConexion.isEmpty())
            << "the start-up ended at the connection";
    }
}

// Through the start-up: the parameter string cannot carry ";" or "=", braces it can.
TEST_P(ArranqueServidorTest, ClaveConLlavesPorElArranque) {
    const QString llaves = QStringLiteral("{cla}}ve}+50%");
    const QString rol =
        Base().CreaRolConClave(QStringLiteral("c_%1").arg(Base().BaseDeDatos()), llaves);
    {
        ClsDatos prueba;
        prueba.setServidor(Base().Servidor());
        prueba.setBaseDeDatos(Base().BaseDeDatos());
        prueba.setUsuario(rol);
        prueba.setPassword(QStringLiteral("otra"));
        prueba.Conecta(false, ModoConexion::LecturaEscritura, QString());
        if (prueba.EstaConectado())
            GTEST_SKIP() << "the test server does not check the password of role "
                         << rol.toStdString();
    }
    ASSERT_FALSE(TerminaElPrograma(
        *sistema_, QStringLiteral("@Server=127.0.0.1:%1; @DbName=%2; @Usuario=%3; @Password=%4;")
                       .arg(Base().Puerto(), Base().BaseDeDatos(), rol, llaves)));
    EXPECT_EQ(DelServidor(sistema_->Datos(), QStringLiteral("SELECT current_user")), rol);
}

INSTANTIATE_TEST_SUITE_P(Servidor, ArranqueServidorTest, testing::Values(Backend::Postgres),
                         NombreBackend);

}  // namespace
