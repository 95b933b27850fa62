#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "app/LineaDeComandos.h"
#include "support/BasePrueba.h"
#include "support/Montaje.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// Faults of the program's surroundings, with the built program in batch mode: a program
// folder that cannot be written, and a disk that fills up under the run log or under the
// query-definition file. The database file's own faults are in EntornoBase_test.cpp, the
// server's in EntornoServidor_test.cpp.
namespace {

namespace P = ProgramaEnProceso;
using namespace RemitosDePrueba;

// The summary's end when neither the log nor the run's journal could be written: the journal
// could not be made at all, or it was cut off on the way.
bool SinLogNiDiario(const QByteArray& errores) {
    static const QRegularExpression kFin(QString::fromUtf8(
        R"(Proceso Finalizado!\nCon errores: no se pudo escribir el registro [^;]*KALTERON\.LOG; )"
        R"((no se pudo crear el diario de la corrida \([^)]*\): no podrá deshacerse|)"
        R"(el diario de la corrida quedó incompleto \([^)]*\): \d+ remito\(s\) confirmados )"
        R"(no constan en él y no podrán deshacerse)\.\n$)"));
    return kFin.match(QString::fromUtf8(errores)).hasMatch();
}

// Pending vouchers L-<desde> to L-<hasta>, one line item each: a log line of 14 bytes each.
QString Pendientes(Backend backend, int desde, int hasta) {
    const QString recursiva = QStringLiteral(
                                  "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT "
                                  "i + 1 FROM n WHERE i < %2) ")
                                  .arg(desde)
                                  .arg(hasta);
    QString serie;
    switch (backend) {
        case Backend::Sqlite:
            serie = recursiva + QStringLiteral("SELECT printf('L-%08d', i) AS nro FROM n");
            break;
        case Backend::Postgres:
            serie = QStringLiteral(
                        "SELECT 'L-' || lpad(i::text, 8, '0') AS nro FROM "
                        "generate_series(%1, %2) i")
                        .arg(desde)
                        .arg(hasta);
            break;
        case Backend::MariaDb:
            serie =
                recursiva + QStringLiteral("SELECT CONCAT('L-', LPAD(i, 8, '0')) AS nro FROM n");
            break;
    }
    return QStringLiteral(
               "INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta) "
               "SELECT 'RM', nro, 1, '2004-03-01 00:00:00', 0, 'CLI' FROM (") +
           serie +
           QStringLiteral(
               ") s; INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, "
               "IdArticulo, Descripcion, IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO) "
               "SELECT 'RM', nro, 1, 1, 'M1', 'Masivo', 'UN', 1, 1, 1, 1 FROM (") +
           serie + QStringLiteral(") s");
}

// The number of lines of a log of L-vouchers; each must be whole, valid and there once.
qsizetype LineasEnteras(const QByteArray& log) {
    EXPECT_TRUE(log.isEmpty() || log.endsWith("\r\n"))
        << "una línea cortada: ..." << log.right(20).toStdString();
    QSet<QByteArray> vistas;
    const QRegularExpression linea(QStringLiteral("^RML-\\d{8}\r$"));
    for (const QByteArray& l : log.split('\n')) {
        if (l.isEmpty()) continue;
        EXPECT_TRUE(linea.match(QString::fromLatin1(l)).hasMatch()) << l.toStdString();
        EXPECT_FALSE(vistas.contains(l)) << "repetida: " << l.toStdString();
        vistas.insert(l);
    }
    return vistas.size();
}

class CarpetaTest : public PruebaConBase {
  protected:
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        PruebaConBase::SetUp();
    }
    static P::Salida Lote(const BasePrueba& base) {
        return P::Corre({QStringLiteral("--batch"), P::Parametros(base)}, P::Entorno(base));
    }
    QString EnCarpeta(const char* nombre) { return QDir(Base().Carpeta()).filePath(nombre); }
    // The end of a run whose log lost lines: the log named by its full path.
    // What the batch run writes when nothing around it fails: the same data in a database and
    // folder of their own.
    struct Referencia {
        P::Salida salida;
        QStringList movimientos, configuracion;
        QByteArray consultas;
    };
    Referencia CorridaSinFallas(const char* datos) {
        Referencia r;
        auto copia = BasePrueba::Crea(GetParam());
        if (!copia) {
            ADD_FAILURE() << "sin base de referencia";
            return r;
        }
        copia->Ejecuta(QString::fromUtf8(datos));
        r.salida = Lote(*copia);
        EXPECT_EQ(r.salida.codigo, CodigoSalida::Bien) << r.salida.Todo();
        r.movimientos = Movimientos(*copia);
        r.configuracion = Configuracion(*copia);
        r.consultas = LeeArchivo(QDir(copia->Carpeta()).filePath(QStringLiteral("consultas.cvx")));
        return r;
    }
};

