/*
 * Runs IniciaSistema against real servers over ODBC and then checks the outcome from the server's
 * side, by asking the session for its database, user, port and statement time-out. Every test
 * hands its parameters over as a command line, and a FinDelPrograma exception is how a failed
 * start-up shows. One fixture crosses each server with the ways of connecting; the other covers
 * wrong and unusual passwords. In both, the system under test has to be released before the
 * database it is connected to.
 */
#include <gtest/gtest.h>

#include "components/ClsDatos.h"
#include "components/soporte/Ajustes.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"

// The start-up on each server reached through unixODBC and its driver: the three ways it
// connects, the time-out it sets, and a password that never reaches a message.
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
    // The environment's settings with the database's ODBC driver and program folder.
    void Nuevo(const BasePrueba& base) {
        Ajustes ajustes = base.AjustesDelEntorno();
        ajustes.carpetaPrograma = base.Carpeta();
        // Releasing first means the old system and its connection are gone before the new one is
        // built; the assignment alone would do it the other way round.
        sistema_.reset();
        sistema_ = std::make_unique<ModGlobal::Sistema>(ajustes);
    }
    void Libera() { sistema_.reset(); }
    ModGlobal::Sistema& operator*() { return *sistema_; }
    ModGlobal::Sistema* operator->() { return sistema_.get(); }

  private:
    std::unique_ptr<ModGlobal::Sistema> sistema_;
};

// What the server says of a session, in its own SQL.
struct Sesion {
    QString base, usuario, puerto, tiempo;
};
// Fills the fields in their declared order with the server's own answers. Whatever is not MariaDB
// is asked in PostgreSQL's SQL, so a further backend needs a branch of its own. MariaDB's USER()
// answers user@host, which is cut at the @ to compare with the bare user name.
Sesion DeLaSesion(ClsDatos& datos, Backend backend) {
    if (backend == Backend::MariaDb)
        return {DelServidor(datos, QStringLiteral("SELECT DATABASE()")),
                DelServidor(datos, QStringLiteral("SELECT SUBSTRING_INDEX(USER(), '@', 1)")),
                DelServidor(datos, QStringLiteral("SELECT @@port")),
                DelServidor(datos, QStringLiteral("SELECT @@SESSION.max_statement_time"))};
    return {DelServidor(datos, QStringLiteral("SELECT current_database()")),
            DelServidor(datos, QStringLiteral("SELECT current_user")),
            DelServidor(datos, QStringLiteral("SELECT inet_server_port()")),
            DelServidor(datos, QStringLiteral("SHOW statement_timeout"))};
}
// A statement time-out of so many seconds, as DeLaSesion reads it.
QString Tiempo(Backend backend, int segundos) {
    // For 360 seconds MariaDB is expected to say 360 and PostgreSQL 6min; 30 seconds is no whole
    // minute, so PostgreSQL says 30s.
    if (backend == Backend::MariaDb) return QString::number(segundos);
    return segundos % 60 == 0 ? QStringLiteral("%1min").arg(segundos / 60)
                              : QStringLiteral("%1s").arg(segundos);
}

// What is asked of each server and its ODBC driver.
class ArranqueServidorTest : public PruebaConBase {
  protected:
    void SetUp() override {
        PruebaConBase::SetUp();
        // The base class may have skipped or failed, and then there may be no database for Base()
        // to return.
        if (!base_ || IsSkipped() || HasFatalFailure()) return;
        sistema_.Nuevo(Base());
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
    // With FuenteDeDatos the database name is an ODBC data source, with ServidorYPuerto the server
    // is host and port, and with ConexionAbierta a connection exists before the start-up runs.
    enum { FuenteDeDatos, ServidorYPuerto, ConexionAbierta } camino;
};

void PrintTo(const CaminoArranque& c, std::ostream* os) {
    *os << c.nombre;
}

// Creates its database itself, since its parameter is a pair of backend and path while
// PruebaConBase is used with a backend alone.
class OdbcArranqueTest : public testing::TestWithParam<std::tuple<Backend, CaminoArranque>> {
  protected:
    void SetUp() override {
        base_ = BasePrueba::Crea(std::get<0>(GetParam()));
        if (!base_ || IsSkipped() || HasFatalFailure()) return;
        sistema_.Nuevo(*base_);
    }
    void TearDown() override {
        sistema_.Libera();
        base_.reset();
    }
    BasePrueba& Base() { return *base_; }

