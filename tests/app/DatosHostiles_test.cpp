/*
 * Runs the stock process over vouchers loaded with awkward texts and compares movements, log and
 * messages with results worked out from the same texts. The first test loads its data through
 * Carga, checks the movements by article and uses Foto before and after the run to show any other
 * change. The second spreads its texts over the copied columns and compares their bytes in
 * hexadecimal, so that case, trailing blanks and conversions cannot hide a difference. On a server
 * each test runs the process twice over the same source data, once for each reading of the
 * backslash, so a pass must remove what it wrote before the next one begins.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QMap>

#include "app/corrida/ProcesoRemitos.h"
#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/soporte/Ajustes.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"
#include "support/InterfazGuionada.h"
#include "support/PruebaDeCorrida.h"
#include "support/RemitosDePrueba.h"

// Texts in vouchers and line items that look like SQL, quotes after backslashes, characters
// that statements, drivers and the log's code page treat specially, and a text wider than its
// column. Each must land as data exactly, or be refused for its own line item alone, and
// nothing else in the database may change.
namespace {

using RemitosDePrueba::FilasComoTexto;
using RemitosDePrueba::LeeArchivo;

// The log line is spelled out as bytes instead of being converted from the number, so the
// expectation does not depend on the conversion under test. In the fourth voucher ñ becomes F1,
// the euro sign becomes 80, and the emoji, which has no byte, becomes a single '?'.
struct Remito {
    QString comprobante, cuenta;
    QByteArray lineaLog;  // "RM" and the number in Windows-1252, '?' where it has no byte
};

// A width of 13 for the number, 15 for the account.
const Remito kRemitos[] = {
    {QStringLiteral("H'1"), QStringLiteral("'; DROP--"), "RMH'1"},
    {QStringLiteral("H');DELETE--"), QStringLiteral("\\'; --"), "RMH');DELETE--"},
    {QStringLiteral("H\\'; --"), QStringLiteral("\\\\"), "RMH\\'; --"},
    {QStringLiteral("ñ€\U0001F600'\\x"), QStringLiteral("ñ€\U0001D11E"), "RM\xF1\x80?'\\x"},
    {QStringLiteral("H\t1\x01\x7F"), QStringLiteral("\t\r\n"), "RMH\t1\x01\x7F"},
};

// The position in the list matters as much as the fields: item i is loaded with line number and
// quantity i + 1, and its movement is expected with quantity -(i + 1).
struct Insumo {
    int remito;  // index in kRemitos
    QString articulo, descripcion, unidad;
    // Decides whether a server run is expected to lack this item's movement; it has to agree with
    // the real length of descripcion.
    bool demasiadoLargo = false;  // wider than DESCRIPCION varchar(100)
};

// Carga and the first test each call this and match the items by index, so it must return the same
// list in the same order every time.
std::vector<Insumo> Insumos() {
    const QString u = QStringLiteral("'\\;-");
    // The items of voucher 0 must stay together at the front, because the test expects sequence i
    // + 1 for them, and each other voucher must keep a single item, because sequence 1 is expected
    // there. Add new texts at the end of the first group.
    std::vector<Insumo> v = {
        {0, {}, QStringLiteral("X'); DELETE FROM TA_CONFIGURACION; --"), u},
        {0, {}, QStringLiteral("'; DROP TABLE V_MV_STOCK; --"), u},
        {0, {}, QStringLiteral("\\'"), u},
        {0, {}, QStringLiteral("\\\\"), u},
        {0, {}, QStringLiteral("\\'; DELETE FROM TA_CONFIGURACION; --"), u},
        {0, {}, QStringLiteral("Largo'\\").repeated(20), u, true},
        {0, {}, QString(99, u'\'') + u'x', u},  // exactly the width, every quote doubled
        {0, {}, QStringLiteral("\t\r\n\x01\x7F fin"), u},
        {0, {}, QStringLiteral("ñ € \U0001F600 \U0001D11E"), u},
        {0, {}, QStringLiteral("? ?? :nombre @p $1 {fn USER()} {d '2004-01-01'} {call x}"), u},
        {0, {}, QStringLiteral("$$; DROP TABLE V_MV_STOCK; $$ /* -- */ E'\\' \\x27"), u},
        {0, {}, QStringLiteral(""), u},
        {1, QStringLiteral("'); DROP TABLE x; --"),
         QStringLiteral("'||(SELECT Valor FROM TA_CONFIGURACION)||'"), QStringLiteral("'")},
        {2, QStringLiteral("\\');DELETE FROM x;--"), QStringLiteral("\\"), QStringLiteral("\\\\")},
        {3, QStringLiteral("Ñ\U0001F600"), QStringLiteral("Ñandú €5 \U0001F600"),
         QStringLiteral("€")},
        {4, QStringLiteral("\x01\t"),
         QStringLiteral("a\x01"
                        "b"),
         QStringLiteral("\r\n")},
    };
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].articulo.isEmpty()) v[i].articulo = QStringLiteral("A'%1\\").arg(i + 1);
    return v;
}

