/*
 * Writes log lines through ArchivoDeTexto into a temporary folder, then reads the file back as raw
 * bytes to check appending, line endings and encoding. Misuse and refused access are checked by
 * error number, with a helper that turns a thrown ErrorSistema into its number. An object must be
 * open to print or close, must be closed before it opens again, and can then be reused.
 */
#include "components/soporte/ArchivoDeTexto.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "components/soporte/ErrorSistema.h"

namespace {

class ArchivoDeTextoTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(carpeta_.isValid()); }
    QString Ruta(const char* nombre) const { return carpeta_.filePath(QString(nombre)); }
    // The marker text keeps a file that cannot be opened from passing for an empty one.
    static QByteArray Lee(const QString& ruta) {
        QFile archivo(ruta);
        return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray("<no se abre>");
    }
    // Gives 0 when the step throws nothing; an exception of another type passes through and fails
    // the test.
    static int NumeroDeError(const std::function<void()>& paso) {
        try {
            paso();
        } catch (const ErrorSistema& e) {
            return e.numero;
        }
        return 0;
    }

    QTemporaryDir carpeta_;
};

TEST_F(ArchivoDeTextoTest, AgregaEntreDosAperturas) {
    const QString ruta = Ruta("KALTERON.LOG");
    {
        QFile previo(ruta);
        ASSERT_TRUE(previo.open(QIODevice::WriteOnly));
        previo.write("previo\r\n");
    }
    {
        ArchivoDeTexto log;
        log.Abre(ruta);
        EXPECT_TRUE(log.EstaAbierto());
        log.Imprime(QStringLiteral("RM 0001-00000001"));
        log.Cierra();
        EXPECT_FALSE(log.EstaAbierto());
        // The same object opens again for the next run.
        log.Abre(ruta);
        log.Imprime(QStringLiteral("RM año €"));
        log.Imprime(QString());
        log.Imprime(QStringLiteral("RM 中"));
        log.Cierra();
        // ñ and € have a byte in the default code page, F1 and 80, but 中 has none and is written
        // as "?", so one line counts as inexact. The count can still be read after closing.
        EXPECT_EQ(log.LineasInexactas(), 1);
    }
    EXPECT_EQ(Lee(ruta),
              QByteArray("previo\r\nRM 0001-00000001\r\nRM a\xF1o \x80\r\n\r\nRM ?\r\n"));
}

TEST_F(ArchivoDeTextoTest, ElObjetoCierraSuArchivo) {
    const QString ruta = Ruta("KALTERON.LOG");
    {
        // There is no Cierra here: leaving the block must write the line out and release the file.
        ArchivoDeTexto log(PaginaDeCodigos::Utf8);
        log.Abre(ruta);
        log.Imprime(QStringLiteral("RM ñ"));
    }
    EXPECT_EQ(Lee(ruta), QByteArray("RM \xC3\xB1\r\n"));
    ArchivoDeTexto otro;
    otro.Abre(ruta);  // nothing holds it any more
    otro.Cierra();
}

TEST_F(ArchivoDeTextoTest, UsosIncorrectos) {
    ArchivoDeTexto log;
    EXPECT_EQ(NumeroDeError([&] { log.Imprime(QStringLiteral("x")); }), 52);
    EXPECT_EQ(NumeroDeError([&] { log.Cierra(); }), 52);

    log.Abre(Ruta("a.log"));
    EXPECT_EQ(NumeroDeError([&] { log.Abre(Ruta("b.log")); }), 55);
    // The refusal has to come before the second file is touched, or an empty b.log would be left
    // behind.
    EXPECT_FALSE(QFile::exists(Ruta("b.log")));
    log.Cierra();
}

TEST_F(ArchivoDeTextoTest, SinPermisoDeEscrituraEsUnError) {
    ArchivoDeTexto log;
    EXPECT_EQ(NumeroDeError([&] { log.Abre(Ruta("falta/x.log")); }), NroError::AccesoDenegado);
    EXPECT_FALSE(log.EstaAbierto());

    ASSERT_TRUE(QDir(carpeta_.path()).mkdir(QStringLiteral("solo_lectura")));
    const QString carpeta = Ruta("solo_lectura");
    ASSERT_TRUE(QFile::setPermissions(
        carpeta, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    // A privileged user writes anywhere: try as an unprivileged one.
    const uid_t propio = ::geteuid();
    // Only the effective user changes, which is what lets the process take its own identity back
    // below.
    const bool cambiado = propio == 0 && ::seteuid(65534) == 0;
    if (propio == 0 && !cambiado) GTEST_SKIP() << "sin forma de perder el privilegio";
    // The number is kept and checked after the identity is restored, so a failed check cannot
    // leave later tests running as the other user.
    const int numero = NumeroDeError([&] { log.Abre(carpeta + QStringLiteral("/KALTERON.LOG")); });
    if (cambiado) {
        ASSERT_EQ(::seteuid(propio), 0);
    }
    EXPECT_EQ(numero, NroError::AccesoDenegado);
    EXPECT_FALSE(log.EstaAbierto());
    EXPECT_FALSE(QFile::exists(carpeta + QStringLiteral("/KALTERON.LOG")));
}

}  // namespace
