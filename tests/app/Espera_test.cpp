#include <gtest/gtest.h>

#include "app/corrida/ProcesoRemitos.h"
#include "components/ClsDatos.h"
#include "components/Transaccion.h"
#include "support/PruebaDeCorrida.h"
#include "support/RemitosDePrueba.h"

// Another session or program holds a lock the run needs, for a while: the run says that it
// waits and on what, keeps yielding to the front-end meanwhile (so a window stays alive), and
// goes on once the lock is gone, writing everything once.
namespace {

class EsperaTest : public PruebaDeCorrida {};

TEST_P(EsperaTest, AvisaMientrasEsperaYSigueCuandoSeLibera) {
    Base().Ejecuta(QString::fromUtf8(RemitosDePrueba::kRemitos));
    Reconecta();
    Datos().Conexion()->setCommandTimeout(30);
    ClsDatos otra;
    Base().Conecta(otra);
    auto bloqueo = std::make_unique<Transaccion>(otra);
    // A write lock of the whole file on SQLite; the movements' table on a server (others may
    // still read it).
    if (GetParam() == Backend::Sqlite)
        otra.Ejecuta(
            QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES "
                           "('X', 'bloqueo', 'x')"));
    else if (GetParam() == Backend::Postgres)
        otra.Ejecuta(QStringLiteral("LOCK TABLE V_MV_STOCK IN EXCLUSIVE MODE"));
    else
        otra.Ejecuta(QStringLiteral("LOCK TABLES V_MV_STOCK READ"));

    // The other side lets go after the run has said twice that it waits, from inside one of
    // the run's yields, as an operator's event would arrive.
    int avisos = 0;
    interfaz_.alCeder = [&](int) {
        if (interfaz_.estados.isEmpty() || !interfaz_.estados.last().startsWith(u"Esperando: "))
            return;
        if (++avisos != 2) return;
        bloqueo.reset();
        // MariaDB's table lock outlives the transaction.
        if (GetParam() == Backend::MariaDb) otra.Ejecuta(QStringLiteral("UNLOCK TABLES"));
    };
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());

    ASSERT_GE(avisos, 2) << "the run never said it was waiting";
    // On a server the block's one statement uses several tables: which is held is not known.
    const QString motivo =
        GetParam() == Backend::Sqlite
            ? QStringLiteral("otro programa tiene bloqueada la base de datos")
            : QStringLiteral("otra sesión tiene bloqueada una tabla que la sentencia necesita (");
    bool nombrado = false;
    for (const QString& estado : interfaz_.estados)
        nombrado = nombrado || (estado.startsWith(QStringLiteral("Esperando: ") + motivo) &&
                                (GetParam() == Backend::Sqlite ||
                                 estado.contains(u"V_MV_STOCK", Qt::CaseInsensitive)) &&
                                estado.endsWith(u" de 30 s)"));
    EXPECT_TRUE(nombrado) << interfaz_.estados.join(u'\n').toStdString();
    EXPECT_EQ(interfaz_.mensajes, QStringList{ProcesoRemitos::kMensajeFinal});
    EXPECT_EQ(proceso.Resumen().movimientos, 4 + 2 + 2 + 1);
    EXPECT_EQ(RemitosDePrueba::Movimientos(Base()).size(), 4 + 2 + 2 + 1 + 1);
}

INSTANTIATE_TEST_SUITE_P(Bases, EsperaTest, testing::ValuesIn(BackendsDePrueba()), NombreBackend);

}  // namespace