// The program folder named by REMITOS_CARPETA cannot be written: the run writes nothing it
// could not log, and says which file it could not open.
TEST_P(CarpetaTest, CarpetaDeSoloLecturaNoEscribeNadaYDiceLaRuta) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    const QStringList movimientos = Movimientos(Base());
    const QStringList configuracion = Configuracion(Base());
    Montaje montaje;
    const QString error = montaje.SoloLectura(Base().Carpeta());
    if (!error.isEmpty()) GTEST_SKIP() << error.toStdString();
    ASSERT_FALSE(QFile(EnCarpeta("prueba")).open(QIODevice::WriteOnly))
        << "la carpeta debe rechazar la escritura";

    const P::Salida s = Lote(Base());
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    EXPECT_TRUE(s.errores.endsWith(
        "Proceso Finalizado!\nCon errores: no se escribió nada en la base de datos: no se puede "
        "abrir " +
        QFile::encodeName(EnCarpeta("KALTERON.LOG")) +
        ": Read-only file system. Indique en REMITOS_CARPETA una carpeta en la que se pueda "
        "escribir.\n"))
        << s.Todo();
    EXPECT_EQ(Movimientos(Base()), movimientos);
    EXPECT_EQ(Configuracion(Base()), configuracion);
    EXPECT_EQ(DelResumenDeLote(s.errores, "movimientos escritos"), 0);
    EXPECT_TRUE(Archivos(Base().Carpeta()).isEmpty())
        << Archivos(Base().Carpeta()).join(u' ').toStdString();
}

// 20 KB of memory: 8 KB for a file the test removes later, 8 KB for consultas.cvx (4808
// bytes), 4 KB for the log: about 290 of the 400 lines. The run's journal, made at its first
// commit, finds no room; the next run's finds the room the removed file leaves.
TEST_P(CarpetaTest, DiscoLlenoBajoElRegistroSoloPierdeLineasEnteras) {
    constexpr int kCantidad = 400;
    Base().Ejecuta(Pendientes(GetParam(), 1, kCantidad));
    Montaje montaje;
    const QString error = montaje.Memoria(Base().Carpeta(), 20);
    if (!error.isEmpty()) GTEST_SKIP() << error.toStdString();
    Montaje::Rellena(EnCarpeta("relleno"), 8192);

    const P::Salida s = Lote(Base());
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    EXPECT_TRUE(SinLogNiDiario(s.errores)) << s.Todo();
    EXPECT_EQ(DelResumenDeLote(s.errores, "movimientos escritos"), kCantidad) << s.Todo();
    EXPECT_EQ(Base()
                  .Valor(QStringLiteral("SELECT count(DISTINCT IDCOMPROBANTE) FROM V_MV_STOCK "
                                        "WHERE SECUENCIA = 1 AND CANTIDAD = -1"))
                  .toInt(),
              kCantidad);
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(), kCantidad);

    const QByteArray log = LeeArchivo(EnCarpeta("KALTERON.LOG"));
    const qsizetype lineas = LineasEnteras(log);
    EXPECT_GT(lineas, 0);
    EXPECT_LT(lineas, kCantidad) << "el disco debía llenarse durante la corrida";

    // With room again, the next run's line follows the last whole one.
    ASSERT_TRUE(QFile::remove(EnCarpeta("relleno")));
    Base().Ejecuta(Pendientes(GetParam(), kCantidad + 1, kCantidad + 1));
    const P::Salida otra = Lote(Base());
    EXPECT_EQ(otra.codigo, CodigoSalida::Bien) << otra.Todo();
    const QByteArray despues = LeeArchivo(EnCarpeta("KALTERON.LOG"));
    EXPECT_TRUE(despues.startsWith(log));
    EXPECT_TRUE(despues.endsWith("\r\nRML-00000401\r\n")) << despues.right(40).toStdString();
    EXPECT_EQ(LineasEnteras(despues), lineas + 1);
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT count(*) FROM V_MV_STOCK")).toInt(),
              kCantidad + 1);
}

// One page of memory left: three of the four query definitions fit whole, the fourth only in
// part. The start-up ends there, as documented, and the run goes on.
TEST_P(CarpetaTest, DiscoLlenoAlCrearConsultasDejaRegistrosEnterosYElProcesoCorre) {
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    const Referencia referencia = CorridaSinFallas(kRemitos);
    ASSERT_EQ(referencia.consultas.size(), 4 * 1202);
    Montaje montaje;
    const QString error = montaje.Memoria(Base().Carpeta(), 16);
    if (!error.isEmpty()) GTEST_SKIP() << error.toStdString();
    Montaje::Rellena(EnCarpeta("relleno"), 12288);

    const P::Salida s = Lote(Base());
    // The log finds no room either.
    EXPECT_EQ(s.codigo, CodigoSalida::ConFallas) << s.Todo();
    EXPECT_TRUE(SinLogNiDiario(s.errores)) << s.Todo();
    EXPECT_EQ(Movimientos(Base()), referencia.movimientos);
    EXPECT_EQ(Configuracion(Base()), referencia.configuracion);

    const QByteArray consultas = LeeArchivo(EnCarpeta("consultas.cvx"));
    EXPECT_EQ(consultas.size(), 3 * 1202) << "registros enteros solamente";
    EXPECT_EQ(consultas, referencia.consultas.left(consultas.size()));
}

INSTANTIATE_TEST_SUITE_P(Bases, CarpetaTest, testing::ValuesIn(BackendsDePrueba()), NombreBackend);

}  // namespace
