/*
 * Tests the start-up from its text helpers up to whole runs. The first part cuts parameter strings
 * and numbers by calling the ModGlobal functions directly. ArranqueTest then runs IniciaSistema in
 * a temporary folder without a usable database, so that a run ends at the connection and the
 * values left behind show which steps came before it. ArranqueConBaseTest repeats the run on the
 * fixture's database, where the command time-out, connection string, query file and options
 * follow. Both fixtures keep one system at a time, and a test that needs no leftovers from an
 * earlier run makes a new one with NuevoSistema.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "components/ClsAplicacion.h"
#include "components/ClsConsultas.h"
#include "components/ClsDatos.h"
#include "components/ClsEntorno.h"
#include "components/ClsUtil.h"
#include "components/soporte/Ajustes.h"
#include "components/soporte/ErrorSistema.h"
#include "components/soporte/PaginaDeCodigos.h"
#include "components/soporte/Plataforma.h"
#include "services/ModGlobal.h"
#include "services/Parametros.h"
#include "support/BasePrueba.h"

namespace {

// Builds the INI section name the start-up looks for: names ab and cd give AB|CD.
QString SeccionIniDelEntorno() {
    const ClsEntorno entorno;
    return entorno.Nombre1().toUpper() + u'|' + entorno.Nombre2().toUpper();
}

// The INI file in the code page the system reads it in.
void EscribeIniEn(const QString& carpeta, const QString& texto, PaginaDeCodigos pagina) {
    QFile ini(carpeta + QStringLiteral("/CN000pr.INI"));
    // A failed ASSERT leaves only this function; the caller goes on with the failure recorded and
    // the file missing or old.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(ATextoAnsi(texto, pagina));
}

// ---- The parameter string, cut without the rest of the start-up ----

struct CasoCadena {
    const char* nombre;
    QString cadena;
    // Expected values, filled by position in the cases below. They share one type, so two swapped
    // values would still compile.
    QString adicional, menu, servidor, base, usuario, password, logeado, caja;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const CasoCadena& caso, std::ostream* os) {
    *os << caso.nombre;
}

class CortaParametrosTest : public ::testing::TestWithParam<CasoCadena> {
  protected:
    const ClsUtil util_;
};

TEST_P(CortaParametrosTest, GivesEachKeyItsValue) {
    const CasoCadena& caso = GetParam();
    // Both start empty, so an empty expectation below means the key gave nothing.
    ModGlobal::ValoresConexion v;
    ModGlobal::Valores m;
    ModGlobal::CortaParametros(util_, caso.cadena, v, m);
    EXPECT_EQ(m.ParametroAdicional, caso.adicional);
    EXPECT_EQ(m.Menu, caso.menu);
    EXPECT_EQ(v.servidor, caso.servidor);
    EXPECT_EQ(v.baseDeDatos, caso.base);
    EXPECT_EQ(v.usuario, caso.usuario);
    EXPECT_EQ(v.password, caso.password);
    EXPECT_EQ(m.UsuarioLogeado, caso.logeado);
    EXPECT_EQ(m.Caja, caso.caja);
}

// A value runs from the key to the next semicolon; its equals signs and outer spaces go, so ==p=w=
// gives pw while a b keeps its inner space. Keys match in either case, and the first match wins.
// That holds inside a longer key too: @Usuario is first found in @UsuarioLogeado=ana, which leaves
// Logeadoana as the user, whereas with @Usuario=u in front the user is u. In the default form the
// text after the last semicolon belongs to no key.
INSTANTIATE_TEST_SUITE_P(
    Cadenas, CortaParametrosTest,
    ::testing::Values(
        CasoCadena{"MixedCaseNoSpaces",
                   "@ParametroAdicional=pa;@Menu=m;@Server=srv;@DbName=db;@Usuario=u;"
                   "@Password=p;@UsuarioLogeado=ul;@Caja=3;",
                   "pa", "m", "srv", "db", "u", "p", "ul", "3"},
        CasoCadena{"LowerCaseSpacesAroundEquals",
                   "@parametroadicional = pa ; @menu =m; @server= srv ;@dbname = db;"
                   "@usuario  =  u ;@password = p;@usuariologeado=ul ;@CAJA = 3;",
                   "pa", "m", "srv", "db", "u", "p", "ul", "3"},
        CasoCadena{"AnyOrderAndTextOutsideKeys",
                   "basura @Caja=7; x @Password==p=w=; @DbName=a b;fin", "", "", "", "a b", "",
                   "pw", "", "7"},
        CasoCadena{"UsuarioLogeadoFirstFeedsTheUser", "@UsuarioLogeado=ana; @Usuario=u;", "", "",
                   "", "", "Logeadoana", "", "ana", ""},
        CasoCadena{"UsuarioFirst", "@Usuario=u; @UsuarioLogeado=ana;", "", "", "", "", "u", "",
                   "ana", ""},
        CasoCadena{"FirstOccurrenceOnly", "@Menu=uno; @MENU=dos;", "", "uno", "", "", "", "", "",
                   ""},
        CasoCadena{"KeyAtEndWithoutSemicolonStaysEmpty", "@Menu=m; @Caja=5", "", "m", "", "", "",
                   "", "", ""},
        CasoCadena{"ServerKeepsItsSlash", "@Server=maquina/instancia;", "", "", "maquina/instancia",
                   "", "", "", "", ""},
        CasoCadena{"EmptyValueAndNoEquals", "@Menu;@Caja=;", "", "", "", "", "", "", "", ""},
        CasoCadena{"DefaultStringForm",
                   "@server=; @dbname= base; @usuario= Corvane; @Password= brenzac; "
                   "@ParametroAdicional=; @Caja=1;alfa@",
                   "", "", "", "base", "Corvane", "brenzac", "", "1"}));

TEST(CortaClave, KeyWithoutSemicolonKeepsPreviousContentCleaned) {
    const ClsUtil util;
    ModGlobal::ValoresConexion v;
    // The key is present but has no semicolon: the old content is kept, yet still loses its equals
    // signs and outer spaces, so this becomes previo.
    v.usuario = QStringLiteral(" =previo= ");
    ModGlobal::Valores m;
    m.Caja = QStringLiteral("9");
    ModGlobal::CortaParametros(util, QStringLiteral("@Caja=1 ;@Usuario=nuevo"), v, m);
    EXPECT_EQ(v.usuario, QStringLiteral("previo"));
    EXPECT_EQ(m.Caja, QStringLiteral("1"));

    // Caja is present without a semicolon and keeps its 1; Usuario is absent and is emptied. The
    // two situations must stay distinct.
    ModGlobal::CortaParametros(util, QStringLiteral("@Caja=2"), v, m);
    EXPECT_EQ(m.Caja, QStringLiteral("1"));
    EXPECT_TRUE(v.usuario.isEmpty()) << "a key that does not appear gives an empty value";
}

struct CasoDesborde {
    const char* nombre;
    qsizetype relleno;     // characters before the key
    qsizetype largoValor;  // characters between "@Menu" and ";" (-1: no ";")
    bool desborda;
};

void PrintTo(const CasoDesborde& caso, std::ostream* os) {
    *os << caso.nombre;
}

class DesbordeTest : public ::testing::TestWithParam<CasoDesborde> {};

// Positions and lengths are 16-bit signed integers: 32767 is the last one that fits.
TEST_P(DesbordeTest, PositionsAndLengthsBeyond32767Overflow) {
    const ClsUtil util;
    const CasoDesborde& caso = GetParam();
    // Positions count from one: 32766 spaces put the key at 32767, and one more space puts it out
    // of range.
    QString cadena = QString(caso.relleno, u' ') + QStringLiteral("@Menu");
    // No equals sign is added and x is not trimmed, so the value's length is exactly largoValor.
    if (caso.largoValor >= 0) cadena += QString(caso.largoValor, u'x') + u';';
    QString valor = QStringLiteral("previo");
    try {
        ModGlobal::CortaClave(util, cadena, QStringLiteral("@Menu"), valor);
        EXPECT_FALSE(caso.desborda) << "no overflow raised";
    } catch (const ErrorSistema& error) {
        EXPECT_TRUE(caso.desborda) << error.what();
        EXPECT_EQ(error.numero, NroError::Desbordamiento);
    }
    if (caso.desborda) return;
    if (caso.largoValor >= 0)
        EXPECT_EQ(valor.size(), caso.largoValor);
    else
        EXPECT_EQ(valor, QStringLiteral("previo"));
}

// A length of 32767 passes and 32768 does not. A missing semicolon changes the limit for
// positions: a key at 32766 overflows without one, though a key at 32767 followed by a value and
// its semicolon is accepted.
INSTANTIATE_TEST_SUITE_P(Limites, DesbordeTest,
                         ::testing::Values(CasoDesborde{"KeyAtLastPosition", 32766, 1, false},
                                           CasoDesborde{"KeyBeyondLastPosition", 32767, 1, true},
                                           CasoDesborde{"LongestValue", 0, 32767, false},
                                           CasoDesborde{"ValueTooLong", 0, 32768, true},
                                           CasoDesborde{"NearKeyWithoutSemicolon", 100, -1, false},
                                           CasoDesborde{"FarKeyWithoutSemicolon", 32765, -1,
                                                        true}));

TEST(TextoTrasBarra, TakesThePartAfterTheFirstSlash) {
    // Without a slash the whole text comes back, with nothing after it the result is empty, and
    // further slashes and all spaces are kept.
    const std::pair<QString, QString> casos[] = {{"maquina/instancia", "instancia"},
                                                 {"maquina/", ""},
                                                 {"maquina", "maquina"},
                                                 {"/a/b", "a/b"},
                                                 {"", ""},
                                                 {" a / b ", " b "}};
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(ModGlobal::TextoTrasBarra(texto), esperado) << texto.toStdString();
}

TEST(NumeroInicial, ReadsTheLeadingNumber) {
    // Spaces are skipped even between digits, so 1 5 reads as 15. Reading stops at the first
    // character that cannot continue the number: 7.25.1 gives 7.25, and the e of 2e is dropped for
    // want of digits. Text that starts with no number gives 0, not an error.
    const std::pair<QString, double> casos[] = {
        {"1", 1.0},  {" 2.5x", 2.5}, {"abc", 0.0},    {"", 0.0},   {"-3", -3.0},
        {"+4", 4.0}, {".5", 0.5},    {"1e3", 1000},   {"2e", 2.0}, {"1 5", 15.0},
        {"x1", 0.0}, {"-", 0.0},     {"7.25.1", 7.25}};
    for (const auto& [texto, esperado] : casos)
        EXPECT_DOUBLE_EQ(ModGlobal::NumeroInicial(texto), esperado) << texto.toStdString();
}

TEST(RecortaEspacios, TrimsSpacesOnly) {
    EXPECT_EQ(ModGlobal::RecortaEspacios(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    // Tabs count as content, unlike in QString::trimmed, which would remove them.
    EXPECT_EQ(ModGlobal::RecortaEspacios(QStringLiteral("\ta\t")), QStringLiteral("\ta\t"));
    EXPECT_TRUE(ModGlobal::RecortaEspacios(QStringLiteral("    ")).isEmpty());
}

// ---- The start-up with its real components, in a program folder of its own ----

// Each test has a system of its own, whose program folder is the test's folder and whose
// delivered database user and password are known.
class ArranqueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(carpeta_.isValid());
        NuevoSistema();
    }

    // Replaces the test's system by a fresh one with the same settings.
    void NuevoSistema() {
        sistema_.reset();
        // The folder and the default user and password are overridden after reading the
        // environment, so the expected values do not depend on the machine.
        Ajustes ajustes = Ajustes::DesdeEntorno();
        ajustes.carpetaPrograma = carpeta_.path();
        ajustes.usuarioBdDefecto = QStringLiteral("Corvane");
        ajustes.passwordBdDefecto = QStringLiteral("brenzac");
        sistema_ = std::make_unique<ModGlobal::Sistema>(std::move(ajustes));
    }
    // References obtained here die with the system, so they have to be asked for again after
    // NuevoSistema.
    ModGlobal::Sistema& Sistema() { return *sistema_; }
    ModGlobal::Valores& Modulo() { return sistema_->Modulo(); }
    ClsDatos& Datos() { return sistema_->Datos(); }

    static QString SeccionIni() { return SeccionIniDelEntorno(); }
    QString Ruta(const QString& nombre) const { return carpeta_.filePath(nombre); }
    QString CarpetaConBarra() const { return carpeta_.path() + u'/'; }

    void EscribeIni(const QString& texto) {
        EscribeIniEn(carpeta_.path(), texto, sistema_->LosAjustes().pagina);
    }
    void EscribeIniBarras(const QString& lineaFlat) {
        // The file is rewritten whole, so an empty line leaves the section there with no entries
        // and no database section.
        EscribeIni(u'[' + SeccionIni() + QStringLiteral("]\r\n") + lineaFlat +
                   QStringLiteral("\r\n"));
    }

    // Runs the start-up; true when it ended the program.
    bool Arranca(bool usarIni, const QString& parametros) {
        try {
            ModGlobal::IniciaSistema(Sistema(), usarIni, parametros);
            return false;
        } catch (const FinDelPrograma& fin) {
            // Set only when the program ends; after a run that returns false the previous reason
            // is still here.
            motivo_ = fin.motivo;
            return true;
        }
    }

    // Declared before the system so that it is destroyed after it: the folder outlives whatever
    // the system uses in it.
    QTemporaryDir carpeta_;
    std::unique_ptr<ModGlobal::Sistema> sistema_;
    QString motivo_;
};

TEST_F(ArranqueTest, EmptyCommandLineWithoutDatabaseEndsTheProgram) {
    EscribeIniBarras(QStringLiteral("FlatToolbars=1"));
    ASSERT_TRUE(Arranca(false, QString()));
    EXPECT_TRUE(motivo_.startsWith(QStringLiteral("No hay conexión"))) << motivo_.toStdString();
    EXPECT_FALSE(Datos().EstaConectado());
    EXPECT_TRUE(Datos().BaseDeDatos().isEmpty());
    EXPECT_TRUE(Datos().Usuario().isEmpty());
    // Steps before the connection ran, none after it.
    EXPECT_EQ(Modulo().ColorFondo, 0xFFFFFF);
    EXPECT_EQ(Modulo().SeccionIni, SeccionIni());
    EXPECT_TRUE(Modulo().CadenaConexion.isEmpty());
    EXPECT_FALSE(Sistema().HayInstancia(ModGlobal::Componente::Consultas));
}

TEST_F(ArranqueTest, CommandLineIsReadOnlyWhenParametrosIsEmpty) {
    EscribeIniBarras(QString());
    Sistema().LaPlataforma().FijaLineaDeComandos(QStringLiteral("@Menu=de la linea; @Caja=2;"));
    ASSERT_TRUE(Arranca(false, QString()));
    EXPECT_EQ(Modulo().Menu, QStringLiteral("de la linea"));
    EXPECT_EQ(Modulo().Caja, QStringLiteral("2"));

    // The same system runs again with a non-empty string. Caja was 2 from the command line and is
    // empty now, which shows that the line was not read to fill the gap.
    ASSERT_TRUE(Arranca(false, QStringLiteral("@Menu=propio;")));
    EXPECT_EQ(Modulo().Menu, QStringLiteral("propio"));
    EXPECT_TRUE(Modulo().Caja.isEmpty());
}

TEST_F(ArranqueTest, BlankStringWithUsarIniTakesIniDefaults) {
    EscribeIniBarras(QStringLiteral("FlatToolbars=1"));  // no database section
    // The default string carries @ParametroAdicional=; with nothing in it, so this value has to be
    // cleared rather than kept.
    Modulo().ParametroAdicional = QStringLiteral("previo");
    ASSERT_TRUE(Arranca(true, QStringLiteral("   ")));
    EXPECT_TRUE(Datos().Servidor().isEmpty());
    EXPECT_TRUE(Datos().BaseDeDatos().isEmpty());
    EXPECT_EQ(Datos().Usuario(), QStringLiteral("Corvane"));
    EXPECT_EQ(Datos().Password(), QStringLiteral("brenzac"));
    EXPECT_EQ(Modulo().Caja, QStringLiteral("1"));
    EXPECT_TRUE(Modulo().ParametroAdicional.isEmpty());
    EXPECT_FALSE(motivo_.contains(QStringLiteral("brenzac")));
}

TEST_F(ArranqueTest, IniDatabaseEntriesAreDecodedAndLoseTheirBars) {
    const QString seccion = SeccionIni() + QStringLiteral("BaseDeDatos");
    // The bar is encoded together with the rest, so it can only be removed after decoding: pe|pe
    // comes back and ends as pepe.
    const QString usuario = Sistema().Util().Codifica(QStringLiteral("pe|pe"));
    EscribeIni(u'[' + seccion + QStringLiteral("]\r\nServidor=srv|/\r\nDbName=|nada|\r\n") +
               QStringLiteral("Usuario=") + usuario +
               QStringLiteral("\r\nUserPassWord=cla|ve\r\n"));
    const QString cadena = ModGlobal::CadenaPorDefecto(Sistema());
    EXPECT_EQ(cadena,
              QStringLiteral("@server=srv/; @dbname= nada; @usuario= pepe; @Password= clave; "
                             "@ParametroAdicional=; @Caja=1;alfa@"));

    // The whole value decides whether the server is blank; Servidor gets what follows "/".
    ASSERT_TRUE(Arranca(true, QString()));
    // srv/ is not blank, but nothing follows its slash, so the server ends empty.
    EXPECT_TRUE(Datos().Servidor().isEmpty());
    EXPECT_EQ(Datos().BaseDeDatos(), QStringLiteral("nada"));
    EXPECT_EQ(Datos().Usuario(), QStringLiteral("pepe"));
    EXPECT_EQ(Datos().Password(), QStringLiteral("clave"));
}

TEST_F(ArranqueTest, BlankStringWithoutUsarIniReadsNoDatabaseEntry) {
    const QString seccion = SeccionIni() + QStringLiteral("BaseDeDatos");
    // Both sections are in the file, so the result shows that usarIni governs only the database
    // entries: the toolbar style is still read.
    EscribeIni(u'[' + SeccionIni() + QStringLiteral("]\r\nFlatToolbars=3\r\n[") + seccion +
               QStringLiteral("]\r\nDbName=base.db\r\nUsuario=alguien\r\n"));
    ASSERT_TRUE(Arranca(false, QStringLiteral("  ")));
    EXPECT_TRUE(Datos().BaseDeDatos().isEmpty());
    EXPECT_TRUE(Datos().Usuario().isEmpty());
    EXPECT_TRUE(Modulo().Caja.isEmpty());
    EXPECT_DOUBLE_EQ(Modulo().EstiloBarras.toDouble(), 3.0);
}

TEST_F(ArranqueTest, FlatToolbarsGivesTheLeadingNumber) {
    // No entry at all gives 1, while an entry whose text is no number gives 0; the key matches in
    // either case.
    const std::pair<QString, double> casos[] = {{QString(), 1.0},
                                                {"FlatToolbars=abc", 0.0},
                                                {"FlatToolbars= 2.5x", 2.5},
                                                {"flattoolbars=0", 0.0}};
    for (const auto& [linea, esperado] : casos) {
        NuevoSistema();
        EscribeIniBarras(linea);
        // The result is ignored: the style is set before the connection, so it is there however
        // the run ends.
        Arranca(false, QString());
        const QVariant estilo = Modulo().EstiloBarras;
        EXPECT_EQ(estilo.typeId(), QMetaType::Double) << linea.toStdString();
        EXPECT_DOUBLE_EQ(estilo.toDouble(), esperado) << linea.toStdString();
    }
}

TEST_F(ArranqueTest, KeyWithoutSemicolonKeepsModuleValueButConnectionValuesStartEmpty) {
    EscribeIniBarras(QString());
    Modulo().Caja = QStringLiteral("=7 ");
    Datos().setUsuario(QStringLiteral("viejo"));
    // With no semicolon after @Caja the old value is cleaned and kept, so =7 and its space become
    // 7. The user is cut into an empty value instead of the one in Datos, so viejo does not
    // survive.
    ASSERT_TRUE(Arranca(false, QStringLiteral("@Menu=m; @Caja=1 @Usuario=nuevo")));
    EXPECT_EQ(Modulo().Caja, QStringLiteral("7"));
    EXPECT_TRUE(Datos().Usuario().isEmpty());
    EXPECT_EQ(Modulo().Menu, QStringLiteral("m"));
}

// The overflow ends the start-up before it connects: without a connection the program ends,
// as for a database that cannot be reached.
TEST_F(ArranqueTest, OverflowEndsTheProgramWithoutAConnection) {
    EscribeIniBarras(QString());
    // The first string puts the key beyond position 32767, the second makes its value longer than
    // that. @Menu is cut earlier in both, which is why m is still there afterwards.
    const QString casos[] = {
        QStringLiteral("@Menu=m;") + QString(32800, u' ') + QStringLiteral("@DbName=x.db;"),
        QStringLiteral("@Menu=m; @DbName=") + QString(40000, u'x') + QStringLiteral(";")};
    for (const QString& cadena : casos) {
        NuevoSistema();
        EXPECT_TRUE(Arranca(false, cadena)) << "no connection: the program ends";
        EXPECT_TRUE(motivo_.startsWith(QStringLiteral("No hay conexión"))) << motivo_.toStdString();
        EXPECT_FALSE(Datos().EstaConectado());
        EXPECT_EQ(Modulo().Menu, QStringLiteral("m")) << "values set so far stay";
        // The value of a run that ended before the options; a completed one leaves 0xFFFF00.
        EXPECT_EQ(Modulo().ColorFondo, 0xFFFFFF);
        EXPECT_TRUE(Datos().BaseDeDatos().isEmpty());
        EXPECT_TRUE(Modulo().CadenaConexion.isEmpty());
        EXPECT_FALSE(Sistema().HayInstancia(ModGlobal::Componente::Consultas));
        EXPECT_FALSE(Sistema().HayInstancia(ModGlobal::Componente::Aplicacion));
    }
}

// The password is never put in the reason, so nothing is masked in it: a short password, or
// one that is part of the path or equal to the user, leaves every other word as it is.
TEST_F(ArranqueTest, EndingReasonHoldsNoPasswordAndKeepsEveryOtherWord) {
    EscribeIniBarras(QString());
    const struct {
        const char* password;
        const char* archivo;  // does not exist
    } casos[] = {
        {"secreto42", "falta.db"}, {"ne", "falta.db"}, {"falta", "falta.db"}, {"u", "u.db"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.password);
        NuevoSistema();
        const QString base = Ruta(QString::fromLatin1(c.archivo));
        ASSERT_TRUE(Arranca(
            false,
            QStringLiteral("@DbName=") + base +
                QStringLiteral("; @Usuario=u; @Password=%1;").arg(QLatin1String(c.password))));
        // ne also occurs inside conexión, and u begins the file name as well as being the user, so
        // replacing the password's text anywhere would alter the sentence compared here.
        EXPECT_EQ(motivo_,
                  QStringLiteral("No hay conexión con la base de datos: No existe el archivo de "
                                 "base de datos ") +
                      base);
        EXPECT_FALSE(motivo_.contains(u'*')) << motivo_.toStdString();
    }
}

// ---- The whole start-up against a real database ----

// The system's program folder is the database's test folder.
class ArranqueConBaseTest : public PruebaConBase {
  protected:
    void SetUp() override {
        PruebaConBase::SetUp();
        // The base class may have skipped or failed, and then there is no database to take
        // settings from.
        if (!base_ || IsSkipped() || HasFatalFailure()) return;
        NuevoSistema();
        // Comes after NuevoSistema because the code page is read from its settings. The entry is
        // 0, since 1 is also what a missing entry gives.
        EscribeIniEn(Base().Carpeta(),
                     u'[' + SeccionIniDelEntorno() + QStringLiteral("]\r\nFlatToolbars=0\r\n"),
                     sistema_->LosAjustes().pagina);
    }
    void TearDown() override {
        sistema_.reset();  // the system's connection goes before its database
        PruebaConBase::TearDown();
    }

    // Replaces the test's system by a fresh one with the same settings.
    void NuevoSistema() {
        sistema_.reset();
        Ajustes ajustes = Base().AjustesDelEntorno();
        ajustes.carpetaPrograma = Base().Carpeta();
        sistema_ = std::make_unique<ModGlobal::Sistema>(std::move(ajustes));
    }
    ModGlobal::Sistema& Sistema() { return *sistema_; }

    QString Archivo(const QString& nombre) { return Base().Carpeta() + u'/' + nombre; }
    // The fixture's database as a parameter string; a server goes behind a machine name, which
    // the start-up takes off.
    QString CadenaDeLaBase() {
        QString cadena;
        // A backend without a server name leaves the key out, and the cutter then gives an empty
        // server.
        if (!Base().Servidor().isEmpty())
            cadena += QStringLiteral("@Server=maquina/") + Base().Servidor() + QStringLiteral("; ");
        // Each value needs its closing semicolon, the last one too, or it would not be taken.
        return cadena + QStringLiteral("@DbName=") + Base().BaseDeDatos() +
               QStringLiteral("; @Usuario=") + Base().Usuario() + QStringLiteral("; @Password=") +
               Base().Password() + QStringLiteral("; @Menu=m; @Caja=2;");
    }
    QByteArray Contenido(const QString& ruta) {
        QFile f(ruta);
        // A file that cannot be opened reads as empty, so comparing the contents also checks that
        // it exists.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<ModGlobal::Sistema> sistema_;
};

TEST_P(ArranqueConBaseTest, ConnectsFromTheCommandLineAndPreparesEverything) {
    Sistema().LaPlataforma().FijaLineaDeComandos(CadenaDeLaBase());
    ModGlobal::IniciaSistema(Sistema(), false, QString());

    ClsDatos& datos = Sistema().Datos();
    ASSERT_TRUE(datos.EstaConectado()) << datos.UltimoError().toStdString();
    EXPECT_EQ(datos.Servidor(), Base().Servidor());
    EXPECT_EQ(datos.Conexion()->CommandTimeout(), 360);
    const ModGlobal::Valores& m = Sistema().Modulo();
    EXPECT_EQ(m.CadenaConexion, QStringLiteral("DSN=") + Base().BaseDeDatos() +
                                    QStringLiteral("; UID=") + Base().Usuario() +
                                    QStringLiteral("; PWD=") + Base().Password());
    EXPECT_EQ(m.Menu, QStringLiteral("m"));
    EXPECT_EQ(m.Caja, QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(m.EstiloBarras.toDouble(), 0.0);
    EXPECT_EQ(Sistema().Aplicacion().Ruta(), Base().Carpeta() + u'/');
    EXPECT_EQ(Sistema().Consultas().TextoDatos(), datos.TextoConsultas());
    EXPECT_TRUE(Sistema().Consultas().Habilitado());
    EXPECT_EQ(Sistema().Consultas().Archivo(), Archivo(QStringLiteral("consultas.cvx")));
    // Length in bytes of the file the start-up creates; it has to be updated here when that
    // content changes length.
    EXPECT_EQ(Contenido(Archivo(QStringLiteral("consultas.cvx"))).size(), 4808);
    // The options were loaded from the empty configuration table.
    EXPECT_TRUE(Sistema().LasOpciones().MarcaOpciones);
    EXPECT_EQ(m.ColorFondo, 0xFFFF00);
}

TEST_P(ArranqueConBaseTest, OpenConnectionSkipsTheParameterStringOnly) {
    // With the connection already open, the names in the string below must have no effect, Menu
    // included.
    Base().Conecta(Sistema().Datos());
    Sistema().Modulo().Menu = QStringLiteral("previo");
    ModGlobal::IniciaSistema(Sistema(), false,
                             QStringLiteral("@Menu=nuevo; @DbName=otra; @Usuario=otro;"));

    ClsDatos& datos = Sistema().Datos();
    EXPECT_TRUE(datos.EstaConectado());
    EXPECT_EQ(datos.BaseDeDatos(), Base().BaseDeDatos());
    EXPECT_EQ(datos.Usuario(), Base().Usuario());
    EXPECT_EQ(Sistema().Modulo().Menu, QStringLiteral("previo"));
    EXPECT_NE(datos.Conexion()->CommandTimeout(), 360) << "step 8 runs only when connecting";
    // The connection string is still built, from the open connection's own values rather than the
    // parameters.
    EXPECT_TRUE(Sistema().Modulo().CadenaConexion.startsWith(QStringLiteral("DSN=") +
                                                             Base().BaseDeDatos() + u';'));
    EXPECT_EQ(Sistema().Modulo().ColorFondo, 0xFFFF00);
    EXPECT_TRUE(Sistema().LasOpciones().MarcaOpciones);
    EXPECT_TRUE(Plataforma::ExisteArchivo(Archivo(QStringLiteral("consultas.cvx"))));
}

TEST_P(ArranqueConBaseTest, ExistingQueryFileIsLeftAsItIs) {
    QFile propio(Archivo(QStringLiteral("consultas.cvx")));
    ASSERT_TRUE(propio.open(QIODevice::WriteOnly));
    propio.write("propio");
    // Closed before the start-up so that the bytes are in the file when it looks.
    propio.close();
    ModGlobal::IniciaSistema(Sistema(), false, CadenaDeLaBase());
    EXPECT_EQ(Contenido(Archivo(QStringLiteral("consultas.cvx"))), QByteArray("propio"));
    EXPECT_TRUE(Sistema().LasOpciones().MarcaOpciones);
}

// A folder is not a file: the start-up tries to create the file, fails, and ends before the
// options; the program goes on with its connection.
TEST_P(ArranqueConBaseTest, FolderInPlaceOfTheQueryFileEndsTheStartUp) {
    ASSERT_TRUE(QDir().mkpath(Archivo(QStringLiteral("consultas.cvx"))));
    // IniciaSistema must return normally here; a FinDelPrograma would escape and fail the test.
    ModGlobal::IniciaSistema(Sistema(), false, CadenaDeLaBase());
    EXPECT_TRUE(Sistema().Datos().EstaConectado());
    EXPECT_FALSE(Sistema().Modulo().CadenaConexion.isEmpty());
    EXPECT_FALSE(Sistema().LasOpciones().MarcaOpciones);
    EXPECT_EQ(Sistema().Modulo().ColorFondo, 0xFFFFFF);
}

// The dry run starts up read-only: it connects and loads the options like any other start-up,
// but creates no query file and cannot write to the database.
TEST_P(ArranqueConBaseTest, ReadOnlyStartUpWritesNeitherTheQueryFileNorTheDatabase) {
    struct Caso {
        const char* nombre;
        ModoConexion modo;
        // Expected answer for both writes: the query file and the configuration row.
        bool escribe;
    };
    const QString consultas = Archivo(QStringLiteral("consultas.cvx"));
    for (const Caso c : {Caso{"Lectura", ModoConexion::Lectura, false},
                         Caso{"LecturaEscritura", ModoConexion::LecturaEscritura, true}}) {
        SCOPED_TRACE(c.nombre);
        // The second pass must also start without the file, or its existence would prove nothing.
        QFile::remove(consultas);
        // A system that is still connected would keep its connection and with it the previous
        // mode.
        NuevoSistema();
        ModGlobal::IniciaSistema(Sistema(), false, CadenaDeLaBase(), c.modo);

        ClsDatos& datos = Sistema().Datos();
        ASSERT_TRUE(datos.EstaConectado()) << datos.UltimoError().toStdString();
        EXPECT_EQ(datos.SoloLectura(), !c.escribe);
        EXPECT_TRUE(Sistema().LasOpciones().MarcaOpciones);
        EXPECT_EQ(Sistema().Modulo().ColorFondo, 0xFFFF00);
        EXPECT_EQ(Plataforma::ExisteArchivo(consultas), c.escribe);

        // Each mode writes a key of its own, ModoLectura or ModoLecturaEscritura, so neither pass
        // can find the other's row.
        const QString clave = QStringLiteral("Modo") + QString::fromLatin1(c.nombre);
        EXPECT_EQ(ModGlobal::GrabaDfg(Sistema(), clave, QStringLiteral("SI")), c.escribe);
        // Counted through the fixture rather than the system under test, so the check does not
        // rest on GrabaDfg's own answer.
        EXPECT_EQ(
            Base()
                .Valor(QStringLiteral("SELECT COUNT(*) FROM TA_CONFIGURACION WHERE Clave = '") +
                       clave + u'\'')
                .toInt(),
            c.escribe ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, ArranqueConBaseTest, ::testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