    // Members are destroyed in reverse order, base_ first, so it is TearDown that keeps the system
    // from outliving its database.
    SistemaDePrueba sistema_;
    std::unique_ptr<BasePrueba> base_;
};

TEST_P(OdbcArranqueTest, LlegaAlServidorYAplicaElTiempoDeEspera) {
    const auto& [backend, c] = GetParam();
    const QString usuario = Base().Usuario(), password = Base().Password();
    const QString credenciales =
        QStringLiteral("@Usuario=%1; @Password=%2;").arg(usuario, password);
    QString base = Base().BaseDeDatos(), linea, timeout = Tiempo(backend, 360);
    switch (c.camino) {
        case CaminoArranque::FuenteDeDatos:
            // A blank server: the database name is the ODBC data source.
            base = Base().FuenteDeDatos();
            linea = QStringLiteral("@Server= ; @DbName=%1; ").arg(base) + credenciales;
            break;
        case CaminoArranque::ServidorYPuerto:
            linea = QStringLiteral("@Server=127.0.0.1:%1; @DbName=%2; ")
                        .arg(Base().Puerto(), Base().BaseDeDatos()) +
                    credenciales;
            break;
        case CaminoArranque::ConexionAbierta:
            Base().Conecta(sistema_->Datos());
            // None of these values belongs to the fixture, so connecting with them would show in
            // the checks below.
            linea = QStringLiteral("@Server=otro:1; @DbName=otra; @Usuario=x; @Password=y;");
            // The connect default: an open connection is kept as it is.
            timeout = Tiempo(backend, 30);
            break;
    }
    ASSERT_FALSE(TerminaElPrograma(*sistema_, linea)) << "the program was ended";

    ClsDatos& datos = sistema_->Datos();
    ASSERT_TRUE(datos.EstaConectado()) << datos.UltimoError().toStdString();
    EXPECT_TRUE(datos.Admite(Capacidad::BloqueoDeCorrida)) << "the server was not recognised";
    // All three paths give the DSN form, with the name from the parameter string or, for the open
    // connection, the fixture's database in the DSN place.
    EXPECT_EQ(sistema_->Modulo().CadenaConexion,
              QStringLiteral("DSN=%1; UID=%2; PWD=%3").arg(base, usuario, password));
    // A data source and the database behind it may have different names, and the server reports
    // the latter.
    const QString baseReal =
        c.camino == CaminoArranque::FuenteDeDatos ? Base().BaseDeLaFuente() : Base().BaseDeDatos();
    const Sesion sesion = DeLaSesion(datos, backend);
    EXPECT_EQ(sesion.base, baseReal);
    EXPECT_EQ(sesion.usuario, usuario);
    EXPECT_EQ(sesion.puerto, Base().Puerto());
    EXPECT_EQ(sesion.tiempo, timeout);
}

INSTANTIATE_TEST_SUITE_P(
    Caminos, OdbcArranqueTest,
    testing::Combine(
        testing::ValuesIn(ServidoresDePrueba()),
        testing::Values(CaminoArranque{"FuenteDeDatos", CaminoArranque::FuenteDeDatos},
                        CaminoArranque{"ServidorYPuerto", CaminoArranque::ServidorYPuerto},
                        CaminoArranque{"ConexionAbierta", CaminoArranque::ConexionAbierta})),
    [](const testing::TestParamInfo<std::tuple<Backend, CaminoArranque>>& i) {
        return std::string(std::get<1>(i.param).nombre) + '_' +
               NombreBackend({std::get<0>(i.param), i.index});
    });

TEST_P(ArranqueServidorTest, UnaClaveEquivocadaTerminaElProgramaSinMostrarla) {
    const QString equivocada = QStringLiteral("no-es-la-clave-7431");
    const QString lineas[] = {
        QStringLiteral("@DbName=%1; @Usuario=%2; @Password=%3;")
            .arg(Base().FuenteDeDatos(), Base().Usuario(), equivocada),
        QStringLiteral("@Server=127.0.0.1:%1; @DbName=%2; @Usuario=%3; @Password=%4;")
            .arg(Base().Puerto(), Base().BaseDeDatos(), Base().Usuario(), equivocada)};
    for (const QString& linea : lineas) {
        // A new system for each line, so that the empty values checked below cannot come from, or
        // be spoilt by, the previous attempt.
        sistema_.Nuevo(Base());
        QString motivo;
        ASSERT_TRUE(TerminaElPrograma(*sistema_, linea, &motivo))
            << "connected with a wrong password: " << linea.toStdString();
        // The server's own refusal has to be in the reason: it shows that the password was
        // rejected, not that the server was out of reach.
        EXPECT_TRUE(motivo.contains(GetParam() == Backend::MariaDb
                                        ? QStringLiteral("Access denied for user")
                                        : QStringLiteral("password authentication failed")))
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
    // ODBC uses braces to quote a value and doubles a closing brace inside it, so this password
    // needs correct quoting to arrive unchanged.
    const QString llaves = QStringLiteral("{cla}}ve}+50%");
    const QString rol =
        Base().CreaRolConClave(QStringLiteral("c_%1").arg(Base().BaseDeDatos()), llaves);
    {
        // Probes with a wrong password: if the server lets the role in, a successful start-up
        // would prove nothing. The block ends the probe's life before the start-up begins.
        ClsDatos prueba;
        prueba.setServidor(Base().Servidor());
        prueba.setBaseDeDatos(Base().BaseDeDatos());
        prueba.setUsuario(rol);
        prueba.setPassword(QStringLiteral("otra"));
        prueba.Configura(Base().DriverOdbc(), Ajustes::OrdenFecha::DiaMesAnio);
        prueba.Conecta(false, ModoConexion::LecturaEscritura, QString());
        if (prueba.EstaConectado())
            GTEST_SKIP() << "the test server does not check the password of role "
                         << rol.toStdString();
    }
    ASSERT_FALSE(TerminaElPrograma(
        *sistema_, QStringLiteral("@Server=127.0.0.1:%1; @DbName=%2; @Usuario=%3; @Password=%4;")
                       .arg(Base().Puerto(), Base().BaseDeDatos(), rol, llaves)));
    EXPECT_EQ(DeLaSesion(sistema_->Datos(), GetParam()).usuario, rol);
}

INSTANTIATE_TEST_SUITE_P(Servidor, ArranqueServidorTest, testing::ValuesIn(ServidoresDePrueba()),
                         NombreBackend);

}  // namespace
