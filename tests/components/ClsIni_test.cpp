/*
 * Checks how ClsIni finds a value in INI text and how it picks the file that text comes from. The
 * ClsIniTexto tests call the static BuscaEnTexto on byte arrays in memory. The ClsIniArchivo tests
 * make three temporary folders, give two of them to a ClsIni object and make the third the current
 * directory, then ask UbicaArchivo for a path and LeeIni for a value or its default. The current
 * directory belongs to the whole process, so that fixture switches it in SetUp and puts it back in
 * TearDown.
 */
#include "components/ClsIni.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include <memory>

namespace {

// Copies up to the first NUL, so the two cases that hold NUL bytes build their QByteArray with an
// explicit length of 10 instead.
QByteArray Bytes(const char* texto) {
    return QByteArray(texto);
}

struct CasoTexto {
    const char* nombre;
    QByteArray contenido;
    const char* seccion;
    const char* clave;
    bool encontrado;
    QString valor;
};

class ClsIniTexto : public ::testing::Test {};

TEST_F(ClsIniTexto, BuscaSeccionYClave) {
    // Content is raw bytes, while section, key and value are UTF-8. Without a BOM the bytes are
    // read as Windows-1252, so C3 B1 gives two characters. With a BOM they are UTF-8, unless they
    // are not valid as such: a lone F1 then still gives "ñ". A repeated section is searched too:
    // in "seccion repetida" the first [A] lacks k, so the search goes on to [a] and returns 2.
    const CasoTexto casos[] = {
        {"basico", Bytes("[Iconos]\r\nIconoDelSistema=ICONO1\r\n"), "Iconos", "IconoDelSistema",
         true, "ICONO1"},
        {"sin mayusculas", Bytes("[iconos]\niconodelsistema = X \n"), "ICONOS", "IconoDelSistema",
         true, "X"},
        {"seccion con barra y espacio", Bytes("[PC01|JUAN PEREZ]\nServidor=srv/base\n"),
         "pc01|juan perez", "servidor", true, "srv/base"},
        {"espacios alrededor", Bytes("  [ A ]  \r\n  k  =  v  w  \r\n"), "A", "k", true, "v  w"},
        {"clave de otra seccion", Bytes("[A]\nk=1\n[B]\nj=2\n"), "B", "k", false, ""},
        {"la primera gana", Bytes("[A]\nk=1\nK=2\n"), "A", "k", true, "1"},
        {"seccion repetida", Bytes("[A]\nx=1\n[B]\nk=b\n[a]\nk=2\n"), "A", "k", true, "2"},
        {"comentarios", Bytes("[A]\n;k=1\n  #k=2\nk=3\n"), "A", "k", true, "3"},
        {"igual en el valor", Bytes("[A]\nk=a=b\n"), "A", "k", true, "a=b"},
        {"punto y coma en el valor", Bytes("[A]\nk=v;x\n"), "A", "k", true, "v;x"},
        {"valor vacio", Bytes("[A]\nk=\nk=tarde\n"), "A", "k", true, ""},
        {"linea sin igual", Bytes("[A]\nk\nk=v\n"), "A", "k", true, "v"},
        {"antes de toda seccion", Bytes("k=1\n[A]\nj=2\n"), "A", "k", false, ""},
        {"sin secciones", Bytes("k=1\nj=2"), "", "k", false, ""},
        {"seccion vacia", Bytes("[]\nk=1\n"), "", "k", true, "1"},
        {"sin salto final", Bytes("[A]\nk=v"), "A", "k", true, "v"},
        {"cabecera sin cierre", Bytes("[A\nk=v\n"), "A", "k", true, "v"},
        {"archivo vacio", QByteArray(), "A", "k", false, ""},
        {"Windows-1252", Bytes("[Secci\xF3n]\nClave=a\xF1o \x80\n"), "SECCIÓN", "clave", true,
         "año €"},
        {"UTF-8 con BOM", Bytes("\xEF\xBB\xBF[Secci\xC3\xB3n]\nClave=a\xC3\xB1o\n"), "sección",
         "Clave", true, "año"},
        {"BOM pero no UTF-8", Bytes("\xEF\xBB\xBF[A]\nk=\xF1\n"), "A", "k", true, "ñ"},
        {"UTF-8 sin BOM se lee como ANSI", Bytes("[A]\nk=\xC3\xB1\n"), "A", "k", true, "Ã±"},
        {"NUL antes de la cabecera", QByteArray("\0\0[A]\nk=v\n", 10), "A", "k", false, ""},
        {"NUL en el valor", QByteArray("[A]\nk=v\0w\n", 10), "A", "k", true,
         QString::fromUtf8("v\0w", 3)},
    };
    for (const auto& caso : casos) {
        // A marker no case expects as a value: when nothing is found it must still be there, which
        // shows that a failed search leaves the output argument alone.
        QString valor = QStringLiteral("sin tocar");
        const bool encontrado = ClsIni::BuscaEnTexto(
            caso.contenido, QString::fromUtf8(caso.seccion), QString::fromUtf8(caso.clave), valor);
        EXPECT_EQ(encontrado, caso.encontrado) << caso.nombre;
        if (caso.encontrado) {
            EXPECT_EQ(valor, caso.valor) << caso.nombre;
        } else {
            EXPECT_EQ(valor, QStringLiteral("sin tocar")) << caso.nombre;
        }
    }
}

TEST_F(ClsIniTexto, LineasEnormes) {
    const QByteArray enorme(4 * 1024 * 1024, 'x');
    QString valor;
    ASSERT_TRUE(ClsIni::BuscaEnTexto(enorme + "\n[A]\nk=v\n", QStringLiteral("A"),
                                     QStringLiteral("k"), valor));
    EXPECT_EQ(valor, QStringLiteral("v"));
    // Here the huge line is the value itself and ends without a line break; all 4194304 characters
    // must come back, none cut off.
    ASSERT_TRUE(
        ClsIni::BuscaEnTexto("[A]\nk=" + enorme, QStringLiteral("A"), QStringLiteral("k"), valor));
    EXPECT_EQ(valor.size(), enorme.size());
}

// Any bytes at all: no crash, and whatever is found is one trimmed line.
TEST_F(ClsIniTexto, BytesCualesquiera) {
    // The fixed seed gives the same 2000 texts on every run, so a failure can be repeated.
    std::mt19937 azar(20030301);
    const char alfabeto[] = "[]=;#\r\n\t kK aA|\0\x80\xEF\xBB\xBF\xFF";
    for (int vuelta = 0; vuelta < 2000; ++vuelta) {
        QByteArray contenido;
        const int largo = static_cast<int>(azar() % 64);
        // sizeof counts the NUL in the middle of the alphabet, where strlen would stop; the minus
        // one drops only the closing NUL. A length of 0 is possible, so empty texts are tried too.
        for (int i = 0; i < largo; ++i) contenido.append(alfabeto[azar() % (sizeof alfabeto - 1)]);
        QString valor;
        if (ClsIni::BuscaEnTexto(contenido, QStringLiteral("a"), QStringLiteral("k"), valor)) {
            EXPECT_FALSE(valor.contains(u'\n')) << contenido.toHex().constData();
            EXPECT_EQ(valor, valor.trimmed()) << contenido.toHex().constData();
        }
    }
}

// A program folder and a current directory of their own for each test.
class ClsIniArchivo : public ClsIniTexto {
  protected:
    void SetUp() override {
        ClsIniTexto::SetUp();
        ASSERT_TRUE(programa_.isValid() && actual_.isValid() && configuracion_.isValid());
        ini_ = std::make_unique<ClsIni>(programa_.path(), PaginaDeCodigos::Windows1252,
                                        configuracion_.path());
        // Must be read before the switch below, as TearDown goes back to this path.
        directorioAnterior_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(actual_.path()));
    }
    void TearDown() override {
        // Leaves the temporary folder before the fixture's members are destroyed and delete it;
        // otherwise later tests would start in a directory that is gone.
        QDir::setCurrent(directorioAnterior_);
        ClsIniTexto::TearDown();
    }
    // Returns void because ASSERT_TRUE needs it. A failed open leaves only this function, and the
    // calling test goes on. The QFile closes on return, so the content is on disk before ClsIni
    // reads it.
    static void Escribe(const QString& ruta, const QByteArray& contenido) {
        QFile archivo(ruta);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly)) << ruta.toStdString();
        archivo.write(contenido);
    }
    QString EnPrograma(const char* nombre) const { return programa_.filePath(QString(nombre)); }
    QString EnActual(const char* nombre) const { return actual_.filePath(QString(nombre)); }
    QString EnConfiguracion(const char* nombre) const {
        return configuracion_.filePath(QString(nombre));
    }

    QTemporaryDir programa_, actual_, configuracion_;
    QString directorioAnterior_;
    std::unique_ptr<ClsIni> ini_;
};

