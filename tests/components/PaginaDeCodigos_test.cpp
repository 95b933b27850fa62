/*
 * Checks the conversion of text to the bytes of a code page and back, for Windows-1252 and UTF-8.
 * Encoding puts one '?' for each character the page lacks and reports through a flag whether the
 * text went over whole; the round trip then ties both directions together.
 */
#include "components/soporte/PaginaDeCodigos.h"

#include <gtest/gtest.h>

namespace {

TEST(PaginaDeCodigos, TextoAWindows1252) {
    const struct {
        QString texto;
        QByteArray bytes;
        // False once a character was replaced. A '?' already in the text stays exact, so the flag
        // cannot be told from the bytes alone.
        bool exacto;
    } casos[] = {
        {QStringLiteral("Remito 0001-00000042"), "Remito 0001-00000042", true},
        {QStringLiteral("€"), "\x80", true},
        {QStringLiteral("ñÑáü"), "\xF1\xD1\xE1\xFC", true},
        {QStringLiteral("“Œ…”"), "\x93\x8C\x85\x94", true},
        {QStringLiteral("a😀b"), "a?b", false},  // one character outside the BMP, one '?'
        {QStringLiteral("😀😀"), "??", false},
        {QStringLiteral("中"), "?", false},
        {QString(QChar(0x0081)), "?", false},          // unassigned in the code page
        {QString(QChar(0xD83D)) + u'x', "?x", false},  // a lone surrogate
        {QStringLiteral("?"), "?", true},
        {QString(), "", true},
    };
    for (const auto& caso : casos) {
        // Starts as the opposite of the expected value, so a call that never sets the flag fails
        // the check below.
        bool exacto = !caso.exacto;
        EXPECT_EQ(ATextoAnsi(caso.texto, PaginaDeCodigos::Windows1252, &exacto), caso.bytes)
            << caso.texto.toStdString();
        EXPECT_EQ(exacto, caso.exacto) << caso.texto.toStdString();
    }
}

TEST(PaginaDeCodigos, Windows1252ATexto) {
    const auto desde = [](const QByteArray& b) {
        return DesdeTextoAnsi(b, PaginaDeCodigos::Windows1252);
    };
    EXPECT_EQ(desde("\x80\xF1\xD1\x9F\x8A"), QStringLiteral("€ñÑŸŠ"));
    // Unassigned bytes decode to the code point of the same number, although encoding U+0081 gives
    // '?'.
    EXPECT_EQ(desde("\x81\x8D"), QString(QChar(0x81)) + QChar(0x8D));
    // The explicit length keeps the zero byte; without it the array would end after "a".
    EXPECT_EQ(desde(QByteArray("a\0b", 3)), QString::fromUtf8("a\0b", 3));

    // Every assigned byte reads back to itself.
    for (int b = 0; b < 256; ++b) {
        // The five bytes Windows-1252 leaves unassigned do not take part in the round trip: 0x81
        // would come back as '?'.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
        const QByteArray byte(1, static_cast<char>(b));
        EXPECT_EQ(ATextoAnsi(desde(byte), PaginaDeCodigos::Windows1252), byte) << b;
    }
}

TEST(PaginaDeCodigos, PaginaUtf8) {
    bool exacto = false;
    // Two, three and four bytes: the emoji's surrogate pair must become a single four-byte
    // sequence.
    EXPECT_EQ(ATextoAnsi(QStringLiteral("ñ€😀"), PaginaDeCodigos::Utf8, &exacto),
              QByteArray("\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"));
    EXPECT_TRUE(exacto);
    EXPECT_EQ(DesdeTextoAnsi("\xC3\xB1", PaginaDeCodigos::Utf8), QStringLiteral("ñ"));
}

}  // namespace
