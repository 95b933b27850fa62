#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <clocale>

#include "app/corrida/ProcesoRemitos.h"
#include "app/corrida/SentenciasRemito.h"
#include "components/ClsDatos.h"
#include "components/ClsUtil.h"
#include "components/soporte/Ajustes.h"
#include "services/ModGlobal.h"
#include "support/BasePrueba.h"
#include "support/InterfazGuionada.h"
#include "support/PruebaDeCorrida.h"
#include "support/RemitosDePrueba.h"

namespace {

// Fixture for one back end, taken from GetParam(). It adds a connected program, the shared
// vouchers and readers for the movements and the log to what PruebaDeCorrida sets up.
class ProcesoRemitosTest : public PruebaDeCorrida {
  protected:
    // The base SetUp must come first, since Lista() and Base() depend on it. Without a usable
    // database nothing is connected.
    void SetUp() override {
        PruebaDeCorrida::SetUp();
        if (Lista()) Base().Conecta(Datos());
    }

    // The shared vouchers, the one with a rejected line item among them.
    void CargaRemitos() {
        // With both sets loaded a run selects six vouchers and writes eleven movements, next to
        // one movement that was there before. The totals 11 and 12 in the tests below rest on
        // this, so a change to the shared data moves them.
        Base().Ejecuta(QString::fromUtf8(RemitosDePrueba::kRemitos));
        Base().Ejecuta(QString::fromUtf8(RemitosDePrueba::kConRechazo));
    }
    // Movements of one voucher as "SECUENCIA:CANTIDAD" (null as "NULL"), by sequence.
    QStringList Movimientos(const QString& comprobante, int complemento = 1) {
        // The number goes into the condition as it stands, between quotes, so it must hold no
        // apostrophe. This overload hides the one of PruebaDeCorrida, which has to be called by
        // its qualified name.
        return RemitosDePrueba::Movimientos(
            Base(), QStringLiteral("SECUENCIA, CANTIDAD"),
            QStringLiteral("IDCOMPROBANTE = '%1' AND IDCOMPLEMENTO = %2")
                .arg(comprobante)
                .arg(complemento),
            QStringLiteral(":"));
    }
    // A log that cannot be opened gives a marker text instead of an empty array, so that a test
    // can tell a missing file from one that was created and left empty.
    QByteArray Log() {
        QFile f(QDir(Base().Carpeta()).filePath(QStringLiteral("KALTERON.LOG")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sin log>");
    }
    // Sorted, so that the comparison does not depend on the order in which vouchers were
    // processed. The text after the last line feed is an empty piece and is dropped; the carriage
    // returns stay, so the line ending is checked as well.
    static QList<QByteArray> LineasOrdenadas(const QByteArray& log) {
        QList<QByteArray> lineas = log.split('\n');
        if (!lineas.isEmpty() && lineas.last().isEmpty()) lineas.removeLast();
        std::sort(lineas.begin(), lineas.end());
        return lineas;
    }
};

TEST_P(ProcesoRemitosTest, EscribeLosMovimientosQueFaltan) {
    CargaRemitos();
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());

    EXPECT_EQ(Movimientos(QStringLiteral("0001-00000001")),
              (QStringList{"1:-5", "2:NULL", "3:-2.5", "4:3"}));
    // Two vouchers sharing type and number both take every line item of that number.
    EXPECT_EQ(Movimientos(QStringLiteral("0001-00000005"), 1), (QStringList{"1:-1", "2:-2"}));
    EXPECT_EQ(Movimientos(QStringLiteral("0001-00000005"), 2), (QStringList{"1:-1", "2:-2"}));
    // A refused line item costs its voucher: none of its movements is kept, and it stays
    // pending for a later run once the data is mended.
    EXPECT_TRUE(Movimientos(QStringLiteral("0001-00000010")).isEmpty());
    EXPECT_EQ(Movimientos(QStringLiteral("AÑO-€1")), QStringList{"1:-1"});
    // Not selected: before or on the cut-off, voided, another type, already with movements.
    for (const char* ninguno : {"0001-00000008", "0001-00000002", "0001-00000009", "0001-00000003",
                                "0001-00000006", "0001-00000004"})
        EXPECT_TRUE(Movimientos(QString::fromLatin1(ninguno)).isEmpty()) << ninguno;
    EXPECT_EQ(Movimientos(QStringLiteral("0001-00000007")), QStringList{"1:-1"});

    const QVariantList m =
        Base()
            .Filas(QStringLiteral(
                "SELECT TC, FECHA, IDARTICULO, DESCRIPCION, IDUNIDAD, COSTO, PRECIOVENTA, "
                "CLASEPRECIO, "
                "IDDEPOSITO, IDMOTIVOSTOCK, CUENTAPROVEEDOR FROM V_MV_STOCK WHERE IDCOMPROBANTE = "
                "'0001-00000001' AND SECUENCIA = 1"))
            .value(0);
    ASSERT_EQ(m.size(), 11);
    EXPECT_EQ(m[0].toString(), QStringLiteral("RM"));
    EXPECT_TRUE(m[1].toString().startsWith(QStringLiteral("2003-03-05")))
        << m[1].toString().toStdString();
    EXPECT_EQ(m[2].toString(), QStringLiteral("A1"));
    EXPECT_EQ(m[3].toString(), QStringLiteral("Tornillo 1/4\" D'Alessandro \\ acero"));
    EXPECT_EQ(m[4].toString(), QStringLiteral("UN"));
    EXPECT_EQ(m[5].toDouble(), 1.5);
    EXPECT_EQ(m[6].toDouble(), 2.25);  // PRECIOVENTA is the line item's Importe
    EXPECT_EQ(m[7].toInt(), 1);
    EXPECT_EQ(m[8].toString(), QStringLiteral("   1"));
    EXPECT_EQ(m[9].toString(), QStringLiteral("   1"));
    EXPECT_EQ(m[10].toString(), QStringLiteral("CLI-1"));  // the voucher's Cuenta

    EXPECT_EQ(Base()
                  .Valor(QStringLiteral("SELECT Valor FROM TA_CONFIGURACION WHERE Clave = "
                                        "'DescargaStockRemitos' AND Grupo = 'DATOS'"))
                  .toString(),
              QStringLiteral("SI"));

    // One line per selected voucher (the one without items too), CR LF, Windows-1252.
    const QList<QByteArray> esperadas = {"RM0001-00000001\r", "RM0001-00000004\r",
                                         "RM0001-00000005\r", "RM0001-00000005\r",
                                         "RM0001-00000010\r", QByteArray("RMA\xD1O-\x80") + "1\r"};
    EXPECT_EQ(LineasOrdenadas(Log()), esperadas);

    ASSERT_EQ(interfaz_.estados.size(), 2 + esperadas.size());
    EXPECT_EQ(interfaz_.estados.first(), QStringLiteral("Procesando Datos... Por Favor Espere..."));
    EXPECT_TRUE(interfaz_.estados.contains(QStringLiteral("Procesando... RM0001-00000004")));
    EXPECT_EQ(interfaz_.estados.last(), QString());
    EXPECT_EQ(interfaz_.cesiones, 1 + esperadas.size());
    ASSERT_EQ(interfaz_.mensajes.size(), 1);
    // The message names the voucher with the database's reason (the movement's number where
    // the voucher's statements went one row at a time).
    const QString rechazo = QStringLiteral(
        "Proceso Finalizado!\nCon errores: 1 remito(s) rechazado(s) por la base de datos, sin "
        "ningún movimiento escrito, quedan pendientes (RM0001-00000010");
    EXPECT_TRUE(interfaz_.mensajes[0].startsWith(rechazo)) << interfaz_.mensajes[0].toStdString();
    EXPECT_EQ(proceso.Resumen().remitosRechazados, 1);
    EXPECT_EQ(proceso.Resumen().remitosCompletados, 4);
    EXPECT_EQ(proceso.Resumen().movimientos, 4 + 2 + 2 + 1);

    // The next run finds what is still without any movement: the voucher without items and
    // the rejected one; once its line item is mended, that one is written whole.
    interfaz_.estados.clear();
    interfaz_.mensajes.clear();
    ASSERT_TRUE(proceso.Ejecuta());
    EXPECT_EQ(LineasOrdenadas(Log()).count("RM0001-00000004\r"), 2);
    EXPECT_EQ(LineasOrdenadas(Log()).count("RM0001-00000010\r"), 2);
    EXPECT_EQ(LineasOrdenadas(Log()).size(), esperadas.size() + 2);
    ASSERT_EQ(interfaz_.mensajes.size(), 1);
    EXPECT_TRUE(interfaz_.mensajes[0].startsWith(rechazo)) << interfaz_.mensajes[0].toStdString();
    Base().Ejecuta(QStringLiteral(
        "UPDATE V_Mv_CpteInsumos SET IdArticulo = 'R2' WHERE IdComprobante = '0001-00000010' "
        "AND Renglon = 2"));
    interfaz_.mensajes.clear();
    ASSERT_TRUE(proceso.Ejecuta());
    EXPECT_EQ(interfaz_.mensajes, QStringList{QStringLiteral("Proceso Finalizado!")});
    EXPECT_EQ(Movimientos(QStringLiteral("0001-00000010")), (QStringList{"1:-1", "2:-2", "3:-3"}));
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), 13);
}