TEST_F(ClsIniArchivo, ElNombreDeWindowsSeEncuentraSinMirarMayusculas) {
    Escribe(EnPrograma("cn000pr.ini"), "[Iconos]\r\nIconoDelSistema=ICONO7\r\n");
    EXPECT_EQ(ini_->UbicaArchivo(QStringLiteral("CN000pr.INI")), EnPrograma("cn000pr.ini"));
    // The default differs from the stored value, so getting ICONO7 proves that the file was read.
    EXPECT_EQ(ini_->LeeIni(QStringLiteral("CN000pr.INI"), QStringLiteral("Iconos"),
                           QStringLiteral("IconoDelSistema"), QStringLiteral("ICONCORVANEMC")),
              QStringLiteral("ICONO7"));
}

TEST_F(ClsIniArchivo, DondeSeBuscaElArchivo) {
    QDir(programa_.path()).mkdir(QStringLiteral("carpeta.ini"));
    Escribe(EnPrograma("CN000pr.INI"), "exacto");
    // Needs a file system that tells letter case apart, or this would overwrite the file above.
    // Asked for "cn000pr.ini", neither name is exact, and "CN000pr.INI" wins because "C" sorts
    // before "c".
    Escribe(EnPrograma("cn000PR.ini"), "parecido");
    Escribe(EnActual("CN000pr.INI"), "actual");
    Escribe(EnActual("solo_aqui.ini"), "actual");
    Escribe(EnActual("OTRO.INI"), "actual");
    QDir(actual_.path()).mkdir(QStringLiteral("sub"));
    Escribe(EnActual("sub/dentro.ini"), "sub");
    // The user's configuration folder comes between the two.
    Escribe(EnConfiguracion("cn000pr.INI"), "del usuario");
    Escribe(EnConfiguracion("Usuario.ini"), "del usuario");
    // This is the exact name asked for below, yet the look-alike in the user's folder must win:
    // folder order counts before exactness of the name.
    Escribe(EnActual("usuario.ini"), "actual");

    const struct {
        const char* nombre;
        QString esperado;
    } casos[] = {
        {"CN000pr.INI", EnPrograma("CN000pr.INI")},       // the exact name before a look-alike
        {"cn000pr.ini", EnPrograma("CN000pr.INI")},       // look-alikes in name order
        {"usuario.ini", EnConfiguracion("Usuario.ini")},  // then the user's folder
        {"solo_aqui.ini", EnActual("solo_aqui.ini")},     // then the current directory
        {"otro.ini", EnActual("OTRO.INI")},
        {"sub/dentro.ini", EnActual("sub/dentro.ini")},  // a path is used as given
        {"./OTRO.INI", EnActual("OTRO.INI")},
        {"sub/DENTRO.INI", ""},
        {"dentro.ini", ""},
        {"carpeta.ini", ""},  // a folder is not a file
        {"falta.ini", ""},
        {"", ""},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(ini_->UbicaArchivo(QString::fromUtf8(caso.nombre)), caso.esperado) << caso.nombre;
    // An absolute path comes back unchanged, without a search of the folders.
    EXPECT_EQ(ini_->UbicaArchivo(EnActual("sub/dentro.ini")), EnActual("sub/dentro.ini"));
}

TEST_F(ClsIniArchivo, SinValorDevuelveElDefectoComoTexto) {
    Escribe(EnPrograma("CN000pr.INI"), "[PC|ANA]\r\nFlatToolbars=0\r\n");
    const struct {
        const char* archivo;
        const char* seccion;
        const char* clave;
        // A QVariant, as a default may be a number or null: 1 comes back as "1" and a null one as
        // "".
        QVariant defecto;
        const char* esperado;
    } casos[] = {
        {"CN000pr.INI", "pc|ana", "flattoolbars", QStringLiteral("1"), "0"},
        {"CN000pr.INI", "PC|ANA", "Servidor", QStringLiteral(""), ""},
        {"CN000pr.INI", "PC|LUIS", "FlatToolbars", QStringLiteral("1"), "1"},
        {"falta.ini", "PC|ANA", "FlatToolbars", QStringLiteral("1"), "1"},
        {"CN000pr.INI", "PC|ANA", "Usuario", QStringLiteral("~k1~19"), "~k1~19"},
        {"CN000pr.INI", "PC|ANA", "Otra", 1, "1"},
        {"CN000pr.INI", "PC|ANA", "Otra", QVariant(), ""},
    };
    for (const auto& caso : casos) {
        const QString valor =
            ini_->LeeIni(QString::fromUtf8(caso.archivo), QString::fromUtf8(caso.seccion),
                         QString::fromUtf8(caso.clave), caso.defecto);
        EXPECT_EQ(valor, QString::fromUtf8(caso.esperado)) << caso.seccion << " " << caso.clave;
        // Needed apart from the comparison above, because QString treats a null string and an
        // empty one as equal.
        EXPECT_FALSE(valor.isNull());
    }
}

}  // namespace
