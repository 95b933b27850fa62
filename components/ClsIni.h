#pragma once

#include <QString>
#include <QVariant>

#include "components/soporte/PaginaDeCodigos.h"

// Reads Windows-style INI files: [Section] lines and key=value lines, names matched without
// regard to case, ';' and '#' comment lines, the first matching key winning. Bytes are
// Windows-1252 unless the file starts with a UTF-8 BOM and is valid UTF-8. The bare file
// name is looked up in the program's folder (also ignoring case), then in the user's
// configuration folder, then in the current directory; a name with a "/" is used as given.
class ClsIni {
  public:
    /// carpetaPrograma: where a bare file name is looked up first; pagina: the code page of
    /// files without a UTF-8 mark; carpetaConfiguracion: where it is looked up next.
    explicit ClsIni(QString carpetaPrograma = {},
                    PaginaDeCodigos pagina = PaginaDeCodigos::Windows1252,
                    QString carpetaConfiguracion = {})
        : carpeta_(std::move(carpetaPrograma)),
          configuracion_(std::move(carpetaConfiguracion)),
          pagina_(pagina) {}

    /// The value under section and key, or the default (as text) when there is none.
    QString LeeIni(const QString& archivo, const QString& seccion, const QString& clave,
                   const QVariant& defecto) const;
    /// The full path the bare file name resolves to, or empty when no such file exists.
    QString UbicaArchivo(const QString& archivo) const;
    /// Parses INI text (exposed for tests and fuzzing).
    static bool BuscaEnTexto(const QByteArray& contenido, const QString& seccion,
                             const QString& clave, QString& valor,
                             PaginaDeCodigos pagina = PaginaDeCodigos::Windows1252);

  private:
    QString carpeta_;
    QString configuracion_;
    PaginaDeCodigos pagina_;
};