// The line items' table without its primary key or any index, as a database made elsewhere may
// have it: the run writes the same movements, in the same order, as with them (a voucher's
// line items stored out of their key's order among them).
TEST_P(ProcesoRemitosTest, SinClaveNiIndiceEnLosInsumosEscribeLoMismo) {
    // SQLite cannot drop a primary key from a table, so the table is dropped and one without a key
    // takes its name. It is empty by then, and no rows need copying.
    const char* const kSinIndiceSqlite = R"sql(
CREATE TABLE insumos_sin_indice (
    TC VARCHAR(4) NOT NULL, IdComprobante VARCHAR(13) NOT NULL,
    IdComplemento INTEGER NOT NULL DEFAULT 0, Renglon INTEGER NOT NULL, IdArticulo VARCHAR(25),
    Descripcion VARCHAR(100), IdUnidad VARCHAR(4), Cantidad REAL, Costo REAL, Importe REAL,
    CLASEPRECIO INTEGER);
DROP TABLE V_Mv_CpteInsumos;
ALTER TABLE insumos_sin_indice RENAME TO V_Mv_CpteInsumos;
)sql";
    const char* const kSinIndice =
        GetParam() == Backend::Sqlite ? kSinIndiceSqlite
        : GetParam() == Backend::MariaDb
            // Rows without a primary key come in the order stored, not the key's, on
            // MariaDB: a primary key that does not lead with the voucher keeps the order.
            ? "ALTER TABLE V_Mv_CpteInsumos DROP PRIMARY KEY, DROP INDEX "
              "IX_CpteInsumos_Comprobante,"
              " ADD PRIMARY KEY (Renglon, IdComplemento, IdComprobante, TC)"
            : "ALTER TABLE V_Mv_CpteInsumos DROP CONSTRAINT v_mv_cpteinsumos_pkey;"
              "DROP INDEX IX_CpteInsumos_Comprobante";
    // The items are stored as 3, 1, 2, so a run that took them in storage order would number the
    // movements differently from one that follows Renglon.
    const QString desordenado = QStringLiteral(
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
        "('RM', 'DESORDEN', 1, '2004-02-01 00:00:00', 0);"
        "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, "
        "Cantidad) VALUES ('RM', 'DESORDEN', 1, 3, 'D3', 3), ('RM', 'DESORDEN', 1, 1, 'D1', 1), "
        "('RM', 'DESORDEN', 1, 2, 'D2', 2)");
    QStringList conIndice;
    // The first round, with key and index, gives the reference; the second repeats it on the
    // changed table and must match it line by line.
    for (const bool sinIndice : {false, true}) {
        SCOPED_TRACE(sinIndice ? "sin índice" : "con índice");
        if (sinIndice) {
            // The rows go before the table is changed, because the same vouchers are loaded again
            // below and existing movements would keep them out of the selection.
            for (const char* tabla : {"V_MV_STOCK", "V_Mv_CpteInsumos", "V_MV_Cpte"})
                Base().Ejecuta(QStringLiteral("DELETE FROM ") + QLatin1String(tabla));
            Base().Ejecuta(QString::fromUtf8(kSinIndice));
            Reconecta();
        }
        CargaRemitos();
        Base().Ejecuta(desordenado);
        interfaz_ = InterfazGuionada();
        ProcesoRemitos proceso(Sistema(), interfaz_);
        ASSERT_TRUE(proceso.Ejecuta());
        const QStringList movimientos = RemitosDePrueba::Movimientos(Base());
        if (!sinIndice) {
            conIndice = movimientos;
            // Makes sure the disordered voucher is part of the reference; otherwise two equally
            // incomplete lists would pass as equal.
            EXPECT_EQ(Movimientos(QStringLiteral("DESORDEN")).size(), 3);
        } else {
            EXPECT_EQ(movimientos, conIndice);
        }
    }
}

