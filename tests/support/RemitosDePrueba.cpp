/*
 * Supplies SQL scripts that fill the voucher, line item and stock tables, and helpers that read
 * results back as text. Query rows pass through one value converter, then each row is joined into
 * a single string, so tests can compare plain string lists. The scripts are only text: the caller
 * has to execute them before reading. Nothing is kept between calls.
 */
#include "support/RemitosDePrueba.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "support/BasePrueba.h"

namespace RemitosDePrueba {

// The raw string passes the backslash and double quote unchanged, while the doubled apostrophe is
// SQL's escape, stored as D'Alessandro. The one stock row pairs SECUENCIA 1 with Renglon 1 of
// 0001-00000007, and its CANTIDAD is -1 against the item's 1.
const char* const kRemitos = R"sql(
INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) VALUES
 ('RM', '0001-00000001', 1, '2003-03-05 00:00:00', 0, 'CLI-1'),
 ('RM', '0001-00000002', 1, '2003-03-01 00:00:00', 0, 'CLI-2'),
 ('RM', '0001-00000003', 1, '2004-01-10 00:00:00', 1, 'CLI-3'),
 ('RM', '0001-00000004', 1, '2004-01-11 00:00:00', 0, 'CLI-4'),
 ('RM', '0001-00000005', 1, '2004-01-12 00:00:00', 0, 'CLI-5A'),
 ('RM', '0001-00000005', 2, '2004-01-12 10:00:00', 0, 'CLI-5B'),
 ('FA', '0001-00000006', 1, '2004-01-13 00:00:00', 0, 'CLI-6'),
 ('RM', '0001-00000007', 1, '2004-01-14 00:00:00', 0, 'CLI-7'),
 ('RM', 'AÑO-€1', 1, '2004-01-15 00:00:00', 0, 'CLI-Ñ'),
 ('RM', '0001-00000008', 1, '1999-12-31 00:00:00', 0, 'CLI-8'),
 ('RM', '0001-00000009', 1, '2003-02-15 00:00:00', 0, 'CLI-9');
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo,
  Descripcion, IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO) VALUES
 ('RM', '0001-00000001', 1, 1, 'A1', 'Tornillo 1/4" D''Alessandro \ acero', 'UN', 5, 1.5, 2.25, 1),
 ('RM', '0001-00000001', 1, 2, 'A2', 'Sin cantidad', 'UN', NULL, 1, 1, 1),
 ('RM', '0001-00000001', 1, 3, 'A3', 'Cable x metro', 'M', 2.5, 10, 12.5, 2),
 ('RM', '0001-00000001', 1, 4, 'A4', 'Devolución', 'UN', -3, 4, 5, 1),
 ('RM', '0001-00000002', 1, 1, 'B1', 'En el corte', 'UN', 1, 1, 1, 1),
 ('RM', '0001-00000003', 1, 1, 'B2', 'Anulado', 'UN', 1, 1, 1, 1),
 ('RM', '0001-00000005', 1, 1, 'C1', 'Compartido 1', 'UN', 1, 1, 1, 1),
 ('RM', '0001-00000005', 2, 2, 'C2', 'Compartido 2', 'UN', 2, 1, 1, 1),
 ('FA', '0001-00000006', 1, 1, 'F1', 'Factura', 'UN', 1, 1, 1, 1),
 ('RM', '0001-00000007', 1, 1, 'P1', 'Ya movido', 'UN', 1, 1, 1, 1),
 ('RM', '0001-00000007', 1, 2, 'P2', 'Sin movimiento', 'UN', 2, 1, 1, 1),
 ('RM', 'AÑO-€1', 1, 1, 'N1', 'Ñandú', 'UN', 1, 1, 1, 1),
 ('RM', '0001-00000008', 1, 1, 'V1', 'Muy anterior al corte', 'UN', 1, 1, 1, 1),
 ('RM', '0001-00000009', 1, 1, 'D1', 'Antes del corte DMY', 'UN', 1, 1, 1, 1);
INSERT INTO V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, FECHA, IDARTICULO, CANTIDAD)
 VALUES ('RM', '0001-00000007', 1, 1, '2004-01-14 00:00:00', 'P1', -1);
)sql";