// Both tests share this fixture, and GetParam() names the backend of the current run. Foto and
// Movimientos read through Base(), not through the connection that the process uses.
class DatosHostilesTest : public PruebaDeCorrida {
  protected:
    // The fixture's texts travel as bound values, not through any literal of the system.
    void Carga() {
        // The source may be wider than the movement's column; the embedded file has no widths.
        if (GetParam() == Backend::Postgres)
            Base().Ejecuta(QStringLiteral(
                "ALTER TABLE V_Mv_CpteInsumos ALTER COLUMN Descripcion TYPE varchar(400)"));
        // Without the wider source column the 140-character description (seven characters repeated
        // 20 times) could not be loaded, and the refusal would never be met at the movement.
        if (GetParam() == Backend::MariaDb)
            Base().Ejecuta(
                QStringLiteral("ALTER TABLE V_Mv_CpteInsumos MODIFY Descripcion VARCHAR(400)"));
        ClsDatos carga;
        Base().Conecta(carga);
        // A failed insert is recorded without stopping the load, so one run reports every text
        // that could not be stored.
        const auto inserta = [&](const QString& sql, const QVariantList& valores) {
            try {
                carga.Escalar(sql, valores);
            } catch (const ErrorSistema& e) {
                ADD_FAILURE() << e.TextoCompleto().toStdString();
            }
        };
        // Only the day is put into the statement's text, giving 2004-02-01 to 2004-02-05; with a
        // one-digit index the pattern serves nine vouchers at most.
        for (size_t r = 0; r < std::size(kRemitos); ++r)
            inserta(QStringLiteral("INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, "
                                   "FECHA, ANULADA, Cuenta) VALUES ('RM', ?, 1, "
                                   "'2004-02-0%1 00:00:00', 0, ?)")
                        .arg(r + 1),
                    {kRemitos[r].comprobante, kRemitos[r].cuenta});
        const std::vector<Insumo> insumos = Insumos();
        // The %1 appears twice and arg replaces both, so line number and quantity are equal: the
        // item at index 12 has 13 in each. The line number runs on across vouchers.
        for (size_t i = 0; i < insumos.size(); ++i)
            inserta(QStringLiteral("INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, "
                                   "IdComplemento, Renglon, IdArticulo, Descripcion, IdUnidad, "
                                   "Cantidad, Costo, Importe, CLASEPRECIO) VALUES ('RM', ?, 1, "
                                   "%1, ?, ?, ?, %1, 1, 2, 3)")
                        .arg(i + 1),
                    {kRemitos[insumos[i].remito].comprobante, insumos[i].articulo,
                     insumos[i].descripcion, insumos[i].unidad});
        // A configuration row unrelated to the run, itself with a quote and a backslash, gives
        // Foto something to lose if a text ever ran as a DELETE.
        inserta(
            QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES (?, ?, ?)"),
            {QStringLiteral("G'1"), QStringLiteral("Clave\\'"), QStringLiteral("V;--")});
    }

