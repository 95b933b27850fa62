#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>

#include "app/LineaDeComandos.h"
#include "support/BasePrueba.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// The run's journal, --corridas and --deshacer, through the built program on every backend.
// The journal is read by a reader of its own (python3's json), not the program's code.
namespace {

namespace P = ProgramaEnProceso;
using namespace RemitosDePrueba;

// The columns the tests compare, and the movement the fixture has before any run.
const QString kColumnas = QStringLiteral(
    "IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, IDARTICULO, CANTIDAD, CUENTAPROVEEDOR");
const QString kAjenos = QStringLiteral("IDCOMPROBANTE <> '0001-00000007'");

// Prints the header's fields, then each movement of the "remito" lines as the columns above
// joined by "|" (numbers as %g, null as NULL), then the last line's type.
const char* const kLector = R"py(
import json, sys
# A last line without its line break was cut by a kill: it is not a record.
lineas = [json.loads(l) for l in open(sys.argv[1], encoding='utf-8') if l.endswith('\n')]
def texto(v):
    if v is None: return 'NULL'
    if isinstance(v, (int, float)) and not isinstance(v, bool): return '%g' % v
    return str(v)
print('encabezado', lineas[0]['tipo'], lineas[0]['base'], lineas[0]['usuario'],
      lineas[0]['version'], len(lineas[0]['columnas']))
# Each movement is an array of values in the header's column order.
columnas = lineas[0]['columnas']
for l in lineas[1:]:
    if l['tipo'] == 'remito':
        for valores in l['movimientos']:
            m = dict(zip(columnas, valores))
            print('|'.join(texto(m[c]) for c in ['IDCOMPROBANTE', 'IDCOMPLEMENTO', 'SECUENCIA',
                                                 'IDARTICULO', 'CANTIDAD', 'CUENTAPROVEEDOR']))
print('ultima', lineas[-1]['tipo'])
)py";

class DeshacerTest : public PruebaConBase {
  protected:
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        PruebaConBase::SetUp();
    }
    P::Salida Programa(QStringList argumentos) {
        argumentos << P::Parametros(Base());
        return P::Corre(argumentos, P::Entorno(Base()));
    }
    QStringList Diarios() {
        return QDir(Base().Carpeta())
            .entryList({QStringLiteral("corrida-*.jsonl")}, QDir::Files, QDir::Name);
    }
    // The journal as the independent reader sees it.
    QStringList Lee(const QString& nombre) {
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kLector),
                                                 QDir(Base().Carpeta()).filePath(nombre)});
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList Escritos() { return Movimientos(Base(), kColumnas, kAjenos); }
    // Enough pending vouchers, one line item each, for a run that lasts a few seconds.
    int CreaMuchos() {
        const bool sqlite = GetParam() == Backend::Sqlite;
        const int n = sqlite ? 50000 : 20000;
        const QString remitos = QStringLiteral(
            "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) ");
        if (GetParam() == Backend::Postgres) {
            Base().Ejecuta(remitos +
                           QStringLiteral("SELECT 'RM', 'K-' || lpad(i::text, 6, '0'), 1, "
                                          "'2004-05-06 00:00:00', 0, 'C' FROM "
                                          "generate_series(1, %1) i")
                               .arg(n));
        } else if (sqlite) {
            Base().Ejecuta(remitos +
                           QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                          "SELECT i + 1 FROM n WHERE i < %1) SELECT 'RM', "
                                          "printf('K-%06d', i), 1, '2004-05-06 00:00:00', "
                                          "0, 'C' FROM n")
                               .arg(n));
        } else {
            // MariaDB stops a recursion at 1000 rows: five digits instead.
            const QString i =
                QStringLiteral("(a.x + 10 * b.x + 100 * c.x + 1000 * e.x + 10000 * f.x)");
            Base().Ejecuta(remitos +
                           QStringLiteral("WITH d(x) AS (SELECT 0 UNION ALL SELECT 1 UNION "
                                          "ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT "
                                          "4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL "
                                          "SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) "
                                          "SELECT 'RM', CONCAT('K-', LPAD(%1 + 1, 6, '0')), "
                                          "1, '2004-05-06 00:00:00', 0, 'C' FROM d a, d b, "
                                          "d c, d e, d f WHERE %1 < %2")
                               .arg(i)
                               .arg(n));
        }
        Base().Ejecuta(
            QStringLiteral("INSERT INTO %1 (TC, IdComprobante, IdComplemento, Renglon, "
                           "IdArticulo, Descripcion, IdUnidad, Cantidad, Costo, Importe, "
                           "CLASEPRECIO) SELECT TC, IDCOMPROBANTE, 1, 1, 'A', 'D', 'UN', 1, "
                           "1, 1, 1 FROM %2")
                .arg(Base().Tabla(QStringLiteral("V_Mv_CpteInsumos")),
                     Base().Tabla(QStringLiteral("V_MV_Cpte"))));
        return n;
    }
    // Waits until the journal names a voucher: the run is under way.
    void EsperaUnRemito(QProcess& proceso) {
        QElapsedTimer reloj;
        reloj.start();
        while (reloj.elapsed() < 60000 && proceso.state() == QProcess::Running) {
            const QStringList d = Diarios();
            if (!d.isEmpty() &&
                LeeArchivo(QDir(Base().Carpeta()).filePath(d.front())).contains("\"remito\""))
                return;
            QThread::msleep(2);
        }
    }
};