// With no voucher pending the run still does its fixed steps: it writes the key, creates the log
// and tells the operator that it finished.
TEST_P(ProcesoRemitosTest, SinPendientesIgualGrabaLaClaveYAbreElLog) {
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    EXPECT_EQ(Base()
                  .Valor(QStringLiteral(
                      "SELECT Valor FROM TA_CONFIGURACION WHERE Clave = 'DescargaStockRemitos'"))
                  .toString(),
              QStringLiteral("SI"));
    // Empty means that the file exists without lines; a log that was not created would give the
    // marker text of Log().
    EXPECT_EQ(Log(), QByteArray());
    EXPECT_EQ(interfaz_.estados,
              (QStringList{QStringLiteral("Procesando Datos... Por Favor Espere..."), QString()}));
    EXPECT_EQ(interfaz_.cesiones, 1);
    EXPECT_EQ(interfaz_.mensajes, QStringList{QStringLiteral("Proceso Finalizado!")});
}

// 01/03/2003 read as month-day-year is 3 January 2003: 15 February is after it. SQLite reads
// it by the program's setting, PostgreSQL by the session's DateStyle, which must agree with
// it. MariaDB has no date order: the program writes the cut-off there as the date the
// setting reads, in ISO form.
TEST_P(ProcesoRemitosTest, CorteEnOrdenMesDiaAnio) {
    CargaRemitos();
    Ajustes ajustes = AjustesDePrueba();
    ajustes.ordenFecha = Ajustes::OrdenFecha::MesDiaAnio;
    NuevoSistema(ajustes);
    Base().Conecta(Datos());
    if (GetParam() == Backend::Postgres)
        Datos().Ejecuta(QStringLiteral("SET DateStyle = 'ISO, MDY'"));
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    ASSERT_EQ(interfaz_.mensajes.size(), 1);
    EXPECT_TRUE(interfaz_.mensajes[0].startsWith(QStringLiteral("Proceso Finalizado!")))
        << interfaz_.mensajes[0].toStdString();
    EXPECT_EQ(Movimientos(QStringLiteral("0001-00000009")), QStringList{"1:-1"});
    EXPECT_TRUE(Movimientos(QStringLiteral("0001-00000008")).isEmpty());
    EXPECT_EQ(Movimientos(QStringLiteral("0001-00000001")).size(), 4);
}

