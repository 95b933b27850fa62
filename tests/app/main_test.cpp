#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/LineaDeComandos.h"
#include "app/PantallaVirtual.h"
#include "components/ClsDatos.h"
#include "support/BasePrueba.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// The program itself, started as the operator starts it: from a terminal, from a menu where
// nobody reads stderr, on a display nobody sees, in a Latin-1 session.
namespace {

namespace P = ProgramaEnProceso;

const QString kTituloVentana = QStringLiteral("USO INTERNO - SOLO EL ADMINISTRADOR");

class ProgramaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        ASSERT_TRUE(carpeta_.isValid());
    }
    void TearDown() override {
        if (proceso_.state() != QProcess::NotRunning) {
            proceso_.kill();
            proceso_.waitForFinished(5000);
        }
    }
    // The window program on the virtual display, stderr a pipe as from a menu.
    void Arranca(const PantallaVirtual& pantalla, const QStringList& argumentos) {
        proceso_.setProcessEnvironment(pantalla.Entorno(carpeta_.path()));
        proceso_.start(P::Ruta(), argumentos);
        ASSERT_TRUE(proceso_.waitForStarted(5000));
    }
    // The window of that title, once it shows; empty when it did not within the time.
    QString Espera(const PantallaVirtual& pantalla, const QString& titulo) {
        QString ventana;
        (void)QTest::qWaitFor(
            [&] {
                const QStringList ventanas = pantalla.Ventanas(titulo);
                if (!ventanas.isEmpty()) ventana = ventanas.first();
                return !ventana.isEmpty() || proceso_.state() == QProcess::NotRunning;
            },
            20000);
        return ventana;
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

// Where stderr is read (a terminal, or batch mode): one line that says why and how to name a
// database, never the password; no window, no box.
TEST_P(ProgramaSinConexionTest, EndsWithOneLineAndNoWindow) {
    PantallaVirtual pantalla;
    struct Forma {
        const char* nombre;
        bool ventana;
    };
    for (const Forma forma : {Forma{"batch", false}, Forma{"window in a terminal", true}}) {
        SCOPED_TRACE(forma.nombre);
        if (forma.ventana && !pantalla.Lista()) {
            ADD_FAILURE() << "falta Xvfb para la ventana (scripts/instalar-dependencias.sh)";
            continue;
        }
        QStringList argumentos = GetParam().argumentos;
        if (!forma.ventana) argumentos.prepend(QStringLiteral("--batch"));
        const P::Salida s = forma.ventana
                                ? CorreEnTerminal(argumentos, pantalla.Entorno(carpeta_.path()))
                                : P::Corre(argumentos, P::Entorno(carpeta_.path()));
        ASSERT_NE(s.codigo, -1) << "falta script(1)";
        EXPECT_EQ(s.codigo, CodigoSalida::SinConexion) << s.Todo();
        const QByteArray todo = s.salida + s.errores;
        EXPECT_EQ(todo.count('\n'), 1) << s.Todo();
        EXPECT_TRUE(todo.startsWith("remitos-stock: No hay conexión")) << s.Todo();
        EXPECT_TRUE(todo.contains("\"@DbName=")) << s.Todo();
        EXPECT_FALSE(todo.contains("muysecreta")) << s.Todo();
        EXPECT_TRUE(pantalla.Ventanas(kTituloVentana).isEmpty());
        EXPECT_TRUE(pantalla.Ventanas(QStringLiteral("remitos-stock")).isEmpty());
    }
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

// From a menu (the desktop entry gives no parameter string, nobody reads stderr) with no
// database in the INI defaults: a box says so where the operator is, and the program ends
// with the no-connection status once it is confirmed.
TEST_F(ProgramaTest, FromAMenuWithoutADatabaseABoxSaysWhatIsMissing) {
    PantallaVirtual pantalla;
    ASSERT_TRUE(pantalla.Lista()) << "falta Xvfb (scripts/instalar-dependencias.sh)";
    ASSERT_TRUE(PantallaVirtual::HayXdotool()) << "falta xdotool";
    Arranca(pantalla, {});
    const QString caja = Espera(pantalla, QStringLiteral("remitos-stock"));
    ASSERT_FALSE(caja.isEmpty()) << proceso_.readAllStandardError().toStdString();
    EXPECT_EQ(proceso_.state(), QProcess::Running) << "waits for the operator";
    EXPECT_TRUE(pantalla.Ventanas(kTituloVentana).isEmpty()) << "no window behind the box";
    // A box just mapped may not take the focus or a key yet: the key is sent again until the
    // program ends.
    for (int vez = 0; vez < 10 && proceso_.state() == QProcess::Running; ++vez) {
        (void)pantalla.Pulsa(caja, QStringLiteral("Return"));
        proceso_.waitForFinished(1000);
    }
    const QByteArray errores = proceso_.readAllStandardError();
    ASSERT_EQ(proceso_.state(), QProcess::NotRunning) << errores.toStdString();
    EXPECT_EQ(proceso_.exitCode(), CodigoSalida::SinConexion) << errores.toStdString();
    EXPECT_TRUE(errores.contains(QFile::encodeName(carpeta_.filePath("CN000pr.INI"))))
        << errores.toStdString();
}

// With a database the start-up completes (it writes the query-definition file into the
// program folder) and the window stays open for the operator, on a display that shows it.
TEST_F(ProgramaTest, WithADatabaseLoadsAndWaits) {
    PantallaVirtual pantalla;
    ASSERT_TRUE(pantalla.Lista()) << "falta Xvfb (scripts/instalar-dependencias.sh)";
    auto base = BasePrueba::Crea(Backend::Sqlite);
    ASSERT_TRUE(base);
    Arranca(pantalla, {QStringLiteral("@DbName=%1;").arg(base->BaseDeDatos())});
    const QString consultas = carpeta_.filePath(QStringLiteral("consultas.cvx"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(consultas); }, 20000));
    if (PantallaVirtual::HayXdotool()) {
        EXPECT_FALSE(Espera(pantalla, kTituloVentana).isEmpty());
    }
    QTest::qWait(300);
    EXPECT_EQ(proceso_.state(), QProcess::Running) << proceso_.readAllStandardError().toStdString();
}

// ---- A Latin-1 session ----

// A locale of the C library, compiled into a folder of the test: the system need not have it.
class SesionLatin1Test : public ProgramaTest {
  protected:
    void SetUp() override {
        ProgramaTest::SetUp();
        if (IsSkipped()) return;
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty() || !QFile::exists(QStringLiteral("/usr/share/i18n/locales/es_AR")))
            GTEST_SKIP() << "faltan localedef y las definiciones de locales (paquete locales)";
        QProcess proceso;
        proceso.start(localedef, {QStringLiteral("-i"), QStringLiteral("es_AR"),
                                  QStringLiteral("-f"), QStringLiteral("ISO-8859-1"),
                                  carpeta_.filePath(QStringLiteral("es_AR.ISO-8859-1"))});
        ASSERT_TRUE(proceso.waitForFinished(60000));
        ASSERT_EQ(proceso.exitCode(), 0) << proceso.readAllStandardError().toStdString();
        base_ = BasePrueba::Crea(Backend::Sqlite);
        ASSERT_TRUE(base_);
        base_->Ejecuta(QString::fromUtf8(RemitosDePrueba::kRemitos));
        // The database in a folder named "año" as a Latin-1 session names it on disk.
        ASSERT_TRUE(QDir(carpeta_.path()).mkdir(QStringLiteral("ano")));
        ASSERT_TRUE(
            QFile::copy(base_->BaseDeDatos(), carpeta_.filePath(QStringLiteral("ano/base.db"))));
        const QByteArray latin1 = QFile::encodeName(carpeta_.path()) + "/a\xF1o";
        ASSERT_EQ(::rename(QFile::encodeName(carpeta_.filePath(QStringLiteral("ano"))).constData(),
                           latin1.constData()),
                  0);
    }
    void TearDown() override {
        // QTemporaryDir cannot name the Latin-1 folder; its files go by their bytes.
        const QByteArray latin1 = QFile::encodeName(carpeta_.path()) + "/a\xF1o";
        ::remove((latin1 + "/base.db").constData());
        ::rmdir(latin1.constData());
        ProgramaTest::TearDown();
    }

    // The program run in the Latin-1 session with "@DbName=<carpeta>/año/<archivo>;" as the
    // session's shell passes it: in Latin-1 bytes.
    P::Salida Corre(const char* opcion, const char* archivo) {
        QProcessEnvironment entorno = P::Entorno(carpeta_.path());
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE"})
            entorno.remove(QString::fromLatin1(variable));
        entorno.insert(QStringLiteral("LOCPATH"), carpeta_.path());
        entorno.insert(QStringLiteral("LANG"), QStringLiteral("es_AR.ISO-8859-1"));
        QProcess proceso;
        proceso.setProcessEnvironment(entorno);
        proceso.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("exec \"$0\" $1 \"@DbName=$2/a$(printf '\\361')o/$3;\""), P::Ruta(),
             QString::fromLatin1(opcion), carpeta_.path(), QString::fromLatin1(archivo)});
        P::Salida s;
        if (proceso.waitForFinished(60000)) s.codigo = proceso.exitCode();
        s.salida = proceso.readAllStandardOutput();
        s.errores = proceso.readAllStandardError();
        return s;
    }

    std::unique_ptr<BasePrueba> base_;
};

// The path arrives as the session spells it, and the messages go back the same way.
TEST_F(SesionLatin1Test, PathsAndMessagesFollowTheLocale) {
    const P::Salida bien = Corre("--batch", "base.db");
    EXPECT_EQ(bien.codigo, CodigoSalida::Bien) << bien.Todo();
    EXPECT_TRUE(bien.errores.contains("\nProceso Finalizado!\n")) << bien.Todo();

    const P::Salida falta = Corre("--batch", "falta.db");
    EXPECT_EQ(falta.codigo, CodigoSalida::SinConexion) << falta.Todo();
    EXPECT_TRUE(falta.errores.contains("No hay conexi\xF3n con la base de datos")) << falta.Todo();
    EXPECT_TRUE(falta.errores.contains("/a\xF1o/falta.db")) << falta.Todo();
    EXPECT_FALSE(falta.errores.contains("\xC3")) << "no UTF-8 in a Latin-1 session";

    const P::Salida simulacion = Corre("--dry-run", "base.db");
    EXPECT_EQ(simulacion.codigo, CodigoSalida::Bien) << simulacion.Todo();
    EXPECT_TRUE(simulacion.errores.contains("Simulaci\xF3n: ")) << simulacion.Todo();
}

}  // namespace