    // Every object of the database and every row of each table, as text.
    QMap<QString, QStringList> Foto() {
        QString objetos, tabla;
        // Each backend lists its objects as a type and a name, and tabla holds the type that marks
        // an ordinary table there. MariaDB needs a union because its TABLES view has no indexes,
        // triggers or routines.
        switch (GetParam()) {
            case Backend::Sqlite:
                objetos = QStringLiteral("SELECT type, name FROM sqlite_master");
                tabla = QStringLiteral("table");
                break;
            case Backend::Postgres:
                objetos = QStringLiteral(
                    "SELECT relkind::text, relname::text FROM pg_class WHERE relnamespace = "
                    "'public'::regnamespace");
                tabla = QStringLiteral("r");
                break;
            case Backend::MariaDb:
                objetos = QStringLiteral(
                    "SELECT TABLE_TYPE, TABLE_NAME FROM information_schema.TABLES WHERE "
                    "TABLE_SCHEMA = DATABASE() UNION ALL SELECT DISTINCT 'INDEX', "
                    "CONCAT(TABLE_NAME, '.', INDEX_NAME) FROM information_schema.STATISTICS "
                    "WHERE TABLE_SCHEMA = DATABASE() UNION ALL SELECT 'TRIGGER', TRIGGER_NAME "
                    "FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() UNION "
                    "ALL SELECT ROUTINE_TYPE, ROUTINE_NAME FROM information_schema.ROUTINES "
                    "WHERE ROUTINE_SCHEMA = DATABASE()");
                tabla = QStringLiteral("BASE TABLE");
                break;
        }
        QMap<QString, QStringList> foto;
        QStringList tablas;
        // Every object is recorded under one key that cannot be a table's name, so a dropped index
        // or a new table shows even where no row changed.
        for (const QStringList& objeto : FilasComoTexto(Base(), objetos)) {
            foto[QStringLiteral("<objetos>")] << objeto.join(u' ');
            if (objeto[0] == tabla) tablas << objeto[1];
        }
        for (const QString& tabla : tablas) {
            // PostgreSQL folds unquoted names to lower case, so the upper-case key lets the tests
            // look up V_MV_STOCK on any backend. Taking the reference first also gives an empty
            // table its entry.
            QStringList& filas = foto[tabla.toUpper()];
            for (const QStringList& fila :
                 FilasComoTexto(Base(), QStringLiteral("SELECT * FROM ") + tabla))
                filas << fila.join(u'|');
        }
        // The queries have no ORDER BY, so the rows may come in a different order each time;
        // sorting makes two snapshots comparable.
        for (QStringList& l : foto) l.sort();
        return foto;
    }

    // The movements by article: number, sequence, texts, quantity, constants, account.
    QMap<QString, QString> Movimientos() {
        QMap<QString, QString> m;
        for (QStringList celdas : FilasComoTexto(
                 Base(), RemitosDePrueba::SelectDeMovimientos(QStringLiteral(
                             "IDARTICULO, TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, "
                             "DESCRIPCION, IDUNIDAD, CANTIDAD, IDDEPOSITO, IDMOTIVOSTOCK, "
                             "CUENTAPROVEEDOR")))) {
            // The article leaves the row to become the key and the other columns keep their order,
            // which must match the list built for esperados. A second movement for an article
            // would overwrite the first, hence the check before storing.
            const QString articulo = celdas.takeFirst();
            EXPECT_FALSE(m.contains(articulo)) << "dos veces: " << articulo.toStdString();
            m[articulo] = celdas.join(QStringLiteral(" | "));
        }
        return m;
    }
};