// A program folder that cannot be made (a file stands where it would be): the run writes
// neither movements nor the configuration key, and names the folder by its full path.
TEST_P(ProcesoRemitosTest, SinLogNoEscribeNadaYDiceLaRuta) {
    CargaRemitos();
    const QString archivo = QDir(Base().Carpeta()).filePath(QStringLiteral("archivo"));
    ASSERT_TRUE(QFile(archivo).open(QIODevice::WriteOnly));
    Ajustes ajustes = AjustesDePrueba();
    ajustes.carpetaPrograma = archivo + QStringLiteral("/carpeta");
    NuevoSistema(ajustes);
    Base().Conecta(Datos());
    const qsizetype antes = Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt();
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    EXPECT_EQ(proceso.Resumen().movimientos, 0);
    EXPECT_TRUE(proceso.Resumen().HuboFallas());
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), antes);
    EXPECT_TRUE(RemitosDePrueba::Configuracion(Base()).isEmpty()) << "the key is not written";
    EXPECT_EQ(interfaz_.estados, QStringList()) << "nothing was selected";
    EXPECT_EQ(interfaz_.mensajes,
              QStringList{QStringLiteral("Proceso Finalizado!\nCon errores: no se escribió nada "
                                         "en la base de datos: no se pudo crear la carpeta ") +
                          archivo +
                          QStringLiteral("/carpeta: Not a directory. Indique en REMITOS_CARPETA "
                                         "una carpeta en la que se pueda escribir.")});
}

TEST_P(ProcesoRemitosTest, UnaSegundaEjecucionNoEmpiezaDentroDeLaPrimera) {
    CargaRemitos();
    ProcesoRemitos proceso(Sistema(), interfaz_);
    int rechazadas = 0;
    interfaz_.alCeder = [&](int) {
        EXPECT_TRUE(proceso.Corriendo());
        if (!proceso.Ejecuta()) ++rechazadas;
    };
    ASSERT_TRUE(proceso.Ejecuta());
    EXPECT_EQ(rechazadas, interfaz_.cesiones);
    EXPECT_FALSE(proceso.Corriendo());
    EXPECT_EQ(interfaz_.mensajes.size(), 1);
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), 10);
}

TEST_P(ProcesoRemitosTest, LosNumerosNoDependenDelIdiomaDelUsuario) {
    CargaRemitos();
    // Spanish uses a decimal comma, so -2.5 turned into text by the locale would become "-2,5" and
    // break the statement or the value. Qt and the C library each keep a locale of their own, so
    // both are changed.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    std::setlocale(LC_ALL, "es_ES.UTF-8");
    ProcesoRemitos proceso(Sistema(), interfaz_);
    // The result is not asserted here: a failed ASSERT would leave the test before the locale is
    // restored, and the tests after it would run in Spanish.
    proceso.Ejecuta();
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(Movimientos(QStringLiteral("0001-00000001")),
              (QStringList{"1:-5", "2:NULL", "3:-2.5", "4:3"}));
}

