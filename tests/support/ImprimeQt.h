#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Qt's texts as text in the messages of a failed check, not as a list of bytes.
inline void PrintTo(const QString& texto, std::ostream* salida) {
    *salida << '"' << texto.toStdString() << '"';
}
inline void PrintTo(const QStringList& textos, std::ostream* salida) {
    *salida << '{';
    for (qsizetype i = 0; i < textos.size(); ++i) {
        if (i) *salida << ", ";
        PrintTo(textos[i], salida);
    }
    *salida << '}';
}
