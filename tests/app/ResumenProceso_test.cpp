/*
 * Fills in summaries by hand, with no run and no database, and checks the message and the failure
 * flag that follow from them. Each case starts from a fresh summary, so the fields its function
 * sets must be enough to make HuboFallas() true. A last check, outside the table, covers wording
 * that must be absent.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/corrida/ResumenProceso.h"
#include "support/ImprimeQt.h"

// The final message says what happened: a table of summaries and the part each must show.
namespace {

// The expected text is only a fragment, looked for anywhere in the message, so a case does not fix
// what surrounds it.
struct Caso {
    const char* nombre;
    std::function<void(ResumenProceso&)> prepara;
    QString dice;
};

TEST(ResumenProceso, ElMensajeDiceLoQuePaso) {
    const Caso casos[] = {
        {"interrumpida", [](ResumenProceso& r) { r.senal = 15, r.remitosSinIniciar = 40; },
         QStringLiteral("interrumpido por SIGTERM: lo confirmado queda escrito, 40 remito(s) sin "
                        "empezar quedan pendientes")},
        {"clave con un paso ignorado",
         [](ResumenProceso& r) {
             // The flag is false here as in the next case; the list of skipped steps is what
             // selects "se grabó sin el paso ignorado".
             r.configuracionGrabada = false;
             r.configuracionOmitida = QStringList{QStringLiteral("Grupo")};
         },
         QStringLiteral("la clave DescargaStockRemitos se grabó sin el paso ignorado: Grupo")},
        {"clave sin grabar", [](ResumenProceso& r) { r.configuracionGrabada = false; },
         QStringLiteral("no se grabó la clave DescargaStockRemitos")},
        {"sin diario",
         [](ResumenProceso& r) { r.fallaDiario = QStringLiteral("Permiso denegado"); },
         QStringLiteral("no se pudo crear el diario de la corrida (Permiso denegado): no podrá "
                        "deshacerse")},
        {"diario incompleto",
         [](ResumenProceso& r) {
             // The same field alone means the journal was never created; with a count of vouchers
             // beside it, the journal exists but is incomplete.
             r.fallaDiario = QStringLiteral("No queda espacio");
             r.remitosSinDiario = 7;
         },
         QStringLiteral("el diario de la corrida quedó incompleto (No queda espacio): 7 remito(s) "
                        "confirmados no constan en él")},
        {"conexión perdida",
         [](ResumenProceso& r) {
             // Pending is 20000 - 6713 - 10 = 13277. The 510 failures are not subtracted as well,
             // which would give 12767.
             r.conexionPerdida = true;
             r.remitos = 20000;
             r.remitosCompletados = 6713;
             r.remitosOmitidos = 10;
             r.fallasRemito = 510;  // the block in hand only
         },
         QStringLiteral("se perdió la conexión con la base de datos: quedan pendientes 13277 "
                        "remito(s)")},
    };
    for (const Caso& caso : casos) {
        ResumenProceso r;
        caso.prepara(r);
        EXPECT_TRUE(r.HuboFallas()) << caso.nombre;
        EXPECT_TRUE(r.Mensaje().contains(caso.dice))
            << caso.nombre << ": " << r.Mensaje().toStdString();
    }
    // "no se grabó" is said only of a key that was not saved.
    ResumenProceso r;
    // The table only proves that a fragment is present, so a message carrying both wordings would
    // pass it; the same fields are checked here for the absence of the other one.
    r.configuracionGrabada = false;
    r.configuracionOmitida = QStringList{QStringLiteral("Grupo")};
    EXPECT_FALSE(r.Mensaje().contains(QStringLiteral("no se grabó")));
}

}  // namespace