TEST_P(ProcesoRemitosTest, LaSeleccionQueFallaTerminaElProcesoConAviso) {
    Base().Ejecuta(QStringLiteral("DROP TABLE V_MV_Cpte"));
    ProcesoRemitos proceso(Sistema(), interfaz_);
    // Ejecuta() returns true although the selection failed: the run did start and reach its end,
    // and the error travels in the final message.
    ASSERT_TRUE(proceso.Ejecuta());
    EXPECT_EQ(interfaz_.estados.last(), QString());
    ASSERT_EQ(interfaz_.mensajes.size(), 1);
    EXPECT_TRUE(interfaz_.mensajes[0].startsWith(
        QStringLiteral("Proceso Finalizado!\nCon errores: no se pudieron leer los remitos "
                       "pendientes (")))
        << interfaz_.mensajes[0].toStdString();
    // Case is ignored because PostgreSQL folds unquoted names to lower case and reports the table
    // that way.
    EXPECT_TRUE(interfaz_.mensajes[0].contains(QStringLiteral("V_MV_Cpte"), Qt::CaseInsensitive))
        << "the database's reason names the missing table";
}

// Another run completing the vouchers after this run's selection: each one is found done on
// its re-check and left alone, however the run groups its commits.
TEST_P(ProcesoRemitosTest, UnRemitoQueOtraCorridaCompletoNoSeDuplica) {
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) VALUES "
        "('RM', 'OT-1', 1, '2004-01-01 00:00:00', 0), ('RM', 'OT-2', 1, '2004-01-02 00:00:00', 0),"
        " ('RM', 'OT-3', 1, '2004-01-03 00:00:00', 0);"
        "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, "
        "Cantidad) VALUES ('RM', 'OT-1', 1, 1, 'A', 1), ('RM', 'OT-1', 1, 2, 'B', 2), "
        "('RM', 'OT-2', 1, 1, 'A', 1), ('RM', 'OT-2', 1, 2, 'B', 2), ('RM', 'OT-3', 1, 1, 'A', 1),"
        " ('RM', 'OT-3', 1, 2, 'B', 2)"));
    // Yield 1 comes before the selection and yield 2 belongs to the first voucher. Inserting at 2
    // therefore changes vouchers that this run has already selected but not yet written.
    interfaz_.alCeder = [&](int cesion) {
        // The first voucher's yield: the selection is made, no transaction of this run is open.
        if (cesion == 2)
            Base().Ejecuta(QStringLiteral(
                "INSERT INTO V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, IDARTICULO) "
                "VALUES ('RM', 'OT-1', 1, 1, 'otra'), ('RM', 'OT-2', 1, 1, 'otra'), "
                "('RM', 'OT-3', 1, 1, 'otra')"));
    };
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    // The skipped vouchers still count as selected. The other run wrote only sequence 1 of each
    // one, yet item 2 is not added: one movement is enough to take a voucher as done, so the table
    // keeps its 3 rows.
    EXPECT_EQ(proceso.Resumen().remitos, 3);
    EXPECT_EQ(proceso.Resumen().remitosOmitidos, 3);
    EXPECT_EQ(proceso.Resumen().movimientos, 0);
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT COUNT(*) FROM V_MV_STOCK")).toInt(), 3);
    EXPECT_EQ(interfaz_.mensajes, QStringList{QStringLiteral("Proceso Finalizado!")});
}

// The cut-off is the end of 1 March 2003 read as the program means it (day, month, year):
// that day and the days before it stay out, the next day is in, on every server.
TEST_P(ProcesoRemitosTest, ElCorteDejaFueraSuDiaYLosAnteriores) {
    // Midnight of 1 March itself stays out, so the comparison is strict. The last second of
    // February would be let in if 01/03/2003 were read as 3 January.
    const std::pair<const char*, bool> fechas[] = {
        {"2002-12-31 00:00:00", false}, {"2003-01-03 00:00:00", false},
        {"2003-02-28 23:59:59", false}, {"2003-03-01 00:00:00", false},
        {"2003-03-02 00:00:00", true},  {"2004-01-01 00:00:00", true}};
    QStringList esperados;
    for (const auto& [fecha, elegido] : fechas) {
        // The first ten characters of the date make the number, as in F-2003-03-02. The dates go
        // up, so the expected list is already in the order of the numbers.
        const QString numero = QStringLiteral("F-") + QString::fromLatin1(fecha).left(10);
        Base().Ejecuta(QStringLiteral("INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, "
                                      "FECHA, ANULADA) VALUES ('RM', '%1', 1, '%2', 0);"
                                      "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, "
                                      "IdComplemento, Renglon, IdArticulo, Cantidad) VALUES "
                                      "('RM', '%1', 1, 1, 'X', 1)")
                           .arg(numero, QString::fromLatin1(fecha)));
        // Number, sequence and quantity: the single item of quantity 1 gives F-2003-03-02:1:-1.
        if (elegido) esperados << numero + QStringLiteral(":1:-1");
    }
    ProcesoRemitos proceso(Sistema(), interfaz_);
    ASSERT_TRUE(proceso.Ejecuta());
    EXPECT_EQ(PruebaDeCorrida::Movimientos(), esperados);
    EXPECT_EQ(proceso.Resumen().remitos, esperados.size());
    // The movement keeps its voucher's date.
    EXPECT_EQ(
        RemitosDePrueba::Movimientos(Base(), QStringLiteral("IDCOMPROBANTE, FECHA")),
        (QStringList{"F-2003-03-02|2003-03-02 00:00:00", "F-2004-01-01|2004-01-01 00:00:00"}));
}

