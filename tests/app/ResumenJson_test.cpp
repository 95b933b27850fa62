/*
 * Runs the compiled program as a separate process with --resumen=json and holds the object on its
 * stdout against its exit code, the rows read back from the database and the text summary on
 * stderr. One test covers a run that writes movements and rejects a voucher, the other covers runs
 * stopped before they write. Both load the same vouchers first and repeat for each backend in
 * BackendsDePrueba().
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <vector>

#include "app/LineaDeComandos.h"
#include "support/BasePrueba.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// --resumen=json: the batch summary as one JSON object on stdout, its counts those of the
// database, its time the text summary's.
namespace {

namespace P = ProgramaEnProceso;
using namespace RemitosDePrueba;

class ResumenJsonTest : public PruebaConBase {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp here, so the base SetUp does not run, and googletest then
        // leaves out the test body, which would have no program to start.
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        PruebaConBase::SetUp();
    }
};

TEST_P(ResumenJsonTest, UnObjetoConLasCuentasDeLaCorrida) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    Base().Ejecuta(QString::fromUtf8(kConRechazo));
    const P::Salida s = P::Corre(
        {QStringLiteral("--batch"), QStringLiteral("--resumen=json"), P::Parametros(Base())},
        P::Entorno(Base()));
    ASSERT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    // Ending in a newline and holding exactly one means stdout is a single line; any notice
    // printed there as well would break the count.
    ASSERT_TRUE(s.salida.endsWith('\n'));
    ASSERT_EQ(s.salida.count('\n'), 1) << "una sola línea: " << s.Todo();
    QJsonParseError error{};
    // Text that does not parse gives an empty object, whose fields read as 0, false or "", so the
    // parse error is asserted before any field is looked at.
    const QJsonObject r = QJsonDocument::fromJson(s.salida, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << s.Todo();
    EXPECT_EQ(r.value(QStringLiteral("estado")).toInt(), CodigoSalida::ConFallas);
    EXPECT_EQ(r.value(QStringLiteral("movimientosEscritos")).toInt(),
              Movimientos(Base()).size() - 1);  // the fixture's own movement
    EXPECT_EQ(r.value(QStringLiteral("remitosRechazados")).toInt(), 1);
    EXPECT_EQ(r.value(QStringLiteral("remitosPendientes")).toInt(), 6);
    EXPECT_TRUE(r.value(QStringLiteral("conErrores")).toBool());
    // The key must be present and hold null: a missing key reads as undefined, for which isNull()
    // is false.
    EXPECT_TRUE(r.value(QStringLiteral("interrumpida")).isNull());
    EXPECT_FALSE(r.value(QStringLiteral("diario")).toString().isEmpty());
    EXPECT_TRUE(r.value(QStringLiteral("mensaje")).toString().startsWith(u"Proceso Finalizado!"));
    // One clock: the text summary's time is the object's, to its tenth of a second.
    const QRegularExpressionMatch tiempo =
        QRegularExpression(QStringLiteral("tiempo:\\s+(\\d+),(\\d) s"))
            .match(QString::fromUtf8(s.errores));
    ASSERT_TRUE(tiempo.hasMatch()) << s.Todo();
    const double texto = tiempo.captured(1).toDouble() + tiempo.captured(2).toDouble() / 10;
    EXPECT_NEAR(r.value(QStringLiteral("segundos")).toDouble(), texto, 0.1);

    // A dry run does not accept this option and must end with the usage code.
    const P::Salida mal = P::Corre(
        {QStringLiteral("--dry-run"), QStringLiteral("--resumen=json"), P::Parametros(Base())},
        P::Entorno(Base()));
    EXPECT_EQ(mal.codigo, CodigoSalida::Uso) << mal.Todo();
}

// A run stopped before it writes anything (no folder for its log; on PostgreSQL also a
// database that reads the cut-off as another date) says in the object that neither the
// configuration key nor the log was written.
TEST_P(ResumenJsonTest, UnaCorridaDetenidaNoGraboLaClaveNiElLog) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    // Taken before any run, so that each case can show the configuration came through unchanged.
    const QStringList antes = Configuracion(Base());
    struct Caso {
        const char* nombre;
        bool sinCarpeta;
    };
    // The order matters: the second case alters the database itself and nothing restores it, so
    // the missing folder is tried first, under the original date style.
    std::vector<Caso> casos{{"sin carpeta para el log", true}};
    if (GetParam() == Backend::Postgres) casos.push_back({"corte distinto", false});
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        QProcessEnvironment entorno = P::Entorno(Base());
        if (caso.sinCarpeta) {
            // /dev/null is not a directory, so no folder can be created below it, whatever the
            // user's permissions.
            entorno.insert(QStringLiteral("REMITOS_CARPETA"), QStringLiteral("/dev/null/carpeta"));
            entorno.insert(QStringLiteral("XDG_STATE_HOME"), QStringLiteral("/dev/null/estado"));
        } else {
            // PostgreSQL applies this setting only to sessions opened afterwards, which includes
            // the one the program is about to open.
            Base().Ejecuta(QStringLiteral("ALTER DATABASE \"%1\" SET DateStyle = 'ISO, MDY'")
                               .arg(Base().BaseDeDatos()));
        }
        const P::Salida s = P::Corre(
            {QStringLiteral("--batch"), QStringLiteral("--resumen=json"), P::Parametros(Base())},
            entorno);
        EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
        QJsonParseError error{};
        const QJsonObject r = QJsonDocument::fromJson(s.salida, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << s.Todo();
        EXPECT_EQ(r.value(QStringLiteral("movimientosEscritos")).toInt(), 0);
        EXPECT_FALSE(r.value(QStringLiteral("claveGrabada")).toBool()) << s.Todo();
        EXPECT_FALSE(r.value(QStringLiteral("logEscrito")).toBool()) << s.Todo();
        EXPECT_EQ(Configuracion(Base()), antes);
        EXPECT_EQ(Movimientos(Base()).size(), 1);  // the fixture's own movement
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, ResumenJsonTest, testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
