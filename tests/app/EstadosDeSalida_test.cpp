/*
 * Starts the built program with a bad setting, an oversized parameter string or another
 * application's database, and checks how it ends. Each row of the table becomes an argument list
 * and an environment; the run must then give the row's status and a single line of text. Batch and
 * dry-run rows run as a plain child process and are read on stderr, while window rows run on a
 * virtual display inside a terminal and are read on its output. Movements and configuration are
 * read before the run and again after it, so a write to either table shows up as a difference.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/LineaDeComandos.h"
#include "app/PantallaVirtual.h"
#include "support/BasePrueba.h"
#include "support/ProgramaEnProceso.h"
#include "support/RemitosDePrueba.h"

// The program ends before it writes anything, with one line on stderr and the status that
// says why: a setting it does not know (2), a parameter string it cannot read or a database
// that is not the system's (3). The same for the window, --batch and --dry-run.
namespace {

namespace P = ProgramaEnProceso;

// Chooses what @DbName points at: the fixture's database, or the file that Ajena() builds on
// demand.
enum class Base { DelSistema, Ajena };

// The rows of the table are brace lists filled by position, so a new or moved field changes the
// meaning of each row.
struct CasoSalida {
    const char* nombre;
    const char* opcion;  // "" for the window
    Base base;
    bool desborda;  // a parameter string whose search runs past 16 bits
    // Inserted into the environment last, so a value given here replaces one of the same name set
    // by the helpers.
    std::vector<std::pair<const char*, const char*>> ajustes;
    int codigo;
    const char* dice;  // part of the one line on stderr
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CasoSalida; without it a failure prints the struct as raw bytes.
void PrintTo(const CasoSalida& caso, std::ostream* os) {
    *os << caso.nombre;
}

class EstadosDeSalidaTest : public ::testing::TestWithParam<CasoSalida> {
  protected:
    // The check for the program comes first, so that no database is created when there is nothing
    // to run. The loaded delivery notes give a run that wrongly went ahead something to write.
    void SetUp() override {
        if (!P::Existe()) GTEST_SKIP() << "remitos-stock no está compilado";
        base_ = BasePrueba::Crea(Backend::Sqlite);
        ASSERT_TRUE(base_);
        base_->Ejecuta(QString::fromUtf8(RemitosDePrueba::kRemitos));
        ASSERT_TRUE(runtime_.isValid());
    }

    // A file of another application: an SQLite database without the system's tables.
    QString Ajena() {
        // One level above the program folder, because the test expects no files of the run inside
        // that folder.
        const QString ruta = QDir(base_->Carpeta()).filePath(QStringLiteral("../clientes.db"));
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(ruta).constData(), &db), SQLITE_OK);
        // The lower-case ta_configuracion counts as present: the window row expects exactly three
        // tables to be reported, and TA_CONFIGURACION is not among them.
        EXPECT_EQ(sqlite3_exec(db,
                               "CREATE TABLE clientes (codigo INTEGER, nombre TEXT);"
                               "CREATE TABLE ta_configuracion (grupo, clave, valor);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        return ruta;
    }

    std::unique_ptr<BasePrueba> base_;
    // A runtime directory for each test, removed with it, so that runs do not share what is kept
    // there.
    QTemporaryDir runtime_;
};

TEST_P(EstadosDeSalidaTest, TerminaSinEscribirNadaConUnaLinea) {
    const CasoSalida& caso = GetParam();
    QString parametros = QStringLiteral("@DbName=%1;")
                             .arg(caso.base == Base::Ajena ? Ajena() : base_->BaseDeDatos());
    // The prefix is 8 characters and the blanks 32800, so @DbName starts after 32808 characters,
    // beyond 32767, the largest signed 16-bit value.
    if (caso.desborda) parametros = QStringLiteral("@Menu=m;") + QString(32800, u' ') + parametros;
    // The window is asked for on a display and from a terminal, as an operator's shell starts
    // it: the one line goes to the terminal and no window or box appears.
    const bool ventana = *caso.opcion == '\0';
    // Created for each row but required only by the window rows, so a machine without Xvfb still
    // runs the batch and dry-run rows.
    PantallaVirtual pantalla;
    if (ventana && !pantalla.Lista())
        GTEST_SKIP() << "falta Xvfb (scripts/instalar-dependencias.sh)";
    QProcessEnvironment entorno =
        ventana ? pantalla.Entorno(base_->Carpeta()) : P::Entorno(base_->Carpeta());
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    for (const auto& [variable, valor] : caso.ajustes)
        entorno.insert(QString::fromLatin1(variable), QString::fromLatin1(valor));
    QStringList argumentos;
    // The window is asked for by giving no option at all; an empty argument would still be an
    // argument.
    if (!ventana) argumentos << QString::fromLatin1(caso.opcion);
    argumentos << parametros;
    const QStringList movimientos = RemitosDePrueba::Movimientos(*base_);
    const QStringList configuracion = RemitosDePrueba::Configuracion(*base_);

    const P::Salida s = ventana ? CorreEnTerminal(argumentos, entorno, 20000)
                                : P::Corre(argumentos, entorno, 20000);
    // Checked before the status, so that a machine without script(1), which supplies the terminal,
    // is not reported as a wrong exit code.
    ASSERT_NE(s.codigo, -1) << "falta script(1)";
    EXPECT_EQ(s.codigo, caso.codigo) << s.Todo();
    // A terminal merges stdout and stderr, so for the window the line arrives in the captured
    // output.
    const QByteArray linea = ventana ? s.salida : s.errores;
    // Counts line feeds only, so the carriage return that a terminal adds before each one does not
    // matter.
    EXPECT_EQ(linea.count('\n'), 1) << s.Todo();
    EXPECT_TRUE(QString::fromUtf8(linea).contains(QString::fromUtf8(caso.dice))) << s.Todo();
    if (ventana) {
        EXPECT_TRUE(pantalla.Ventanas(QStringLiteral("remitos-stock")).isEmpty());
    } else {
        EXPECT_TRUE(s.salida.isEmpty()) << s.Todo();
    }
    EXPECT_EQ(RemitosDePrueba::Archivos(base_->Carpeta()), QStringList())
        << "no log and no query file";
    EXPECT_EQ(RemitosDePrueba::Movimientos(*base_), movimientos);
    EXPECT_EQ(RemitosDePrueba::Configuracion(*base_), configuracion);
}

const std::vector<std::pair<const char*, const char*>> kOrdenDesconocido = {
    {"REMITOS_ORDEN_FECHA", "DYM"}};

// The rows check different parts of the message: two look for the variable with its rejected
// value, the dry-run row for the list of admitted values.
INSTANTIATE_TEST_SUITE_P(
    Casos, EstadosDeSalidaTest,
    ::testing::Values(CasoSalida{"OrdenDesconocidoVentana", "", Base::DelSistema, false,
                                 kOrdenDesconocido, CodigoSalida::Uso,
                                 "REMITOS_ORDEN_FECHA=\"DYM\" no es un valor admitido"},
                      CasoSalida{"OrdenDesconocidoLote", "--batch", Base::DelSistema, false,
                                 kOrdenDesconocido, CodigoSalida::Uso,
                                 "REMITOS_ORDEN_FECHA=\"DYM\" no es un valor admitido"},
                      CasoSalida{"OrdenDesconocidoSimulacion", "--dry-run", Base::DelSistema, false,
                                 kOrdenDesconocido, CodigoSalida::Uso, "DMY, MDY o YMD"},
                      CasoSalida{"PaginaDesconocidaLote",
                                 "--batch",
                                 Base::DelSistema,
                                 false,
                                 {{"REMITOS_PAGINA_CODIGOS", "latin1"}},
                                 CodigoSalida::Uso,
                                 "REMITOS_PAGINA_CODIGOS=\"latin1\" no es un valor admitido"},
                      CasoSalida{"DesbordeVentana",
                                 "",
                                 Base::DelSistema,
                                 true,
                                 {},
                                 CodigoSalida::SinConexion,
                                 "No hay conexión con la base de datos"},
                      CasoSalida{"DesbordeLote",
                                 "--batch",
                                 Base::DelSistema,
                                 true,
                                 {},
                                 CodigoSalida::SinConexion,
                                 "No hay conexión con la base de datos"},
                      CasoSalida{"DesbordeSimulacion",
                                 "--dry-run",
                                 Base::DelSistema,
                                 true,
                                 {},
                                 CodigoSalida::SinConexion,
                                 "No hay conexión con la base de datos"},
                      CasoSalida{"BaseAjenaVentana",
                                 "",
                                 Base::Ajena,
                                 false,
                                 {},
                                 CodigoSalida::SinConexion,
                                 "faltan las tablas V_MV_Cpte, V_Mv_CpteInsumos, V_MV_STOCK."},
                      CasoSalida{"BaseAjenaLote",
                                 "--batch",
                                 Base::Ajena,
                                 false,
                                 {},
                                 CodigoSalida::SinConexion,
                                 "no es una base de datos del sistema: faltan las tablas"},
                      CasoSalida{"BaseAjenaSimulacion",
                                 "--dry-run",
                                 Base::Ajena,
                                 false,
                                 {},
                                 CodigoSalida::SinConexion,
                                 "no es una base de datos del sistema: faltan las tablas"}),
    [](const ::testing::TestParamInfo<CasoSalida>& info) {
        // Becomes part of the test's name, so it must be unique and hold only letters, digits and
        // underscores.
        return std::string(info.param.nombre);
    });

}  // namespace