// DescargaStockRemitos = 'SI', exactly those two bytes, in one row of group DATOS: written
// when the key is missing, overwritten when it holds another value or the same one, and the
// next run finds and updates that same row. The other keys stay as they were.
TEST_P(ProcesoRemitosTest, LaClaveQuedaEnSiEnUnaSolaFila) {
    // Each case gives the row that is there before the run; a null pointer means that there is
    // none.
    const std::pair<const char*, const char*> casos[] = {
        {"sin la clave", nullptr},
        {"con otro valor y otro grupo", "('VIEJO', 'DescargaStockRemitos', 'NO')"},
        {"ya en SI", "('DATOS', 'DescargaStockRemitos', 'SI')"},
        {"en minúsculas y con blancos", "('DATOS', 'DescargaStockRemitos', ' si ')"}};
    // The value is also read in hexadecimal, 53 for S and 49 for I, because a text comparison on
    // the server may ignore letter case or trailing blanks.
    const QString clave =
        QStringLiteral(
            "SELECT Grupo, %1, Valor FROM TA_CONFIGURACION WHERE Clave = 'DescargaStockRemitos'")
            .arg(Base().Hex(QStringLiteral("Valor")));
    for (const auto& [nombre, fila] : casos) {
        SCOPED_TRACE(nombre);
        // The row TituloClientes is the witness: it must keep its value, and together with the key
        // it makes the 2 rows counted at the end of each run.
        Base().Ejecuta(QStringLiteral(
            "DELETE FROM TA_CONFIGURACION; INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) "
            "VALUES ('DATOS', 'TituloClientes', 'Clientes')"));
        if (fila)
            Base().Ejecuta(
                QStringLiteral("INSERT INTO TA_CONFIGURACION (Grupo, Clave, Valor) VALUES ") +
                QLatin1String(fila));
        // The second run starts from the row that the first one left, so a run that inserted
        // without looking for the key would show up as a third row.
        for (const int corrida : {1, 2}) {
            SCOPED_TRACE(corrida);
            interfaz_ = InterfazGuionada();
            Reconecta();
            ProcesoRemitos proceso(Sistema(), interfaz_);
            ASSERT_TRUE(proceso.Ejecuta());
            EXPECT_EQ(interfaz_.mensajes, QStringList{ProcesoRemitos::kMensajeFinal});
            EXPECT_EQ(RemitosDePrueba::FilasComoTexto(Base(), clave),
                      (QList<QStringList>{{"DATOS", "5349", "SI"}}));
            EXPECT_EQ(Base()
                          .Valor(QStringLiteral("SELECT Valor FROM TA_CONFIGURACION WHERE Clave "
                                                "= 'TituloClientes'"))
                          .toString(),
                      QStringLiteral("Clientes"));
            EXPECT_EQ(Base().Valor(QStringLiteral("SELECT COUNT(*) FROM TA_CONFIGURACION")).toInt(),
                      2);
        }
    }
}

