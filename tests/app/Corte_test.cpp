/*
 * Checks how a run goes on or stops depending on the date the database server makes of the cut-off
 * text. The first tests hand made-up readings to Corte and need no database. The later ones start
 * the built program as a separate process on a test database, then compare its exit status, its
 * two output streams and the rows it left. The fixture's vouchers are dated so that the number of
 * movements tells which cut-off was applied. Test and program share that database, so the server's
 * date order has to be set, and old movements cleared, before a run whose counts matter.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/LineaDeComandos.h"
#include "app/corrida/Corte.h"
#include "support/BasePrueba.h"
#include "support/ProgramaEnProceso.h"

// The cut-off '01/03/2003' as the server reads it, against the date REMITOS_ORDEN_FECHA
// means: the words of the one line that stops a run, and the built program on every backend.
namespace {

namespace P = ProgramaEnProceso;
using Orden = Ajustes::OrdenFecha;

// Builds a reading as if the server had answered. A null date stands for a server that found no
// date in the text, with its complaint in error. The field preguntada keeps its default, so a case
// about a server that was not asked has to clear it itself.
LecturaDeCorte Leida(QDate fecha, const char* ajuste = "DateStyle = ISO, MDY",
                     const char* error = "") {
    LecturaDeCorte l;
    l.literal = QStringLiteral("'01/03/2003'");
    l.fecha = fecha;
    l.ajuste = QString::fromUtf8(ajuste);
    l.error = QString::fromUtf8(error);
    return l;
}

TEST(CorteTest, SoloLaFechaEsperadaDejaSeguir) {
    const QDate marzo(2003, 3, 1), enero(2003, 1, 3);
    // The date is null here too, but with preguntada false that is not a failed reading: under DMY
    // the run goes on. Under YMD it still stops, because the text itself gives no date in that
    // order, whatever a server would say.
    LecturaDeCorte sinPreguntar = Leida(QDate());
    sinPreguntar.preguntada = false;
    // The expected date comes from the order: '01/03/2003' is 1 March under DMY and 3 January
    // under MDY. A server that answers 3 January to a DMY run has therefore read it as MDY, and
    // the line can name that order as the one to follow.
    const struct {
        const char* caso;
        LecturaDeCorte leida;
        Orden orden;
        bool sigue;
        QStringList dice;  // of the line that stops it
    } casos[] = {
        {"DMY leído DMY", Leida(marzo, "DateStyle = ISO, DMY"), Orden::DiaMesAnio, true, {}},
        {"MDY leído MDY", Leida(enero), Orden::MesDiaAnio, true, {}},
        {"DMY leído MDY",
         Leida(enero),
         Orden::DiaMesAnio,
         false,
         {"Corte distinto: el servidor lee la fecha de corte '01/03/2003' como 3 de enero de 2003 "
          "(DateStyle = ISO, MDY), no como 1 de marzo de 2003 (REMITOS_ORDEN_FECHA=DMY); no se "
          "escribió nada. Ponga el servidor o la base de datos en DMY, o "
          "REMITOS_ORDEN_FECHA=MDY para seguir al servidor."}},
        {"SQL Server mdy",
         Leida(enero, "idioma us_english, DATEFORMAT mdy"),
         Orden::DiaMesAnio,
         false,
         {"(idioma us_english, DATEFORMAT mdy)", "REMITOS_ORDEN_FECHA=MDY para seguir"}},
        // A date that no order reads in the text: there is no order to follow the server by.
        {"otra fecha",
         Leida(QDate(2003, 1, 1)),
         Orden::DiaMesAnio,
         false,
         {"como 1 de enero de 2003", "en DMY."}},
        {"ninguna fecha",
         Leida(QDate(), "DateStyle = ISO, YMD", "ERROR: date/time field value out of range"),
         Orden::DiaMesAnio,
         false,
         {"Corte ilegible: el servidor no lee la fecha de corte '01/03/2003' como una fecha "
          "(DateStyle = ISO, YMD: ERROR: date/time field value out of range), y el proceso la "
          "espera como 1 de marzo de 2003 (REMITOS_ORDEN_FECHA=DMY); no se escribió nada. "
          "Ponga el servidor o la base de datos en DMY."}},
        {"YMD no lee el texto",
         Leida(QDate()),
         Orden::AnioMesDia,
         false,
         {"no es una fecha en el orden de REMITOS_ORDEN_FECHA=YMD",
          "Use REMITOS_ORDEN_FECHA=DMY o MDY."}},
        {"sin preguntar", sinPreguntar, Orden::DiaMesAnio, true, {}},
        {"sin preguntar en YMD", sinPreguntar, Orden::AnioMesDia, false, {"YMD"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        const Corte corte(caso.leida, caso.orden);
        EXPECT_EQ(corte.Coincide(), caso.sigue);
        // The stopping line is empty exactly when the run may go on, so Coincide and Detencion
        // can't disagree. Cases that go on list no expected parts, and the loop below does nothing
        // for them.
        const QString linea = corte.Detencion();
        EXPECT_EQ(linea.isEmpty(), caso.sigue) << linea.toStdString();
        EXPECT_FALSE(linea.contains(u'\n'));
        for (const QString& parte : caso.dice)
            EXPECT_TRUE(linea.contains(parte))
                << linea.toStdString() << "\n  lacks: " << parte.toStdString();
    }
}

TEST(CorteTest, LaDescripcionDiceElCorteComoSeLeyo) {
    EXPECT_EQ(
        Corte(Leida(QDate(2003, 3, 1), "DateStyle = ISO, DMY"), Orden::DiaMesAnio).Descripcion(),
        QStringLiteral("V_MV_Cpte.FECHA > '01/03/2003', leída como 1 de marzo de 2003 "
                       "(DateStyle = ISO, DMY)"));
    // With no setting to report, the description must drop the parentheses as well, not print an
    // empty pair.
    LecturaDeCorte iso = Leida(QDate(2003, 3, 1), "");
    iso.literal = QStringLiteral("'2003-03-01'");
    EXPECT_EQ(Corte(iso, Orden::DiaMesAnio).Descripcion(),
              QStringLiteral("V_MV_Cpte.FECHA > '2003-03-01', leída como 1 de marzo de 2003"));
    EXPECT_EQ(Corte::EnPalabras(QDate(2003, 12, 31)), QStringLiteral("31 de diciembre de 2003"));
}

// The built program on each backend: the dry run's header and the batch summary state the
// cut-off as read, in the literal each server gets, under each order the server agrees with.
class CorteProgramaTest : public PruebaConBase {
  protected:
    // A skip or fatal failure inside the base SetUp returns from that function alone, so it has to
    // be checked here before the database is used. FEB, 15 February 2003, lies between the two
    // possible cut-offs, 3 January and 1 March; NUEVO is later than both. With one line item each,
    // a run writes two movements under MDY and one under DMY.
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        PruebaConBase::SetUp();
        if (!base_ || IsSkipped() || HasFatalFailure()) return;
        Base().Ejecuta(QStringLiteral(
            "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
            "('RM', 'FEB', 1, '2003-02-15 00:00:00', 0), ('RM', 'NUEVO', 1, '2004-01-05 "
            "00:00:00', 0);"
            "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, "
            "IdArticulo, Cantidad) VALUES ('RM', 'FEB', 1, 1, 'X', 1), ('RM', 'NUEVO', 1, 1, "
            "'X', 1)"));
    }
    // A null orden removes the variable instead of leaving it alone, so the run uses the program's
    // default order even if the environment already carried a value.
    P::Salida Corre(const char* opcion, const char* orden) {
        QProcessEnvironment entorno = P::Entorno(Base());
        if (orden)
            entorno.insert(QStringLiteral("REMITOS_ORDEN_FECHA"), QLatin1String(orden));
        else
            entorno.remove(QStringLiteral("REMITOS_ORDEN_FECHA"));
        return P::Corre({QString::fromLatin1(opcion), P::Parametros(Base())}, entorno);
    }
    // Counts the whole table, not one run's rows, so the result means "written by this run" just
    // when the table was empty before it.
    int Escritos() {
        return Base()
            .Valor(QStringLiteral("SELECT count(*) FROM ") +
                   Base().Tabla(QStringLiteral("V_MV_STOCK")))
            .toInt();
    }
};

TEST_P(CorteProgramaTest, ElEncabezadoYElResumenDicenElCorteLeido) {
    const bool pg = GetParam() == Backend::Postgres;
    const bool maria = GetParam() == Backend::MariaDb;
    // MariaDB gets the cut-off already turned into an ISO date, so its literal changes with the
    // order; the other backends get the same text in both cases.
    const struct {
        const char* orden;
        QString literal, fecha;
        int movimientos;
    } casos[] = {
        {nullptr, maria ? QStringLiteral("'2003-03-01'") : QStringLiteral("'01/03/2003'"),
         QStringLiteral("1 de marzo de 2003"), 1},
        {"MDY", maria ? QStringLiteral("'2003-01-03'") : QStringLiteral("'01/03/2003'"),
         QStringLiteral("3 de enero de 2003"), 2},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.orden ? caso.orden : "sin variable");
        // PostgreSQL applies a database's setting to sessions opened afterwards. The program
        // connects anew at each start and so picks it up, while the test's open session keeps its
        // old one.
        if (pg)
            Base().Ejecuta(QStringLiteral("ALTER DATABASE %1 SET DateStyle = '%2'")
                               .arg(Base().BaseDeDatos(), caso.orden ? QStringLiteral("ISO, MDY")
                                                                     : QStringLiteral("ISO, DMY")));
        // The first case leaves NUEVO's movement behind, and the counts of the second assume an
        // empty table.
        Base().Ejecuta(QStringLiteral("DELETE FROM ") + Base().Tabla(QStringLiteral("V_MV_STOCK")));
        const QString encabezado = QStringLiteral("-- Corte: V_MV_Cpte.FECHA > ") + caso.literal +
                                   QStringLiteral(", leída como ") + caso.fecha;
        // The dry run has to come before the batch, which fills the table.
        const P::Salida simulada = Corre("--dry-run", caso.orden);
        EXPECT_EQ(simulada.codigo, CodigoSalida::Bien) << simulada.Todo();
        EXPECT_TRUE(QString::fromUtf8(simulada.salida).contains(encabezado)) << simulada.Todo();
        EXPECT_EQ(QString::fromUtf8(simulada.salida).count(QStringLiteral("INSERT INTO")),
                  caso.movimientos)
            << simulada.Todo();
        const P::Salida lote = Corre("--batch", caso.orden);
        EXPECT_EQ(lote.codigo, CodigoSalida::Bien) << lote.Todo();
        // The summary goes to standard error, the dry run's header to standard output. The 21
        // spaces pin the column where the value starts, so a change to the summary's alignment
        // breaks this check.
        EXPECT_TRUE(QString::fromUtf8(lote.errores)
                        .contains(QStringLiteral("corte:") + QString(21, u' ') +
                                  QStringLiteral("V_MV_Cpte.FECHA > ") + caso.literal +
                                  QStringLiteral(", leída como ") + caso.fecha))
            << lote.Todo();
        EXPECT_EQ(Escritos(), caso.movimientos);
    }
}

// PostgreSQL's database set to month-day-year, as a fresh cluster is: with the program's
// default order the batch run and the dry run write nothing at all and end with status 4
// and one line; following the server, both run.
class CortePostgresTest : public CorteProgramaTest {};

TEST_P(CortePostgresTest, UnServidorEnOtroOrdenDetieneElLoteYLaSimulacion) {
    Base().Ejecuta(
        QStringLiteral("ALTER DATABASE %1 SET DateStyle = 'ISO, MDY'").arg(Base().BaseDeDatos()));
    for (const char* opcion : {"--batch", "--dry-run"}) {
        SCOPED_TRACE(opcion);
        const P::Salida s = Corre(opcion, nullptr);
        EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
        // Even the dry run's header must be absent: the stop comes before any output.
        EXPECT_TRUE(s.salida.isEmpty()) << s.Todo();
        const QString errores = QString::fromUtf8(s.errores);
        EXPECT_EQ(errores.trimmed().count(u'\n'), 0) << s.Todo();
        EXPECT_TRUE(errores.startsWith(QStringLiteral(
            "remitos-stock: Corte distinto: el servidor lee la fecha de corte '01/03/2003' como "
            "3 de enero de 2003 (DateStyle = ISO, MDY)")))
            << s.Todo();
        EXPECT_EQ(Escritos(), 0);
        // An empty configuration table and no log file show that the run stopped before its first
        // side effects, not just before the movements.
        EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM TA_CONFIGURACION")).toInt(), 0);
        EXPECT_FALSE(
            QFile::exists(QDir(Base().Carpeta()).filePath(QStringLiteral("KALTERON.LOG"))));
    }
    // The server is still in MDY and the table still empty, so both rows come from this run: each
    // voucher is later than 3 January 2003.
    const P::Salida siguiendo = Corre("--batch", "MDY");
    EXPECT_EQ(siguiendo.codigo, CodigoSalida::Bien) << siguiendo.Todo();
    EXPECT_EQ(Escritos(), 2);
}

INSTANTIATE_TEST_SUITE_P(Bases, CorteProgramaTest, testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);
// DateStyle belongs to PostgreSQL, hence a derived fixture with its own instantiation: the test
// runs on that backend alone, and the tests of CorteProgramaTest aren't repeated for it.
INSTANTIATE_TEST_SUITE_P(Servidor, CortePostgresTest, testing::Values(Backend::Postgres),
                         NombreBackend);

}  // namespace
