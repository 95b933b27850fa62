/*
 * Checks ClsUtil's conversions between text and numbers, its string helpers and the way it passes
 * an error on to a window. The ReportaError tests hand over a window with Inicializa; if that
 * window is also an Interlocutor, it is asked and its answer returned, otherwise the result is
 * Respuesta::Abortar. Most tests walk a table of inputs and print the input when a case fails.
 * Each test makes its own ClsUtil, but NoDependeDelIdioma changes locale settings of the whole
 * process and has to restore them.
 */
#include "components/ClsUtil.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QWidget>
#include <clocale>
#include <memory>
#include <string>

#include "components/Interlocutor.h"
#include "components/soporte/ErrorSistema.h"

namespace {

// The largest signed 64-bit integer with four decimals split off, 922337203685477.5807. Doubles of
// this size lie 0.125 apart, so a comparison cannot tell .5807 from .5808; only the overflow test
// separates the two, by whether an error is thrown.
constexpr double kMaximoFijo = 9223372036854775807.0 / 10000.0;

struct CasoNumero {
    const char* texto;
    double esperado;
};

TEST(ClsUtilANumero, LeeElNumeroDelPrincipio) {
    // Leading blanks are skipped and reading stops at the first character that cannot continue the
    // number; with no digits the result is 0. "- 5" gives 0 because the blank follows the sign,
    // and "7e+" gives 7 because an exponent without digits is ignored. "1e-30" gives 0, as only
    // four decimals are kept.
    const CasoNumero casos[] = {
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"-", 0},
        {"- 5", 0},
        {".", 0},
        {"12", 12},
        {"  42abc", 42},
        {"\t 9", 9},
        {"0000012", 12},
        {"+8", 8},
        {"-7.25", -7.25},
        {".5", 0.5},
        {"5.", 5},
        {"3.5", 3.5},
        {"3,5", 3.5},        // comma as decimal point when there is no "."
        {"12,5 kg.", 12.5},  // a "." after the number does not count
        {"1.234,5", 1.234},  // with a "." the comma ends the number
        {"1,234.5", 1},
        {"1,5,3", 1.5},
        {"16777215", 16777215},
        {"1e3", 1000},
        {"2.5E-2", 0.025},
        {"7e", 7},
        {"7e+", 7},
        {"1e-30", 0},
        {"922337203685477.5807", kMaximoFijo},
        {"-922337203685477.5808", -9223372036854775808.0 / 10000.0},
    };
    ClsUtil util;
    for (const auto& caso : casos)
        EXPECT_DOUBLE_EQ(util.ANumero(QString::fromUtf8(caso.texto)), caso.esperado) << caso.texto;
}

TEST(ClsUtilANumero, RedondeaACuatroDecimalesAlPar) {
    // A tie goes to the even fourth decimal: 1.23455 rises to 1.2346, while 1.23445 stays at
    // 1.2344. Any digit after the 5 breaks the tie, so 1.234450001 rises. The last case is past
    // the maximum as written but rounds down into range.
    const CasoNumero casos[] = {
        {"1.23456", 1.2346},
        {"1.23454", 1.2345},
        {"1.23455", 1.2346},
        {"1.23445", 1.2344},
        {"1.234450001", 1.2345},
        {"0.00005", 0},
        {"0.00015", 0.0002},
        {"-1.23455", -1.2346},
        {"-0.00004", 0},
        {"0.99995", 1},
        {"922337203685477.58074", kMaximoFijo},
    };
    ClsUtil util;
    for (const auto& caso : casos)
        EXPECT_DOUBLE_EQ(util.ANumero(QString::fromUtf8(caso.texto)), caso.esperado) << caso.texto;
}

TEST(ClsUtilANumero, FueraDelRangoDelPuntoFijoEsDesbordamiento) {
    // The range is checked after rounding: 922337203685477.58075 is a tie that rises to .5808, one
    // step too far. The negative side reaches one step further, so only .5809 fails there. The
    // last exponent does not fit in 32 bits and must still count as overflow.
    const char* casos[] = {"922337203685477.5808",  "922337203685477.58075",
                           "-922337203685477.5809", "1e15",
                           "99999999999999999999",  "1e999999999999999"};
    ClsUtil util;
    for (const char* texto : casos) {
        // A try block rather than EXPECT_THROW, since the error's number is checked too.
        // ADD_FAILURE does not end the test, so the remaining texts are still tried.
        try {
            util.ANumero(QString::fromUtf8(texto));
            ADD_FAILURE() << "sin error: " << texto;
        } catch (const ErrorSistema& e) {
            EXPECT_EQ(e.numero, NroError::Desbordamiento) << texto;
        }
    }
}

