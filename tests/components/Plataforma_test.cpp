#include "components/Plataforma.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "components/Ajustes.h"
#include "components/ErrorSistema.h"

namespace {

class PlataformaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        anteriores_ = Ajustes::Actuales();
        Ajustes::Actuales().paginaCodigos = QStringLiteral("windows-1252");
        ASSERT_TRUE(carpeta_.isValid());
    }
    void TearDown() override {
        for (qint16 n = 1; n <= 255; ++n)
            if (Plataforma::EstaAbierto(n)) Plataforma::Cierra(n);
        Ajustes::Actuales() = anteriores_;
    }
    QString Ruta(const char* nombre) const { return carpeta_.filePath(QString(nombre)); }
    static QByteArray Lee(const QString& ruta) {
        QFile archivo(ruta);
        return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray("<no se abre>");
    }
    static int NumeroDeError(const std::function<void()>& paso) {
        try {
            paso();
        } catch (const ErrorSistema& e) {
            return e.numero;
        }
        return 0;
    }

    Ajustes anteriores_;
    QTemporaryDir carpeta_;
};

TEST_F(PlataformaTest, TextoAWindows1252) {
    const struct {
        QString texto;
        QByteArray bytes;
    } casos[] = {
        {QStringLiteral("Remito 0001-00000042"), "Remito 0001-00000042"},
        {QStringLiteral("€"), "\x80"},
        {QStringLiteral("ñÑáü"), "\xF1\xD1\xE1\xFC"},
        {QStringLiteral("“Œ…”"), "\x93\x8C\x85\x94"},
        {QStringLiteral("a😀b"), "a?b"},  // one character outside the BMP, one '?'
        {QStringLiteral("😀😀"), "??"},
        {QStringLiteral("中"), "?"},
        {QString(QChar(0x0081)), "?"},          // unassigned in the code page
        {QString(QChar(0xD83D)) + u'x', "?x"},  // a lone surrogate
        {QString(), ""},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(Plataforma::ATextoAnsi(caso.texto), caso.bytes) << caso.texto.toStdString();
}

TEST_F(PlataformaTest, Windows1252ATexto) {
    EXPECT_EQ(Plataforma::DesdeTextoAnsi("\x80\xF1\xD1\x9F\x8A"), QStringLiteral("€ñÑŸŠ"));
    EXPECT_EQ(Plataforma::DesdeTextoAnsi("\x81\x8D"), QString(QChar(0x81)) + QChar(0x8D));
    EXPECT_EQ(Plataforma::DesdeTextoAnsi(QByteArray("a\0b", 3)), QString::fromUtf8("a\0b", 3));

    // Every assigned byte reads back to itself.
    for (int b = 0; b < 256; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
        const QByteArray byte(1, static_cast<char>(b));
        EXPECT_EQ(Plataforma::ATextoAnsi(Plataforma::DesdeTextoAnsi(byte)), byte) << b;
    }
}

TEST_F(PlataformaTest, PaginaUtf8) {
    Ajustes::Actuales().paginaCodigos = QStringLiteral("UTF-8");
    EXPECT_EQ(Plataforma::ATextoAnsi(QStringLiteral("ñ€")), QByteArray("\xC3\xB1\xE2\x82\xAC"));
    EXPECT_EQ(Plataforma::DesdeTextoAnsi("\xC3\xB1"), QStringLiteral("ñ"));
}

TEST_F(PlataformaTest, AgregaEntreDosAperturas) {
    const QString ruta = Ruta("KALTERON.LOG");
    {
        QFile previo(ruta);
        ASSERT_TRUE(previo.open(QIODevice::WriteOnly));
        previo.write("previo\r\n");
    }
    const qint16 primero = Plataforma::ArchivoLibre();
    Plataforma::AbreParaAgregar(ruta, primero);
    EXPECT_TRUE(Plataforma::EstaAbierto(primero));
    EXPECT_NE(Plataforma::ArchivoLibre(), primero);
    Plataforma::ImprimeLinea(primero, QStringLiteral("RM 0001-00000001"));
    Plataforma::Cierra(primero);
    EXPECT_FALSE(Plataforma::EstaAbierto(primero));

    const qint16 segundo = Plataforma::ArchivoLibre();
    Plataforma::AbreParaAgregar(ruta, segundo);
    Plataforma::ImprimeLinea(segundo, QStringLiteral("RM año €"));
    Plataforma::ImprimeLinea(segundo, QString());
    Plataforma::Cierra(segundo);

    EXPECT_EQ(Lee(ruta), QByteArray("previo\r\nRM 0001-00000001\r\nRM a\xF1o \x80\r\n\r\n"));
}

TEST_F(PlataformaTest, NumerosDeArchivoIncorrectos) {
    const qint16 libre = Plataforma::ArchivoLibre();
    EXPECT_EQ(NumeroDeError([&] { Plataforma::ImprimeLinea(libre, QStringLiteral("x")); }), 52);
    EXPECT_EQ(NumeroDeError([&] { Plataforma::Cierra(libre); }), 52);

    Plataforma::AbreParaAgregar(Ruta("a.log"), libre);
    EXPECT_EQ(NumeroDeError([&] { Plataforma::AbreParaAgregar(Ruta("b.log"), libre); }), 55);
    EXPECT_FALSE(QFile::exists(Ruta("b.log")));
    Plataforma::Cierra(libre);
}

TEST_F(PlataformaTest, SinPermisoDeEscrituraEsUnError) {
    EXPECT_EQ(NumeroDeError([&] { Plataforma::AbreParaAgregar(Ruta("falta/x.log"), 1); }),
              NroError::AccesoDenegado);
    EXPECT_FALSE(Plataforma::EstaAbierto(1));

    ASSERT_TRUE(QDir(carpeta_.path()).mkdir(QStringLiteral("solo_lectura")));
    const QString carpeta = Ruta("solo_lectura");
    ASSERT_TRUE(QFile::setPermissions(
        carpeta, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    // A privileged user writes anywhere: try as an unprivileged one.
    const uid_t propio = ::geteuid();
    const bool cambiado = propio == 0 && ::seteuid(65534) == 0;
    if (propio == 0 && !cambiado) GTEST_SKIP() << "sin forma de perder el privilegio";
    const int numero = NumeroDeError(
        [&] { Plataforma::AbreParaAgregar(carpeta + QStringLiteral("/KALTERON.LOG"), 2); });
    if (cambiado) {
        ASSERT_EQ(::seteuid(propio), 0);
    }
    EXPECT_EQ(numero, NroError::AccesoDenegado);
    EXPECT_FALSE(Plataforma::EstaAbierto(2));
    EXPECT_FALSE(QFile::exists(carpeta + QStringLiteral("/KALTERON.LOG")));
}

TEST_F(PlataformaTest, ExisteArchivoSoloParaArchivosVisibles) {
    QFile(Ruta("consultas.cvx")).open(QIODevice::WriteOnly);
    QFile(Ruta(".oculto")).open(QIODevice::WriteOnly);
    QDir(carpeta_.path()).mkdir(QStringLiteral("carpeta"));
    QDir(carpeta_.path()).mkdir(QStringLiteral(".carpeta_oculta"));
    const struct {
        QString ruta;
        bool existe;
    } casos[] = {
        {Ruta("consultas.cvx"), true},    {Ruta(".oculto"), false},     {Ruta("carpeta"), false},
        {Ruta(".carpeta_oculta"), false}, {Ruta("no_esta.cvx"), false}, {QString(), false},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(Plataforma::ExisteArchivo(caso.ruta), caso.existe) << caso.ruta.toStdString();
}

}  // namespace
