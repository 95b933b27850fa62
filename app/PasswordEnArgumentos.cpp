#include "app/PasswordEnArgumentos.h"

#include <QByteArray>
#include <cstring>
#include <utility>
#include <vector>

namespace PasswordEnArgumentos {

qsizetype Oculta(char** argv, const QList<qsizetype>& indices) {
    // The parameter string as the start-up reads it, with where each byte lives in argv. The
    // key and ";" are ASCII, which no byte of a UTF-8 or single-byte character can imitate.
    QByteArray cadena;
    std::vector<char*> lugar;
    for (qsizetype i : indices) {
        if (i != indices.first()) {
            cadena.append(' ');
            lugar.push_back(nullptr);
        }
        char* argumento = argv[i];
        const size_t largo = std::strlen(argumento);
        cadena.append(argumento, static_cast<qsizetype>(largo));
        for (size_t j = 0; j < largo; ++j) lugar.push_back(argumento + j);
    }
    static const QByteArray kClave("@password");
    const QByteArray minusculas = cadena.toLower();
    qsizetype borrados = 0;
    for (qsizetype p = minusculas.indexOf(kClave); p >= 0; p = minusculas.indexOf(kClave, p)) {
        p += kClave.size();
        qsizetype fin = cadena.indexOf(';', p);
        if (fin < 0) fin = cadena.size();
        for (; p < fin; ++p) {
            char* byte = lugar[static_cast<size_t>(p)];
            if (byte == nullptr || *byte == '=') continue;
            *byte = 'x';
            ++borrados;
        }
    }
    return borrados;
}

}  // namespace PasswordEnArgumentos