// The C library's and Qt's locale both say "," is the decimal point; nothing may change.
TEST(ClsUtil, NoDependeDelIdioma) {
    const QLocale anterior;
    // Copied into a std::string because the pointer setlocale returns may be invalid after the
    // next call.
    const std::string numericoAnterior = std::setlocale(LC_NUMERIC, nullptr);
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // The name of a Spanish locale varies between systems, so the first one accepted ends the
    // loop. If none is installed, only Qt's locale has changed and the checks still run.
    for (const char* nombre : {"es_ES.UTF-8", "es_ES.utf8", "es_ES", "es_AR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, nombre)) break;

    ClsUtil util;
    EXPECT_DOUBLE_EQ(util.ANumero(QStringLiteral("3.5")), 3.5);
    EXPECT_DOUBLE_EQ(util.ANumero(QStringLiteral("3,5")), 3.5);
    EXPECT_DOUBLE_EQ(util.ANumero(QStringLiteral("1.234,5")), 1.234);
    EXPECT_EQ(util.ATexto(2.5).toString(), QStringLiteral("2.5"));
    EXPECT_EQ(util.ATexto(1234567.25).toString(), QStringLiteral("1234567.25"));

    // The checks above use EXPECT, so a failed one does not skip this restoring, on which later
    // tests depend.
    std::setlocale(LC_NUMERIC, numericoAnterior.c_str());
    QLocale::setDefault(anterior);
}

TEST(ClsUtil, ATextoDaSiempreTexto) {
    // Null variants of any of these types become an empty text, not a null one. The float 0.1f
    // must give "0.1" and not the longer digits it shows when widened to double.
    const struct {
        QVariant valor;
        const char* esperado;
    } casos[] = {
        {QVariant(), ""},
        {QVariant(QMetaType::fromType<QString>()), ""},
        {QVariant(QMetaType::fromType<int>()), ""},
        {QStringLiteral("SI"), "SI"},
        {QStringLiteral(" NO "), " NO "},
        {42, "42"},
        {qlonglong(-9000000000), "-9000000000"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {100.0, "100"},
        {1e20, "1e+20"},
        {0.1f, "0.1"},
        {QDate(2003, 3, 1), "2003-03-01"},
    };
    ClsUtil util;
    for (const auto& caso : casos) {
        const QVariant texto = util.ATexto(caso.valor);
        EXPECT_FALSE(texto.isNull()) << caso.esperado;
        EXPECT_EQ(texto.typeId(), QMetaType::QString) << caso.esperado;
        EXPECT_EQ(texto.toString(), QString::fromUtf8(caso.esperado));
    }
    EXPECT_TRUE(util.ATexto(QStringLiteral("SI")) == QVariant(QStringLiteral("SI")));
}

TEST(ClsUtil, QuitaCaracter) {
    // Blanks around a removed character stay, so " = a = b " keeps its double spaces. An empty or
    // null character removes nothing. "ñ" goes as one character although it takes two bytes in
    // UTF-8.
    const struct {
        const char* texto;
        QVariant caracter;
        const char* esperado;
    } casos[] = {
        {"=Corvane", QStringLiteral("="), "Corvane"},
        {" = a = b ", QStringLiteral("="), "  a  b "},
        {"a|b||c|", QStringLiteral("|"), "abc"},
        {"sin nada", QStringLiteral("="), "sin nada"},
        {"", QStringLiteral("="), ""},
        {"A=a", QStringLiteral("a"), "A="},  // letter case counts
        {"abcabc", QStringLiteral("bc"), "aa"},
        {"a=b", QStringLiteral(""), "a=b"},
        {"a=b", QVariant(), "a=b"},
        {"año|ñ", QStringLiteral("ñ"), "ao|"},
    };
    ClsUtil util;
    for (const auto& caso : casos)
        EXPECT_EQ(util.QuitaCaracter(QString::fromUtf8(caso.texto), caso.caracter),
                  QString::fromUtf8(caso.esperado))
            << caso.texto;
}

TEST(ClsUtil, CodificaYDecodificaSonInversas) {
    const char* casos[] = {
        "",          "Corvane",        "brenzac",    "a|b",    "clave=valor", "uno;dos",
        "[seccion]", " con espacios ", "contraseña", "Ñandú€", "emoji 😀 fin", "~k1~"};
    ClsUtil util;
    for (const char* caso : casos) {
        const QString claro = QString::fromUtf8(caso);
        const QString codificado = util.Codifica(claro);
        EXPECT_EQ(util.Decodifica(codificado), claro) << caso;
        // The coded text must be plain ASCII without blanks or these signs, several of which have
        // a meaning of their own in an INI line.
        for (QChar c : codificado) {
            EXPECT_FALSE(QStringLiteral("|;=[]#@").contains(c)) << caso;
            EXPECT_FALSE(c.isSpace()) << caso;
            EXPECT_LT(c.unicode(), 0x80) << caso;
        }
        // Not readable at a glance (the marker text itself aside).
        if (!claro.isEmpty() && !claro.contains(u'~')) {
            EXPECT_FALSE(codificado.contains(claro)) << caso;
        }
    }
    // Decoding must accept the coded text in lower case as well.
    EXPECT_EQ(util.Decodifica(util.Codifica(QStringLiteral("Corvane")).toLower()),
              QStringLiteral("Corvane"));
}

// Text that fails at any step comes back unchanged, so a value stored in the clear can go through
// Decodifica. The cases cover a cut marker, an odd number of digits, digits that are not
// hexadecimal, a marker that is not at the start, and digits without a marker.
TEST(ClsUtil, DecodificaDejaIgualLoQueNoEsUnaCodificacion) {
    // "A5" is 0xFF once unmasked, which no UTF-8 text holds.
    const char* casos[] = {"brenzac", "Corvane", "",        "~k1",     "~k1~ABC",
                           "~k1~ZZ",  "~k1~A5",  " ~k1~00", "41424344"};
    ClsUtil util;
    for (const char* caso : casos)
        EXPECT_EQ(util.Decodifica(QString::fromUtf8(caso)), QString::fromUtf8(caso)) << caso;
}

TEST(ClsUtil, AgregaBarra) {
    // The result ends in exactly one slash, so a doubled one is reduced. An empty path becomes
    // "./", since a bare "/" would turn a relative path into one from the root.
    const struct {
        const char* ruta;
        const char* esperado;
    } casos[] = {
        {"/opt/remitos", "/opt/remitos/"},   {"/opt/remitos/", "/opt/remitos/"},
        {"/opt/remitos//", "/opt/remitos/"}, {"/", "/"},
        {"relativa", "relativa/"},           {"", "./"},
    };
    ClsUtil util;
    for (const auto& caso : casos)
        EXPECT_EQ(util.AgregaBarra(QString::fromUtf8(caso.ruta)), QString::fromUtf8(caso.esperado))
            << caso.ruta;
}

// A window that answers the error question from a script and remembers what it was asked.
class VentanaQuePregunta : public QWidget, public Interlocutor {
  public:
    qint16 respuesta = Respuesta::Abortar;
    int preguntas = 0;
    ErrorSistema ultimoError;
    QString ultimoProcedimiento;

    // Keeps copies of both arguments, so a test can compare them after ReportaError has returned.
    qint16 PreguntaError(const ErrorSistema& error, const QString& procedimiento) override {
        ++preguntas;
        ultimoError = error;
        ultimoProcedimiento = procedimiento;
        return respuesta;
    }
};

TEST(ClsUtilReportaError, DevuelveLaRespuestaDeLaVentanaSoloSiEsValida) {
    // Only 3, 4 and 5 are passed on; any other answer, such as 7 or -1, is turned into 3.
    const struct {
        qint16 dada, esperada;
    } casos[] = {{3, 3}, {4, 4}, {5, 5}, {0, 3}, {1, 3}, {2, 3}, {6, 3}, {7, 3}, {-1, 3}};
    VentanaQuePregunta ventana;
    ClsUtil util;
    util.Inicializa(&ventana, 0);
    EXPECT_EQ(util.Ventana(), &ventana);
    EXPECT_EQ(util.ElInterlocutor(), &ventana);

    ErrorSistema error(NroError::BaseDeDatos, QStringLiteral("tabla inexistente"),
                       QStringLiteral("ClsDatos"));
    error.sentencia = QStringLiteral("SELECT VALOR FROM TA_CONFIGURACION");
    for (const auto& caso : casos) {
        ventana.respuesta = caso.dada;
        EXPECT_EQ(util.ReportaError(error, QStringLiteral("GrabaDfg")), caso.esperada) << caso.dada;
    }
    // The window is asked once per call, also when its answer is then replaced.
    EXPECT_EQ(ventana.preguntas, static_cast<int>(std::size(casos)));
    EXPECT_EQ(ventana.ultimoProcedimiento, QStringLiteral("GrabaDfg"));
    EXPECT_EQ(ventana.ultimoError.TextoCompleto(), error.TextoCompleto());
}

TEST(ClsUtilReportaError, SinNadieAQuienPreguntarAborta) {
    const ErrorSistema error(NroError::ArgumentoInvalido, QStringLiteral("x"));
    ClsUtil sinVentana;
    EXPECT_EQ(sinVentana.ReportaError(error, QStringLiteral("Cfg")), Respuesta::Abortar);

    // A plain QWidget is kept as the window but cannot answer, so there is no interlocutor and the
    // error aborts.
    QWidget comun;
    ClsUtil conVentanaComun;
    conVentanaComun.Inicializa(&comun, 0);
    EXPECT_EQ(conVentanaComun.Ventana(), &comun);
    EXPECT_EQ(conVentanaComun.ElInterlocutor(), nullptr);
    EXPECT_EQ(conVentanaComun.ReportaError(error, QStringLiteral("Cfg")), Respuesta::Abortar);
}

TEST(ClsUtilReportaError, UnaVentanaCerradaYaNoContesta) {
    const ErrorSistema error(NroError::ArgumentoInvalido, QStringLiteral("x"));
    ClsUtil util;
    auto ventana = std::make_unique<VentanaQuePregunta>();
    ventana->respuesta = Respuesta::Ignorar;
    util.Inicializa(ventana.get(), 0);
    // Shows first that this window does answer, so that the Abortar below can only come from its
    // being closed.
    ASSERT_EQ(util.ReportaError(error, QStringLiteral("Cfg")), Respuesta::Ignorar);
    // Destroys the window without telling util, which must notice by itself and not keep a
    // dangling pointer.
    ventana.reset();
    EXPECT_EQ(util.Ventana(), nullptr);
    EXPECT_EQ(util.ElInterlocutor(), nullptr);
    EXPECT_EQ(util.ReportaError(error, QStringLiteral("Cfg")), Respuesta::Abortar);
}

TEST(ClsUtilReportaError, OtraVentanaReemplazaALaQueContestaba) {
    const ErrorSistema error(NroError::ArgumentoInvalido, QStringLiteral("x"));
    VentanaQuePregunta primera;
    primera.respuesta = Respuesta::Ignorar;
    QWidget segunda;
    ClsUtil util;
    util.Inicializa(&primera, 0);
    // The second window cannot answer, and the first must not be asked in its place: its count
    // stays at 0.
    util.Inicializa(&segunda, 0);
    EXPECT_EQ(util.ReportaError(error, QStringLiteral("Cfg")), Respuesta::Abortar);
    EXPECT_EQ(primera.preguntas, 0);

    // An interlocutor set apart from any window (the batch mode's) outlives window changes.
    VentanaQuePregunta lote;
    lote.respuesta = Respuesta::Reintentar;
    util.FijaInterlocutor(&lote);
    // The same call that dropped the first window's answers above must leave this interlocutor in
    // place.
    util.Inicializa(&segunda, 0);
    EXPECT_EQ(util.ReportaError(error, QStringLiteral("Cfg")), Respuesta::Reintentar);
}

}  // namespace
