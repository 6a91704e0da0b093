// The walk's text decoder must give exactly what the full decoder gives, for
// every kind of stored bytes: ASCII runs of any length, UTF-8, and bytes that
// are not UTF-8 (read as Windows-1252).

#include "platform/TextCodec.h"
#include "store/CatalogFile.h"

#include <QtCore/QByteArray>

#include <gtest/gtest.h>

using zz::store::TextBuffer;

TEST(TextDecode, ViewMatchesTheFullDecoder)
{
    const QByteArray cases[] = {
        "", "a", "IMG_1234.JPG", "exactly 16 bytes", "seventeen bytes!!", QByteArray(40, 'x') + "y",
        "holiday photo 12345.jpeg", QString::fromUtf8("Résumé 777.docx").toUtf8(),
        QString::fromUtf8("Straße 123456789012345 €").toUtf8(), QString::fromUtf8("日本 42.txt").toUtf8(),
        QByteArray(20, 'a') + QString::fromUtf8("é").toUtf8() + QByteArray(9, 'b'),
        "\xF0\x9F\x98\x80 smile",       // four-byte form
        "\xEF\xBB\xBF" "bom first",     // byte order mark
        "mid\xEF\xBB\xBF" "bom",        // zero-width no-break space inside
        "\xEF\xBF\xBF\xEF\xBF\xBE\xEF\xB7\x90", // noncharacters
        "caf\xE9",                      // Windows-1252
        "\x80\x81\x9F quotes \x93\x94", // Windows-1252 high range
        "\xC0\xAF overlong", "\xE0\x80\xAF overlong", "\xED\xA0\x80 surrogate",
        "cut \xC3", "cut \xE6\x97", "\xC3\x28 bad continuation", "\xF5\x80\x80\x80 too high",
    };
    TextBuffer buffer;
    for (const QByteArray &bytes : cases) {
        const QString want = zz::decodeText(bytes);
        // Twice through one buffer: reuse must not leave anything behind.
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(buffer.decode(bytes.constData(), int32_t(bytes.size())).toString(), want)
                << bytes.toHex().constData();
    }
}
