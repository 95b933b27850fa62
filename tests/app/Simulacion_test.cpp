#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "app/LineaDeComandos.h"
#include "app/corrida/ProcesoRemitos.h"
#include "components/ClsDatos.h"
#include "components/soporte/Ajustes.h"
#include "components/soporte/ErrorSistema.h"
#include "components/soporte/PaginaDeCodigos.h"
#include "support/BasePrueba.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"
#include "tools/remitos-base/GuionSql.h"

// The dry run: the built program run with --dry-run, which must write nothing and print what
// the real run then writes.
namespace {

namespace P = ProgramaEnProceso;
using namespace RemitosDePrueba;

class SimulacionTest : public PruebaConBase {
  protected:
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        PruebaConBase::SetUp();
    }

    static P::Salida Corre(const char* opcion, const BasePrueba& base) {
        return P::Corre({QString::fromLatin1(opcion), P::Parametros(base)}, P::Entorno(base));
    }

    // The printed statements run one by one on another database; the rejected ones stay out,
    // as they do in the run.
    static int Aplica(const QStringList& sentencias, const BasePrueba& destino) {
        ClsDatos datos;
        destino.Conecta(datos);
        int rechazadas = 0;
        for (const QString& sentencia : sentencias) {
            try {
                datos.Ejecuta(sentencia);
            } catch (const ErrorSistema&) {
                ++rechazadas;
            }
        }
        return rechazadas;
    }
};

// The vouchers the output names in its comments, as the run log writes them.
QSet<QString> RemitosNombrados(const QString& salida) {
    QSet<QString> remitos;
    static const QRegularExpression patron(QStringLiteral("^-- (\\S+) \\(IdComplemento \\d+\\)$"),
                                           QRegularExpression::MultilineOption);
    for (auto it = patron.globalMatch(salida); it.hasNext();) remitos << it.next().captured(1);
    return remitos;
}

// The log is in the code page of the program that wrote it, which reads its settings from
// the environment it was started with.
QSet<QString> LineasDelLog(const QString& ruta, const QProcessEnvironment& entorno) {
    const PaginaDeCodigos pagina = Ajustes::DesdeEntorno(entorno).pagina;
    QSet<QString> lineas;
    for (const QByteArray& linea : LeeArchivo(ruta).split('\n'))
        if (!linea.trimmed().isEmpty()) lineas << DesdeTextoAnsi(linea.trimmed(), pagina);
    return lineas;
}

TEST_P(SimulacionTest, NoEscribeNadaYMuestraLoQueLaCorridaEscribe) {
    auto aparte = BasePrueba::Crea(GetParam());
    ASSERT_TRUE(aparte);
    for (BasePrueba* b : {&Base(), aparte.get()}) {
        b->Ejecuta(QString::fromUtf8(kRemitos));
        b->Ejecuta(QString::fromUtf8(kConRechazo));
    }
    const QStringList movimientosAntes = Movimientos(Base());
    const QByteArray archivoAntes =
        GetParam() == Backend::Sqlite ? LeeArchivo(Base().BaseDeDatos()) : QByteArray();

    const P::Salida simulacion = Corre("--dry-run", Base());
    ASSERT_EQ(simulacion.codigo, CodigoSalida::Bien) << simulacion.Todo();

    // Nothing changed: no movement, no configuration key, no run log, no consultas.cvx.
    EXPECT_EQ(Movimientos(Base()), movimientosAntes);
    EXPECT_TRUE(Configuracion(Base()).isEmpty()) << Configuracion(Base()).join(u'\n').toStdString();
    if (GetParam() == Backend::Sqlite) {
        EXPECT_EQ(LeeArchivo(Base().BaseDeDatos()), archivoAntes) << "el archivo cambió";
        EXPECT_TRUE(Archivos(QFileInfo(Base().BaseDeDatos()).path())
                        .contains(QStringLiteral("remitos.db")));
        EXPECT_EQ(Archivos(QFileInfo(Base().BaseDeDatos()).path()).size(), 1)
            << Archivos(QFileInfo(Base().BaseDeDatos()).path()).join(u' ').toStdString();
    }
    EXPECT_TRUE(Archivos(Base().Carpeta()).isEmpty())
        << Archivos(Base().Carpeta()).join(u' ').toStdString();

    // The output is a script: applied to an identical database it gives what the run writes.
    const QString salida = QString::fromUtf8(simulacion.salida);
    const QStringList sentencias = SentenciasDelGuion(salida);
    for (const QString& sentencia : sentencias)
        EXPECT_TRUE(sentencia.startsWith(QStringLiteral("INSERT INTO V_MV_STOCK ")))
            << sentencia.toStdString();
    EXPECT_EQ(sentencias.size(), 4 + 2 + 2 + 1 + 3);
    EXPECT_EQ(Aplica(sentencias, *aparte), 1);  // the line item without article

    const P::Salida corrida = Corre("--batch", Base());
    EXPECT_EQ(corrida.codigo, CodigoSalida::ConFallas) << corrida.Todo();
    EXPECT_EQ(Movimientos(Base()), Movimientos(*aparte));
    EXPECT_EQ(RemitosNombrados(salida),
              LineasDelLog(QDir(Base().Carpeta()).filePath(ProcesoRemitos::kNombreLog),
                           P::Entorno(Base())));
    EXPECT_TRUE(
        salida.contains(QStringLiteral("-- RM0001-00000004 (IdComplemento 1)\n"
                                       "--   sin insumos: ningún movimiento\n")))
        << salida.toStdString();
    EXPECT_TRUE(salida.contains(
        QStringLiteral("-- Simulación: 6 remitos pendientes (1 sin insumos), 12 movimientos")))
        << salida.toStdString();
}

