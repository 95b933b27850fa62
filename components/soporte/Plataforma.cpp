#include "components/soporte/Plataforma.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cerrno>
#include <clocale>
#include <cstdio>

Plataforma::Plataforma(QString carpetaPropia) : carpetaPropia_(std::move(carpetaPropia)) {}

QString Plataforma::DirectorioPrograma() const {
    if (!carpetaPropia_.isEmpty()) return QFileInfo(carpetaPropia_).absoluteFilePath();
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral(".")).absoluteFilePath();
}

bool Plataforma::ExisteArchivo(const QString& ruta) {
    if (ruta.isEmpty()) return false;
    const QFileInfo info(ruta);
    return info.exists() && info.isFile() && !info.isHidden();
}

void Plataforma::TerminaYa(int codigo) const {
    if (terminar_) terminar_(codigo);
    std::fflush(nullptr);
    ::_exit(codigo);
}

namespace {

bool NombraUtf8(const QByteArray& nombre) {
    const QByteArray n = nombre.toUpper();
    return n.isEmpty() || n == "UTF-8" || n == "UTF8" || n == "ANSI_X3.4-1968" || n == "ASCII" ||
           n == "US-ASCII";
}

// Bytes of one UTF-8 character that starts with this byte (1 for a stray byte).
int LargoUtf8(unsigned char primero) {
    if (primero >= 0xF0) return 4;
    if (primero >= 0xE0) return 3;
    if (primero >= 0xC0) return 2;
    return 1;
}

// Converts with iconv; at a sequence the target cannot take, writes sustituto and skips one
// character of the source (saltoUtf8) or one byte. False when the conversion cannot be made.
bool Convierte(const char* destino, const char* origen, const QByteArray& entrada,
               const QByteArray& sustituto, bool saltoUtf8, QByteArray& salida) {
    iconv_t cd = ::iconv_open(destino, origen);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    salida.clear();
    salida.reserve(entrada.size() * 2);
    char* en = const_cast<char*>(entrada.constData());
    size_t quedan = static_cast<size_t>(entrada.size());
    char bloque[256];
    while (quedan > 0) {
        char* sal = bloque;
        size_t lugar = sizeof bloque;
        const size_t r = ::iconv(cd, &en, &quedan, &sal, &lugar);
        salida.append(bloque, static_cast<qsizetype>(sal - bloque));
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ or EINVAL: a sequence that cannot be converted, or one cut short.
        salida.append(sustituto);
        const size_t salto =
            saltoUtf8 ? static_cast<size_t>(LargoUtf8(static_cast<unsigned char>(*en))) : 1;
        const size_t paso = salto < quedan ? salto : quedan;
        en += paso;
        quedan -= paso;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* sal = bloque;
    size_t lugar = sizeof bloque;
    ::iconv(cd, nullptr, nullptr, &sal, &lugar);
    salida.append(bloque, static_cast<qsizetype>(sal - bloque));
    ::iconv_close(cd);
    return true;
}

}  // namespace

JuegoDeCaracteres::JuegoDeCaracteres(QByteArray nombre)
    : nombre_(std::move(nombre)), utf8_(NombraUtf8(nombre_)) {
    if (!utf8_) {
        // A set the C library cannot convert is taken as UTF-8.
        iconv_t cd = ::iconv_open("UTF-8", nombre_.constData());
        if (cd == reinterpret_cast<iconv_t>(-1))
            utf8_ = true;
        else
            ::iconv_close(cd);
    }
}

const JuegoDeCaracteres& JuegoDeCaracteres::DelEntorno() {
    // The environment's locale, read and then put back, so the process's own stays as it was.
    static const JuegoDeCaracteres juego = [] {
        const QByteArray previo(std::setlocale(LC_CTYPE, nullptr));
        const QByteArray nombre =
            std::setlocale(LC_CTYPE, "") ? QByteArray(::nl_langinfo(CODESET)) : QByteArray();
        std::setlocale(LC_CTYPE, previo.constData());
        return JuegoDeCaracteres(nombre);
    }();
    return juego;
}

QString JuegoDeCaracteres::Decodifica(const QByteArray& bytes) const {
    if (utf8_) return QString::fromUtf8(bytes);
    QByteArray utf8;
    if (!Convierte("UTF-8", nombre_.constData(), bytes, QByteArray("\xEF\xBF\xBD"), false, utf8))
        return QString::fromUtf8(bytes);
    return QString::fromUtf8(utf8);
}

QByteArray JuegoDeCaracteres::Codifica(const QString& texto) const {
    if (utf8_) return texto.toUtf8();
    QByteArray bytes;
    if (!Convierte(nombre_.constData(), "UTF-8", texto.toUtf8(), QByteArray("?"), true, bytes))
        return texto.toUtf8();
    return bytes;
}
