#include <gtest/gtest.h>

#include "components/datos/sqlite/FechaSqlite.h"

namespace {

using Orden = Ajustes::OrdenFecha;

struct CasoFecha {
    const char* a;
    const char* b;
    Orden orden;
    int signo;  // sign of Compara(a, b)
};

int Signo(int x) {
    return (x > 0) - (x < 0);
}

class ComparaFechas : public ::testing::TestWithParam<CasoFecha> {};

TEST_P(ComparaFechas, ComparaComoFechas) {
    const CasoFecha& c = GetParam();
    EXPECT_EQ(Signo(FechaSqlite::Compara(c.a, c.b, c.orden)), c.signo) << c.a << " vs " << c.b;
    // The order is antisymmetric, as SQLite requires of a collation.
    EXPECT_EQ(Signo(FechaSqlite::Compara(c.b, c.a, c.orden)), -c.signo) << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ComparaFechas,
    ::testing::Values(
        // The cut-off as day-month-year is 1 March 2003.
        CasoFecha{"2003-03-02 00:00:00", "01/03/2003", Orden::DiaMesAnio, 1},
        CasoFecha{"2003-03-01 00:00:00", "01/03/2003", Orden::DiaMesAnio, 0},
        CasoFecha{"2003-03-01", "01/03/2003", Orden::DiaMesAnio, 0},
        CasoFecha{"2003-03-01 10:00:00", "01/03/2003", Orden::DiaMesAnio, 1},
        CasoFecha{"2003-02-15 00:00:00", "01/03/2003", Orden::DiaMesAnio, -1},
        CasoFecha{"1999-12-31 23:59:59", "01/03/2003", Orden::DiaMesAnio, -1},
        // As month-day-year it is 3 January 2003.
        CasoFecha{"2003-02-15 00:00:00", "01/03/2003", Orden::MesDiaAnio, 1},
        CasoFecha{"2003-01-03 00:00:00", "01/03/2003", Orden::MesDiaAnio, 0},
        CasoFecha{"2003-01-02 23:00:00", "01/03/2003", Orden::MesDiaAnio, -1},
        CasoFecha{"2003-01-04", "2003/01/03", Orden::AnioMesDia, 1},
        // Text order would get these wrong.
        CasoFecha{"2010-01-01", "31/12/2003", Orden::DiaMesAnio, 1},
        CasoFecha{"2003-3-5", "2003-03-04", Orden::DiaMesAnio, 1},
        CasoFecha{"2003-03-04T10:00:00.250", "2003-03-04 10:00:00.25", Orden::DiaMesAnio, 0},
        // Not a date: sorts before every date, so FECHA > cut-off never selects it.
        CasoFecha{"garbage", "01/03/2003", Orden::DiaMesAnio, -1},
        CasoFecha{"31/02/2003", "01/03/2003", Orden::DiaMesAnio, -1},
        CasoFecha{"2003-03-04 25:00", "01/03/2003", Orden::DiaMesAnio, -1},
        CasoFecha{"", "01/03/2003", Orden::DiaMesAnio, -1},
        CasoFecha{"abc", "abd", Orden::DiaMesAnio, -1}));

}  // namespace
