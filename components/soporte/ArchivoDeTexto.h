#pragma once

#include <QFile>
#include <QString>
#include <memory>

#include "components/soporte/PaginaDeCodigos.h"

// A text file opened for appending, one line printed per call, in the system's code page.
// The object owns the file: it is closed when the object goes, whatever happened before.
// Failures raise ErrorSistema.
class ArchivoDeTexto {
  public:
    explicit ArchivoDeTexto(PaginaDeCodigos pagina = PaginaDeCodigos::Windows1252)
        : pagina_(pagina) {}
    ~ArchivoDeTexto();
    ArchivoDeTexto(const ArchivoDeTexto&) = delete;
    ArchivoDeTexto& operator=(const ArchivoDeTexto&) = delete;

    /// Opens the file for appending, creating it when missing. Raises 55 when already open.
    void Abre(const QString& ruta);
    bool EstaAbierto() const { return archivo_ != nullptr; }
    /// Writes the text and CR LF. The file keeps whole lines only: a line the disk took
    /// only part of is cut off again. Raises 52 when the file is not open.
    void Imprime(const QString& texto);
    /// Lines written with a character the code page lacks (written as "?").
    qsizetype LineasInexactas() const { return inexactas_; }
    /// Closes the file; raises when what was written could not be flushed.
    void Cierra();

  private:
    PaginaDeCodigos pagina_;
    std::unique_ptr<QFile> archivo_;
    qsizetype inexactas_ = 0;
};
