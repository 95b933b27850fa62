#include "app/Avisos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "components/soporte/Ajustes.h"
#include "components/soporte/ErrorSistema.h"
#include "services/ModGlobal.h"

// The no-connection line as the start-up leaves it: the real start-up on a parameter string,
// the notice built from what it tried. Each case is a way an operator gets the string wrong;
// the line must send them the right way, and never repeat the password.
namespace {

using Modo = LineaDeComandos::Modo;

struct CasoAviso {
    const char* nombre;
    QString parametros;  // %DIR% is a folder of the test, holding the folder "datos"
    std::vector<const char*> dice;
    std::vector<const char*> noDice;
};

void PrintTo(const CasoAviso& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

const char* const kEjemploSqlite = "remitos-stock --batch \"@DbName=/ruta/base.db;\"";
const char* const kPassword = "Clave-Ne-41";

class AvisoSinConexionTest : public testing::TestWithParam<CasoAviso> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(carpeta_.isValid());
        QDir(carpeta_.path()).mkdir(QStringLiteral("datos"));
    }

    // The line of a batch start-up on the parameter string; empty when it connected.
    QString Linea(QString parametros) {
        parametros.replace(QStringLiteral("%DIR%"), carpeta_.path());
        Ajustes ajustes = Ajustes::DesdeEntorno();
        ajustes.carpetaPrograma = carpeta_.path();
        ajustes.driverOdbc = QStringLiteral("PostgreSQL Unicode");
        ModGlobal::Sistema sistema(ajustes);
        try {
            ModGlobal::IniciaSistema(sistema, true, parametros);
        } catch (const FinDelPrograma& fin) {
            return AvisoSinConexion::De(sistema, parametros, fin.motivo).Linea(Modo::Lote);
        }
        return {};
    }

    QTemporaryDir carpeta_;
};

TEST_P(AvisoSinConexionTest, SendsTheOperatorTheRightWay) {
    const QString linea = Linea(GetParam().parametros);
    ASSERT_FALSE(linea.isEmpty()) << "connected";
    EXPECT_TRUE(
        linea.startsWith(QStringLiteral("remitos-stock: No hay conexión con la base de "
                                        "datos: ")))
        << linea.toStdString();
    EXPECT_TRUE(linea.endsWith(QStringLiteral(" (vea: remitos-stock --help)")));
    EXPECT_FALSE(linea.contains(u'\n'));
    EXPECT_FALSE(linea.contains(QLatin1String(kPassword))) << linea.toStdString();
    EXPECT_FALSE(linea.contains(QStringLiteral("****"))) << linea.toStdString();
    for (const char* parte : GetParam().dice)
        EXPECT_TRUE(linea.contains(
            QString::fromUtf8(parte).replace(QStringLiteral("%DIR%"), carpeta_.path())))
            << "missing: " << parte << "\n"
            << linea.toStdString();
    for (const char* parte : GetParam().noDice)
        EXPECT_FALSE(linea.contains(QString::fromUtf8(parte))) << parte << "\n"
                                                               << linea.toStdString();
}

const QString kClave =
    QStringLiteral("; @Usuario=ana; @Password=") + QLatin1String(kPassword) + QStringLiteral(";");