TEST_P(DeshacerTest, ElDiarioTieneLasFilasConfirmadasYNingunaClave) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    Base().Ejecuta(QString::fromUtf8(kConRechazo));
    const P::Salida s = Programa({QStringLiteral("--batch")});
    ASSERT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();  // the rejected line item
    ASSERT_EQ(Diarios().size(), 1) << s.Todo();
    QStringList diario = Lee(Diarios().front());
    ASSERT_GE(diario.size(), 2);
    const QString encabezado = diario.takeFirst();
    EXPECT_TRUE(encabezado.startsWith(QStringLiteral("encabezado corrida ")));
    EXPECT_TRUE(encabezado.endsWith(QStringLiteral(" 15"))) << encabezado.toStdString();
    EXPECT_EQ(diario.takeLast(), QStringLiteral("ultima fin"));
    // Exactly what the database holds of the run, 0001-00000010 (its movement 2 refused, so
    // none of its movements kept) left out; in commit order, which is the selection's.
    QStringList ordenados = diario;
    ordenados.sort();
    QStringList escritos = Escritos();
    escritos.sort();
    EXPECT_EQ(ordenados, escritos);
    EXPECT_FALSE(diario.contains(QStringLiteral("0001-00000010|1|3|R3|-3|CLI-10")));
    EXPECT_FALSE(diario.contains(QStringLiteral("0001-00000010|1|2|NULL|-2|CLI-10")));
    if (Base().EsServidor()) {
        const QByteArray crudo = LeeArchivo(QDir(Base().Carpeta()).filePath(Diarios().front()));
        EXPECT_FALSE(crudo.contains(Base().Password().toUtf8()));
        EXPECT_TRUE(crudo.contains(Base().Servidor().toUtf8()));
    }
    // KALTERON.LOG keeps its own form: type and number run together, one line per voucher.
    EXPECT_TRUE(LeeArchivo(QDir(Base().Carpeta()).filePath(QStringLiteral("KALTERON.LOG")))
                    .contains("RM0001-00000001\r\n"));

    // A run with nothing pending keeps no journal.
    const P::Salida otra = Programa({QStringLiteral("--batch")});
    EXPECT_EQ(Diarios().size(), 1) << otra.Todo();
}

