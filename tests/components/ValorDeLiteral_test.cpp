/*
 * Sends each value to a SQLite table by two routes, as the text LiteralSql writes into an INSERT
 * and as a bound row through ClsDatos::Inserta, and compares what was stored. The two rows of a
 * case get neighbouring numbers, even for the literal and odd for the bound one, so one query
 * ordered by that number pairs them. A second test covers values with no literal form, which must
 * raise ErrorSistema when asked for binding too.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <limits>

#include "components/ClsDatos.h"
#include "components/Transaccion.h"
#include "components/datos/LiteralSql.h"
#include "support/BasePrueba.h"

// A value bound as ValorDeLiteral gives stores exactly what executing its literal stores: the
// same storage class and the same value, in a column of every affinity and in one without.
namespace {

TEST(ValorDeLiteral, LigadoGuardaLoMismoQueElLiteral) {
    auto base = BasePrueba::Crea(Backend::Sqlite);
    ASSERT_TRUE(base);
    ClsDatos d;
    base->Conecta(d);
    // A declared type makes SQLite convert on storing, and sin, without one, keeps what it is
    // given, so a difference that one column's conversion hides still shows in another.
    d.Ejecuta(
        QStringLiteral("CREATE TABLE t (caso INTEGER, n NUMERIC, r REAL, i INTEGER, "
                       "x TEXT, sin)"));
    const struct {
        QVariant valor;
        const char* delimitador;
    } casos[] = {
        {5, "@"},
        {-3, "@"},
        {qlonglong(9000000000), "@"},
        {std::numeric_limits<qlonglong>::min(), "@"},
        {0.1, "@"},
        {-2.5, "@"},
        {1.0, "@"},  // written 1: an integer, as text '1' in a text column
        {-3.0f, "@"},
        {1e20, "@"},
        {1e6, "@"},  // written 1e+06: a real
        {123456.0, "@"},
        {-0.0, "@"},
        {4503599627370497.0, "@"},
        {1e300, "@"},
        {1.1f, "@"},
        {true, "@"},
        {QStringLiteral("2.5000"), "@"},
        {QStringLiteral("+5"), "@"},
        {QStringLiteral("-7e3"), "@"},
        {QStringLiteral("9223372036854775808"), "@"},
        {quint64(18446744073709551615ull), "@"},
        {QStringLiteral("O'Brien \\ ñ 😀"), "'"},
        {QStringLiteral("   1"), "'"},
        {QStringLiteral("12"), "'"},
        {7, "'"},
        {2.25, "'"},
        {QDateTime(QDate(2003, 3, 5), QTime(10, 11, 12, 345)), "'"},
        {QDate(2004, 1, 2), "'"},
        {QChar(u'x'), "'"},
        {QVariant(), "@"},
        {QVariant(), "'"},
    };
    int caso = 0;
    for (const auto& c : casos) {
        ++caso;
        const QString delim = QString::fromLatin1(c.delimitador);
        const QString literal = LiteralSql(c.valor, delim);
        // Case 3 is row 6 here and row 7 below. The literal is put in last, so a percent sign in
        // it is not taken for a marker, and one argument fills all five %2.
        d.Ejecuta(QStringLiteral("INSERT INTO t VALUES (%1, %2, %2, %2, %2, %2)")
                      .arg(caso * 2)
                      .arg(literal));
        // Bound the way the run binds (prepared, values of these types).
        Inserciones ins;
        ins.tabla = QStringLiteral("t");
        ins.columnas = QStringList{"caso", "n", "r", "i", "x", "sin"};
        ins.delimitadores = QStringList{"@", delim, delim, delim, delim, delim};
        ins.grupos = {{QVariantList{caso * 2 + 1, c.valor, c.valor, c.valor, c.valor, c.valor}}};
        const auto rechazos = d.Inserta(ins);
        // An empty optional means the row was taken. A missing row would shift every later pair,
        // hence the assertion.
        ASSERT_FALSE(rechazos.front().front().has_value()) << literal.toStdString();
    }
    const QList<QVariantList> filas = base->Filas(QStringLiteral(
        "SELECT caso, typeof(n), quote(n), typeof(r), quote(r), typeof(i), quote(i), typeof(x), "
        "quote(x), typeof(sin), quote(sin) FROM t ORDER BY caso"));
    ASSERT_EQ(filas.size(), 2 * caso);
    for (int k = 0; k < caso; ++k) {
        // The first case has k 0 and number 1: its rows 2 and 3 are at positions 0 and 1. The
        // number is dropped because it alone must differ.
        QVariantList literal = filas[2 * k], ligado = filas[2 * k + 1];
        literal.removeFirst();
        ligado.removeFirst();
        EXPECT_EQ(literal, ligado)
            << "caso " << k + 1 << ": " << casos[k].valor.toString().toStdString();
    }
}

TEST(ValorDeLiteral, SinLiteralTampocoSeLiga) {
    EXPECT_THROW(ValorDeLiteral(QString(QChar(u'\0')), QStringLiteral("'")), ErrorSistema);
    EXPECT_THROW(ValorDeLiteral(QStringLiteral("doce"), QStringLiteral("@")), ErrorSistema);
    EXPECT_THROW(ValorDeLiteral(std::numeric_limits<double>::infinity(), QStringLiteral("@")),
                 ErrorSistema);
    EXPECT_THROW(ValorDeLiteral(QByteArray("x"), QStringLiteral("'")), ErrorSistema);
}

}  // namespace
