// The walk's text decoder must give exactly what the full decoder gives, for
// every kind of stored bytes: ASCII runs of any length, UTF-8, and bytes that
// are not UTF-8 (read as Windows-1252).

#include "platform/TextCodec.h"
#include "store/CatalogFile.h"

#include <QtCore/QByteArray>

#include <vector>

#include <gtest/gtest.h>

using zz::store::TextBuffer;

namespace {

// Pieces of stored text, well-formed or not.
struct Piece
{
    QByteArray bytes;
    bool plain; // well-formed and of at most three bytes: no decoder gives it up
};
const Piece kPieces[] = {
    {"\xC3\xA9", true},         // é
    {"\xC3\x9F", true},         // ß
    {"\xE2\x82\xAC", true},     // €
    {"\xE6\x97\xA5", true},     // 日
    {"\xED\x9F\xBF", true},     // last before the surrogates
    {"\xE0\xA0\x80", true},     // smallest three-byte form
    {"\xC2\x80", true},         // smallest two-byte form
    {"\xEF\xBB\xBF", false},    // byte order mark (first only is special)
    {"\xED\xA0\x80", false},    // surrogate
    {"\xE0\x9F\xBF", false},    // overlong
    {"\xC0\xAF", false},         // overlong
    {"\xF0\x9F\x98\x80", false}, // four-byte form
    {"\x80", false},             // continuation alone
    {"\xC3", false},             // lead alone
    {"\xE6\x97", false},         // three-byte form cut short
    {"\xE9", false},             // Windows-1252
    {"\xFF", false},
};
} // namespace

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

TEST(TextDecode, EveryDecoderAgreesWhereverAFormSits)
{
    // Each piece at every place of ASCII texts of 1..40 bytes, so that the
    // short vector decoder (up to 32 bytes), the word-at-a-time paths and the
    // scalar decoder all meet it at their edges: first byte, last bytes, cut
    // off by the end, across the 8-, 16- and 32-byte marks.
    TextBuffer buffer;
    std::vector<char16_t> out(64);
    int checked = 0;
    for (const auto &[piece, plain] : kPieces) {
        for (int length = 1; length <= 40; ++length) {
            for (int at = 0; at + piece.size() <= length; ++at) {
                QByteArray bytes(length, 'a');
                for (int i = 0; i < length; ++i)
                    bytes[i] = char('a' + (i * 7) % 26);
                bytes.replace(at, piece.size(), piece);
                const QString want = zz::decodeText(bytes);
                const char *p = bytes.constData();
                const int32_t n = int32_t(bytes.size());
                ASSERT_EQ(buffer.decode(p, n).toString(), want) << bytes.toHex().constData();
                ASSERT_EQ(zz::store::CatalogFile::decodeBytes(p, n), want) << bytes.toHex().constData();
                // The fast decoders either agree or leave the text to the full one.
                for (auto decoder : {zz::store::decodeTextFast, zz::store::decodeTextScalar, zz::store::shortDecoder}) {
                    if (!decoder || (decoder == zz::store::shortDecoder && n > 32))
                        continue;
                    const int32_t k = decoder(p, n, out.data());
                    if (plain) {
                        ASSERT_GE(k, 0) << bytes.toHex().constData();
                    }
                    if (k >= 0) {
                        ASSERT_EQ(QStringView(out.data(), k).toString(), want) << bytes.toHex().constData();
                    }
                }
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 5000);
}

TEST(TextDecode, ALongTextIsDecodedInBlocksThatNeverCutAForm)
{
    // Texts of 33 to about 150 bytes of words of other scripts (two- and
    // three-byte forms), with each piece at every character's place: the
    // blocks the text is decoded in end wherever the forms fall, and a byte
    // order mark starts a block somewhere. A text the full decoder alone
    // may take gives what it gives; a well-formed one is never left to it.
    const QString words = QString::fromUtf8("Живопись 日本語 ab Ελληνικά ภาษาไทย 7 €");
    TextBuffer buffer;
    for (const auto &[piece, plain] : kPieces) {
        for (int chars = 12; chars <= 60; chars += 3) {
            const QString text = words.repeated(3).left(chars);
            for (int at = 0; at <= chars; ++at) {
                const QByteArray bytes = text.left(at).toUtf8() + piece + text.mid(at).toUtf8();
                if (bytes.size() <= 32)
                    continue;
                const bool whole = plain || (at > 0 && piece == "\xEF\xBB\xBF");
                const QString want = zz::decodeText(bytes);
                const char *p = bytes.constData();
                const int32_t n = int32_t(bytes.size());
                std::vector<char16_t> out(static_cast<size_t>(n));
                const int32_t k = zz::store::decodeTextFast(p, n, out.data());
                if (whole) {
                    ASSERT_GE(k, 0) << bytes.toHex().constData();
                }
                if (k >= 0) {
                    ASSERT_EQ(QStringView(out.data(), k).toString(), want) << bytes.toHex().constData();
                }
                ASSERT_EQ(buffer.decode(p, n).toString(), want) << bytes.toHex().constData();
            }
        }
    }
}
