/*
 * Tests how ModGlobal::Cfg reads and ModGlobal::GrabaDfg writes rows of TA_CONFIGURACION, once for
 * each backend listed by BackendsDePrueba(). The fixture joins a fresh Sistema to the test
 * database and gives it a scripted interlocutor, whose queued answers decide how a call goes on
 * after a database error. A test seeds rows straight through the base, queues its answers, makes
 * the call, and then compares the returned value, the stored rows and the questions asked. Answers
 * and callbacks must be in place before the call, because the questions come up while it runs.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/Interlocutor.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"
#include "support/InterlocutorGuionado.h"

namespace {

// Lets the retry tests bring the dropped table back in the middle of a call. Only Clave is
// mandatory; Grupo and Valor accept NULL.
const QString kCreaTabla = QStringLiteral(
    "CREATE TABLE TA_CONFIGURACION (Grupo VARCHAR(20), Clave VARCHAR(50) NOT NULL, "
    "Valor VARCHAR(255))");

// Each test works on the ClsDatos of a system of its own, connected to a fresh database, and
// answers error questions from its script.
class ConfiguracionTest : public PruebaConBase {
  protected:
    void SetUp() override {
        PruebaConBase::SetUp();
        // Without a usable base there is nothing to connect, so sistema_ stays null; TearDown
        // copes, since resetting a null pointer does nothing.
        if (!base_ || IsSkipped() || HasFatalFailure()) return;
        sistema_ = std::make_unique<ModGlobal::Sistema>();
        Base().Conecta(sistema_->Datos());
        sistema_->FijaInterlocutor(&guion_);
    }
    void TearDown() override {
        sistema_.reset();  // the system's connection goes before its database
        PruebaConBase::TearDown();
    }

    // Valid only between a completed SetUp and TearDown, as it dereferences sistema_ unchecked.
    ModGlobal::Sistema& Sistema() { return *sistema_; }

    // The whole table, one "Grupo|Clave|Valor" text per row, sorted.
    QStringList Tabla() {
        QStringList filas;
        for (const QVariantList& f :
             Base().Filas(QStringLiteral("SELECT Grupo, Clave, Valor FROM TA_CONFIGURACION"))) {
            QStringList campos;
            // NULL gets a mark of its own so that a test can tell it from an empty text.
            for (const QVariant& v : f)
                campos << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            filas << campos.join(u'|');
        }
        // The SELECT has no ORDER BY, so rows may come in any order; expected lists must be
        // written in sorted order too.
        filas.sort();
        return filas;
    }
    // Through the system's connection, so that its user owns the table on every backend.
    void CreaTabla(const QString& sql) { Sistema().Datos().Ejecuta(sql); }
    // The text goes into the INSERT as it is, so a quote inside a value must be doubled by the
    // test, as in 'O''Brien'.
    void Siembra(const QString& valores) {
        Base().Ejecuta(
            QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ") + valores);
    }
    void Responde(std::initializer_list<qint16> respuestas) {
        for (qint16 r : respuestas) guion_.Agrega(r);
    }
    // Passes on an empty list, so callers also check how many questions were asked.
    void TodosDe(const char* procedimiento) {
        for (const QString& p : guion_.Procedimientos())
            EXPECT_EQ(p, QString::fromLatin1(procedimiento));
    }

    // Declared before sistema_, which holds a pointer to it, so that it is destroyed later.
    InterlocutorGuionado guion_;
    std::unique_ptr<ModGlobal::Sistema> sistema_;
};

TEST_P(ConfiguracionTest, CfgReadsTheFirstRowOfTheTrimmedKey) {
    Siembra(QStringLiteral(
        "('G', 'Existe', 'valor'), ('A', 'Dup', 'primero'), ('B', 'Dup', 'segundo'), "
        "('G', 'Nulo', NULL), ('G', 'Blancos', '  con blancos  '), ('G', 'O''Brien', 'irlanda')"));
    // Three results look alike but differ: a key with no row gives one space, a row whose value is
    // NULL gives empty text, and a stored value keeps its own blanks. Only the key is trimmed, so
    // "  Existe  " finds Existe, while a key of blanks finds no row.
    const std::pair<QString, QString> casos[] = {
        {"Existe", "valor"},    {"  Existe  ", "valor"},
        {"NoEsta", " "},        {"Dup", "primero"},
        {"Nulo", ""},           {"Blancos", "  con blancos  "},
        {"O'Brien", "irlanda"}, {"x' OR '1'='1", " "},  // a quote in the key cannot widen the query
        {"   ", " "},
    };
    for (const auto& [clave, esperado] : casos)
        EXPECT_EQ(ModGlobal::Cfg(Sistema(), clave), esperado)
            << "clave [" << clave.toStdString() << "]";
    // Neither a missing key nor a NULL value counts as an error, so nobody is asked.
    EXPECT_TRUE(guion_.Preguntas().empty());
}

TEST_P(ConfiguracionTest, GrabaDfgAddsAMissingKeyInGroupDatos) {
    Siembra(QStringLiteral("('G', 'Otra', 'x')"));
    EXPECT_TRUE(ModGlobal::GrabaDfg(Sistema(), QStringLiteral("DescargaStockRemitos"),
                                    QStringLiteral("SI")));
    EXPECT_EQ(Tabla(), (QStringList{"DATOS|DescargaStockRemitos|SI", "G|Otra|x"}));
    EXPECT_EQ(ModGlobal::Cfg(Sistema(), QStringLiteral("DescargaStockRemitos")),
              QStringLiteral("SI"));
    EXPECT_TRUE(guion_.Preguntas().empty());
}

// Two rows share the key K. The first, OTRO|K|viejo, becomes DATOS|K|nuevo, while B|K|segundo
// keeps both its group and its value.
TEST_P(ConfiguracionTest, GrabaDfgOverwritesGroupAndValueOfTheFirstRowOnly) {
    Siembra(QStringLiteral("('OTRO', 'K', 'viejo'), ('B', 'K', 'segundo'), ('OTRO', 'Z', 'z')"));
    EXPECT_TRUE(ModGlobal::GrabaDfg(Sistema(), QStringLiteral("K"), QStringLiteral("nuevo")));
    EXPECT_EQ(Tabla(), (QStringList{"B|K|segundo", "DATOS|K|nuevo", "OTRO|Z|z"}));
}

// The search for " K" does not match the stored K, so a second row is added, and its key is
// trimmed to K. Cfg trims before searching, finds two rows for K and returns the first, still
// "viejo".
TEST_P(ConfiguracionTest, GrabaDfgSearchesTheKeyAsPassedButStoresItTrimmed) {
    Siembra(QStringLiteral("('G', 'K', 'viejo')"));
    EXPECT_TRUE(ModGlobal::GrabaDfg(Sistema(), QStringLiteral(" K"), QStringLiteral("nuevo")));
    EXPECT_EQ(Tabla(), (QStringList{"DATOS|K|nuevo", "G|K|viejo"}));
    EXPECT_EQ(ModGlobal::Cfg(Sistema(), QStringLiteral(" K")), QStringLiteral("viejo"));
}

TEST_P(ConfiguracionTest, GrabaDfgStoresTheValueAsTrimmedText) {
    const std::pair<QVariant, QString> casos[] = {
        {QStringLiteral("  SI  "), "SI"}, {42, "42"},       {2.5, "2.5"},
        {QStringLiteral("a  b"), "a  b"}, {QVariant(), ""}, {QStringLiteral("O'Brien"), "O'Brien"}};
    // The key is the same each time, so every pass overwrites the single row left by the one
    // before. A null QVariant is stored as empty text, not as NULL, which Tabla would show as
    // DATOS|V|<null>.
    for (const auto& [valor, esperado] : casos) {
        EXPECT_TRUE(ModGlobal::GrabaDfg(Sistema(), QStringLiteral("V"), valor));
        EXPECT_EQ(Tabla(), QStringList{"DATOS|V|" + esperado}) << valor.toString().toStdString();
    }
    EXPECT_TRUE(ModGlobal::GrabaDfg(Sistema(), QStringLiteral("O'Brien"), QStringLiteral("x")));
    EXPECT_EQ(ModGlobal::Cfg(Sistema(), QStringLiteral("O'Brien")), QStringLiteral("x"));
}

// ---- Failures: every one is asked about, and the answer decides ----

struct CasoFallo {
    const char* nombre;
    // May hold more answers than the case uses; preguntas fixes how many are really taken.
    std::vector<qint16> respuestas;
    int preguntas;  // how many errors are reported
};

// A failed read gives empty text, which differs from the single space returned for a key that has
// no row.
TEST_P(ConfiguracionTest, CfgGivesEmptyTextWhenTheReadFails) {
    Base().Ejecuta(QStringLiteral("DROP TABLE TA_CONFIGURACION"));
    // With Ignore the open, the BOF test and the field read each fail; the close does not.
    const CasoFallo casos[] = {{"Abortar", {Respuesta::Abortar}, 1},
                               {"Reintentar", {Respuesta::Reintentar}, 1},
                               {"Ignorar", {5, 5, 5, 5, 5}, 3}};
    for (const CasoFallo& caso : casos) {
        // A new script for each case starts the question count at zero.
        InterlocutorGuionado guion;
        for (qint16 r : caso.respuestas) guion.Agrega(r);
        Sistema().FijaInterlocutor(&guion);
        EXPECT_EQ(ModGlobal::Cfg(Sistema(), QStringLiteral("K")), QString()) << caso.nombre;
        EXPECT_EQ(static_cast<int>(guion.Preguntas().size()), caso.preguntas) << caso.nombre;
        for (const QString& p : guion.Procedimientos()) EXPECT_EQ(p, QStringLiteral("Cfg"));
        // Calling front() on an empty list is undefined, so the test stops here if nothing was
        // asked.
        ASSERT_FALSE(guion.Preguntas().empty());
        EXPECT_EQ(guion.Preguntas().front().numero, NroError::BaseDeDatos) << caso.nombre;
    }
    // The last local script is gone once the loop ends, so the system must point to the fixture's
    // script again before further use.
    Sistema().FijaInterlocutor(&guion_);
}

TEST_P(ConfiguracionTest, CfgDoesNotRepeatOnRetry) {
    Base().Ejecuta(QStringLiteral("DROP TABLE TA_CONFIGURACION"));
    // The table and its row appear while the question is being asked, so a repeated read would
    // return "v". Empty text and a single question show that Cfg gives up even when told to retry;
    // the next call finds the row.
    guion_.AlPreguntar([this](int) {
        CreaTabla(kCreaTabla);
        Siembra(QStringLiteral("('G', 'K', 'v')"));
    });
    Responde({Respuesta::Reintentar});
    EXPECT_EQ(ModGlobal::Cfg(Sistema(), QStringLiteral("K")), QString());
    EXPECT_EQ(guion_.Preguntas().size(), 1u);
    EXPECT_EQ(ModGlobal::Cfg(Sistema(), QStringLiteral("K")), QStringLiteral("v"));
}

TEST_P(ConfiguracionTest, GrabaDfgRetryRepeatsTheFailedStep) {
    Base().Ejecuta(QStringLiteral("DROP TABLE TA_CONFIGURACION"));
    // The first retry still meets no table and fails again; the second question creates it, so the
    // second retry opens it and the save completes.
    guion_.AlPreguntar([this](int numero) {
        if (numero == 2) CreaTabla(kCreaTabla);
    });
    Responde({Respuesta::Reintentar, Respuesta::Reintentar});
    EXPECT_TRUE(ModGlobal::GrabaDfg(Sistema(), QStringLiteral("K"), QStringLiteral("SI")));
    ASSERT_EQ(guion_.Preguntas().size(), 2u);
    // The same step twice: the open of the same statement.
    EXPECT_EQ(guion_.Preguntas()[0].sentencia.toStdString(),
              guion_.Preguntas()[1].sentencia.toStdString());
    EXPECT_TRUE(guion_.Preguntas()[0].sentencia.contains(QStringLiteral("TA_CONFIGURACION")));
    TodosDe("GrabaDfg");
    EXPECT_EQ(Tabla(), QStringList{"DATOS|K|SI"});
}

TEST_P(ConfiguracionTest, GrabaDfgAbortOrIgnoreOnAMissingTable) {
    Base().Ejecuta(QStringLiteral("DROP TABLE TA_CONFIGURACION"));
    // Ignoring goes through every later step: BOF, MoveFirst, the three fields and Update
    // fail on the recordset that never opened; only the close succeeds.
    const CasoFallo casos[] = {{"Abortar", {Respuesta::Abortar}, 1},
                               {"ReintentarDosVeces", {4, 4, 3}, 3},
                               {"Ignorar", {5, 5, 5, 5, 5, 5, 5, 5, 5}, 7}};
    // Ignoring gives seven questions: the failed open plus the six later steps, leaving two of the
    // nine answers unused. With 4, 4, 3 the open fails three times, and the third answer ends the
    // call.
    for (const CasoFallo& caso : casos) {
        InterlocutorGuionado guion;
        for (qint16 r : caso.respuestas) guion.Agrega(r);
        Sistema().FijaInterlocutor(&guion);
        EXPECT_FALSE(ModGlobal::GrabaDfg(Sistema(), QStringLiteral("K"), QStringLiteral("SI")))
            << caso.nombre;
        EXPECT_EQ(static_cast<int>(guion.Preguntas().size()), caso.preguntas) << caso.nombre;
        for (const QString& p : guion.Procedimientos()) EXPECT_EQ(p, QStringLiteral("GrabaDfg"));
    }
    Sistema().FijaInterlocutor(&guion_);
}

TEST_P(ConfiguracionTest, GrabaDfgSavesNothingWhenTheUpdateIsRejected) {
    Base().Ejecuta(QStringLiteral("DROP TABLE TA_CONFIGURACION"));
    CreaTabla(QStringLiteral(
        "CREATE TABLE TA_CONFIGURACION (Grupo VARCHAR(20), Clave VARCHAR(50) NOT NULL, "
        "Valor VARCHAR(255) CHECK (Valor <> 'PROHIBIDO'))"));
    Siembra(QStringLiteral("('G', 'K', 'viejo')"));

    // Each retry sends the same rejected value, so the update fails three times, and ignoring the
    // third failure leaves the old row as it was.
    Responde({Respuesta::Reintentar, Respuesta::Reintentar, Respuesta::Ignorar});
    EXPECT_FALSE(ModGlobal::GrabaDfg(Sistema(), QStringLiteral("K"), QStringLiteral("PROHIBIDO")));
    EXPECT_EQ(guion_.Preguntas().size(), 3u);
    TodosDe("GrabaDfg");
    EXPECT_EQ(Tabla(), QStringList{"G|K|viejo"});

    // Now the key is new, so the rejected row would have been an added one. The question count
    // carries on from three to four because the script is the same.
    Responde({Respuesta::Ignorar});
    EXPECT_FALSE(
        ModGlobal::GrabaDfg(Sistema(), QStringLiteral("Nueva"), QStringLiteral("PROHIBIDO")));
    EXPECT_EQ(guion_.Preguntas().size(), 4u);
    EXPECT_EQ(Tabla(), QStringList{"G|K|viejo"});
    // One space, not empty text: the read worked and found no row for the key.
    EXPECT_EQ(ModGlobal::Cfg(Sistema(), QStringLiteral("Nueva")), QStringLiteral(" "));
}

// A table without Grupo: that step fails, Ignorar goes on, and the row is saved without it;
// the caller learns both.
TEST_P(ConfiguracionTest, GrabaDfgDiceQueGuardoLaFilaSinElPasoIgnorado) {
    Base().Ejecuta(QStringLiteral("DROP TABLE TA_CONFIGURACION"));
    CreaTabla(
        QStringLiteral("CREATE TABLE TA_CONFIGURACION (Clave VARCHAR(50) NOT NULL, "
                       "Valor VARCHAR(255))"));
    Responde({Respuesta::Ignorar});
    ModGlobal::GrabacionDfg detalle;
    // The result is false although the row is saved, because a step was skipped; detalle tells
    // this case from a total failure.
    EXPECT_FALSE(
        ModGlobal::GrabaDfg(Sistema(), QStringLiteral("K"), QStringLiteral("SI"), &detalle));
    EXPECT_EQ(guion_.Preguntas().size(), 1u);
    EXPECT_TRUE(detalle.guardada);
    EXPECT_EQ(detalle.omitidos, QStringList{QStringLiteral("Grupo")});
    // Reading the value back does not need the Grupo column.
    EXPECT_EQ(ModGlobal::Cfg(Sistema(), QStringLiteral("K")), QStringLiteral("SI"));

    // Abandoned before the row is saved: nothing saved, nothing skipped.
    Base().Ejecuta(QStringLiteral("DROP TABLE TA_CONFIGURACION"));
    // detalle still holds the first call's results, so the checks below also show that GrabaDfg
    // clears them.
    Responde({Respuesta::Abortar});
    EXPECT_FALSE(
        ModGlobal::GrabaDfg(Sistema(), QStringLiteral("K"), QStringLiteral("SI"), &detalle));
    EXPECT_FALSE(detalle.guardada);
    EXPECT_TRUE(detalle.omitidos.isEmpty());
}

// NombreBackend supplies the suffix that tells the runs of each test apart by backend.
INSTANTIATE_TEST_SUITE_P(Bases, ConfiguracionTest, ::testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
