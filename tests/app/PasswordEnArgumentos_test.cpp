/*
 * Tests password hiding at three levels. Table cases build an argv in memory, let LineaDeComandos
 * say which arguments belong to the parameter string, and pass their positions to Oculta, which
 * overwrites in place. Process tests then start the built program and compare /proc/PID/cmdline
 * with the string SinPassword predicts; they must read it while the program is still alive, so one
 * holds it on a database lock and the other waits for its window. The last suite takes the
 * password from a data source, a password file or an INI file, and checks that a dry run still
 * connects.
 */
#include "app/PasswordEnArgumentos.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <string>
#include <vector>

#include "app/LineaDeComandos.h"
#include "app/PantallaVirtual.h"
#include "components/ClsEntorno.h"
#include "support/BasePrueba.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// The password of the parameter string leaves the process's arguments once it is read: what
// other users of the machine see in ps and /proc/PID/cmdline.
namespace {

namespace P = ProgramaEnProceso;
using namespace RemitosDePrueba;

struct CasoArgumentos {
    // Becomes the last part of the test's name, so it must be unique in the list and hold just
    // ASCII letters, digits and underscores.
    const char* nombre;
    std::vector<std::string> argumentos;  // without the program's name
    // The arguments expected afterwards. Each has the same length in bytes as its counterpart in
    // argumentos, because the overwriting is done in place.
    std::vector<std::string> quedan;
};

// GoogleTest finds this by the type's namespace and shows the case's name in its output, where it
// would otherwise dump the struct's bytes.
void PrintTo(const CasoArgumentos& caso, std::ostream* os) {
    *os << caso.nombre;
}

class OcultaTest : public testing::TestWithParam<CasoArgumentos> {};

// The arguments as the front-end takes them apart, then overwritten in place.
TEST_P(OcultaTest, SoloElValorDeLaPasswordCambia) {
    const CasoArgumentos& c = GetParam();
    // Owns the bytes that argv points to. It must be filled completely before the pointers are
    // taken: a later insertion could move the strings and leave argv dangling.
    std::vector<std::string> memoria = {"remitos-stock"};
    memoria.insert(memoria.end(), c.argumentos.begin(), c.argumentos.end());
    std::vector<char*> argv;
    for (std::string& a : memoria) argv.push_back(a.data());
    // argv ends with a null pointer, as the one main receives does.
    argv.push_back(nullptr);
    QStringList argumentos;
    for (const std::string& a : c.argumentos) argumentos << QString::fromStdString(a);
    const LineaDeComandos linea = LineaDeComandos::Interpreta(argumentos);
    QList<qsizetype> indices;
    // Interpreta is given the arguments without the program's name, so its index 0 is argv[1];
    // hence the shift by one.
    for (qsizetype i : linea.deLaCadena) indices << i + 1;

    const qsizetype borrados = PasswordEnArgumentos::Oculta(argv.data(), indices);

    // Read back through argv as C strings, so a byte overwritten with NUL would shorten the
    // argument and fail the comparison.
    std::vector<std::string> quedan;
    for (size_t i = 1; i < memoria.size(); ++i) quedan.emplace_back(argv[i]);
    EXPECT_EQ(quedan, c.quedan);
    EXPECT_EQ(std::string(argv[0]), "remitos-stock");
    // Counts the bytes that differ between input and expectation, to compare with what Oculta
    // returns. For "Secreta-91" that is 10; for "Secreta" and "91;" in separate arguments it is 7
    // + 2 = 9, since the ";" stays. A password in these cases must not contain an "x": it would be
    // masked by itself and not be counted here.
    qsizetype cambiados = 0;
    for (size_t i = 0; i < c.argumentos.size(); ++i)
        for (size_t j = 0; j < c.argumentos[i].size(); ++j)
            cambiados += c.argumentos[i][j] != quedan[i][j];
    EXPECT_EQ(borrados, cambiados) << "only what was a password byte is counted";
}

// The expectations fix the masking byte by byte. An "=" inside the value stays, while spaces
// around it are masked: "@Password = Se=ta ;" changes 1 + 3 + 3 = 7 bytes. A character of several
// bytes gives several "x": "contraseña" has 10 characters but 11 bytes in UTF-8. Without a ";" the
// masking runs on into the next argument, so "@Caja=1" becomes "xxxxx=x".
INSTANTIATE_TEST_SUITE_P(
    Casos, OcultaTest,
    testing::Values(
        CasoArgumentos{"UnaCadena",
                       {"--batch", "@DbName=/b.db; @Usuario=ana; @Password=Secreta-91; @Caja=2;"},
                       {"--batch", "@DbName=/b.db; @Usuario=ana; @Password=xxxxxxxxxx; @Caja=2;"}},
        CasoArgumentos{"SinPassword",
                       {"--dry-run", "@DbName=/b.db;", "@Usuario=ana;"},
                       {"--dry-run", "@DbName=/b.db;", "@Usuario=ana;"}},
        // The shell splits an unquoted string; the value runs across arguments to its ";".
        CasoArgumentos{"EnVariosArgumentos",
                       {"@Password=", "Secreta", "91;", "--batch", "@Caja=1;"},
                       {"@Password=", "xxxxxxx", "xx;", "--batch", "@Caja=1;"}},
        CasoArgumentos{"EspaciosEIgualesDentro",
                       {"@Password = Se=ta ;@DbName=/b.db;"},
                       {"@Passwordx=xxx=xxx;@DbName=/b.db;"}},
        CasoArgumentos{"MinusculasYDosVeces",
                       {"@password=uno; @PASSWORD=dos;"},
                       {"@password=xxx; @PASSWORD=xxx;"}},
        // Without its ";" the start-up reads no password, but what was typed as one is hidden
        // all the same, to the end of the string.
        CasoArgumentos{"SinPuntoYComa",
                       {"@DbName=/b.db;", "@Password=Secreta", "@Caja=1"},
                       {"@DbName=/b.db;", "@Password=xxxxxxx", "xxxxx=x"}},
        CasoArgumentos{"TrasFinDeOpciones",
                       {"--batch", "--", "--@Password=abc;"},
                       {"--batch", "--", "--@Password=xxx;"}},
        CasoArgumentos{"Utf8", {"@Password=contraseña;"}, {"@Password=xxxxxxxxxxx;"}},
        CasoArgumentos{"VacioNoCambiaNada", {"@Password=;"}, {"@Password=;"}}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Plain ASCII without ";" or "x": a ";" would end the value early, and SinPassword matches the
// byte-wise masking just for one-byte characters.
constexpr const char* kPassword = "Clave-Secreta-91";

// What /proc says the process was started with, argument by argument.
QStringList LineaEnProc(qint64 pid) {
    // The kernel ends every argument with a NUL. The last one is removed before splitting, or the
    // list would gain an empty argument: "a\0b\0" must give two entries, not three. A process that
    // no longer exists gives an empty list.
    QFile archivo(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!archivo.open(QIODevice::ReadOnly)) return {};
    QByteArray texto = archivo.readAll();
    if (texto.endsWith('\0')) texto.chop(1);
    QStringList argumentos;
    for (const QByteArray& a : texto.split('\0')) argumentos << QString::fromUtf8(a);
    return argumentos;
}

// The parameter string as /proc should show it: the same, with the password's bytes as "x".
QString SinPassword(const QString& parametros) {
    // Needs an "@Password=" written exactly so and a ";" after it; neither is checked. In
    // "@Password=abc;" desde is 10 and hasta is 13, so three characters are replaced. Just the
    // first password is masked.
    QString oculta = parametros;
    const QString clave = QStringLiteral("@Password=");
    const qsizetype desde = oculta.indexOf(clave) + clave.size();
    const qsizetype hasta = oculta.indexOf(u';', desde);
    return oculta.replace(desde, hasta - desde, QString(hasta - desde, u'x'));
}

// The program as a process of the test's, ended with the test.
struct ProcesoDePrueba : QProcess {
    // A failed ASSERT leaves the test body at once, possibly with the program still running.
    // Killing it and waiting here reaps it before QProcess's own destructor finds it alive.
    ~ProcesoDePrueba() override {
        if (state() == QProcess::NotRunning) return;
        kill();
        waitForFinished(5000);
    }
};

class ProcesoTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
    }
    ProcesoDePrueba proceso_;
    // Gathers stderr over the whole test: each read drains the process's buffer, and the final
    // checks need the text from before and after the wait.
    QByteArray errores_;
};

// A batch run held at its start by another program's lock on the file: while it waits, ps
// shows every argument but the password.
TEST_F(ProcesoTest, LoteRetenidoPorUnBloqueoNoMuestraLaPassword) {
    auto base = BasePrueba::Crea(Backend::Sqlite);
    ASSERT_TRUE(base);
    base->Ejecuta(QString::fromUtf8(kRemitos));
    sqlite3* otro = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(base->BaseDeDatos()).constData(), &otro), SQLITE_OK);
    // Taken before the program starts, so that it meets the lock at its first access to the file.
    ASSERT_EQ(sqlite3_exec(otro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    const QString parametros = QStringLiteral("@DbName=%1; @Usuario=ana; @Password=%2;")
                                   .arg(base->BaseDeDatos(), QLatin1String(kPassword));
    proceso_.setProcessEnvironment(P::Entorno(base->Carpeta()));
    proceso_.start(P::Ruta(), {QStringLiteral("--batch"), parametros});
    ASSERT_TRUE(proceso_.waitForStarted(5000));
    // Also stops when the program has ended, so an early failure doesn't use up the 20 seconds;
    // the state is checked again below to tell the two outcomes apart.
    const bool espera = QTest::qWaitFor(
        [&] {
            errores_ += proceso_.readAllStandardError();
            return errores_.contains("Esperando: otro programa tiene bloqueada") ||
                   proceso_.state() == QProcess::NotRunning;
        },
        20000);
    // Read before the ROLLBACK: once the lock is released the program may finish, and its command
    // line would go with it. The assertion on the wait comes after the lock is released and the
    // connection closed, so its failure leaves neither behind.
    const QStringList enProc = LineaEnProc(proceso_.processId());
    sqlite3_exec(otro, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(otro);
    ASSERT_TRUE(espera && proceso_.state() == QProcess::Running) << errores_.toStdString();

    EXPECT_EQ(enProc, (QStringList{P::Ruta(), QStringLiteral("--batch"), SinPassword(parametros)}));
    ASSERT_TRUE(proceso_.waitForFinished(60000));
    errores_ += proceso_.readAllStandardError();
    EXPECT_EQ(proceso_.exitCode(), 0) << errores_.toStdString();
    EXPECT_TRUE(errores_.endsWith("Proceso Finalizado!\n")) << errores_.toStdString();
    EXPECT_FALSE(errores_.contains(kPassword));
}

class VentanaTest : public PruebaConBase {
  protected:
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        // Runs after the check above, so no database is created when the program isn't built.
        PruebaConBase::SetUp();
    }
    ProcesoDePrueba proceso_;
};

// The window takes its arguments after the toolkit has taken out its own: by the time it shows,
// the password is gone from ps, on every backend, where it is the server's real password.
TEST_P(VentanaTest, LaVentanaAbiertaNoMuestraLaPassword) {
    PantallaVirtual pantalla;
    ASSERT_TRUE(pantalla.Lista()) << "falta Xvfb (scripts/instalar-dependencias.sh)";
    BasePrueba* base = &Base();
    base->Ejecuta(QString::fromUtf8(kRemitos));
    QString parametros = P::Parametros(*base);
    // Off the servers a made-up password is added, because SinPassword needs one to mask.
    if (!base->EsServidor()) parametros += QStringLiteral(" @Password=%1;").arg(kPassword);
    // The toolkit drops "-platform xcb" from argv by moving pointers, so the program finds the
    // parameter string at another position than the one it was started with. The process's memory
    // keeps all four arguments, and /proc must show them in the original order, with "@Caja=7;"
    // untouched.
    const QStringList argumentos = {QStringLiteral("-platform"), QStringLiteral("xcb"), parametros,
                                    QStringLiteral("@Caja=7;")};
    proceso_.setProcessEnvironment(pantalla.Entorno(base->Carpeta()));
    proceso_.start(P::Ruta(), argumentos);
    ASSERT_TRUE(proceso_.waitForStarted(5000));
    const bool abierta = QTest::qWaitFor(
        [&] {
            return !pantalla.Ventanas(QStringLiteral("USO INTERNO - SOLO EL ADMINISTRADOR"))
                        .isEmpty() ||
                   proceso_.state() == QProcess::NotRunning;
        },
        20000);
    ASSERT_TRUE(abierta && proceso_.state() == QProcess::Running)
        << proceso_.readAllStandardError().toStdString();

    EXPECT_EQ(LineaEnProc(proceso_.processId()),
              (QStringList{P::Ruta(), argumentos[0], argumentos[1], SinPassword(parametros),
                           argumentos[3]}));
}

INSTANTIATE_TEST_SUITE_P(Bases, VentanaTest, testing::ValuesIn(BackendsDePrueba()), NombreBackend);

}  // namespace

