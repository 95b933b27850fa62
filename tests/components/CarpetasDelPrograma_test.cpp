#include "components/soporte/CarpetasDelPrograma.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "components/soporte/Plataforma.h"

// Where the program's files go and where its INI defaults are also looked for. That an
// installed copy, whose folder its user cannot write, puts them in the user's state folder is
// run end to end by tests/support/instalado_test.sh.
namespace {

QProcessEnvironment Con(std::initializer_list<std::pair<const char*, const char*>> variables) {
    QProcessEnvironment entorno;
    for (const auto& [nombre, valor] : variables)
        entorno.insert(QString::fromLatin1(nombre), QString::fromUtf8(valor));
    return entorno;
}

TEST(CarpetasDelProgramaTest, CarpetasDelUsuarioSegunXdg) {
    const struct {
        const char* nombre;
        QProcessEnvironment entorno;
        const char* estado;
        const char* configuracion;
    } casos[] = {
        {"por defecto", Con({{"HOME", "/home/ana"}}), "/home/ana/.local/state/remitos-stock",
         "/home/ana/.config/remitos-stock"},
        {"variables",
         Con({{"HOME", "/home/ana"},
              {"XDG_STATE_HOME", "/var/tmp/e/"},
              {"XDG_CONFIG_HOME", "/etc/ana"}}),
         "/var/tmp/e/remitos-stock", "/etc/ana/remitos-stock"},
        // The standard admits only absolute paths; anything else is ignored.
        {"relativas",
         Con({{"HOME", "/home/ana"}, {"XDG_STATE_HOME", "estado"}, {"XDG_CONFIG_HOME", "./conf"}}),
         "/home/ana/.local/state/remitos-stock", "/home/ana/.config/remitos-stock"},
        {"vacias", Con({{"HOME", "/home/ana"}, {"XDG_STATE_HOME", ""}, {"XDG_CONFIG_HOME", ""}}),
         "/home/ana/.local/state/remitos-stock", "/home/ana/.config/remitos-stock"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(CarpetasDelPrograma::DeEstado(caso.entorno), QString::fromUtf8(caso.estado));
        EXPECT_EQ(CarpetasDelPrograma::DeConfiguracion(caso.entorno),
                  QString::fromUtf8(caso.configuracion));
    }
}

// A folder the program can write, or one named by REMITOS_CARPETA, keeps the files; the state
// folder is only for a program folder that cannot be written.
TEST(CarpetasDelProgramaTest, LaCarpetaDelProgramaSiSePuedeEscribir) {
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    const QProcessEnvironment entorno = Con({{"HOME", "/home/ana"}});

    const Plataforma fijada(carpeta.path());
    EXPECT_TRUE(fijada.CarpetaFijada());
    EXPECT_EQ(CarpetasDelPrograma::DeArchivos(fijada, entorno), carpeta.path());
    EXPECT_FALSE(CarpetasDelPrograma::EsLaDeEstado(fijada));
    // Named, it is used even where nothing can be written: the run then says so and writes
    // nothing, rather than writing somewhere nobody asked for.
    const Plataforma inexistente(carpeta.filePath(QStringLiteral("falta")));
    EXPECT_EQ(CarpetasDelPrograma::DeArchivos(inexistente, entorno),
              carpeta.filePath(QStringLiteral("falta")));

    const Plataforma propia;  // the test program's own folder, the build folder
    EXPECT_FALSE(propia.CarpetaFijada());
    EXPECT_EQ(CarpetasDelPrograma::DeArchivos(propia, entorno), propia.DirectorioPrograma());

    EXPECT_TRUE(CarpetasDelPrograma::SePuedeEscribir(carpeta.path()));
    EXPECT_FALSE(CarpetasDelPrograma::SePuedeEscribir(carpeta.filePath(QStringLiteral("falta"))));
    EXPECT_FALSE(CarpetasDelPrograma::SePuedeEscribir(QString()));
}

TEST(CarpetasDelProgramaTest, CreaLasCarpetasQueFaltanSoloParaElUsuario) {
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    const QString honda = carpeta.filePath(QStringLiteral(".local/state/remitos-stock"));
    EXPECT_EQ(CarpetasDelPrograma::Crea(honda), QString());
    for (const QString& hecha : {carpeta.filePath(QStringLiteral(".local")),
                                 carpeta.filePath(QStringLiteral(".local/state")), honda}) {
        struct stat datos {};
        ASSERT_EQ(::stat(QFile::encodeName(hecha).constData(), &datos), 0) << hecha.toStdString();
        EXPECT_EQ(datos.st_mode & 0777, 0700u) << hecha.toStdString();
    }
    EXPECT_EQ(CarpetasDelPrograma::Crea(honda), QString()) << "already there";

    // A file where a folder should be: the reason names the path that failed.
    QFile archivo(carpeta.filePath(QStringLiteral("archivo")));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.close();
    EXPECT_EQ(CarpetasDelPrograma::Crea(carpeta.filePath(QStringLiteral("archivo/a/b"))),
              QStringLiteral("No se pudo crear la carpeta %1: Not a directory")
                  .arg(carpeta.filePath(QStringLiteral("archivo/a"))));
}

}  // namespace