// A voucher changed by hand and one added to are left whole and named; the rest is removed;
// a second undo removes nothing more; the dry run before it removes nothing at all.
TEST_P(DeshacerTest, DeshaceSoloLoQueSigueComoSeEscribio) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    Base().Ejecuta(QString::fromUtf8(kConRechazo));
    ASSERT_EQ(Programa({QStringLiteral("--batch")}).codigo, CodigoSalida::ConFallas);
    const QString mov = Base().Tabla(QStringLiteral("V_MV_STOCK"));
    Base().Ejecuta(QStringLiteral("UPDATE %1 SET CANTIDAD = -6 WHERE IDCOMPROBANTE = "
                                  "'0001-00000001' AND SECUENCIA = 1")
                       .arg(mov));
    Base().Ejecuta(QStringLiteral("INSERT INTO %1 (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, "
                                  "FECHA, IDARTICULO, CANTIDAD) VALUES ('RM', '0001-00000005', 2, "
                                  "9, '2004-01-12 10:00:00', 'X9', -9)")
                       .arg(mov));
    const QStringList antes = Escritos();

    const P::Salida simulada =
        Programa({QStringLiteral("--dry-run"), QStringLiteral("--deshacer")});
    EXPECT_EQ(simulada.codigo, CodigoSalida::ConFallas) << simulada.Todo();
    EXPECT_EQ(Escritos(), antes);
    EXPECT_EQ(Diarios().size(), 1);
    EXPECT_TRUE(simulada.salida.contains("DELETE FROM")) << simulada.Todo();
    EXPECT_TRUE(simulada.salida.contains("-- RM0001-00000001 (IdComplemento 1): se conserva"))
        << simulada.Todo();
    EXPECT_FALSE(simulada.salida.contains("IDCOMPROBANTE = '0001-00000001'")) << simulada.Todo();

    const P::Salida s = Programa({QStringLiteral("--deshacer")});
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    const QString errores = QString::fromUtf8(s.errores);
    EXPECT_TRUE(errores.contains(QStringLiteral("RM0001-00000001 (IdComplemento 1)"))) << s.Todo();
    EXPECT_TRUE(errores.contains(QStringLiteral("RM0001-00000005 (IdComplemento 2)"))) << s.Todo();
    EXPECT_TRUE(errores.contains(QStringLiteral("DescargaStockRemitos queda como está")));
    const QStringList quedan = {
        QStringLiteral("0001-00000001|1|1|A1|-6|CLI-1"),
        QStringLiteral("0001-00000001|1|2|A2|NULL|CLI-1"),
        QStringLiteral("0001-00000001|1|3|A3|-2.5|CLI-1"),
        QStringLiteral("0001-00000001|1|4|A4|3|CLI-1"),
        QStringLiteral("0001-00000005|2|1|C1|-1|CLI-5B"),
        QStringLiteral("0001-00000005|2|2|C2|-2|CLI-5B"),
        QStringLiteral("0001-00000005|2|9|X9|-9|NULL"),
    };
    EXPECT_EQ(Escritos(), quedan);
    EXPECT_EQ(Movimientos(Base(), kColumnas, QStringLiteral("IDCOMPROBANTE = '0001-00000007'")),
              QStringList{QStringLiteral("0001-00000007|1|1|P1|-1|NULL")});
    EXPECT_EQ(Configuracion(Base()).filter(QStringLiteral("DescargaStockRemitos")).size(), 1);

    const P::Salida otra = Programa({QStringLiteral("--undo")});
    EXPECT_EQ(Escritos(), quedan) << otra.Todo();
    EXPECT_TRUE(otra.errores.contains("0 remito(s) borrados")) << otra.Todo();

    const P::Salida lista = Programa({QStringLiteral("--corridas")});
    EXPECT_EQ(lista.codigo, CodigoSalida::Bien) << lista.Todo();
    const QStringList filas = QString::fromUtf8(lista.salida).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(filas.size(), 4) << lista.Todo();  // the header, two undos, the run
    EXPECT_TRUE(filas[1].contains(QStringLiteral("deshacer"))) << lista.Todo();
    EXPECT_TRUE(filas[3].contains(QStringLiteral(" corrida "))) << lista.Todo();
    EXPECT_TRUE(filas[3].contains(QStringLiteral("en parte (2 de 4 remitos)"))) << lista.Todo();
}