// A database that writes when it is read: the voucher headers behind a view whose filter
// records every row it passes. The dry run's session must refuse that write.
TEST_P(SimulacionTest, LaSesionDelServidorEsDeSoloLectura) {
    if (GetParam() == Backend::Sqlite) GTEST_SKIP() << "SQLite ya se abre con mode=ro";
    Base().Ejecuta(QString::fromUtf8(kRemitos));
    if (GetParam() == Backend::Postgres) {
        Base().Ejecuta(
            QStringLiteral(
                "CREATE TABLE lecturas (n integer);"
                "CREATE FUNCTION registra_lectura() RETURNS boolean LANGUAGE sql VOLATILE AS "
                "'INSERT INTO lecturas VALUES (1) RETURNING true';"
                "ALTER TABLE V_MV_Cpte RENAME TO cpte_real;"
                "CREATE VIEW V_MV_Cpte AS SELECT * FROM cpte_real WHERE registra_lectura();"
                "GRANT ALL ON lecturas, cpte_real, V_MV_Cpte TO %1;")
                .arg(Base().Usuario()));
    } else {
        // The program's user may do anything in the test's database already.
        Base().Ejecuta(
            QStringLiteral("CREATE TABLE lecturas (n integer);"
                           "RENAME TABLE V_MV_Cpte TO cpte_real"));
        Base().EjecutaSentencia(
            QStringLiteral("CREATE FUNCTION registra_lectura() RETURNS integer MODIFIES SQL DATA "
                           "BEGIN INSERT INTO lecturas VALUES (1); RETURN 1; END"));
        Base().Ejecuta(QStringLiteral(
            "CREATE VIEW V_MV_Cpte AS SELECT * FROM cpte_real WHERE registra_lectura() = 1"));
    }

    const P::Salida simulacion = Corre("--dry-run", Base());
    EXPECT_EQ(Base().Valor(QStringLiteral("SELECT COUNT(*) FROM lecturas")).toInt(), 0)
        << simulacion.Todo();
    EXPECT_EQ(simulacion.codigo, CodigoSalida::ConFallas) << simulacion.Todo();

    // The view does write when the session allows it, so the check above can fail.
    Corre("--batch", Base());
    EXPECT_GT(Base().Valor(QStringLiteral("SELECT COUNT(*) FROM lecturas")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bases, SimulacionTest, testing::ValuesIn(BackendsDePrueba()),
                         NombreBackend);

}  // namespace
