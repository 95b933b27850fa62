/*
 * Builds environments in memory and checks what Ajustes makes of them, so the variables of the
 * process running the tests play no part. The table cases ask for the report on unknown values: an
 * empty list of expected texts demands an empty report, and a filled one demands those texts on a
 * single line. The last test reads the settings from known values and turns one of them back into
 * its name.
 */
#include <gtest/gtest.h>

#include "components/soporte/Ajustes.h"

// The settings read from the environment: a value the program does not know is reported,
// naming the variable and the values it takes, instead of falling back to the default.
namespace {

struct CasoAjuste {
    const char* nombre;
    const char* ordenFecha;  // nullptr: not set
    const char* pagina;
    std::vector<const char*> avisa;  // texts the report must hold; none when all is known
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of CasoAjuste.
void PrintTo(const CasoAjuste& caso, std::ostream* os) {
    *os << caso.nombre;
}

class ValoresDesconocidos : public ::testing::TestWithParam<CasoAjuste> {};

TEST_P(ValoresDesconocidos, SeNombranConSusValoresAdmitidos) {
    const CasoAjuste& caso = GetParam();
    QProcessEnvironment entorno;
    // A null pointer leaves the variable out, while "" inserts it with an empty value; the first
    // two cases tell these apart and expect no report from either.
    if (caso.ordenFecha)
        entorno.insert(QStringLiteral("REMITOS_ORDEN_FECHA"), QString::fromUtf8(caso.ordenFecha));
    if (caso.pagina)
        entorno.insert(QStringLiteral("REMITOS_PAGINA_CODIGOS"), QString::fromUtf8(caso.pagina));
    const QString informe = Ajustes::ValoresDesconocidos(entorno);
    if (caso.avisa.empty()) {
        EXPECT_TRUE(informe.isEmpty()) << informe.toStdString();
        return;
    }
    for (const char* texto : caso.avisa)
        EXPECT_TRUE(informe.contains(QString::fromUtf8(texto))) << informe.toStdString();
    // The last case sets both variables and ends one value in a line break, so neither joining two
    // warnings nor quoting that value may split the line.
    EXPECT_FALSE(informe.contains(u'\n')) << "one line";
}

INSTANTIATE_TEST_SUITE_P(
    Entornos, ValoresDesconocidos,
    ::testing::Values(CasoAjuste{"SinAjustes", nullptr, nullptr, {}},
                      CasoAjuste{"EnBlancoTomanElPredeterminado", "", "  ", {}},
                      CasoAjuste{"ConocidosEnOtraCaja", "ymd", "UTF8", {}},
                      CasoAjuste{"ConocidosConEspacios", " MDY ", " cp1252 ", {}},
                      CasoAjuste{"OrdenDesconocido",
                                 "DYM",
                                 "utf-8",
                                 {"REMITOS_ORDEN_FECHA", "\"DYM\"", "DMY, MDY o YMD"}},
                      CasoAjuste{"PaginaDesconocida",
                                 "DMY",
                                 "latin9",
                                 {"REMITOS_PAGINA_CODIGOS", "\"latin9\"", "windows-1252 o utf-8"}},
                      CasoAjuste{"AmbosEnUnaLinea",
                                 "dd/mm/aaaa",
                                 "iso-8859-1\n",
                                 {"REMITOS_ORDEN_FECHA", "REMITOS_PAGINA_CODIGOS"}}),
    [](const ::testing::TestParamInfo<CasoAjuste>& info) {
        // gtest accepts only letters, digits and underscores here, and each name must be unique.
        return std::string(info.param.nombre);
    });

// Whatever the report says, the settings themselves read as before.
TEST(Ajustes, LosValoresConocidosSeLeenComoAntes) {
    QProcessEnvironment entorno;
    entorno.insert(QStringLiteral("REMITOS_ORDEN_FECHA"), QStringLiteral("mdy"));
    entorno.insert(QStringLiteral("REMITOS_PAGINA_CODIGOS"), QStringLiteral("utf-8"));
    const Ajustes a = Ajustes::DesdeEntorno(entorno);
    EXPECT_EQ(a.ordenFecha, Ajustes::OrdenFecha::MesDiaAnio);
    EXPECT_EQ(a.pagina, PaginaDeCodigos::Utf8);
    EXPECT_EQ(Ajustes::NombreDe(a.ordenFecha), QStringLiteral("MDY"));
}

}  // namespace