namespace {

// The ways the README recommends, which keep the password off the command line altogether:
// each reaches the server with a parameter string that holds no password, or with none.
struct FormaSinPassword {
    const char* nombre;
    // Prepares the environment and the program folder; returns the arguments after --dry-run.
    QStringList (*prepara)(const BasePrueba& base, QProcessEnvironment& entorno);
};

void PrintTo(const FormaSinPassword& forma, std::ostream* os) {
    *os << forma.nombre;
}

bool Escribe(const QString& ruta, const QString& texto) {
    QFile archivo(ruta);
    // Owner-only permissions, because libpq ignores a password file that group or others can
    // access.
    return archivo.open(QIODevice::WriteOnly) && archivo.write(texto.toUtf8()) == texto.size() &&
           archivo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QStringList FuenteConSuPassword(const BasePrueba& base, QProcessEnvironment& entorno) {
    // The two ODBC drivers name the user and password keys differently. The parameter string
    // carries just the source's name, which the driver manager looks up in the file ODBCINI points
    // to.
    const bool postgres = base.backend() == Backend::Postgres;
    const QString fuente = QStringLiteral("remitos_con_su_clave");
    const QString archivo = base.EscribeFuente(
        fuente,
        {(postgres ? QStringLiteral("Username = ") : QStringLiteral("USER = ")) + base.Usuario(),
         (postgres ? QStringLiteral("Password = ") : QStringLiteral("PASSWORD = ")) +
             base.Password()});
    entorno.insert(QStringLiteral("ODBCINI"), archivo);
    return {QStringLiteral("@DbName=%1;").arg(fuente)};
}

QStringList ArchivoDePasswords(const BasePrueba& base, QProcessEnvironment& entorno) {
    const QString archivo = QDir(base.Carpeta()).filePath(QStringLiteral("pgpass"));
    // EXPECT and not ASSERT, which can't be used in a function that returns a value.
    EXPECT_TRUE(Escribe(
        archivo, QStringLiteral("%1:%2:%3:%4\n")
                     .arg(base.Servidor(), base.BaseDeDatos(), base.Usuario(), base.Password())));
    entorno.insert(QStringLiteral("PGPASSFILE"), archivo);
    return {QStringLiteral("@Server=%1; @DbName=%2; @Usuario=%3;")
                .arg(base.Servidor(), base.BaseDeDatos(), base.Usuario())};
}

QStringList DefectosDelIni(const BasePrueba& base, QProcessEnvironment&) {
    const ClsEntorno equipo;
    // The section joins the two names in upper case: "pc" and "ana" would give
    // [PC|ANABaseDeDatos]. The program gets no parameter string at all, so server, database, user
    // and password must come from here.
    const QString ini =
        QStringLiteral(
            "[%1|%2BaseDeDatos]\nServidor=%3\nDbName=%4\nUsuario=%5\n"
            "UserPassWord=%6\n")
            .arg(equipo.Nombre1().toUpper(), equipo.Nombre2().toUpper(), base.Servidor(),
                 base.BaseDeDatos(), base.Usuario(), base.Password());
    EXPECT_TRUE(Escribe(QDir(base.Carpeta()).filePath(QStringLiteral("CN000pr.INI")), ini));
    return {};
}

class SinPasswordTest : public testing::TestWithParam<std::tuple<Backend, FormaSinPassword>> {};

TEST_P(SinPasswordTest, LlegaAlServidor) {
    if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
    const auto [backend, forma] = GetParam();
    // The form is recognised by its function pointer; on other servers the combination is skipped,
    // not left out of the suite.
    if (forma.prepara == ArchivoDePasswords && backend != Backend::Postgres)
        GTEST_SKIP() << "PGPASSFILE es de PostgreSQL";
    auto base = BasePrueba::Crea(backend);
    if (!base) {
        // A null base may come with a skip already recorded; without one it counts as a failure,
        // so a missing database can't pass unnoticed.
        if (!IsSkipped()) ADD_FAILURE() << "sin base de prueba";
        return;
    }
    base->Ejecuta(QString::fromUtf8(kRemitos));
    QProcessEnvironment entorno = P::Entorno(*base);
    const QStringList argumentos =
        QStringList{QStringLiteral("--dry-run")} + forma.prepara(*base, entorno);
    // Guards the test's own premise before the program runs. It needs a non-empty password, since
    // every string contains the empty one.
    for (const QString& a : argumentos) ASSERT_FALSE(a.contains(base->Password()));
    const P::Salida s = P::Corre(argumentos, entorno);
    EXPECT_EQ(s.codigo, 0) << s.Todo();
    // Connected: the dry run's totals close its error stream, after its progress lines.
    static const QRegularExpression kTotales(
        QStringLiteral("(^|\n)Simulación: \\d+ remitos pendientes[^\n]*\n$"));
    EXPECT_TRUE(kTotales.match(QString::fromUtf8(s.errores)).hasMatch()) << s.Todo();
}

INSTANTIATE_TEST_SUITE_P(
    Formas, SinPasswordTest,
    testing::Combine(testing::ValuesIn(ServidoresDePrueba()),
                     testing::Values(FormaSinPassword{"Fuente", FuenteConSuPassword},
                                     FormaSinPassword{"PgPass", ArchivoDePasswords},
                                     FormaSinPassword{"Ini", DefectosDelIni})),
    [](const auto& info) {
        // NombreBackend expects the info of a suite whose parameter is the backend alone, so one
        // is built from the tuple's first element. The form's name is appended to keep names
        // unique across the combinations.
        return NombreBackend({std::get<0>(info.param), info.index}) +
               std::get<1>(info.param).nombre;
    });

}  // namespace