// The schema as it is deployed: on MariaDB table names are compared with regard to case and
// V_MV_STOCK is spelled in capitals while the program's selection says V_MV_Stock (and
// v_mv_cpte for V_MV_Cpte); an installation may also have made its tables in other letter
// cases. The selection must reach the tables as they are: the voucher that already has a
// movement is left out, the other one gets its movements, and no table is added.
TEST_P(ProcesoRemitosTest, LaCorridaLlegaALasTablasComoEstanDesplegadas) {
    // One way of spelling the table names: a label for the trace and the pairs of old and new
    // name. No pairs means the schema as it was created.
    struct Deletreo {
        const char* nombre;
        std::vector<std::pair<const char*, const char*>> cambios;  // MariaDB only
    };
    std::vector<Deletreo> deletreos = {{"como db/*/schema.sql", {}}};
    if (GetParam() == Backend::MariaDb)
        deletreos.push_back({"todo en minúsculas",
                             {{"V_MV_Cpte", "v_mv_cpte"},
                              {"V_Mv_CpteInsumos", "v_mv_cpteinsumos"},
                              {"V_MV_STOCK", "v_mv_stock"},
                              {"TA_CONFIGURACION", "ta_configuracion"}}});
    // Counts the tables in the catalogue of each back end, to notice one created under another
    // spelling.
    const QString tablas =
        GetParam() == Backend::MariaDb ? QStringLiteral(
                                             "SELECT COUNT(*) FROM information_schema.TABLES "
                                             "WHERE TABLE_SCHEMA = DATABASE()")
        : GetParam() == Backend::Postgres ? QStringLiteral(
                                                "SELECT COUNT(*) FROM pg_tables WHERE "
                                                "schemaname = 'public'")
                                          : QStringLiteral(
                                                "SELECT COUNT(*) FROM sqlite_master WHERE "
                                                "type = 'table'");
    for (const Deletreo& d : deletreos) {
        SCOPED_TRACE(d.nombre);
        for (const auto& [de, a] : d.cambios)
            Base().Ejecuta(
                QStringLiteral("RENAME TABLE %1 TO %2").arg(QLatin1String(de), QLatin1String(a)));
        // Gives the name a table has in this round: the new one if it was renamed, otherwise the
        // one Base() reports. Both returns must be QString, since the lambda has a single deduced
        // type.
        const auto tabla = [&](const char* nombre) {
            for (const auto& [de, a] : d.cambios)
                if (QLatin1String(de) == QLatin1String(nombre)) return QString::fromLatin1(a);
            return Base().Tabla(QString::fromLatin1(nombre));
        };
        // P is pending with two items; H already has the movement of its only item and must be
        // left out.
        Base().Ejecuta(
            QStringLiteral("INSERT INTO %1 (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA) "
                           "VALUES ('RM', 'P', 1, '2004-01-01 00:00:00', 0), ('RM', 'H', 1, "
                           "'2004-01-02 00:00:00', 0);"
                           "INSERT INTO %2 (TC, IdComprobante, IdComplemento, Renglon, "
                           "IdArticulo, Cantidad) VALUES ('RM', 'P', 1, 1, 'P1', 1), ('RM', 'P', "
                           "1, 2, 'P2', 2), ('RM', 'H', 1, 1, 'H1', 1);"
                           "INSERT INTO %3 (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, "
                           "IDARTICULO, CANTIDAD) VALUES ('RM', 'H', 1, 1, 'H1', -1)")
                .arg(tabla("V_MV_Cpte"), tabla("V_Mv_CpteInsumos"), tabla("V_MV_STOCK")));
        // Counted after the renames and before the run, so that a difference can only come from
        // the run.
        const int antes = Base().Valor(tablas).toInt();
        Reconecta();
        const QString seleccion = SentenciasRemito::Seleccion(Datos());
        // Only here do the names in the statement have to match the stored ones letter by letter,
        // so the text of the selection is checked as well as its effect.
        if (GetParam() == Backend::MariaDb) {
            EXPECT_TRUE(seleccion.contains(tabla("V_MV_STOCK") + QStringLiteral(".TC IS NULL")))
                << seleccion.toStdString();
            EXPECT_TRUE(seleccion.startsWith(QStringLiteral("SELECT  ") + tabla("V_MV_Cpte") +
                                             QStringLiteral(".* FROM ") + tabla("V_MV_Cpte")))
                << seleccion.toStdString();
        }
        interfaz_ = InterfazGuionada();
        ProcesoRemitos proceso(Sistema(), interfaz_);
        ASSERT_TRUE(proceso.Ejecuta());
        EXPECT_EQ(proceso.Resumen().remitos, 1);
        EXPECT_EQ(
            RemitosDePrueba::FilasComoTexto(
                Base(), QStringLiteral("SELECT IDCOMPROBANTE, SECUENCIA, IDARTICULO FROM %1 ORDER "
                                       "BY IDCOMPROBANTE, SECUENCIA")
                            .arg(tabla("V_MV_STOCK"))),
            (QList<QStringList>{{"H", "1", "H1"}, {"P", "1", "P1"}, {"P", "2", "P2"}}));
        EXPECT_EQ(Base().Valor(tablas).toInt(), antes) << "a table was added";
        EXPECT_EQ(Base()
                      .Valor(QStringLiteral("SELECT Valor FROM %1 WHERE Clave = "
                                            "'DescargaStockRemitos'")
                                 .arg(tabla("TA_CONFIGURACION")))
                      .toString(),
                  QStringLiteral("SI"));
        EXPECT_EQ(interfaz_.mensajes, QStringList{ProcesoRemitos::kMensajeFinal});
        // Leaves the four tables empty for the next spelling, which inserts the same P and H and
        // must write the key again.
        Base().Ejecuta(QStringLiteral("DELETE FROM %1; DELETE FROM %2; DELETE FROM %3; DELETE "
                                      "FROM %4")
                           .arg(tabla("V_MV_STOCK"), tabla("V_Mv_CpteInsumos"), tabla("V_MV_Cpte"),
                                tabla("TA_CONFIGURACION")));
    }
}

