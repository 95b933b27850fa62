#include "components/Plataforma.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(PlataformaTest, ExisteArchivoSoloParaArchivosVisibles) {
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    const auto ruta = [&](const char* nombre) { return carpeta.filePath(QString(nombre)); };
    QFile(ruta("consultas.cvx")).open(QIODevice::WriteOnly);
    QFile(ruta(".oculto")).open(QIODevice::WriteOnly);
    QDir(carpeta.path()).mkdir(QStringLiteral("carpeta"));
    QDir(carpeta.path()).mkdir(QStringLiteral(".carpeta_oculta"));
    const struct {
        QString ruta;
        bool existe;
    } casos[] = {
        {ruta("consultas.cvx"), true},    {ruta(".oculto"), false},     {ruta("carpeta"), false},
        {ruta(".carpeta_oculta"), false}, {ruta("no_esta.cvx"), false}, {QString(), false},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(Plataforma::ExisteArchivo(caso.ruta), caso.existe) << caso.ruta.toStdString();
}

TEST(PlataformaTest, CarpetaPropiaYLineaDeComandos) {
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    Plataforma propia(carpeta.path() + QStringLiteral("/."));
    EXPECT_EQ(propia.DirectorioPrograma(), QDir(carpeta.path()).absolutePath());
    Plataforma otra;
    EXPECT_NE(otra.DirectorioPrograma(), propia.DirectorioPrograma());
    propia.FijaLineaDeComandos(QStringLiteral("@DbName=x.db;"));
    EXPECT_EQ(propia.LineaDeComandos(), QStringLiteral("@DbName=x.db;"));
    EXPECT_TRUE(otra.LineaDeComandos().isEmpty()) << "each instance has its own command line";
}

}  // namespace
