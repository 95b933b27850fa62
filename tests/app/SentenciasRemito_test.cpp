/*
 * Checks the SQL text and the values behind each stock movement, using hand-made rows in place of
 * query results. Small builders produce a voucher and its line items. DeRemito then turns those
 * into one entry per line item, holding either values or an error, and Movimiento writes an
 * entry's values as an INSERT. The tests rely on that two-step split: a bad quantity shows up in
 * the entry, while a text that cannot be a literal fails only when the statement is written.
 * Selection, line item filter and the sign change of quantities are checked on their own.
 */
#include "app/corrida/SentenciasRemito.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "components/ClsDatos.h"
#include "components/Recordset.h"

// The run's statements built from rows alone: no database is reached (the component without a
// connection writes literals by its plain rules).
namespace {

// Values are stored in one flat list, row after row, so each row must supply as many values as
// there are names, in the same order. An empty list of rows gives a recordset that has its columns
// but no records.
Recordset Con(const QStringList& nombres, const QList<QVariantList>& filas) {
    ::Filas f;
    f.nombres = nombres;
    for (const QVariantList& fila : filas) {
        for (const QVariant& v : fila) f.valores.push_back(v);
        ++f.filas;
    }
    Recordset rs;
    rs.Llena(std::move(f));
    return rs;
}

const QStringList kCamposRemito = {"TC",    "IDCOMPROBANTE", "IdComplemento",
                                   "FECHA", "ANULADA",       "Cuenta"};
// Insumo() fills its values by position in this order, so a change here needs the same change
// there.
const QStringList kCamposInsumo = {"TC",          "IdComprobante", "IdArticulo",
                                   "Descripcion", "IdUnidad",      "Cantidad",
                                   "Costo",       "Importe",       "CLASEPRECIO"};

// The date carries milliseconds so that a statement that dropped them would not match the expected
// text.
Recordset UnRemito(const QVariant& cuenta = QStringLiteral("CLI-1")) {
    return Con(kCamposRemito, {{QStringLiteral("RM"), QStringLiteral("0001-00000001"), 7,
                                QDateTime(QDate(2003, 3, 5), QTime(10, 11, 12, 345)), 0, cuenta}});
}

// Importe is text with trailing zeros on purpose: it must reach the statement as 2.2500, unquoted
// and not shortened to 2.25.
QVariantList Insumo(const QVariant& articulo, const QVariant& descripcion,
                    const QVariant& cantidad) {
    return {QStringLiteral("RM"),
            QStringLiteral("0001-00000001"),
            articulo,
            descripcion,
            QStringLiteral("UN"),
            cantidad,
            1.5,
            QStringLiteral("2.2500"),
            1};
}

// The outer join with the IS NULL test keeps only vouchers that have no movement yet. The text is
// compared whole, so even the double space after SELECT counts.
TEST(SentenciasRemito, LaSeleccionEsLaDelSistema) {
    const ClsDatos sinConexion;
    const QString esperada = QStringLiteral(
        "SELECT  v_mv_cpte.* FROM V_MV_Cpte LEFT OUTER JOIN V_MV_Stock ON "
        "V_MV_Cpte.IdComplemento = V_MV_Stock.IdComplemento AND V_MV_Cpte.TC = V_MV_Stock.TC AND "
        "V_MV_Cpte.IDCOMPROBANTE = V_MV_Stock.IDCOMPROBANTE WHERE (V_MV_Stock.TC IS NULL) AND "
        "V_MV_Cpte.TC = 'RM' AND (V_MV_Cpte.FECHA > '01/03/2003') AND (V_MV_Cpte.ANULADA = 0)");
    EXPECT_EQ(SentenciasRemito::kSeleccion, esperada);
    EXPECT_EQ(SentenciasRemito::Seleccion(sinConexion), esperada);
}

// The voucher number holds a quote followed by SQL. Doubling the quote keeps all of it inside one
// literal, so it stays a value to compare with.
TEST(SentenciasRemito, LosInsumosSeFiltranPorTipoYNumeroComoLiterales) {
    const ClsDatos sinConexion;
    const Recordset remito =
        Con(kCamposRemito, {{QStringLiteral("RM"), QStringLiteral("O'1'; DROP TABLE x; --"), 1,
                             QVariant(), 0, QVariant()}});
    EXPECT_EQ(SentenciasRemito::Insumos(sinConexion, remito),
              QStringLiteral("SELECT * FROM V_Mv_CpteInsumos WHERE tc = 'RM' AND idcomprobante = "
                             "'O''1''; DROP TABLE x; --'"));
}

TEST(SentenciasRemito, UnMovimientoPorInsumoNumeradoYConLaCantidadNegada) {
    const ClsDatos sinConexion;
    const Recordset remito = UnRemito();
    // The quantities cover a whole number, a null, a text with trailing zeros, a negative number
    // and a negative text. They come out as -5, NULL, -2.5000, 3.25 and 0.5.
    Recordset insumos = Con(
        kCamposInsumo, {Insumo(QStringLiteral("A1"), QStringLiteral("Tornillo 1/4\" D'Ale"), 5),
                        Insumo(QStringLiteral("A2"), QVariant(), QVariant()),
                        Insumo(QStringLiteral("A3"), QStringLiteral("x"), QStringLiteral("2.5000")),
                        Insumo(QStringLiteral("A4"), QStringLiteral("y"), -3.25),
                        Insumo(QStringLiteral("A5"), QStringLiteral("z"), QStringLiteral("-0.5"))});
    const SentenciasRemito::ColumnasRemito columnas(remito);
    const std::vector<SentenciasRemito::Armada> armadas =
        SentenciasRemito::DeRemito(remito, &columnas, insumos);
    const QString cabecera = QStringLiteral(
        "INSERT INTO V_MV_STOCK (TC,IDCOMPROBANTE,IDCOMPLEMENTO,SECUENCIA,FECHA,IDARTICULO,"
        "DESCRIPCION,IDUNIDAD,CANTIDAD,COSTO,PRECIOVENTA,CLASEPRECIO,IDDEPOSITO,IDMOTIVOSTOCK,"
        "CUENTAPROVEEDOR)  VALUES ('RM','0001-00000001',7,");
    const QString fecha = QStringLiteral("'2003-03-05 10:11:12.345',");
    // After the quantity come Costo, Importe as PRECIOVENTA and CLASEPRECIO, then the padded store
    // and reason codes, and last the voucher's Cuenta.
    const QString cola = QStringLiteral(",1.5,2.2500,1,'   1','   1','CLI-1')");
    const QStringList esperadas = {
        cabecera + "1," + fecha + "'A1','Tornillo 1/4\" D''Ale','UN',-5" + cola,
        cabecera + "2," + fecha + "'A2',NULL,'UN',NULL" + cola,
        cabecera + "3," + fecha + "'A3','x','UN',-2.5000" + cola,
        cabecera + "4," + fecha + "'A4','y','UN',3.25" + cola,
        cabecera + "5," + fecha + "'A5','z','UN',0.5" + cola,
    };
    ASSERT_EQ(armadas.size(), 5u);
    for (size_t i = 0; i < armadas.size(); ++i) {
        EXPECT_FALSE(armadas[i].error.has_value()) << i;
        EXPECT_EQ(armadas[i].secuencia, float(i + 1));
        EXPECT_EQ(SentenciasRemito::Movimiento(sinConexion, armadas[i].valores),
                  esperadas[static_cast<qsizetype>(i)]);
    }
    // DeRemito walks the recordset it is given and leaves it at the end, which is why the line
    // items are not const here.
    EXPECT_TRUE(insumos.Eof());
}

// The sequence number follows the line item's position, not the count of good movements. One that
// fails uses up its number, and those after it are still built.
TEST(SentenciasRemito, UnInsumoQueNoSeArmaConservaSuNumero) {
    const ClsDatos sinConexion;
    const Recordset remito = UnRemito();
    Recordset insumos = Con(
        kCamposInsumo, {Insumo(QStringLiteral("A1"), QStringLiteral("a"), 1),
                        Insumo(QStringLiteral("A2"), QStringLiteral("b"), QStringLiteral("doce")),
                        Insumo(QStringLiteral("A3"), QString(QChar(u'\0')), 3),
                        Insumo(QStringLiteral("A4"), QStringLiteral("d"), 4)});
    const SentenciasRemito::ColumnasRemito columnas(remito);
    const auto armadas = SentenciasRemito::DeRemito(remito, &columnas, insumos);
    ASSERT_EQ(armadas.size(), 4u);
    EXPECT_FALSE(armadas[0].error);
    ASSERT_TRUE(armadas[1].error);
    EXPECT_EQ(armadas[1].error->numero, NroError::TiposIncompatibles);
    // A text with NUL makes a movement whose statement has no literal: refused when written.
    ASSERT_FALSE(armadas[2].error);
    // A plain try block lets the error number be checked as well as the throw.
    try {
        SentenciasRemito::Movimiento(sinConexion, armadas[2].valores);
        ADD_FAILURE() << "a statement was built with a NUL in a literal";
    } catch (const ErrorSistema& e) {
        EXPECT_EQ(e.numero, NroError::ArgumentoInvalido);
    }
    EXPECT_FALSE(armadas[3].error);
    const QString cuarta = SentenciasRemito::Movimiento(sinConexion, armadas[3].valores);
    // The fragment is IdComplemento 7, sequence 4 and the start of the date; renumbering after the
    // failed second item would give 3.
    EXPECT_TRUE(cuarta.contains(QStringLiteral(",7,4,'2003")))
        << "the fourth keeps number 4: " << cuarta.toStdString();
}

TEST(SentenciasRemito, SinLosCamposDelMovimientoNingunoSeArma) {
    const ClsDatos sinConexion;
    const Recordset remito = UnRemito();
    const SentenciasRemito::ColumnasRemito columnas(remito);
    // Line items without Importe; and vouchers whose rows lack a field (no columns).
    QStringList sinImporte = kCamposInsumo;
    sinImporte.removeAll(QStringLiteral("Importe"));
    // Eight values for the eight names left once Importe is removed.
    Recordset incompletos = Con(sinImporte, {{"RM", "0001-00000001", "A1", "a", "UN", 1, 1, 1}});
    Recordset completos =
        Con(kCamposInsumo, {Insumo(QStringLiteral("A1"), QStringLiteral("a"), 1)});
    // The null pointer is cast so that both pairs have the same type, as the braced list requires.
    for (const auto& [remitoColumnas, insumos] :
         {std::pair{&columnas, &incompletos},
          std::pair{(const SentenciasRemito::ColumnasRemito*)nullptr, &completos}}) {
        const auto armadas = SentenciasRemito::DeRemito(remito, remitoColumnas, *insumos);
        ASSERT_EQ(armadas.size(), 1u);
        ASSERT_TRUE(armadas[0].error);
        EXPECT_EQ(armadas[0].error->numero, NroError::CampoInexistente);
        EXPECT_TRUE(armadas[0].valores.isEmpty());
    }
    // No line items means no entries at all, not an entry with an error.
    Recordset vacios = Con(kCamposInsumo, {});
    EXPECT_TRUE(SentenciasRemito::DeRemito(remito, &columnas, vacios).empty());
}

TEST(SentenciasRemito, LaCantidadNegadaConservaSuTipo) {
    // The type changes only where the result would not fit: the lowest int becomes a 64-bit
    // 2147483648, and the lowest 64-bit value becomes text. Texts are trimmed and only their sign
    // changes, so " 2.5000 " gives "-2.5000" with its zeros, and "+1e3" gives "-1e3".
    const struct {
        QVariant valor;
        QVariant negado;
    } casos[] = {
        {QVariant(5), QVariant(-5)},
        {QVariant(-3), QVariant(3)},
        {QVariant(qlonglong(9000000000)), QVariant(qlonglong(-9000000000))},
        {QVariant(std::numeric_limits<int>::min()),
         QVariant(-qlonglong(std::numeric_limits<int>::min()))},
        {QVariant(std::numeric_limits<qlonglong>::min()),
         QVariant(QStringLiteral("9223372036854775808"))},
        {QVariant(2.5), QVariant(-2.5)},
        {QVariant(1.5f), QVariant(-1.5f)},
        {QVariant(QStringLiteral(" 2.5000 ")), QVariant(QStringLiteral("-2.5000"))},
        {QVariant(QStringLiteral("-7")), QVariant(QStringLiteral("7"))},
        {QVariant(QStringLiteral("+1e3")), QVariant(QStringLiteral("-1e3"))},
        {QVariant(), QVariant()},
    };
    for (const auto& c : casos) {
        const QVariant n = SentenciasRemito::Negado(c.valor);
        // QVariant compares numbers across types, so an int and a 64-bit value can be equal; the
        // type needs its own check.
        EXPECT_EQ(n.typeId(), c.negado.typeId()) << c.valor.toString().toStdString();
        EXPECT_EQ(n, c.negado) << c.valor.toString().toStdString();
    }
    // Refused are a text that is not a finite number, a decimal comma, an empty text, and a byte
    // array even when it holds a digit.
    for (const QVariant& malo : {QVariant(QStringLiteral("nan")), QVariant(QStringLiteral("1,5")),
                                 QVariant(QStringLiteral("")), QVariant(QByteArray("1"))})
        EXPECT_THROW(SentenciasRemito::Negado(malo), ErrorSistema) << malo.toString().toStdString();
}

}  // namespace
