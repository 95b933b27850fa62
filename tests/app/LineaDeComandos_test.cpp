/*
 * Checks the program's command line on two levels. Tables of argument lists go straight to
 * LineaDeComandos::Interpreta, and the resulting mode, parameter string and error text are
 * compared in-process. The built executable is then started through ProgramaEnProceso, and its
 * exit status, stdout, stderr and the files it leaves are compared. The process tests skip
 * themselves when the executable has not been built, so a passing run without it covers the
 * parsing alone. Each process test works on a database or temporary folder of its own, so the
 * tests can run in any order.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "app/LineaDeComandos.h"
#include "app/PantallaVirtual.h"
#include "support/BasePrueba.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// The command line as a shell user meets it: options, --help, --version, exit statuses, and
// a password that never comes back out.
namespace {

namespace P = ProgramaEnProceso;
using Modo = LineaDeComandos::Modo;
using namespace RemitosDePrueba;

// One row of the parsing table. The mode decides which of the text fields are read: parametros for
// a line that parses, enError and nuncaEnError for a usage error. The field of the other branch
// may be null or "" because it is not looked at.
struct CasoLinea {
    const char* nombre;
    QStringList argumentos;
    Modo modo;
    const char* parametros;    // for every mode but ErrorDeUso
    // Must be set in every ErrorDeUso row: a null would turn into an empty string, which any
    // message contains, and the check would pass whatever the text says.
    const char* enError;       // for ErrorDeUso: part of the message
    const char* nuncaEnError;  // for ErrorDeUso: must not be in it
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CasoLinea. Without it a failing row would be printed as raw bytes instead of by its name.
void PrintTo(const CasoLinea& caso, std::ostream* os) {
    *os << caso.nombre;
}

class InterpretaTest : public testing::TestWithParam<CasoLinea> {};

// Rows split on the expected mode, not on the one obtained. If the parser returns the wrong mode,
// the first expectation fails and the checks that follow still belong to what the row intended.
TEST_P(InterpretaTest, SeparaOpcionesYCadena) {
    const CasoLinea& c = GetParam();
    const LineaDeComandos linea = LineaDeComandos::Interpreta(c.argumentos);
    EXPECT_EQ(linea.modo, c.modo);
    if (c.modo != Modo::ErrorDeUso) {
        // Options are taken out and the remaining arguments are joined with one space. For
        // example, "--batch", "@DbName=", "/tmp/b.db;", "@Usuario=ana;" leaves "@DbName=
        // /tmp/b.db; @Usuario=ana;", including the space after the equals sign that the shell's
        // splitting caused.
        EXPECT_EQ(linea.parametros, QString::fromUtf8(c.parametros));
        // The undo of a dry run only reads; the runs' list too.
        EXPECT_EQ(linea.SoloLee(), c.modo == Modo::Simulacion || c.modo == Modo::Corridas ||
                                       (c.modo == Modo::Deshacer && linea.opciones.simular));
        // Ends the test for lines that parse: their rows have a null enError, so the checks below
        // would mean nothing for them.
        return;
    }
    // The error field holds the bare message, while TextoErrorDeUso() also carries the pointer to
    // --help. Matching only a part lets the rest of the wording change without touching the table.
    EXPECT_TRUE(linea.error.contains(QString::fromUtf8(c.enError))) << linea.error.toStdString();
    // The null test is needed: converted to an empty string, a null would be found in every text
    // and EXPECT_FALSE would fail for rows that have nothing to hide.
    if (c.nuncaEnError) {
        EXPECT_FALSE(linea.TextoErrorDeUso().contains(QString::fromUtf8(c.nuncaEnError)))
            << linea.TextoErrorDeUso().toStdString();
    }
    // The text must bring no line break of its own, because the process test further down counts
    // exactly one newline on stderr for a usage error.
    EXPECT_FALSE(linea.TextoErrorDeUso().contains(u'\n'));
    EXPECT_TRUE(linea.TextoErrorDeUso().endsWith(QStringLiteral("(vea: remitos-stock --help)")));
}

// The rows repeat this text as a literal in their expected result, since parametros is a const
// char*. A change here has to be made in those rows as well.
const QString kCadena = QStringLiteral("@DbName=/tmp/b.db;");

// The rows fix the precedence: help beats every other option beside it, a dry run beats --batch,
// and --dry-run with --deshacer stays Deshacer with opciones.simular set. An unknown option is
// quoted only up to its equals sign. When it follows an unfinished value it is not quoted at all
// but given by position, counted from 1: in "--batch", the string, "@Password=",
// "--Clave-Secreta-91" the last is argument 4. The lambda at the end makes nombre the test's name,
// so it must be unique and consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Casos, InterpretaTest,
    testing::Values(
        CasoLinea{"Vacia", {}, Modo::Ventana, "", nullptr, nullptr},
        CasoLinea{"SoloCadena", {kCadena}, Modo::Ventana, "@DbName=/tmp/b.db;", nullptr, nullptr},
        CasoLinea{"CadenaEnVariosArgumentos",
                  {"--batch", "@DbName=", "/tmp/b.db;", "@Usuario=ana;"},
                  Modo::Lote,
                  "@DbName= /tmp/b.db; @Usuario=ana;",
                  nullptr,
                  nullptr},
        CasoLinea{"OpcionTrasLaCadena",
                  {kCadena, "--batch"},
                  Modo::Lote,
                  "@DbName=/tmp/b.db;",
                  nullptr,
                  nullptr},
        CasoLinea{"Simulacion",
                  {"--dry-run", kCadena},
                  Modo::Simulacion,
                  "@DbName=/tmp/b.db;",
                  nullptr,
                  nullptr},
        CasoLinea{"SimularEnCastellano",
                  {"--simular", kCadena},
                  Modo::Simulacion,
                  "@DbName=/tmp/b.db;",
                  nullptr,
                  nullptr},
        CasoLinea{"SimulacionGanaALote",
                  {"--batch", "--dry-run", kCadena},
                  Modo::Simulacion,
                  "@DbName=/tmp/b.db;",
                  nullptr,
                  nullptr},
        CasoLinea{
            "AyudaGana", {"--batch", "--help", "--version"}, Modo::Ayuda, "", nullptr, nullptr},
        CasoLinea{"Version", {"--version"}, Modo::Version, "", nullptr, nullptr},
        CasoLinea{"Corridas",
                  {"--corridas", kCadena},
                  Modo::Corridas,
                  "@DbName=/tmp/b.db;",
                  nullptr,
                  nullptr},
        CasoLinea{
            "Runs", {"--runs", kCadena}, Modo::Corridas, "@DbName=/tmp/b.db;", nullptr, nullptr},
        CasoLinea{"Deshacer",
                  {"--deshacer", kCadena},
                  Modo::Deshacer,
                  "@DbName=/tmp/b.db;",
                  nullptr,
                  nullptr},
        CasoLinea{"UndoConId",
                  {"--undo=20270102-134934-495", kCadena},
                  Modo::Deshacer,
                  "@DbName=/tmp/b.db;",
                  nullptr,
                  nullptr},
        CasoLinea{"SimularDeshacer",
                  {"--dry-run", "--deshacer", kCadena},
                  Modo::Deshacer,
                  "@DbName=/tmp/b.db;",
                  nullptr,
                  nullptr},
        CasoLinea{"IdQueNoEsDeCorrida",
                  {"--deshacer=../x", kCadena},
                  Modo::ErrorDeUso,
                  "",
                  "--deshacer=ID",
                  nullptr},
        CasoLinea{"CorridasConLote",
                  {"--corridas", "--batch", kCadena},
                  Modo::ErrorDeUso,
                  "",
                  "--corridas no se combina",
                  nullptr},
        CasoLinea{"DeshacerConLote",
                  {"--deshacer", "--batch", kCadena},
                  Modo::ErrorDeUso,
                  "",
                  "--deshacer no se combina",
                  nullptr},
        CasoLinea{"CsvSinSimulacion",
                  {"--formato=csv", "--batch", kCadena},
                  Modo::ErrorDeUso,
                  "",
                  "--formato vale solo con --dry-run",
                  nullptr},
        CasoLinea{"FormatoDesconocido",
                  {"--dry-run", "--formato=xml", kCadena},
                  Modo::ErrorDeUso,
                  "",
                  "--formato: sql o csv",
                  nullptr},
        CasoLinea{"JsonSinLote",
                  {"--resumen=json", kCadena},
                  Modo::ErrorDeUso,
                  "",
                  "--resumen vale solo con --batch",
                  nullptr},
        // Given with the mode it needs, an option is refused for the other mode beside it.
        CasoLinea{"CsvAlSimularDeshacer",
                  {"--dry-run", "--formato=csv", "--deshacer", kCadena},
                  Modo::ErrorDeUso,
                  "",
                  "--formato no se combina con --deshacer",
                  nullptr},
        CasoLinea{"JsonConLoteYSimulacion",
                  {"--batch", "--dry-run", "--resumen=json", kCadena},
                  Modo::ErrorDeUso,
                  "",
                  "--resumen no se combina con --dry-run",
                  nullptr},
        CasoLinea{"CsvConSimulacion",
                  {"--dry-run", "--formato=csv", kCadena},
                  Modo::Simulacion,
                  "@DbName=/tmp/b.db;",
                  nullptr,
                  nullptr},
        CasoLinea{"FinDeOpciones",
                  {"--batch", "--", "@Password=--batch;"},
                  Modo::Lote,
                  "@Password=--batch;",
                  nullptr,
                  nullptr},
        CasoLinea{"OpcionesDelToolkitPasan",
                  {"-platform", "offscreen", kCadena},
                  Modo::Ventana,
                  "-platform offscreen @DbName=/tmp/b.db;",
                  nullptr,
                  nullptr},
        CasoLinea{"Desconocida",
                  {"--bacth", kCadena},
                  Modo::ErrorDeUso,
                  nullptr,
                  "opción desconocida: --bacth",
                  nullptr},
        CasoLinea{"DesconocidaTrasLaCadena",
                  {"--batch", kCadena, "--rapido"},
                  Modo::ErrorDeUso,
                  nullptr,
                  "opción desconocida: --rapido",
                  nullptr},
        CasoLinea{"ValorDeOpcionNoSeRepite",
                  {"--batch=Clave-Secreta-91"},
                  Modo::ErrorDeUso,
                  nullptr,
                  "opción desconocida: --batch",
                  "Clave-Secreta-91"},
        CasoLinea{"AyudaCorta", {"-h"}, Modo::Ayuda, "", nullptr, nullptr},
        CasoLinea{"AyudaCortaTrasLaCadena",
                  {"--batch", kCadena, "-h"},
                  Modo::Ayuda,
                  "@DbName=/tmp/b.db;",
                  nullptr,
                  nullptr},
        // After "--" it is text of the parameter string, like any other argument.
        CasoLinea{
            "GuionHTrasFinDeOpciones", {"--batch", "--", "-h"}, Modo::Lote, "-h", nullptr, nullptr},
        // A password written with spaces around its equals sign, unquoted, lands in an
        // argument of its own that looks like an option.
        CasoLinea{"DentroDeUnValorNoSeRepite",
                  {"--batch", kCadena, "@Password=", "--Clave-Secreta-91", ";"},
                  Modo::ErrorDeUso,
                  nullptr,
                  "opción desconocida en el argumento 4",
                  "Clave-Secreta-91"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Fixture for calls that print something and quit. They get an empty folder through their
// environment, so a test can tell whether the program left anything in it.
class InformativasTest : public testing::Test {
  protected:
    // A skip or a failed assertion in SetUp keeps googletest from running the test body, so the
    // bodies can rely on both the executable and the folder being there.
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        ASSERT_TRUE(carpeta_.isValid());
    }
    P::Salida Corre(const QStringList& argumentos) {
        return P::Corre(argumentos, P::Entorno(carpeta_.path()));
    }
    // googletest builds a new fixture object for each test and QTemporaryDir deletes its folder on
    // destruction, so no test sees files from another.
    QTemporaryDir carpeta_;
};

// Runs the help twice, in its long and short form, and compares the outputs byte for byte. The
// content checks then need to look at one of them only.
TEST_F(InformativasTest, AyudaConClavesEjemplosVariablesYEstados) {
    const P::Salida s = Corre({QStringLiteral("--help")});
    // -h says the same, even with a parameter string beside it.
    const P::Salida corta = Corre({QStringLiteral("-h"), QStringLiteral("@DbName=/tmp/b.db;")});
    EXPECT_EQ(corta.codigo, 0) << corta.Todo();
    EXPECT_EQ(corta.salida, s.salida);
    // Fatal, unlike the checks around it: after a failed start there would be no help text, and
    // each fragment below would add a failure of its own.
    ASSERT_EQ(s.codigo, 0) << s.Todo();
    EXPECT_TRUE(s.errores.isEmpty()) << s.Todo();
    const QString ayuda = QString::fromUtf8(s.salida);
    EXPECT_TRUE(ayuda.startsWith(QStringLiteral("Uso: remitos-stock ")));
    // The fragments pin layout as well as words. The examples end in a newline, so nothing may
    // follow them on their line; "\n  0  " to "\n  4  " require each exit status at the start of a
    // line with two spaces of indent; and "la ventana\n     se cerró" fixes where that sentence
    // wraps. Rewrapping the help text means updating this list.
    for (const char* texto :
         {"@Server",
          "@DbName",
          "@Usuario",
          "@Password",
          "@ParametroAdicional",
          "@Menu",
          "@UsuarioLogeado",
          "@Caja",
          "--batch",
          "--dry-run",
          "--version",
          "remitos-stock --batch \"@DbName=/ruta/empresa.db;\"\n",
          "remitos-stock --batch \"@DbName=EMPRESA; @Usuario=admin; @Password=...;\"\n",
          "REMITOS_CARPETA",
          "REMITOS_DRIVER_ODBC",
          "REMITOS_ORDEN_FECHA",
          "REMITOS_PAGINA_CODIGOS",
          "REMITOS_USUARIO_BD",
          "REMITOS_PASSWORD_BD",
          "Abortar",
          "Interrumpir",
          "CN000pr.INI",
          "DbName",
          "UserPassWord",
          "\"=\", que se quita",
          "el nombre de una clave",
          "@Usuario va antes que @UsuarioLogeado",
          "QT_QPA_PLATFORM=offscreen",
          "la ventana\n     se cerró",
          "\n  0  ",
          "\n  1  ",
          "\n  2  ",
          "\n  3  ",
          "\n  4  "})
        EXPECT_TRUE(ayuda.contains(QString::fromUtf8(texto))) << texto;
    // The text was decoded from UTF-8 first, so an accented letter such as "ó" counts as one
    // character towards the 100 and not as two bytes.
    for (const QString& linea : ayuda.split(u'\n'))
        EXPECT_LE(linea.size(), 100) << linea.toStdString();
    // Asking for help must leave the folder as empty as it was created.
    EXPECT_TRUE(Archivos(carpeta_.path()).isEmpty());
}

TEST_F(InformativasTest, Version) {
    const P::Salida s = Corre({QStringLiteral("--version")});
    EXPECT_EQ(s.codigo, 0);
    // The version macro is a string literal joined to its neighbours at compile time. Comparing
    // the whole output, not a part, also rules out any extra line on stdout.
    EXPECT_EQ(s.salida, QByteArray("remitos-stock " REMITOS_VERSION "\n"));
    EXPECT_TRUE(s.errores.isEmpty()) << s.Todo();
}

// Each exit status, from the program started as a shell starts it. %BASE% is a database
// file with the fixture's vouchers, %FALTA% a file that does not exist.
struct CasoSalida {
    const char* nombre;
    QStringList argumentos;
    // SQL run on the new database before the program starts; null leaves the database as
    // BasePrueba::Crea() made it.
    const char* datos;
    int codigo;
    // Looked for in stderr for successful runs too: the "Bien" row expects the closing "Proceso
    // Finalizado!" line there with status 0.
    const char* enErrores;
    bool pantalla = false;  // an offscreen display, for the window
};

void PrintTo(const CasoSalida& caso, std::ostream* os) {
    *os << caso.nombre;
}

class CodigoSalidaTest : public testing::TestWithParam<CasoSalida> {};

// Each row gets a fresh SQLite database, has its placeholders replaced by real paths, and runs the
// program once. Status, stderr and the absent file are checked for all rows; runs that end for
// usage or for lack of a connection must also have left no trace.
TEST_P(CodigoSalidaTest, TerminaConSuEstado) {
    const CasoSalida& c = GetParam();
    if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
    auto base = BasePrueba::Crea(Backend::Sqlite);
    ASSERT_TRUE(base);
    if (c.datos) base->Ejecuta(QString::fromUtf8(c.datos));
    // Sits beside the real database, in a folder that does exist. SQLite by default creates a
    // missing file when opening it, so a careless open would succeed here and be caught by the
    // existence check below.
    const QString falta = QFileInfo(base->BaseDeDatos()).path() + QStringLiteral("/falta.db");
    QStringList argumentos;
    // Loops over copies, because replace() edits the string in place and the row itself is const.
    // "@DbName=%BASE%;" becomes "@DbName=" plus the path of this run's database and ";".
    for (QString a : c.argumentos)
        argumentos << a.replace(QStringLiteral("%BASE%"), base->BaseDeDatos())
                          .replace(QStringLiteral("%FALTA%"), falta);
    QProcessEnvironment entorno = P::Entorno(base->Carpeta());
    // As from cron: no session, so no runtime folder, whose absence the toolkit would report
    // on a line of its own.
    entorno.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (c.pantalla) entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const P::Salida s = P::Corre(argumentos, entorno, 30000);
    EXPECT_EQ(s.codigo, c.codigo) << s.Todo();
    EXPECT_TRUE(s.errores.contains(c.enErrores)) << s.Todo();
    EXPECT_FALSE(QFile::exists(falta)) << "la base que falta no se crea";
    // Takes the expected status from the row, so a program that wrongly goes on to work fails here
    // as well as on the status check.
    if (c.codigo == CodigoSalida::Uso || c.codigo == CodigoSalida::SinConexion) {
        // One line says why; nothing started: no log, no consultas.cvx, no key.
        EXPECT_EQ(s.errores.count('\n'), 1) << s.Todo();
        EXPECT_TRUE(s.salida.isEmpty()) << s.Todo();
        EXPECT_TRUE(Archivos(base->Carpeta()).isEmpty())
            << Archivos(base->Carpeta()).join(u' ').toStdString();
        EXPECT_TRUE(Configuracion(*base).isEmpty());
    }
}

// Pairs of rows show what decides the status. The same kConRechazo data gives 4 with --batch and 0
// with --dry-run, which writes nothing. A missing file gives 3 in batch but 2 for the offscreen
// window, as the platform is checked before the connection. An unknown option is reported ahead of
// the offscreen platform. A missing parameter string counts as no connection, not as a usage
// error.
INSTANTIATE_TEST_SUITE_P(
    Casos, CodigoSalidaTest,
    testing::Values(
        CasoSalida{"Bien", {"--batch", "@DbName=%BASE%;"}, kRemitos, 0, "\nProceso Finalizado!\n"},
        CasoSalida{"SentenciaRechazada",
                   {"--batch", "@DbName=%BASE%;"},
                   kConRechazo,
                   4,
                   "1 remito(s) rechazado(s)"},
        CasoSalida{"SimulacionBien",
                   {"--dry-run", "@DbName=%BASE%;"},
                   kConRechazo,
                   0,
                   "no se escribió nada"},
        CasoSalida{"OpcionDesconocida",
                   {"--bacth", "@DbName=%BASE%;"},
                   kRemitos,
                   2,
                   "opción desconocida: --bacth"},
        CasoSalida{"OpcionDesconocidaNoAbreLaVentana",
                   {"@DbName=%BASE%;", "--rapido"},
                   kRemitos,
                   2,
                   "opción desconocida: --rapido",
                   true},
        CasoSalida{"VentanaSinPantalla", {"@DbName=%BASE%;"}, kRemitos, 2, "--batch"},
        CasoSalida{
            "SinArchivo", {"--batch", "@DbName=%FALTA%;"}, nullptr, 3, "No existe el archivo"},
        CasoSalida{"SimulacionSinArchivo",
                   {"--dry-run", "@DbName=%FALTA%;"},
                   nullptr,
                   3,
                   "No existe el archivo"},
        // Offscreen nobody sees the window: the program does not wait on it, and does not
        // even connect.
        CasoSalida{"VentanaEnOffscreen",
                   {"@DbName=%BASE%;"},
                   kRemitos,
                   2,
                   "la plataforma \"offscreen\" (QT_QPA_PLATFORM) no muestra la ventana",
                   true},
        CasoSalida{"VentanaEnOffscreenSinArchivo",
                   {"@DbName=%FALTA%;"},
                   nullptr,
                   2,
                   "no muestra la ventana",
                   true},
        CasoSalida{"SinCadena", {"--batch"}, nullptr, 3, "\"@DbName=/ruta/base.db;\""}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A password given on the command line is never printed, whatever goes wrong.
class PasswordTest : public PruebaConBase {};

// Collects the cases for the current backend first, then runs them all through the same two
// checks. The cases differ in where the run ends: at parsing, at the connection, at login or after
// a successful run.
TEST_P(PasswordTest, NingunaSalidaLaMuestra) {
    if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
    const QString clave = QStringLiteral("Clave-Secreta-91");
    struct Caso {
        QStringList argumentos;
        int codigo;
    };
    std::vector<Caso> casos;
    // The window's cases run on a display of their own, from a terminal: stderr is read there,
    // so the line says it and no box waits.
    PantallaVirtual pantalla;
    // The window cases need both a virtual display and the "script" utility, which provides the
    // terminal. If either is lacking they are left out and the other cases still run.
    const bool conVentana =
        pantalla.Lista() && !QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty();
    // Adds the same parameter string once per way of starting: --batch, --dry-run and, as the
    // empty option, the window. One call therefore gives three cases, or two when conVentana is
    // false.
    const auto conCada = [&](const QString& cadena, int codigo) {
        for (const char* opcion : {"--batch", "--dry-run", ""})
            if (*opcion || conVentana)
                casos.push_back({*opcion ? QStringList{QString::fromLatin1(opcion), cadena}
                                         : QStringList{cadena},
                                 codigo});
    };
    if (GetParam() == Backend::Sqlite) {
        const QString falta = QFileInfo(Base().BaseDeDatos()).path() + QStringLiteral("/falta.db");
        conCada(QStringLiteral("@DbName=%1; @Usuario=ana; @Password=%2;").arg(falta, clave), 3);
        // A run that succeeds: the password must stay out of the ordinary output too, not just out
        // of error messages.
        casos.push_back(
            {{QStringLiteral("--batch"),
              QStringLiteral("@DbName=%1; @Password=%2;").arg(Base().BaseDeDatos(), clave)},
             0});
        // The password arrives in an argument of its own that looks like an option, so the run
        // ends as a usage error, whose message must not quote it.
        casos.push_back({{QStringLiteral("--batch"), QStringLiteral("@Password="),
                          QStringLiteral("--") + clave, QStringLiteral(";")},
                         2});
    } else {
        // Server, database and user are the fixture's real ones and only the password is wrong, so
        // it is the login that fails.
        conCada(QStringLiteral("@Server=%1; @DbName=%2; @Usuario=%3; @Password=%4;")
                    .arg(Base().Servidor(), Base().BaseDeDatos(), Base().Usuario(), clave),
                3);
        // Points at a loopback port where no server is expected, so the failure comes from the
        // connection itself, before any password could be judged.
        conCada(QStringLiteral("@Server=127.0.0.1:1; @DbName=%1; @Usuario=%2; @Password=%3;")
                    .arg(Base().BaseDeDatos(), Base().Usuario(), clave),
                3);
    }
    const QProcessEnvironment entorno = P::Entorno(Base().Carpeta());
    for (const Caso& caso : casos) {
        // A case counts as a window case when its first argument is not an option, as in
        // "@DbName=...". Cases for the other modes must therefore put their option first.
        const bool ventana = !caso.argumentos.first().startsWith(QStringLiteral("--"));
        const P::Salida s =
            ventana ? CorreEnTerminal(caso.argumentos, pantalla.Entorno(Base().Carpeta()), 30000)
                    : P::Corre(caso.argumentos, entorno, 30000);
        // Shows that the run ended where the case meant it to. Without this, a program that
        // stopped early for another reason would pass the check below simply by having said
        // little.
        EXPECT_EQ(s.codigo, caso.codigo) << caso.argumentos.join(u' ').toStdString() << "\n"
                                         << s.Todo();
        EXPECT_FALSE(s.salida.contains(clave.toUtf8()) || s.errores.contains(clave.toUtf8()))
            << s.Todo();
    }
}

// Runs the test once per backend that BackendsDePrueba() returns; the branch on GetParam() in the
// body then picks the file cases or the server cases.
INSTANTIATE_TEST_SUITE_P(Bases, PasswordTest, testing::ValuesIn(BackendsDePrueba()), NombreBackend);

}  // namespace