// The database refuses to remove one movement of a voucher in the middle of a commit group:
// that voucher stays whole and is named with the database's reason, and every other voucher
// of the group is removed all the same.
TEST_P(DeshacerTest, UnBorradoRechazadoDejaEseRemitoEnteroYNingunOtro) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    ASSERT_EQ(Programa({QStringLiteral("--batch")}).codigo, CodigoSalida::Bien);
    const QString cual = QStringLiteral(
        "OLD.IDCOMPROBANTE = '0001-00000005' AND OLD.IDCOMPLEMENTO = 2 AND OLD.SECUENCIA = 2");
    switch (GetParam()) {
        case Backend::Sqlite:
            Base().EjecutaSentencia(
                QStringLiteral("CREATE TRIGGER no_se_borra BEFORE DELETE ON V_MV_STOCK WHEN %1 "
                               "BEGIN SELECT RAISE(ABORT, 'movimiento protegido'); END")
                    .arg(cual));
            break;
        case Backend::Postgres:
            Base().EjecutaSentencia(
                QStringLiteral("CREATE FUNCTION no_se_borra() RETURNS trigger LANGUAGE plpgsql "
                               "AS $$ BEGIN IF %1 THEN RAISE EXCEPTION 'movimiento protegido'; "
                               "END IF; RETURN OLD; END $$")
                    .arg(cual));
            Base().EjecutaSentencia(
                QStringLiteral("CREATE TRIGGER no_se_borra BEFORE DELETE ON V_MV_STOCK FOR EACH "
                               "ROW EXECUTE FUNCTION no_se_borra()"));
            break;
        case Backend::MariaDb:
            Base().EjecutaSentencia(
                QStringLiteral("CREATE TRIGGER no_se_borra BEFORE DELETE ON V_MV_STOCK FOR EACH "
                               "ROW IF %1 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                               "'movimiento protegido'; END IF")
                    .arg(cual));
            break;
    }
    const P::Salida s = Programa({QStringLiteral("--deshacer")});
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    EXPECT_TRUE(s.errores.contains("RM0001-00000005 (IdComplemento 2)")) << s.Todo();
    EXPECT_TRUE(s.errores.contains("movimiento protegido")) << s.Todo();
    EXPECT_TRUE(s.errores.contains("3 remito(s) borrados")) << s.Todo();
    EXPECT_EQ(Escritos(), (QStringList{QStringLiteral("0001-00000005|2|1|C1|-1|CLI-5B"),
                                       QStringLiteral("0001-00000005|2|2|C2|-2|CLI-5B")}))
        << s.Todo();
    const P::Salida lista = Programa({QStringLiteral("--corridas")});
    EXPECT_TRUE(lista.salida.contains("en parte (3 de 4 remitos)")) << lista.Todo();
}

// A line of the journal damaged by hand or by the disk: the undo removes the vouchers it can
// read, leaves the one it cannot, and does not call the run undone.
TEST_P(DeshacerTest, UnaLineaIlegibleDelDiarioNoPasaPorDeshecha) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    ASSERT_EQ(Programa({QStringLiteral("--batch")}).codigo, CodigoSalida::Bien);
    ASSERT_EQ(Diarios().size(), 1);
    const QString ruta = QDir(Base().Carpeta()).filePath(Diarios().front());
    QByteArrayList lineas = LeeArchivo(ruta).split('\n');
    qsizetype danada = -1;
    for (qsizetype i = 1; i < lineas.size(); ++i)
        if (lineas[i].contains("\"remito\"") && lineas[i].contains("0001-00000001")) danada = i;
    ASSERT_GE(danada, 0);
    lineas[danada].chop(lineas[danada].size() / 2);  // the line's second half lost
    {
        QFile archivo(ruta);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        archivo.write(lineas.join('\n'));
    }

    const P::Salida s = Programa({QStringLiteral("--deshacer")});
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    EXPECT_TRUE(s.errores.contains("1 línea(s) del diario no se pudieron leer")) << s.Todo();
    const QStringList quedan = Escritos();
    ASSERT_FALSE(quedan.isEmpty());
    for (const QString& fila : quedan)
        EXPECT_TRUE(fila.startsWith(QStringLiteral("0001-00000001|"))) << fila.toStdString();
}

