#include "components/Plataforma.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <map>
#include <memory>

#include "components/Ajustes.h"
#include "components/ErrorSistema.h"

namespace Plataforma {
namespace {

QString& LineaGuardada() {
    static QString linea;
    return linea;
}

std::function<void(int)>& AccionTerminar() {
    static std::function<void(int)> accion;
    return accion;
}

std::map<qint16, std::unique_ptr<QFile>>& Archivos() {
    static std::map<qint16, std::unique_ptr<QFile>> archivos;
    return archivos;
}

// Windows-1252 in 0x80..0x9F; 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned.
constexpr char16_t kCp1252Alto[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool EsUtf8() {
    return Ajustes::Actuales().paginaCodigos.compare(QStringLiteral("utf-8"),
                                                     Qt::CaseInsensitive) == 0;
}

}  // namespace

QString DirectorioPrograma() {
    const QString propia = Ajustes::Actuales().carpetaPrograma;
    if (!propia.isEmpty()) return QFileInfo(propia).absoluteFilePath();
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral(".")).absoluteFilePath();
}

QString LineaDeComandos() {
    return LineaGuardada();
}
void FijaLineaDeComandos(const QString& texto) {
    LineaGuardada() = texto;
}

bool ExisteArchivo(const QString& ruta) {
    if (ruta.isEmpty()) return false;
    const QFileInfo info(ruta);
    return info.exists() && info.isFile() && !info.isHidden();
}

void FijaTerminacion(std::function<void(int)> accion) {
    AccionTerminar() = std::move(accion);
}

void TerminaYa(int codigo) {
    if (AccionTerminar()) AccionTerminar()(codigo);
    std::fflush(nullptr);
    ::_exit(codigo);
}

QByteArray ATextoAnsi(const QString& texto) {
    if (EsUtf8()) return texto.toUtf8();
    QByteArray bytes;
    bytes.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t c = texto.at(i).unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes.append(static_cast<char>(c));
            continue;
        }
        char salida = '?';
        for (int k = 0; k < 32; ++k) {
            if (kCp1252Alto[k] == c && c != 0) salida = static_cast<char>(0x80 + k);
        }
        // A character outside the BMP is two UTF-16 units but one character: one '?'.
        if (QChar::isHighSurrogate(c) && i + 1 < texto.size() &&
            QChar::isLowSurrogate(texto.at(i + 1).unicode()))
            ++i;
        bytes.append(salida);
    }
    return bytes;
}

QString DesdeTextoAnsi(const QByteArray& bytes) {
    if (EsUtf8()) return QString::fromUtf8(bytes);
    QString texto;
    texto.reserve(bytes.size());
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u >= 0x80 && u < 0xA0 && kCp1252Alto[u - 0x80] != 0)
            texto.append(QChar(kCp1252Alto[u - 0x80]));
        else
            texto.append(QChar(u));
    }
    return texto;
}

qint16 ArchivoLibre() {
    for (qint16 n = 1; n <= 255; ++n)
        if (!Archivos().count(n)) return n;
    throw ErrorSistema(67, QStringLiteral("Demasiados archivos abiertos"),
                       QStringLiteral("Plataforma"));
}

void AbreParaAgregar(const QString& ruta, qint16 numero) {
    if (Archivos().count(numero))
        throw ErrorSistema(55, QStringLiteral("El archivo ya está abierto"),
                           QStringLiteral("Plataforma"));
    auto archivo = std::make_unique<QFile>(ruta);
    // Unbuffered: each line reaches the file in one write, so a failed one is known at once
    // and leaves nothing behind in a buffer to be written later.
    if (!archivo->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw ErrorSistema(
            NroError::AccesoDenegado,
            QStringLiteral("No se puede abrir %1: %2").arg(ruta, archivo->errorString()),
            QStringLiteral("Plataforma"));
    Archivos()[numero] = std::move(archivo);
}

void ImprimeLinea(qint16 numero, const QString& texto) {
    auto it = Archivos().find(numero);
    if (it == Archivos().end())
        throw ErrorSistema(52, QStringLiteral("Número de archivo incorrecto"),
                           QStringLiteral("Plataforma"));
    QByteArray linea = ATextoAnsi(texto);
    linea.append("\r\n", 2);
    QFile& archivo = *it->second;
    const qint64 escritos = archivo.write(linea);
    if (escritos != linea.size()) {
        // A full disk may take part of the line: it is cut off again, so the file holds whole
        // lines and the next one, of this run or a later one, starts a line of its own.
        if (escritos > 0) archivo.resize(archivo.size() - escritos);
        throw ErrorSistema(NroError::ErrorDeEntradaSalida,
                           QStringLiteral("No se pudo escribir en %1: %2")
                               .arg(archivo.fileName(), archivo.errorString()),
                           QStringLiteral("Plataforma"));
    }
}

void Cierra(qint16 numero) {
    auto it = Archivos().find(numero);
    if (it == Archivos().end())
        throw ErrorSistema(52, QStringLiteral("Número de archivo incorrecto"),
                           QStringLiteral("Plataforma"));
    std::unique_ptr<QFile> archivo = std::move(it->second);
    Archivos().erase(it);
    const bool escrito = archivo->flush();
    archivo->close();
    if (!escrito || archivo->error() != QFileDevice::NoError)
        throw ErrorSistema(NroError::ErrorDeEntradaSalida,
                           QStringLiteral("No se pudo cerrar %1: %2")
                               .arg(archivo->fileName(), archivo->errorString()),
                           QStringLiteral("Plataforma"));
}

bool EstaAbierto(qint16 numero) {
    return Archivos().count(numero) > 0;
}

}  // namespace Plataforma
