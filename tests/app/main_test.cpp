#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "components/ClsDatos.h"
#include "support/BasePrueba.h"

// The program itself, started as the operator starts it, on the offscreen platform.
namespace {

const QString kPrograma = QStringLiteral(REMITOS_BINARY_DIR "/remitos-stock");

struct Salida {
    int codigo = -1;
    QByteArray salida, errores;
};

class ProgramaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QFile::exists(kPrograma)) GTEST_SKIP() << "remitos-stock no está compilado";
        ASSERT_TRUE(carpeta_.isValid());
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Keeps the toolkit's own notice about a missing runtime folder out of stderr.
        entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), carpeta_.path());
        entorno.insert(QStringLiteral("REMITOS_CARPETA"), carpeta_.path());
        proceso_.setProcessEnvironment(entorno);
    }
    void TearDown() override {
        if (proceso_.state() != QProcess::NotRunning) {
            proceso_.kill();
            proceso_.waitForFinished(5000);
        }
    }

    Salida Corre(const QStringList& argumentos) {
        proceso_.start(kPrograma, argumentos);
        Salida s;
        if (!proceso_.waitForFinished(20000)) return s;
        s.codigo = proceso_.exitStatus() == QProcess::NormalExit ? proceso_.exitCode() : -2;
        s.salida = proceso_.readAllStandardOutput();
        s.errores = proceso_.readAllStandardError();
        return s;
    }

    QTemporaryDir carpeta_;
    QProcess proceso_;
};

struct CasoSinConexion {
    const char* nombre;
    QStringList argumentos;
};

void PrintTo(const CasoSinConexion& caso, std::ostream* os) {
    *os << caso.nombre;
}

class ProgramaSinConexionTest : public ProgramaTest,
                                public ::testing::WithParamInterface<CasoSinConexion> {};

// No window: one line on stderr that says why and how to name a database, never the password.
TEST_P(ProgramaSinConexionTest, EndsWithOneLineAndNoWindow) {
    const Salida s = Corre(GetParam().argumentos);
    EXPECT_GT(s.codigo, 0) << "a normal ending with a failure code, not a crash";
    EXPECT_TRUE(s.salida.isEmpty()) << s.salida.toStdString();
    EXPECT_EQ(s.errores.count('\n'), 1) << s.errores.toStdString();
    EXPECT_TRUE(s.errores.startsWith("remitos-stock: ")) << s.errores.toStdString();
    EXPECT_TRUE(s.errores.contains("\"@DbName=")) << s.errores.toStdString();
    EXPECT_FALSE(s.errores.contains("muysecreta")) << s.errores.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lineas, ProgramaSinConexionTest,
    ::testing::Values(
        CasoSinConexion{"Empty", {}},
        CasoSinConexion{"PasswordOnly",
                        {QStringLiteral("@Usuario=ana;"), QStringLiteral("@Password=muysecreta;")}},
        CasoSinConexion{"UnreachableFile",
                        {QStringLiteral("@DbName=/no/existe/base.db;@Password=muysecreta;")}}),
    [](const auto& info) { return std::string(info.param.nombre); });

// With a database the start-up completes (it writes the query-definition file into the
// program folder) and the window stays open for the operator.
TEST_F(ProgramaTest, WithADatabaseLoadsAndWaits) {
    auto base = BasePrueba::Crea(Backend::Sqlite);
    ASSERT_TRUE(base);
    proceso_.start(kPrograma, {QStringLiteral("@DbName=%1;").arg(base->BaseDeDatos())});
    const QString consultas = carpeta_.filePath(QStringLiteral("consultas.cvx"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(consultas); }, 20000));
    QTest::qWait(300);
    EXPECT_EQ(proceso_.state(), QProcess::Running) << proceso_.readAllStandardError().toStdString();
}

}  // namespace