TEST_P(DeshacerTest, SinCorridasNoHayNadaQueDeshacer) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    const P::Salida s = Programa({QStringLiteral("--deshacer=20010101-000000-000")});
    EXPECT_EQ(s.codigo, CodigoSalida::Uso) << s.Todo();
    EXPECT_TRUE(s.errores.contains("no hay una corrida 20010101-000000-000")) << s.Todo();
    EXPECT_EQ(Movimientos(Base()).size(), 1);
    EXPECT_TRUE(Diarios().isEmpty());
}

// A run killed on the way: its journal never names a voucher the database does not hold,
// and the undo takes back every voucher it names.
TEST_P(DeshacerTest, DeshaceUnaCorridaMuerta) {
    const int n = CreaMuchos();
    QProcess hija;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    P::FijaDriver(entorno, Base());
    hija.setProcessEnvironment(entorno);
    hija.start(QStringLiteral(REMITOS_BINARY_DIR "/tests/remitos-prueba-hija"),
               {Base().Servidor(), Base().BaseDeDatos(), Base().Usuario(), Base().Password(),
                Base().Carpeta(), QStringLiteral("0")});
    ASSERT_TRUE(hija.waitForStarted(10000));
    // Killed once its journal names a voucher, in the middle of the run.
    EsperaUnRemito(hija);
    ::kill(static_cast<pid_t>(hija.processId()), SIGKILL);
    ASSERT_TRUE(hija.waitForFinished(120000));
    ASSERT_EQ(hija.exitStatus(), QProcess::CrashExit) << "la corrida terminó antes de matarla";
    ASSERT_EQ(Diarios().size(), 1);
    QStringList diario = Lee(Diarios().front());
    diario.removeFirst();
    EXPECT_NE(diario.takeLast(), QStringLiteral("ultima fin"));  // killed: no closing line
    ASSERT_FALSE(diario.isEmpty());
    ASSERT_LT(diario.size(), n);
    const QStringList escritos = Escritos();
    for (const QString& fila : diario) ASSERT_TRUE(escritos.contains(fila)) << fila.toStdString();

    // What the journal lacks cannot be undone: the undo says so and is not a success.
    const P::Salida simulada =
        Programa({QStringLiteral("--dry-run"), QStringLiteral("--deshacer")});
    EXPECT_EQ(simulada.codigo, CodigoSalida::ConFallas) << simulada.Todo();
    EXPECT_TRUE(QString::fromUtf8(simulada.errores)
                    .contains(QStringLiteral("El diario de la corrida no está cerrado")))
        << simulada.Todo();
    const P::Salida s = Programa({QStringLiteral("--deshacer")});
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    EXPECT_TRUE(QString::fromUtf8(s.errores).contains(
        QStringLiteral("El diario de la corrida no está cerrado (la corrida se cortó): los "
                       "remitos del último grupo que confirmó pueden faltar en él")))
        << s.Todo();
    const QStringList quedan = Escritos();
    for (const QString& fila : diario) EXPECT_FALSE(quedan.contains(fila)) << fila.toStdString();
    // Only a group committed in the instant before the kill can outrun its journal line.
    EXPECT_EQ(quedan.size() + diario.size(), escritos.size());
    const P::Salida lista = Programa({QStringLiteral("--corridas")});
    EXPECT_TRUE(lista.salida.contains("sin cerrar")) << lista.Todo();
}