INSTANTIATE_TEST_SUITE_P(
    Casos, AvisoSinConexionTest,
    testing::Values(
        // A missing ";" is not "no database named".
        CasoAviso{"DbNameWithoutItsSemicolon",
                  QStringLiteral("@DbName=%DIR%/base.db"),
                  {"falta el \";\" que cierra el valor de @DbName",
                   "Cada valor de la cadena de parámetros termina en \";\"", kEjemploSqlite},
                  {"No se indicó"}},
        CasoAviso{"PasswordWithoutItsSemicolon",
                  QStringLiteral("@DbName=%DIR%/falta.db; @Password=") + QLatin1String(kPassword),
                  {"falta el \";\" que cierra el valor de @Password"},
                  {}},
        CasoAviso{"NoDatabaseNamed",
                  QStringLiteral("@Usuario=ana;"),
                  {"No se indicó base de datos (@DbName)", kEjemploSqlite},
                  {}},
        CasoAviso{"MissingSqliteFile",
                  QStringLiteral("@DbName=%DIR%/falta.db") + kClave,
                  {"No existe el archivo de base de datos %DIR%/falta.db", kEjemploSqlite},
                  {"ODBC"}},
        // An SQLite path the start-up takes for a data source says so, and why. (Relative
        // and short: a data source's name longer than 32 characters makes the driver manager
        // leak what it parsed, which the sanitizers' run would report.)
        CasoAviso{"PathWithoutTheExtension",
                  QStringLiteral("@DbName=sub/base.sqlite4") + kClave,
                  {"\"sub/base.sqlite4\" se tomó por el nombre de un origen de datos ODBC "
                   "porque no termina en .db, .sqlite ni .sqlite3",
                   kEjemploSqlite},
                  {}},
        CasoAviso{
            "PathInQuotes",
            QStringLiteral("@DbName=\"%DIR%/base.db\"") + kClave,
            {"\"%DIR%/base.db\" lleva comillas", "los valores van sin comillas", kEjemploSqlite},
            {}},
        CasoAviso{"Folder",
                  QStringLiteral("@DbName=%DIR%/datos") + kClave,
                  {"\"%DIR%/datos\" es una carpeta", kEjemploSqlite},
                  {}},
        // A data source's name gets the data source's hint, not the SQLite path's.
        CasoAviso{"DataSourceName",
                  QStringLiteral("@DbName=EMPRESA_NO_DEFINIDA") + kClave,
                  {"Se buscó el origen de datos ODBC \"EMPRESA_NO_DEFINIDA\"", "odbc.ini",
                   "@Usuario, @Password"},
                  {"/ruta/base.db", "SQLite"}},
        // A server's failure (nobody listens there) gets the server's hint.
        CasoAviso{"ServerThatDoesNotAnswer",
                  QStringLiteral("@Server=127.0.0.1:1; @DbName=empresa") + kClave,
                  {"Revise el servidor (@Server", "@Usuario, @Password",
                   "driver ODBC \"PostgreSQL Unicode\" que nombra REMITOS_DRIVER_ODBC"},
                  {"/ruta/base.db", "SQLite"}},
        // A blank string reads the INI defaults: the line says where they are read.
        CasoAviso{"BlankStringAndNoIni",
                  QString(),
                  {"No se indicó base de datos", "%DIR%/CN000pr.INI", "BaseDeDatos]",
                   "DbName=/ruta/base.db", kEjemploSqlite},
                  {}}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A short password, and one equal to the user, no longer mask the words that hold them.
TEST_F(AvisoSinConexionTest, APasswordInsideOtherWordsLeavesThemAsTheyAre) {
    const QString linea =
        Linea(QStringLiteral("@DbName=%DIR%/conexion.db; @Usuario=ne; @Password=ne;"));
    EXPECT_TRUE(linea.contains(QStringLiteral("No hay conexión con la base de datos")));
    EXPECT_TRUE(linea.contains(carpeta_.filePath(QStringLiteral("conexion.db"))))
        << linea.toStdString();
}

TEST(TextoLineasInexactasTest, NamesTheCountTheLogAndTheCodePage) {
    EXPECT_TRUE(TextoLineasInexactas(0, PaginaDeCodigos::Windows1252).isEmpty());
    const QString texto = TextoLineasInexactas(3, PaginaDeCodigos::Windows1252);
    for (const char* parte :
         {"3 línea(s) de KALTERON.LOG", "windows-1252", "\"?\"", "REMITOS_PAGINA_CODIGOS=utf-8"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(parte))) << parte;
}

}  // namespace
