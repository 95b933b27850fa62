#include "components/soporte/Plataforma.h"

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

// The locale's character set both ways: a set the C library converts is followed; a UTF-8
// or plain ASCII locale, or a name it does not know, is taken as UTF-8.
TEST(JuegoDeCaracteresTest, DecodesAndEncodesInTheLocalesSet) {
    const struct {
        const char* juego;
        bool utf8;
        QByteArray bytes;  // "año €" in the set; what a missing character becomes
    } casos[] = {
        {"ISO-8859-1", false, QByteArray("a\xF1o ?")},
        {"ISO-8859-15", false, QByteArray("a\xF1o \xA4")},
        {"UTF-8", true, QByteArray("a\xC3\xB1o \xE2\x82\xAC")},
        {"ANSI_X3.4-1968", true, QByteArray("a\xC3\xB1o \xE2\x82\xAC")},
        {"NO-EXISTE-42", true, QByteArray("a\xC3\xB1o \xE2\x82\xAC")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.juego);
        const JuegoDeCaracteres juego{QByteArray(c.juego)};
        EXPECT_EQ(juego.EsUtf8(), c.utf8);
        EXPECT_EQ(juego.Codifica(QStringLiteral("año €")), c.bytes);
        const QString vuelta = juego.Decodifica(c.bytes);
        EXPECT_EQ(vuelta,
                  c.bytes.endsWith('?') ? QStringLiteral("año ?") : QStringLiteral("año €"));
    }
    // Every Latin-1 byte is a character; a stray byte of UTF-8 is not.
    EXPECT_EQ(JuegoDeCaracteres("ISO-8859-1").Decodifica(QByteArray("\xFF\x80")),
              QString::fromUcs4(U"\u00FF\u0080", 2));
    EXPECT_EQ(JuegoDeCaracteres("UTF-8").Decodifica(QByteArray("a\xFF")),
              QStringLiteral("a\uFFFD"));
    // A character outside the basic plane is one "?", not two.
    EXPECT_EQ(JuegoDeCaracteres("ISO-8859-1").Codifica(QString::fromUcs4(U"x\U0001F600y", 3)),
              QByteArray("x?y"));
}

}  // namespace