// SIGINT, SIGTERM and SIGHUP: what was in hand is committed, nothing further is started, the
// summary and the journal say so, and the status tells which signal.
TEST_P(DeshacerTest, UnaSenalTerminaLaCorridaDespuesDelRemitoEnCurso) {
    const int n = CreaMuchos();
    struct Caso {
        int senal;
        int codigo;
        const char* nombre;
    };
    for (const Caso& caso : {Caso{SIGINT, 130, "SIGINT"}, Caso{SIGTERM, 143, "SIGTERM"},
                             Caso{SIGHUP, 129, "SIGHUP"}}) {
        SCOPED_TRACE(caso.nombre);
        // Each case from the same start: every voucher pending, no journal.
        for (const QString& d : Diarios()) QFile::remove(QDir(Base().Carpeta()).filePath(d));
        Base().Ejecuta(
            QStringLiteral("DELETE FROM %1").arg(Base().Tabla(QStringLiteral("V_MV_STOCK"))));
        QProcess lote;
        lote.setProcessEnvironment(P::Entorno(Base()));
        lote.start(P::Ruta(), {QStringLiteral("--batch"), P::Parametros(Base())});
        ASSERT_TRUE(lote.waitForStarted(10000));
        EsperaUnRemito(lote);
        ::kill(static_cast<pid_t>(lote.processId()), caso.senal);
        ASSERT_TRUE(lote.waitForFinished(120000));
        const QString errores = QString::fromUtf8(lote.readAllStandardError());
        ASSERT_EQ(lote.exitStatus(), QProcess::NormalExit) << errores.toStdString();
        EXPECT_EQ(lote.exitCode(), caso.codigo) << errores.toStdString();
        EXPECT_TRUE(errores.contains(QStringLiteral("interrumpido por %1: lo confirmado queda "
                                                    "escrito, ")
                                         .arg(QString::fromLatin1(caso.nombre))))
            << errores.toStdString();
        EXPECT_TRUE(errores.contains(QStringLiteral("sin empezar quedan pendientes")))
            << errores.toStdString();
        ASSERT_EQ(Diarios().size(), 1);
        QStringList diario = Lee(Diarios().front());
        diario.removeFirst();
        EXPECT_EQ(diario.takeLast(), QStringLiteral("ultima fin"));
        // Every voucher whole, each journaled, and the run stopped short of the end.
        const QStringList escritos = Escritos();
        EXPECT_EQ(escritos.size(), diario.size());
        EXPECT_LT(escritos.size(), n);
        const QByteArray crudo = LeeArchivo(QDir(Base().Carpeta()).filePath(Diarios().front()));
        EXPECT_TRUE(crudo.contains(QByteArray("\"interrumpida\":\"") + caso.nombre + '"'));
    }
}

// Started under nohup, SIGHUP stays ignored: the run goes on to the end.
TEST_P(DeshacerTest, BajoNohupSighupNoInterrumpe) {
    const int n = CreaMuchos();
    QProcess lote;
    lote.setProcessEnvironment(P::Entorno(Base()));
    lote.start(QStringLiteral("nohup"),
               {P::Ruta(), QStringLiteral("--batch"), P::Parametros(Base())});
    ASSERT_TRUE(lote.waitForStarted(10000));
    EsperaUnRemito(lote);
    ::kill(static_cast<pid_t>(lote.processId()), SIGHUP);
    ASSERT_TRUE(lote.waitForFinished(120000));
    const QString errores = QString::fromUtf8(lote.readAllStandardError());
    ASSERT_EQ(lote.exitStatus(), QProcess::NormalExit) << errores.toStdString();
    EXPECT_EQ(lote.exitCode(), CodigoSalida::Bien) << errores.toStdString();
    EXPECT_FALSE(errores.contains(QStringLiteral("interrumpido"))) << errores.toStdString();
    EXPECT_EQ(Escritos().size(), n);
}