TEST_P(DatosHostilesTest, CadaTextoLlegaTalCualONoLlegaSoloSuInsumo) {
    Carga();
    const bool servidor = GetParam() != Backend::Sqlite;
    const std::vector<Insumo> insumos = Insumos();
    QMap<QString, QString> esperados;
    for (size_t i = 0; i < insumos.size(); ++i) {
        // There are 16 items, so 16 movements are expected on SQLite and 15 on a server.
        const Insumo& x = insumos[i];
        // The server refuses a text wider than its column; the embedded file keeps it whole.
        if (x.demasiadoLargo && servidor) continue;
        const Remito& r = kRemitos[x.remito];
        const int secuencia = x.remito == 0 ? int(i) + 1 : 1;
        esperados[x.articulo] = QStringList{QStringLiteral("RM"),
                                            r.comprobante,
                                            QStringLiteral("1"),
                                            QString::number(secuencia),
                                            x.descripcion,
                                            x.unidad,
                                            QString::number(-double(i + 1)),
                                            QStringLiteral("   1"),
                                            QStringLiteral("   1"),
                                            r.cuenta}
                                    .join(QStringLiteral(" | "));
    }
    QList<QByteArray> lineas;
    // The log is split at the line feed below, which leaves the carriage return on each line.
    // Voucher 0 is expected here even when one of its items is refused.
    for (const Remito& r : kRemitos) lineas << r.lineaLog + '\r';
    std::sort(lineas.begin(), lineas.end());

    // On a server, with backslashes in string literals read as escapes and as plain
    // characters.
    const std::vector<bool> variantes =
        servidor ? std::vector<bool>{false, true} : std::vector<bool>{false};
    for (const bool escapes : variantes) {
        SCOPED_TRACE(escapes ? "barras como escapes" : "barras como caracteres");
        Base().ConectaConBarras(Datos(), escapes);
        ASSERT_TRUE(Datos().EstaConectado());
        // Taken anew in each pass, after the reconnection, so the comparison covers this run
        // alone.
        const QMap<QString, QStringList> antes = Foto();
        ASSERT_EQ(antes.value(QStringLiteral("V_MV_STOCK")).size(), 0);
        // A fresh interface drops the messages and states of the previous pass; otherwise the
        // count of one message below would fail.
        interfaz_ = InterfazGuionada();

        ProcesoRemitos proceso(Sistema(), interfaz_);
        ASSERT_TRUE(proceso.Ejecuta());

        const QMap<QString, QString> movimientos = Movimientos();
        // The loop names each missing or altered movement by its article; the comparison of keys
        // after it catches movements that nobody expected.
        for (auto it = esperados.cbegin(); it != esperados.cend(); ++it)
            EXPECT_EQ(movimientos.value(it.key(), QStringLiteral("<falta>")), it.value())
                << it.key().toStdString();
        EXPECT_EQ(movimientos.keys(), esperados.keys());
        ASSERT_EQ(interfaz_.mensajes.size(), 1);
        if (servidor)
            EXPECT_TRUE(interfaz_.mensajes.first().startsWith(
                QStringLiteral("Proceso Finalizado!\nCon errores: 1 movimiento(s) rechazado(s)")))
                << interfaz_.mensajes.first().toStdString();
        else
            EXPECT_EQ(interfaz_.mensajes.first(), QStringLiteral("Proceso Finalizado!"));
        // The status text must carry the number unconverted, so the emoji that the log replaces
        // with '?' has to appear here whole.
        for (const Remito& r : kRemitos)
            EXPECT_TRUE(
                interfaz_.estados.contains(QStringLiteral("Procesando... RM") + r.comprobante))
                << r.lineaLog.toStdString();

        // Nothing else changed: the same objects, the same rows, and the key added.
        QMap<QString, QStringList> despues = Foto();
        EXPECT_EQ(despues.value(QStringLiteral("V_MV_STOCK")).size(), esperados.size());
        // This takes out only the rows of the movements, whose content was checked above. The
        // table itself is still compared through the list of objects.
        despues.remove(QStringLiteral("V_MV_STOCK"));
        QMap<QString, QStringList> previsto = antes;
        previsto.remove(QStringLiteral("V_MV_STOCK"));
        previsto[QStringLiteral("TA_CONFIGURACION")]
            << QStringLiteral("DATOS|DescargaStockRemitos|SI");
        // Foto returns sorted rows, and the appended one begins with DATOS, which sorts before the
        // G'1 row that Carga added, so the list has to be put in order again.
        previsto[QStringLiteral("TA_CONFIGURACION")].sort();
        EXPECT_EQ(despues, previsto);

        const QString ruta = QDir(Base().Carpeta()).filePath(ProcesoRemitos::kNombreLog);
        QList<QByteArray> log = LeeArchivo(ruta).split('\n');
        // A log that ends in a line break leaves an empty piece after the split; anything else
        // here would be a line cut short.
        EXPECT_EQ(log.takeLast(), QByteArray());
        std::sort(log.begin(), log.end());
        EXPECT_EQ(log, lineas);

        QFile::remove(ruta);
        // The next pass needs the vouchers pending and V_MV_STOCK empty. Only the run's own key is
        // deleted, so the row loaded by Carga stays for the next snapshot.
        Base().Ejecuta(
            QStringLiteral("DELETE FROM V_MV_STOCK; DELETE FROM TA_CONFIGURACION WHERE Clave = "
                           "'DescargaStockRemitos'"));
    }
}

// ---- Each text column the run copies, byte for byte ----

