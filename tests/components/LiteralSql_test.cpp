/*
 * Checks LiteralSql, which turns a QVariant into the complete text of an SQL literal. The
 * delimiter decides the kind: a quote for texts and dates, @ for numbers. One table lists values
 * with their exact text, a second lists values that must be refused with a given ErrorSistema
 * number, and the last test passes ReglasLiterales to change how backslashes are written. Calls
 * without rules double the quotes and leave backslashes alone.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <clocale>

#include "components/datos/LiteralSql.h"
#include "components/soporte/ErrorSistema.h"

namespace {

struct CasoLiteral {
    QVariant valor;
    const char* delimitador;
    const char* esperado;
};

class Literales : public ::testing::TestWithParam<CasoLiteral> {};

TEST_P(Literales, EscribeElLiteralCompleto) {
    const CasoLiteral& c = GetParam();
    // A Spanish user's locale must not change the decimal point.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
    // Qt's default locale and the C library's are separate settings, so both are changed. A
    // conversion that followed either one could write 2,5 for 2.5, which SQL reads as two values.
    std::setlocale(LC_NUMERIC, "es_AR.UTF-8");
    EXPECT_EQ(LiteralSql(c.valor, QString::fromLatin1(c.delimitador)),
              QString::fromUtf8(c.esperado));
    // Both settings hold for the whole process and are put back for the tests that follow.
    // EXPECT_EQ does not leave the function, so a failed comparison still reaches these lines.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

// 9007199254740993 is 2^53 + 1, which a double would round to ...992, so integers must not pass
// through one. Numeric text keeps its digits for the same reason: " +7.50 " loses its spaces and
// plus sign but not its final zero. A null QString is still a text and gives '', while an invalid
// QVariant gives NULL.
INSTANTIATE_TEST_SUITE_P(
    Casos, Literales,
    ::testing::Values(
        CasoLiteral{QVariant(QStringLiteral("RM")), "'", "'RM'"},
        CasoLiteral{QVariant(QStringLiteral("D'Alessandro")), "'", "'D''Alessandro'"},
        CasoLiteral{QVariant(QStringLiteral("X'); DELETE FROM TA_CONFIGURACION; --")), "'",
                    "'X''); DELETE FROM TA_CONFIGURACION; --'"},
        CasoLiteral{QVariant(QStringLiteral("barra \\' final")), "'", "'barra \\'' final'"},
        CasoLiteral{QVariant(QStringLiteral("   1")), "'", "'   1'"},
        CasoLiteral{QVariant(QString()), "'", "''"}, CasoLiteral{QVariant(), "@", "NULL"},
        CasoLiteral{QVariant(5), "@", "5"}, CasoLiteral{QVariant(-5), "@", "-5"},
        CasoLiteral{QVariant(qlonglong(9007199254740993LL)), "@", "9007199254740993"},
        CasoLiteral{QVariant(2.5), "@", "2.5"}, CasoLiteral{QVariant(0.1), "@", "0.1"},
        CasoLiteral{QVariant(-1234.5678), "@", "-1234.5678"},
        CasoLiteral{QVariant(1e-7), "@", "1e-07"}, CasoLiteral{QVariant(1.0f), "@", "1"},
        CasoLiteral{QVariant(3.0f), "@", "3"},
        CasoLiteral{QVariant(QStringLiteral("-12345678901234.5678")), "@", "-12345678901234.5678"},
        CasoLiteral{QVariant(QStringLiteral(" +7.50 ")), "@", "7.50"},
        CasoLiteral{QVariant(QDate(2003, 3, 1)), "'", "'2003-03-01'"},
        CasoLiteral{QVariant(QDateTime(QDate(2003, 3, 5), QTime(15, 30, 0))), "'",
                    "'2003-03-05 15:30:00'"},
        CasoLiteral{QVariant(QDateTime(QDate(2003, 3, 5), QTime(15, 30, 0, 120))), "'",
                    "'2003-03-05 15:30:00.120'"},
        CasoLiteral{QVariant(7), "'", "'7'"}));

TEST(Literales, RechazaLoQueNoTieneLiteral) {
    struct Caso {
        QVariant valor;
        const char* delimitador;
        int numero;
    };
    // TiposIncompatibles is for values that are not a number where @ asks for one; a decimal comma
    // is refused and not converted. ArgumentoInvalido is for a text holding NUL and for an unknown
    // delimiter.
    const Caso casos[] = {
        {QVariant(QStringLiteral("1; DROP TABLE V_MV_STOCK")), "@", NroError::TiposIncompatibles},
        {QVariant(QStringLiteral("1,5")), "@", NroError::TiposIncompatibles},
        {QVariant(QStringLiteral("")), "@", NroError::TiposIncompatibles},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), "@", NroError::TiposIncompatibles},
        {QVariant(std::numeric_limits<double>::infinity()), "@", NroError::TiposIncompatibles},
        {QVariant(QDate(2003, 3, 1)), "@", NroError::TiposIncompatibles},
        {QVariant(QString(QStringLiteral("a")) + QChar(u'\0') + u'b'), "'",
         NroError::ArgumentoInvalido},
        {QVariant(QStringLiteral("x")), "#", NroError::ArgumentoInvalido},
    };
    for (const Caso& c : casos) {
        try {
            LiteralSql(c.valor, QString::fromLatin1(c.delimitador));
            // Reached only when LiteralSql returned; it records the failure and the loop goes on
            // with the next case.
            ADD_FAILURE() << "sin error para " << c.valor.toString().toStdString();
        } catch (const ErrorSistema& e) {
            EXPECT_EQ(e.numero, c.numero) << c.valor.toString().toStdString();
        }
    }
    // A text where a number goes is named as such, as an operator reads it in the summary.
    try {
        // The table above already requires this same call to throw, so only the message is checked
        // here.
        LiteralSql(QStringLiteral(""), QStringLiteral("@"));
    } catch (const ErrorSistema& e) {
        EXPECT_EQ(e.descripcion, QStringLiteral("El texto \"\" no es un número"));
    }
}

TEST(Literales, ServidorQueLeeBarrasComoEscapes) {
    // With backslashes read as escapes a plain literal would end early; an escape string
    // keeps the data as data.
    EXPECT_EQ(LiteralSql(QStringLiteral("a\\'b"), QStringLiteral("'"),
                         ReglasLiterales{EstiloDeTexto::EscapesE}),
              QStringLiteral("E'a\\\\''b'"));
    // Here only the quote is doubled. On a server that reads escapes, this text would take \' as a
    // quote and end the literal at the next one, leaving b' outside; hence the E form above.
    EXPECT_EQ(LiteralSql(QStringLiteral("a\\'b"), QStringLiteral("'"),
                         ReglasLiterales{EstiloDeTexto::Comillas}),
              QStringLiteral("'a\\''b'"));
}

}  // namespace
