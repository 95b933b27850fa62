#pragma once

#include <QByteArray>
#include <QString>

// The single-byte code page of the files the system writes and reads (run log, query
// definitions, INI): Windows-1252 unless the installation says UTF-8.
enum class PaginaDeCodigos { Windows1252, Utf8 };

/// The text in the code page. A character the page lacks becomes "?"; exacto, when given,
/// says whether every character was kept.
QByteArray ATextoAnsi(const QString& texto, PaginaDeCodigos pagina, bool* exacto = nullptr);
/// Bytes of the code page as text; every byte decodes.
QString DesdeTextoAnsi(const QByteArray& bytes, PaginaDeCodigos pagina);