// Repeats each test of the fixture for every back end that BackendsDePrueba() returns, with
// NombreBackend giving the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Bases, ProcesoRemitosTest, ::testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace

// A file made by another program, whose date column has no date collation: the cut-off must
// still compare as a date, and the file must not change its schema for it.
TEST(ProcesoRemitosArchivoAjeno, ElCorteSeComparaComoFechaSinLaColacion) {
    // Declared first and so destroyed last: the folder is removed after sistema and its connection
    // to the file are gone.
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("ajena.db"));
    {
        // The inner block ends the life of db and q before removeDatabase(), which needs that no
        // object still uses the connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ajena"));
        db.setDatabaseName(ruta);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The dates are plain TEXT without a time, and the line items have neither Renglon nor
        // IdComplemento, so the run must also manage without those columns. One voucher is older
        // than the cut-off, one falls on its day and one is later.
        for (const char* sql :
             {"CREATE TABLE V_MV_Cpte (TC TEXT, IDCOMPROBANTE TEXT, IdComplemento INTEGER, "
              "FECHA TEXT, ANULADA INTEGER, Cuenta TEXT)",
              "CREATE TABLE V_Mv_CpteInsumos (TC TEXT, IdComprobante TEXT, IdArticulo TEXT, "
              "Descripcion TEXT, IdUnidad TEXT, Cantidad REAL, Costo REAL, Importe REAL, "
              "CLASEPRECIO INTEGER)",
              "CREATE TABLE V_MV_STOCK (TC TEXT, IDCOMPROBANTE TEXT, IDCOMPLEMENTO INTEGER, "
              "SECUENCIA REAL, FECHA TEXT, IDARTICULO TEXT, DESCRIPCION TEXT, IDUNIDAD TEXT, "
              "CANTIDAD REAL, COSTO REAL, PRECIOVENTA REAL, CLASEPRECIO INTEGER, IDDEPOSITO TEXT, "
              "IDMOTIVOSTOCK TEXT, CUENTAPROVEEDOR TEXT)",
              "CREATE TABLE TA_CONFIGURACION (Grupo TEXT, Clave TEXT, Valor TEXT)",
              "INSERT INTO V_MV_Cpte VALUES ('RM', 'VIEJO', 1, '1999-12-31', 0, 'C'), "
              "('RM', 'CORTE', 1, '2003-03-01', 0, 'C'), ('RM', 'NUEVO', 1, '2004-01-01', 0, 'C')",
              "INSERT INTO V_Mv_CpteInsumos VALUES ('RM', 'VIEJO', 'A', 'a', 'UN', 1, 1, 1, 1), "
              "('RM', 'CORTE', 'A', 'a', 'UN', 1, 1, 1, 1), ('RM', 'NUEVO', 'A', 'a', 'UN', 1, 1, "
              "1, 1)"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ajena"));

    Ajustes ajustes = Ajustes::DesdeEntorno();
    // The log goes to the program folder, so it is written next to the database and disappears
    // with it.
    ajustes.carpetaPrograma = carpeta.path();
    ModGlobal::Sistema sistema(ajustes);
    ClsDatos& datos = sistema.Datos();
    datos.setBaseDeDatos(ruta);
    datos.Conecta(true, ModoConexion::LecturaEscritura, QString());
    ASSERT_TRUE(datos.EstaConectado());
    InterfazGuionada interfaz;
    ProcesoRemitos proceso(sistema, interfaz);
    ASSERT_TRUE(proceso.Ejecuta());
    Recordset rs;
    datos.AbreRecordset(QStringLiteral("SELECT IDCOMPROBANTE FROM V_MV_STOCK"), rs);
    QStringList movidos;
    for (; !rs.Eof(); rs.MoveNext()) movidos << rs.Valor(0).toString();
    EXPECT_EQ(movidos, QStringList{QStringLiteral("NUEVO")});
    // Only the main schema is asked, which is the file. Temporary objects live in SQLite's temp
    // schema and end with the connection, so they would not count as a change.
    datos.AbreRecordset(
        QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'view'"), rs);
    EXPECT_EQ(rs.Valor(0).toInt(), 0) << "the file itself must not change";
}
