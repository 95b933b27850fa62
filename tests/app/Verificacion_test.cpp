#include <gtest/gtest.h>

#include "app/corrida/Verificacion.h"

// Which voucher keys the selection's join is sure to match with the movements the run writes
// for them; the others are checked again whether or not anyone else committed.
namespace {

struct CasoClave {
    const char* nombre;
    QVariantList clave;  // IdComplemento, TC, IDCOMPROBANTE as the selection delivers them
    bool laVe;
};

void PrintTo(const CasoClave& caso, std::ostream* os) {
    *os << caso.nombre;
}

class LaUnionLaVe : public ::testing::TestWithParam<CasoClave> {};

TEST_P(LaUnionLaVe, SoloLaClaveQueSeEscribeComoSeLeyo) {
    EXPECT_EQ(Verificacion::LaUnionLaVe(GetParam().clave), GetParam().laVe);
}

INSTANTIATE_TEST_SUITE_P(
    Claves, LaUnionLaVe,
    ::testing::Values(
        CasoClave{"EnteroYTextos", {qlonglong(1), QStringLiteral("RM"), QStringLiteral("A")}, true},
        CasoClave{"EnteroCorto", {1, QStringLiteral("RM"), QStringLiteral("A")}, true},
        CasoClave{
            "ComplementoNulo", {QVariant(), QStringLiteral("RM"), QStringLiteral("A")}, false},
        CasoClave{"ComplementoEnTexto",
                  {QStringLiteral("1"), QStringLiteral("RM"), QStringLiteral("A")},
                  false},
        CasoClave{"ComplementoReal", {1.0, QStringLiteral("RM"), QStringLiteral("A")}, false},
        CasoClave{
            "ComprobanteNumerico", {qlonglong(1), QStringLiteral("RM"), qlonglong(1201)}, false},
        CasoClave{"ComprobanteNulo", {qlonglong(1), QStringLiteral("RM"), QVariant()}, false},
        CasoClave{
            "ComprobanteEnBytes", {qlonglong(1), QStringLiteral("RM"), QByteArray("A")}, false},
        CasoClave{"ClaveIncompleta", {qlonglong(1), QStringLiteral("RM")}, false}),
    [](const ::testing::TestParamInfo<CasoClave>& info) { return std::string(info.param.nombre); });

}  // namespace
