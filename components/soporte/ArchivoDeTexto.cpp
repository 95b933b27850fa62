#include "components/soporte/ArchivoDeTexto.h"

#include "components/soporte/ErrorSistema.h"

namespace {
const QString kFuente = QStringLiteral("ArchivoDeTexto");
}

ArchivoDeTexto::~ArchivoDeTexto() {
    if (archivo_) archivo_->close();
}

void ArchivoDeTexto::Abre(const QString& ruta) {
    if (archivo_) throw ErrorSistema(55, QStringLiteral("El archivo ya está abierto"), kFuente);
    auto archivo = std::make_unique<QFile>(ruta);
    // Unbuffered: each line reaches the file in one write, so a failed one is known at once
    // and leaves nothing behind in a buffer to be written later.
    if (!archivo->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw ErrorSistema(
            NroError::AccesoDenegado,
            QStringLiteral("No se puede abrir %1: %2").arg(ruta, archivo->errorString()), kFuente);
    archivo_ = std::move(archivo);
}

void ArchivoDeTexto::Imprime(const QString& texto) {
    if (!archivo_) throw ErrorSistema(52, QStringLiteral("Número de archivo incorrecto"), kFuente);
    bool exacto = true;
    QByteArray linea = ATextoAnsi(texto, pagina_, &exacto);
    linea.append("\r\n", 2);
    const qint64 escritos = archivo_->write(linea);
    if (escritos != linea.size()) {
        // A full disk may take part of the line: it is cut off again, so the file holds whole
        // lines and the next one, of this run or a later one, starts a line of its own.
        if (escritos > 0) archivo_->resize(archivo_->size() - escritos);
        throw ErrorSistema(NroError::ErrorDeEntradaSalida,
                           QStringLiteral("No se pudo escribir en %1: %2")
                               .arg(archivo_->fileName(), archivo_->errorString()),
                           kFuente);
    }
    if (!exacto) ++inexactas_;
}

void ArchivoDeTexto::Cierra() {
    if (!archivo_) throw ErrorSistema(52, QStringLiteral("Número de archivo incorrecto"), kFuente);
    std::unique_ptr<QFile> archivo = std::move(archivo_);
    const bool escrito = archivo->flush();
    archivo->close();
    if (!escrito || archivo->error() != QFileDevice::NoError)
        throw ErrorSistema(NroError::ErrorDeEntradaSalida,
                           QStringLiteral("No se pudo cerrar %1: %2")
                               .arg(archivo->fileName(), archivo->errorString()),
                           kFuente);
}