// Its voucher number is absent from kRemitos, so both scripts can be loaded together. Quantities
// 1, 2 and 3 equal the Renglon, which shows which items got through.
const char* const kConRechazo = R"sql(
INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) VALUES
 ('RM', '0001-00000010', 1, '2004-02-01 00:00:00', 0, 'CLI-10');
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo,
  Descripcion, IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO) VALUES
 ('RM', '0001-00000010', 1, 1, 'R1', 'Antes del rechazo', 'UN', 1, 1, 1, 1),
 ('RM', '0001-00000010', 1, 2, NULL, 'Sin artículo', 'UN', 2, 1, 1, 1),
 ('RM', '0001-00000010', 1, 3, 'R3', 'Después del rechazo', 'UN', 3, 1, 1, 1);
)sql";

// The recursion emits 1 before testing the limit, so n = 3 gives 1, 2, 3 but n = 0 still gives one
// voucher. The second INSERT cannot see the first one's WITH, so it finds the vouchers by their
// 0002- prefix.
QString Muchos(int n) {
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) "
               "SELECT 'RM', printf('0002-%08d', i), 1, '2004-03-01 00:00:00', 0, 'CLI' FROM n;"
               "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, "
               "IdArticulo, Descripcion, IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO) "
               "SELECT TC, IDCOMPROBANTE, 1, 1, 'M1', 'Masivo', 'UN', 1, 1, 1, 1 FROM V_MV_Cpte "
               "WHERE IDCOMPROBANTE LIKE '0002-%';")
        .arg(n);
}

QString ComoTexto(const QVariant& v) {
    // Nulls go first because toString would turn them into an empty text, indistinguishable from a
    // real one.
    if (v.isNull()) return QStringLiteral("NULL");
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    bool esNumero = false;
    const double numero = v.toString().toDouble(&esNumero);
    // The type check keeps a text such as "007" whole. QString::number keeps six significant
    // digits: 2.50 gives "2.5", but 1234567 gives "1.23457e+06".
    if (esNumero && v.metaType().id() != QMetaType::QString) return QString::number(numero);
    return v.toString();
}

QList<QStringList> FilasComoTexto(BasePrueba& base, const QString& select) {
    QList<QStringList> filas;
    for (const QVariantList& fila : base.Filas(select)) {
        QStringList celdas;
        for (const QVariant& v : fila) celdas << ComoTexto(v);
        filas << celdas;
    }
    return filas;
}

namespace {
// The separator is not escaped inside values, so choose one the selected columns do not contain.
// With ":" the cells 0001-00000007, 1 and -1 become "0001-00000007:1:-1".
QStringList Unidas(const QList<QStringList>& filas, const QString& separador) {
    QStringList unidas;
    for (const QStringList& celdas : filas) unidas << celdas.join(separador);
    return unidas;
}
}  // namespace

const char* const kColumnasDeMovimiento =
    "TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, FECHA, IDARTICULO, DESCRIPCION, IDUNIDAD, "
    "CANTIDAD, COSTO, PRECIOVENTA, CLASEPRECIO, IDDEPOSITO, IDMOTIVOSTOCK, CUENTAPROVEEDOR";

// Both arguments go in through one arg call, so a % within columnas or condicion is not read as a
// marker. They are pasted in as raw SQL, and condicion comes without its WHERE.
QString SelectDeMovimientos(const QString& columnas, const QString& condicion) {
    return QStringLiteral(
               "SELECT %1 FROM V_MV_STOCK %2 ORDER BY TC, IDCOMPROBANTE, "
               "IDCOMPLEMENTO, SECUENCIA")
        .arg(columnas, condicion.isEmpty() ? QString() : QStringLiteral("WHERE ") + condicion);
}

QStringList Movimientos(BasePrueba& base, const QString& columnas, const QString& condicion,
                        const QString& separador) {
    return Unidas(FilasComoTexto(base, SelectDeMovimientos(columnas, condicion)), separador);
}

// Rows sharing a Clave have no fixed order among themselves, as Grupo is not part of the sort.
QStringList Configuracion(BasePrueba& base) {
    return Unidas(
        FilasComoTexto(base, QStringLiteral("SELECT Grupo, Clave, Valor FROM TA_CONFIGURACION "
                                            "ORDER BY Clave")),
        QStringLiteral("|"));
}

// A file that cannot be opened gives the same empty array as an empty file. Without the Text flag,
// line endings arrive as stored.
QByteArray LeeArchivo(const QString& ruta) {
    QFile archivo(ruta);
    return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
}

// Hidden files are listed too, but subfolders are not.
QStringList Archivos(const QString& carpeta) {
    return QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace RemitosDePrueba
