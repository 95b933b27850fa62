#pragma once

#include <QString>
#include <QVariant>

// Reads Windows-style INI files: [Section] lines and key=value lines, names matched without
// regard to case, ';' and '#' comment lines, the first matching key winning. Bytes are
// Windows-1252 unless the file starts with a UTF-8 BOM and is valid UTF-8. The bare file
// name is looked up in the program's folder (also ignoring case), then in the current
// directory; a name with a "/" is used as given.
class ClsIni {
public:
    /// The value under section and key, or the default (as text) when there is none.
    QString LeeIni(const QString& archivo, const QString& seccion, const QString& clave,
                   const QVariant& defecto) const;
    /// The full path the bare file name resolves to, or empty when no such file exists.
    static QString UbicaArchivo(const QString& archivo);
    /// Parses INI text (exposed for tests and fuzzing).
    static bool BuscaEnTexto(const QByteArray& contenido, const QString& seccion,
                             const QString& clave, QString& valor);
};
