/*
 * Builds the SQL and the values that turn a pending delivery note into stock movements. The
 * selection yields vouchers, a second select keyed by type and number yields the line items of
 * each, and every line item becomes one row of values with its quantity negated. That row can be
 * made here, value by value, and rendered as an INSERT, or described as a plan that names where
 * each column comes from. Both ways depend on the same column order, so a column added or moved in
 * one must be changed in the other and in the delimiters. Field positions are looked up by name
 * once and then reused for each row.
 */
#include "app/corrida/SentenciasRemito.h"

#include <climits>

#include "components/ClsDatos.h"
#include "components/Recordset.h"
#include "components/datos/LiteralSql.h"

namespace SentenciasRemito {

// The outer join with V_MV_Stock.TC IS NULL keeps only vouchers that match no movement on all
// three key columns. The date comparison is strict, so a voucher dated exactly at the cut-off is
// left out.
const QString kSeleccion = QStringLiteral(
    "SELECT  v_mv_cpte.* "
    "FROM V_MV_Cpte LEFT OUTER JOIN "
    "V_MV_Stock ON "
    "V_MV_Cpte.IdComplemento = V_MV_Stock.IdComplemento "
    "AND V_MV_Cpte.TC = V_MV_Stock.TC AND "
    "V_MV_Cpte.IDCOMPROBANTE = V_MV_Stock.IDCOMPROBANTE "
    "WHERE (V_MV_Stock.TC IS NULL) AND V_MV_Cpte.TC = 'RM' AND "
    "(V_MV_Cpte.FECHA > '01/03/2003') AND (V_MV_Cpte.ANULADA = 0)");

QString Seleccion(const ClsDatos& datos) {
    const QString cpte = datos.NombreDeTabla(QStringLiteral("V_MV_Cpte"));
    const QString stock = datos.NombreDeTabla(QStringLiteral("V_MV_Stock"));
    // Must keep the same join and conditions as kSeleccion; only the table names and the cut-off
    // literal depend on the connection. LiteralDeCorte may raise, and then no statement is built.
    return QStringLiteral("SELECT  ") + datos.NombreDeTabla(QStringLiteral("v_mv_cpte")) +
           QStringLiteral(".* FROM ") + cpte + QStringLiteral(" LEFT OUTER JOIN ") + stock +
           QStringLiteral(" ON ") + cpte + QStringLiteral(".IdComplemento = ") + stock +
           QStringLiteral(".IdComplemento AND ") + cpte + QStringLiteral(".TC = ") + stock +
           QStringLiteral(".TC AND ") + cpte + QStringLiteral(".IDCOMPROBANTE = ") + stock +
           QStringLiteral(".IDCOMPROBANTE WHERE (") + stock + QStringLiteral(".TC IS NULL) AND ") +
           cpte + QStringLiteral(".TC = 'RM' AND (") + cpte + QStringLiteral(".FECHA > ") +
           datos.LiteralDeCorte(QStringLiteral("01/03/2003")) + QStringLiteral(") AND (") + cpte +
           QStringLiteral(".ANULADA = 0)");
}

const QString kTablaMovimientos = QStringLiteral("V_MV_STOCK");
const QStringList kColumnasMovimiento = {
    "TC",          "IDCOMPROBANTE", "IDCOMPLEMENTO", "SECUENCIA",     "FECHA",
    "IDARTICULO",  "DESCRIPCION",   "IDUNIDAD",      "CANTIDAD",      "COSTO",
    "PRECIOVENTA", "CLASEPRECIO",   "IDDEPOSITO",    "IDMOTIVOSTOCK", "CUENTAPROVEEDOR"};
// Paired by position with kColumnasMovimiento: the third entry, "@", belongs to IDCOMPLEMENTO and
// the fifth, an apostrophe, to FECHA.
const QStringList kDelimitadores = {"'", "'", "@", "@", "'", "'", "'", "'",
                                    "@", "@", "@", "@", "'", "'", "'"};

namespace {

// The leading spaces are part of the value written. Valores and Plan both use it for IDDEPOSITO
// and for IDMOTIVOSTOCK.
const QString kDeposito = QStringLiteral("   1");

ErrorSistema NoNumerico(const QVariant& valor) {
    return ErrorSistema(NroError::TiposIncompatibles,
                        QStringLiteral("La cantidad \"%1\" no es un número")
                            .arg(valor.isNull() ? QString() : valor.toString()),
                        QStringLiteral("ProcesoRemitos"));
}

// Changes only the sign and leaves the digits alone, so "12.50" becomes "-12.50" with its last
// zero, "-3" becomes "3" and "+3" becomes "-3". The double is parsed just to test that the text is
// a number; its rounded value is never used.
QVariant NegadoDeTexto(const QVariant& valor) {
    QString t = valor.toString().trimmed();
    bool ok = false;
    t.toDouble(&ok);  // C locale parse: digits, point, exponent only
    if (!ok || t.contains(u'n', Qt::CaseInsensitive)) throw NoNumerico(valor);
    if (t.startsWith(u'-')) return QVariant(t.mid(1));
    if (t.startsWith(u'+')) t.remove(0, 1);
    return QVariant(u'-' + t);
}

}  // namespace

QString Insumos(const ClsDatos& datos, const Recordset& remito) {
    // IdComplemento takes no part in the lookup, so vouchers that differ only in it get the same
    // line items.
    return Insumos(datos.NombreDeTabla(QStringLiteral("V_Mv_CpteInsumos")),
                   remito.Valor(QStringLiteral("Tc")),
                   remito.Valor(QStringLiteral("IdComprobante")), datos.Literales());
}

QString Insumos(const QString& tabla, const QVariant& tc, const QVariant& comprobante,
                const ReglasLiterales& reglas) {
    const QString apostrofo = QStringLiteral("'");
    return QStringLiteral("SELECT * FROM ") + tabla + QStringLiteral(" WHERE tc = ") +
           LiteralSql(tc, apostrofo, reglas) + QStringLiteral(" AND idcomprobante = ") +
           LiteralSql(comprobante, apostrofo, reglas);
}

// The last member, the list of keys, is left empty for the caller to fill. Each key must follow
// the order of the columns here, type and then number, as ClaveDeInsumos returns it.
ClavesDeTabla ClavesDeInsumos() {
    return {QStringLiteral("V_Mv_CpteInsumos"),
            {QStringLiteral("tc"), QStringLiteral("idcomprobante")},
            {QStringLiteral("'"), QStringLiteral("'")},
            {}};
}

QVariantList ClaveDeInsumos(const Recordset& remito) {
    return {remito.Valor(QStringLiteral("Tc")), remito.Valor(QStringLiteral("IdComprobante"))};
}

// ColumnasRemito looks up these same five names, so a field added there must be added here as
// well, or it will not be among the columns asked for.
const QStringList kColumnasDelRemito = {QStringLiteral("Tc"), QStringLiteral("IdComprobante"),
                                        QStringLiteral("IdComplemento"), QStringLiteral("Fecha"),
                                        QStringLiteral("Cuenta")};

ColumnasRemito::ColumnasRemito(const Recordset& rs)
    : tc(rs.Indice(QStringLiteral("Tc"))),
      comprobante(rs.Indice(QStringLiteral("IdComprobante"))),
      complemento(rs.Indice(QStringLiteral("IdComplemento"))),
      fecha(rs.Indice(QStringLiteral("Fecha"))),
      cuenta(rs.Indice(QStringLiteral("Cuenta"))) {}

ColumnasInsumo::ColumnasInsumo(const Recordset& rs)
    : articulo(rs.Indice(QStringLiteral("IdArticulo"))),
      descripcion(rs.Indice(QStringLiteral("Descripcion"))),
      unidad(rs.Indice(QStringLiteral("IdUnidad"))),
      cantidad(rs.Indice(QStringLiteral("Cantidad"))),
      costo(rs.Indice(QStringLiteral("Costo"))),
      importe(rs.Indice(QStringLiteral("Importe"))),
      clasePrecio(rs.Indice(QStringLiteral("CLASEPRECIO"))) {}

QVariant Negado(const QVariant& valor) {
    if (!valor.isValid() || valor.isNull()) return QVariant();
    switch (valor.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::SChar: {
            const qlonglong v = valor.toLongLong();
            // The negative of INT_MIN, 2147483648, does not fit an int, so that one value is
            // returned as a 64-bit integer.
            return v == INT_MIN ? QVariant(-v) : QVariant(static_cast<int>(-v));
        }
        case QMetaType::Bool:
            return QVariant(valor.toBool() ? -1 : 0);
        case QMetaType::LongLong:
        case QMetaType::Long: {
            const qlonglong v = valor.toLongLong();
            // Negating LLONG_MIN would overflow, so its positive counterpart is returned as text.
            if (v == LLONG_MIN) return QVariant(QStringLiteral("9223372036854775808"));
            return QVariant(-v);
        }
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
            // Unsigned values are widened to 64 bits first; negated in their own type, 5 would
            // wrap round to a huge positive number instead of giving -5.
            return QVariant(-valor.toLongLong());
        case QMetaType::Float:
            return QVariant(-valor.toFloat());
        case QMetaType::Double:
            return QVariant(-valor.toDouble());
        case QMetaType::QString:
            return NegadoDeTexto(valor);
        default:
            throw NoNumerico(valor);
    }
}

// The order is that of kColumnasMovimiento, and nothing checks it at run time. The line item's
// Importe lands in PRECIOVENTA, and Cantidad is stored negated: 5 delivered is written as -5.
// Negado raises for a quantity that is no number, and then no row of values is returned.
QVariantList Valores(const Recordset& remito, const ColumnasRemito& r, const Recordset& insumo,
                     const ColumnasInsumo& i, float secuencia) {
    return {
        remito.Valor(r.tc),          remito.Valor(r.comprobante), remito.Valor(r.complemento),
        QVariant(secuencia),         remito.Valor(r.fecha),       insumo.Valor(i.articulo),
        insumo.Valor(i.descripcion), insumo.Valor(i.unidad),      Negado(insumo.Valor(i.cantidad)),
        insumo.Valor(i.costo),       insumo.Valor(i.importe),     insumo.Valor(i.clasePrecio),
        QVariant(kDeposito),         QVariant(kDeposito),         remito.Valor(r.cuenta)};
}

PlanDeMovimientos Plan() {
    using O = PlanDeMovimientos::Origen;
    PlanDeMovimientos p;
    p.movimientos = kTablaMovimientos;
    p.existentes = QStringLiteral("V_MV_Stock");
    p.insumos = QStringLiteral("V_Mv_CpteInsumos");
    p.delimitadores = {QStringLiteral("@"), QStringLiteral("'"), QStringLiteral("'"),
                       QStringLiteral("'"), QStringLiteral("'")};
    p.columnasExistentes = {QStringLiteral("IdComplemento"), QStringLiteral("TC"),
                            QStringLiteral("IDCOMPROBANTE")};
    // Positions in ValoresDelRemito, where 0 is IdComplemento, 1 Tc and 2 IdComprobante; they pair
    // with columnasExistentes one by one. claveInsumos uses the same numbering, so its {1, 2}
    // means type and number.
    p.claveExistentes = {0, 1, 2};
    p.columnasInsumos = ClavesDeInsumos().columnas;
    p.claveInsumos = {1, 2};
    const auto remito = [](int i) { return PlanDeMovimientos::Columna{{}, O::Remito, i, {}, {}}; };
    const auto insumo = [](const char* c, O o = O::Insumo) {
        return PlanDeMovimientos::Columna{{}, o, -1, QString::fromLatin1(c), {}};
    };
    const PlanDeMovimientos::Columna deposito{{}, O::Constante, -1, kDeposito, QStringLiteral("'")};
    // One origin per movement column, in the order of kColumnasMovimiento. The voucher positions
    // look shuffled because ValoresDelRemito puts IdComplemento first while the table starts with
    // TC: remito(1), remito(2), remito(0).
    const std::vector<PlanDeMovimientos::Columna> origenes = {remito(1),
                                                              remito(2),
                                                              remito(0),
                                                              {{}, O::Secuencia, -1, {}, {}},
                                                              remito(3),
                                                              insumo("IdArticulo"),
                                                              insumo("Descripcion"),
                                                              insumo("IdUnidad"),
                                                              insumo("Cantidad", O::InsumoNegado),
                                                              insumo("Costo"),
                                                              insumo("Importe"),
                                                              insumo("CLASEPRECIO"),
                                                              deposito,
                                                              deposito,
                                                              remito(4)};
    for (size_t c = 0; c < origenes.size(); ++c) {
        PlanDeMovimientos::Columna col = origenes[c];
        // Names are given by position, so this list must not grow longer than kColumnasMovimiento,
        // or the index runs past its end.
        col.nombre = kColumnasMovimiento[static_cast<qsizetype>(c)];
        p.columnas.push_back(col);
    }
    return p;
}

// Plan refers to these values by number; reordering them would silently send them to other
// columns.
QVariantList ValoresDelRemito(const Recordset& remito, const ColumnasRemito& r) {
    return {remito.Valor(r.complemento), remito.Valor(r.tc), remito.Valor(r.comprobante),
            remito.Valor(r.fecha), remito.Valor(r.cuenta)};
}

QString Movimiento(const ClsDatos& datos, const QVariantList& valores) {
    return TextoDeInsercion(datos.NombreDeTabla(kTablaMovimientos), kColumnasMovimiento,
                            kDelimitadores, valores, datos.Literales());
}

std::vector<Armada> DeRemito(const Recordset& remito, const ColumnasRemito* columnas,
                             Recordset& insumos) {
    std::vector<Armada> armadas;
    // A voucher without line items gives an empty list, not an error.
    if (insumos.Bof()) return armadas;
    std::optional<ColumnasInsumo> deInsumo;
    std::optional<ErrorSistema> sinColumnas;
    try {
        deInsumo.emplace(insumos);
    } catch (const ErrorSistema& e) {
        sinColumnas = e;  // line items without the fields a movement needs
    }
    // Checked after the line items' own fields, so when both lack something the voucher's message
    // is the one reported.
    if (!columnas)
        sinColumnas = ErrorSistema(NroError::CampoInexistente,
                                   QStringLiteral("El remito no tiene los campos del movimiento"),
                                   QStringLiteral("ProcesoRemitos"));
    float secuencia = 1;
    // The number advances with the row even when a movement fails: if the second of three line
    // items has a bad quantity, the result holds 1, 2 with its error, and 3.
    for (insumos.MoveFirst(); !insumos.Eof(); insumos.MoveNext(), secuencia += 1) {
        Armada a;
        a.secuencia = secuencia;
        try {
            // Must come before Valores: with sinColumnas set, columnas may be null or deInsumo
            // empty, and both are dereferenced on the next line. Throwing here gives every line
            // item the same reason through the one catch below.
            if (sinColumnas) throw *sinColumnas;
            a.valores = Valores(remito, *columnas, insumos, *deInsumo, secuencia);
        } catch (const ErrorSistema& e) {
            a.error = e;
        }
        armadas.push_back(std::move(a));
    }
    return armadas;
}

}  // namespace SentenciasRemito
