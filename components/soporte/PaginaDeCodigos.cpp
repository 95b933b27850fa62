#include "components/soporte/PaginaDeCodigos.h"

namespace {

// Windows-1252 in 0x80..0x9F; 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned.
constexpr char16_t kCp1252Alto[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ByteCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int k = 0; k < 32; ++k)
        if (kCp1252Alto[k] == c && c != 0) return static_cast<char>(0x80 + k);
    return 0;
}

}  // namespace

QByteArray ATextoAnsi(const QString& texto, PaginaDeCodigos pagina, bool* exacto) {
    if (exacto) *exacto = true;
    if (pagina == PaginaDeCodigos::Utf8) return texto.toUtf8();
    QByteArray bytes;
    bytes.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t c = texto.at(i).unicode();
        const char b = ByteCp1252(c);
        if (b != 0 || c == 0) {
            bytes.append(b);
            continue;
        }
        if (exacto) *exacto = false;
        // A character outside the BMP is two UTF-16 units but one character: one '?'.
        if (QChar::isHighSurrogate(c) && i + 1 < texto.size() &&
            QChar::isLowSurrogate(texto.at(i + 1).unicode()))
            ++i;
        bytes.append('?');
    }
    return bytes;
}

QString DesdeTextoAnsi(const QByteArray& bytes, PaginaDeCodigos pagina) {
    if (pagina == PaginaDeCodigos::Utf8) return QString::fromUtf8(bytes);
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