// Texts the journal must escape (quotes, a backslash, a tab, non-ASCII) come back exactly,
// so the undo finds the rows unchanged and removes them; and a journal of the earlier form,
// each movement an object by column name, is undone as well.
TEST_P(DeshacerTest, DeshaceTextosConEscapesYElFormatoAnterior) {
    // The test servers take a backslash in a literal as itself (MariaDB: NO_BACKSLASH_ESCAPES).
    const QString raro = QStringLiteral("O''B \"\\\" \\n\tñ€");
    Base().Ejecuta(
        QStringLiteral("INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, "
                       "Cuenta) VALUES ('RM', '0001-00000020', 1, '2004-02-01 00:00:00', 0, "
                       "'%1');\n"
                       "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, "
                       "IdArticulo, Descripcion, IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO) "
                       "VALUES ('RM', '0001-00000020', 1, 1, 'Q1', '%1', 'UN', 1.5, 0.1, 1, 1), "
                       "('RM', '0001-00000020', 1, 2, 'Q2', 'Ñandú', 'UN', 2, 1, 1, 1);")
            .arg(raro));
    const QString propio = QStringLiteral("IDCOMPROBANTE = '0001-00000020'");
    const QString columnas = kColumnas + QStringLiteral(", DESCRIPCION");
    const P::Salida s = Programa({QStringLiteral("--batch")});
    ASSERT_EQ(s.codigo, CodigoSalida::Bien) << s.Todo();
    const QStringList escritos = Movimientos(Base(), columnas, propio);
    ASSERT_EQ(escritos.size(), 2);
    EXPECT_TRUE(escritos[0].contains(QStringLiteral("O'B \"\\\" \\n\tñ€")))
        << escritos[0].toStdString();
    QStringList diario = Lee(Diarios().front());
    EXPECT_TRUE(diario.contains(QStringLiteral("0001-00000020|1|1|Q1|-1.5|O'B \"\\\" \\n\tñ€")))
        << diario.join(u'\n').toStdString();

    const P::Salida deshecha = Programa({QStringLiteral("--deshacer")});
    EXPECT_EQ(deshecha.codigo, CodigoSalida::Bien) << deshecha.Todo();
    EXPECT_EQ(Movimientos(Base(), columnas, propio), QStringList()) << deshecha.Todo();
    EXPECT_TRUE(Movimientos(Base()).isEmpty());

    // Written again, then its journal rewritten as the earlier form had it.
    ASSERT_EQ(Programa({QStringLiteral("--batch")}).codigo, CodigoSalida::Bien);
    EXPECT_EQ(Movimientos(Base(), columnas, propio), escritos);
    const QStringList corridas = Diarios();
    ASSERT_EQ(corridas.size(), 3);
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"py(
import json, sys
lineas = [json.loads(l) for l in open(sys.argv[1], encoding='utf-8')]
columnas = lineas[0]['columnas']
lineas[0]['formato'] = 1
for l in lineas[1:]:
    if l['tipo'] == 'remito':
        l['movimientos'] = [dict(zip(columnas, v)) for v in l['movimientos']]
with open(sys.argv[1], 'w', encoding='utf-8') as f:
    for l in lineas: f.write(json.dumps(l, ensure_ascii=False) + '\n')
)py"),
                                             QDir(Base().Carpeta()).filePath(corridas.back())});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    ASSERT_TRUE(
        LeeArchivo(QDir(Base().Carpeta()).filePath(corridas.back())).contains("{\"TC\": \"RM\""));
    const P::Salida otra = Programa({QStringLiteral("--deshacer")});
    EXPECT_EQ(otra.codigo, CodigoSalida::Bien) << otra.Todo();
    EXPECT_EQ(Movimientos(Base(), columnas, propio), QStringList()) << otra.Todo();
    EXPECT_TRUE(Movimientos(Base()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Bases, DeshacerTest, testing::ValuesIn(BackendsDePrueba()), NombreBackend);

}  // namespace
