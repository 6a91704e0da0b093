/*
 * Turns catalogue bytes into text and back. Writing is always UTF-8. Reading picks one decoding
 * for the whole buffer: bytes all below 0x80 go through Latin-1, which gives the same characters.
 * Otherwise, strictly valid UTF-8 is read as UTF-8. Anything else is read byte by byte as
 * Windows-1252 through the table of its 0x80–0x9F range.
 */
#include "platform/TextCodec.h"

namespace zz {

namespace {

// 0x80..0x9F of Windows-1252; undefined positions map to the C1 control.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The lead byte gives the sequence length, and every following byte must be 10xxxxxx. For example,
// C0 AF decodes to 0x2F with length 2, below 0x80, so it is rejected as overlong. A lone
// continuation byte or a byte from F8 up is rejected as a lead.
bool isValidUtf8(const unsigned char *p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the buffer is not UTF-8.
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and out-of-range values are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)
            || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

} // namespace

QByteArray encodeText(const QString &text)
{
    return text.toUtf8();
}

QString decodeWindows1252(const char *data, qsizetype size)
{
    QString out;
    // One character per byte. Every byte outside 0x80–0x9F keeps its own value as its code point.
    out.resize(size);
    QChar *d = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        d[i] = (c >= 0x80 && c < 0xA0) ? QChar(kCp1252High[c - 0x80]) : QChar(c);
    }
    return out;
}

QString decodeText(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    bool ascii = true;
    for (qsizetype i = 0; i < size; ++i) {
        if (p[i] >= 0x80) {
            ascii = false;
            break;
        }
    }
    // This fast path skips validation for the common all-ASCII text.
    if (ascii)
        return QString::fromLatin1(data, size);
    if (isValidUtf8(p, size))
        return QString::fromUtf8(data, size);
    return decodeWindows1252(data, size);
}

} // namespace zz