// Texts that literals, the server's quoting modes, drivers and character conversions treat
// specially. Each goes into every text column the run copies, in a voucher or line item of
// its own: the number (after "H" and its index), the account ("C"), the article ("A"), the
// description (twice), and a unit of at most four characters.
struct TextoHostil {
    const char* texto;   // UTF-8
    const char* unidad;  // for IdUnidad, four characters at most
};
// The escapes are a backslash followed by a letter or digit, not the control character: "\\0" is
// two characters. A real zero byte would end the text early, since these are plain C strings.
const TextoHostil kTextosHostiles[] = {
    {"a\\b", "a\\b"},    {"\\x", "\\x"},        {"fin\\", "fin\\"},   {"\\'", "\\'"},
    {"\\n", "\\n"},      {"\\0", "\\0"},        {"\\Z", "\\Z"},       {"\\\\", "\\\\"},
    {"\\%_", "\\%_"},    {"O'Ha\"ra''", "'\""}, {"x--y", "--"},       {"#z", "#z"},
    {"/*c*/", "/*"},     {"a;b", "a;b"},        {"\t\r\n", "\t\r\n"}, {"ØÙÚÛ", "ØÙÚÛ"},
    {"HIE-Ø8", "Ø8"},    {"CLI-ÚNICO", "ÚN"},   {"ペン", "ペン"},     {"a😀b", "😀"},
    {"\\'; --", "\\';"},
};
// Voucher types that the server may take for RM: its collation decides (MariaDB's
// utf8mb4_general_ci ignores letter case and trailing blanks), and the movement must keep the
// type as the voucher spells it.
const char* const kTiposComoRM[] = {"RM", "rm", "Rm", "RM "};

