#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include "app/LineaDeComandos.h"
#include "support/BasePrueba.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// The dry run's output as other programs take it: CSV read by python3's csv module, and an
// output that cannot be written.
namespace {

namespace P = ProgramaEnProceso;
using namespace RemitosDePrueba;

// Each CSV row after the header as IDCOMPROBANTE|IDCOMPLEMENTO|SECUENCIA|IDARTICULO|
// DESCRIPCION|CANTIDAD, numbers as %g and an empty field as NULL; first the header's width.
const char* const kLector = R"py(
import csv, sys
filas = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))
print(len(filas[0]))
def texto(v):
    if v == '': return 'NULL'
    try: return '%g' % float(v)
    except ValueError: return v
for f in filas[1:]:
    d = dict(zip(filas[0], f))
    print('|'.join([d['IDCOMPROBANTE'], texto(d['IDCOMPLEMENTO']), texto(d['SECUENCIA']),
                    d['IDARTICULO'], d['DESCRIPCION'], texto(d['CANTIDAD'])]))
)py";

class SalidaDeSimulacionTest : public PruebaConBase {
  protected:
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        PruebaConBase::SetUp();
    }
};

// The CSV holds exactly the movements the run then writes, quotes, commas, a backslash and
// accents included.
TEST_P(SalidaDeSimulacionTest, ElCsvTieneLasFilasQueLaCorridaEscribe) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    Base().Ejecuta(QStringLiteral(
        "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) VALUES "
        "('RM', '0001-00000011', 1, '2004-02-02 00:00:00', 0, 'CLI-11');"
        "INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, "
        "Descripcion, IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO) VALUES ('RM', "
        "'0001-00000011', 1, 1, 'Q1', 'Coma, y \"comillas\"', 'UN', 7, 1, 1, 1);"));
    const QString csv = QDir(Base().Carpeta()).filePath(QStringLiteral("simulacion.csv"));
    QProcess simulacion;
    simulacion.setProcessEnvironment(P::Entorno(Base()));
    simulacion.setStandardOutputFile(csv);
    simulacion.start(P::Ruta(), {QStringLiteral("--dry-run"), QStringLiteral("--formato=csv"),
                                 P::Parametros(Base())});
    ASSERT_TRUE(simulacion.waitForFinished(60000));
    EXPECT_EQ(simulacion.exitCode(), CodigoSalida::Bien)
        << simulacion.readAllStandardError().toStdString();
    EXPECT_FALSE(LeeArchivo(csv).contains("--")) << "un CSV no lleva comentarios";

    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kLector), csv});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QStringList filas =
        QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(filas.isEmpty());
    EXPECT_EQ(filas.takeFirst(), QStringLiteral("15"));
    EXPECT_TRUE(filas.contains(QStringLiteral("0001-00000011|1|1|Q1|Coma, y \"comillas\"|-7")));

    const P::Salida lote =
        P::Corre({QStringLiteral("--batch"), P::Parametros(Base())}, P::Entorno(Base()));
    EXPECT_EQ(lote.codigo, CodigoSalida::Bien) << lote.Todo();
    QStringList escritos = Movimientos(
        Base(),
        QStringLiteral("IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, IDARTICULO, DESCRIPCION, "
                       "CANTIDAD"),
        QStringLiteral("IDCOMPROBANTE <> '0001-00000007'"));
    filas.sort();
    escritos.sort();
    EXPECT_EQ(filas, escritos);
}

// Output to a full disk or to a closed stream is lost: the dry run fails and says so.
// The output does not depend on the database: SQLite only.
TEST(SalidaDeSimulacion, UnaSalidaQueNoSePuedeEscribirFalla) {
    if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
    const auto base = BasePrueba::Crea(Backend::Sqlite);
    ASSERT_TRUE(base);
    BasePrueba& b = *base;
    b.Ejecuta(QString::fromUtf8(kRemitos));
    b.Ejecuta(Muchos(2000));  // more than the stream's buffer holds
    struct Caso {
        const char* nombre;
        QString redireccion;
        const char* dice;
    };
    for (const Caso& caso :
         {Caso{"disco lleno", QStringLiteral(">/dev/full"),
               "no se pudo escribir la salida estándar"},
          Caso{"salida cerrada", QStringLiteral(">&-"), "la salida estándar está cerrada"}}) {
        SCOPED_TRACE(caso.nombre);
        QProcess bash;
        bash.setProcessEnvironment(P::Entorno(b));
        bash.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"),
                    QStringLiteral("exec \"$0\" --dry-run \"$1\" ") + caso.redireccion, P::Ruta(),
                    P::Parametros(b)});
        ASSERT_TRUE(bash.waitForFinished(60000));
        const QByteArray errores = bash.readAllStandardError();
        EXPECT_EQ(bash.exitCode(), CodigoSalida::ConFallas) << errores.toStdString();
        EXPECT_TRUE(errores.contains(caso.dice)) << errores.toStdString();
        EXPECT_FALSE(errores.contains("no se escribió nada en la base de datos.\n") &&
                     !errores.contains("incompleta"))
            << errores.toStdString();
    }
    // The database file did not receive what was printed.
    EXPECT_EQ(b.Valor(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// The list of runs, the help and the version, written to a full disk or a closed stream, are
// lost: each fails and says so on stderr, as the dry run does.
TEST(SalidaDeSimulacion, LaListaLaAyudaYLaVersionPerdidasFallan) {
    if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
    const auto base = BasePrueba::Crea(Backend::Sqlite);
    ASSERT_TRUE(base);
    BasePrueba& b = *base;
    b.Ejecuta(QString::fromUtf8(kRemitos));
    const P::Salida corrida =
        P::Corre({QStringLiteral("--batch"), P::Parametros(b)}, P::Entorno(b));
    ASSERT_EQ(corrida.codigo, CodigoSalida::Bien) << corrida.Todo();
    struct Caso {
        const char* nombre;
        QString redireccion;
        const char* dice;
    };
    for (const QString& opcion :
         {QStringLiteral("--corridas"), QStringLiteral("--help"), QStringLiteral("--version")}) {
        for (const Caso& caso :
             {Caso{"disco lleno", QStringLiteral(">/dev/full"),
                   "no se pudo escribir la salida estándar (No space left on device)"},
              Caso{"salida cerrada", QStringLiteral(">&-"), "la salida estándar está cerrada"}}) {
            SCOPED_TRACE(opcion.toStdString() + " " + caso.nombre);
            QProcess bash;
            bash.setProcessEnvironment(P::Entorno(b));
            bash.start(QStringLiteral("bash"),
                       {QStringLiteral("-c"),
                        QStringLiteral("exec \"$0\" \"$1\" \"$2\" ") + caso.redireccion, P::Ruta(),
                        opcion, P::Parametros(b)});
            ASSERT_TRUE(bash.waitForFinished(60000));
            const QByteArray errores = bash.readAllStandardError();
            EXPECT_EQ(bash.exitCode(), CodigoSalida::ConFallas) << errores.toStdString();
            EXPECT_TRUE(errores.contains(caso.dice)) << errores.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, SalidaDeSimulacionTest, testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