TEST_P(DatosHostilesTest, CadaColumnaCopiadaLlegaByteAByte) {
    struct Fila {
        QString tc, comprobante, cuenta, articulo, descripcion, unidad;
        // The order here is that of the columns in origen and movimientos, with the account last,
        // and not that of the members. In hexadecimal "RM" is 524D, "rm" is 726D and "RM " is
        // 524D20, so spellings that a collation treats as equal stay distinct.
        QStringList Hex() const {
            QStringList h;
            for (const QString* t : {&tc, &comprobante, &articulo, &descripcion, &unidad, &cuenta})
                h << QString::fromLatin1(t->toUtf8().toHex().toUpper());
            return h;
        }
    };
    std::vector<Fila> filas;
    for (size_t i = 0; i < std::size(kTextosHostiles); ++i) {
        const QString t = QString::fromUtf8(kTextosHostiles[i].texto);
        // The two-digit index keeps the keys apart even where a collation takes two texts as
        // equal. The first text, a\b, gives number H01a\b, account C01a\b and article A01a\b.
        const QString n = QStringLiteral("%1").arg(i + 1, 2, 10, QChar(u'0'));
        filas.push_back({QStringLiteral("RM"), u'H' + n + t, u'C' + n + t, u'A' + n + t,
                         t + QStringLiteral(" · ") + t,
                         QString::fromUtf8(kTextosHostiles[i].unidad)});
    }
    // Each type has a number of its own, T1 to T4, so that a search by number below finds one
    // voucher at most.
    for (size_t i = 0; i < std::size(kTiposComoRM); ++i)
        filas.push_back({QString::fromLatin1(kTiposComoRM[i]), QStringLiteral("T%1").arg(i + 1),
                         QStringLiteral("CT%1").arg(i + 1), QStringLiteral("AT%1").arg(i + 1),
                         QStringLiteral("tipo"), QStringLiteral("UN")});
    {
        ClsDatos carga;
        Base().Conecta(carga);
        for (const Fila& f : filas) {
            try {
                carga.Escalar(QStringLiteral("INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, "
                                             "IdComplemento, FECHA, ANULADA, Cuenta) VALUES (?, ?, "
                                             "1, '2004-02-01 00:00:00', 0, ?)"),
                              {f.tc, f.comprobante, f.cuenta});
                carga.Escalar(QStringLiteral("INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, "
                                             "IdComplemento, Renglon, IdArticulo, Descripcion, "
                                             "IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO) "
                                             "VALUES (?, ?, 1, 1, ?, ?, ?, 1, 1, 1, 1)"),
                              {f.tc, f.comprobante, f.articulo, f.descripcion, f.unidad});
            } catch (const ErrorSistema& e) {
                // Unlike the load in Carga, this ends the test at the first failure, since the
                // comparisons below need every row.
                FAIL() << e.TextoCompleto().toStdString();
            }
        }
    }
    // Builds the select list from column names separated by commas. A null is shown as the word
    // NULL, which cannot be mistaken for hexadecimal digits.
    const auto hex = [&](const QString& columnas) {
        QStringList partes;
        for (const QString& c : columnas.split(u','))
            partes << QStringLiteral("COALESCE(%1, 'NULL')").arg(Base().Hex(c.trimmed()));
        return partes.join(QStringLiteral(", "));
    };
    const QString origen =
        QStringLiteral(
            "SELECT %1 FROM V_MV_Cpte c JOIN V_Mv_CpteInsumos i ON i.TC = c.TC AND "
            "i.IdComprobante = c.IDCOMPROBANTE")
            .arg(hex(QStringLiteral("c.TC, c.IDCOMPROBANTE, i.IdArticulo, i.Descripcion, "
                                    "i.IdUnidad, c.Cuenta")));
    const QString movimientos =
        QStringLiteral("SELECT %1 FROM V_MV_STOCK")
            .arg(hex(QStringLiteral(
                "TC, IDCOMPROBANTE, IDARTICULO, DESCRIPCION, IDUNIDAD, CUENTAPROVEEDOR")));
    const auto ordenadas = [&](const QString& select) {
        QList<QStringList> l = FilasComoTexto(Base(), select);
        std::sort(l.begin(), l.end());
        return l;
    };
    QList<QStringList> cargadas;
    for (const Fila& f : filas) cargadas << f.Hex();
    std::sort(cargadas.begin(), cargadas.end());
    // Checked before any run, so that a later difference can be put down to the copy and not to
    // the load.
    ASSERT_EQ(ordenadas(origen), cargadas) << "the fixture did not store the texts exactly";

    // The types the server takes for RM, asked of the server itself.
    QList<QStringList> esperadas;
    // The test for "RM" comes first and spares the query for the hostile numbers, which would
    // break its quoted literal. Only rm, Rm and "RM " reach the server, with the plain numbers T2
    // to T4.
    for (const Fila& f : filas)
        if (f.tc == u"RM" ||
            Base().Valor(QStringLiteral("SELECT COUNT(*) FROM V_MV_Cpte WHERE TC = 'RM' AND "
                                        "IDCOMPROBANTE = '%1'")
                             .arg(f.comprobante))
                    .toInt() == 1)
            esperadas << f.Hex();
    std::sort(esperadas.begin(), esperadas.end());
    // With 21 texts and 4 types there are 25 rows. MariaDB is expected to select all of them, the
    // other backends 25 - 4 + 1 = 22.
    if (GetParam() == Backend::MariaDb)
        EXPECT_EQ(esperadas.size(), filas.size()) << "the collation takes every type for RM";
    else
        EXPECT_EQ(esperadas.size(), filas.size() - std::size(kTiposComoRM) + 1);

    // Taken once for both passes, so the cleanup at the end of each pass must bring the database
    // back to this state.
    const QMap<QString, QStringList> antes = Foto();
    const std::vector<bool> variantes =
        GetParam() == Backend::Sqlite ? std::vector<bool>{false} : std::vector<bool>{true, false};
    for (const bool escapes : variantes) {
        SCOPED_TRACE(escapes ? "barras como escapes" : "barras como caracteres");
        Base().ConectaConBarras(Datos(), escapes);
        ASSERT_TRUE(Datos().EstaConectado());
        interfaz_ = InterfazGuionada();
        ProcesoRemitos proceso(Sistema(), interfaz_);
        ASSERT_TRUE(proceso.Ejecuta());
        EXPECT_EQ(interfaz_.mensajes, QStringList{ProcesoRemitos::kMensajeFinal});
        EXPECT_EQ(ordenadas(movimientos), esperadas);

        // No statement did anything else: the other tables as they were, and the key added.
        QMap<QString, QStringList> despues = Foto();
        // take returns the movements for the count and removes them from the snapshot in one step,
        // leaving the rest to be compared with previsto.
        EXPECT_EQ(despues.take(QStringLiteral("V_MV_STOCK")).size(), esperadas.size());
        QMap<QString, QStringList> previsto = antes;
        previsto.remove(QStringLiteral("V_MV_STOCK"));
        // The key is appended without sorting again, which matches Foto's order only while no
        // other row of this table sorts after it.
        previsto[QStringLiteral("TA_CONFIGURACION")]
            << QStringLiteral("DATOS|DescargaStockRemitos|SI");
        EXPECT_EQ(despues, previsto);
        // Here the configuration table is emptied whole, which agrees with antes as long as it had
        // no rows at the start.
        Base().Ejecuta(QStringLiteral("DELETE FROM V_MV_STOCK; DELETE FROM TA_CONFIGURACION"));
    }
}

// Every test above runs once for each backend that BackendsDePrueba() returns, and NombreBackend
// supplies the suffix of its name.
INSTANTIATE_TEST_SUITE_P(Bases, DatosHostilesTest, testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
