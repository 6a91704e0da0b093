/*
 * Escapes texts for the XML, HTML and CSV exports, and turns an OLE colour into "#RRGGBB". xmlTo
 * makes one pass over the UTF-16 units and writes plain ASCII into the caller's buffer. xml sizes
 * a byte array by kXmlMaxPerUnit per unit, calls xmlTo, and wraps the bytes it wrote. html and
 * csvField build a QString per field. csvField copies the text unchanged unless csvNeedsQuotes
 * finds a character that needs quoting.
 */
#include "export/Escape.h"

namespace zz::exp::Escape
{

namespace
{
    // What stands for a character XML 1.0 cannot hold, so that two names
    // differing only there stay two names.
    constexpr char32_t kReplacement = 0xFFFD;

    // Below 0x20 only tab, LF and CR pass. For example, U+0001 becomes "&#xFFFD;".
    bool xmlForbidden(char32_t c)
    {
        return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF
            || (c >= 0xD800 && c <= 0xDFFF);
    }
    // Writes no terminator and returns the position after the last byte, so calls can be chained.
    char *put(char *out, const char *text)
    {
        while (*text)
            *out++ = *text++;
        return out;
    }
    // "&#x" the code point in upper-case hex ";".
    char *putRef(char *out, char32_t code)
    {
        static const char digits[] = "0123456789ABCDEF";
        out = put(out, "&#x");
        // Code points fit in 21 bits, so the scan starts at bits 20–23 and skips leading zero
        // digits. The loop stops at shift 0, so a code of 0 still gives one digit. For example,
        // 0xE9 stops at shift 4 and writes "&#xE9;", while 0x1F600 stops at 16 and writes
        // "&#x1F600;".
        int shift = 20;
        while (shift > 0 && (code >> shift) == 0)
            shift -= 4;
        for (; shift >= 0; shift -= 4)
            *out++ = digits[(code >> shift) & 0xF];
        *out++ = ';';
        return out;
    }
} // namespace

char *xmlTo(char *out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            switch (u) {
            case u'&':
                out = put(out, "&amp;");
                break;
            case u'<':
                out = put(out, "&lt;");
                break;
            case u'>':
                out = put(out, "&gt;");
                break;
            case u'\'':
                out = put(out, "&apos;");
                break;
            case u'"':
                out = put(out, "&quot;");
                break;
            // CR becomes a reference, but tab and LF are written as they are.
            case u'\r':
                out = put(out, "&#xD;");
                break;
            default:
                if (xmlForbidden(u))
                    out = putRef(out, kReplacement);
                else
                    *out++ = char(u);
            }
            continue;
        }
        char32_t code = u;
        // A valid pair consumes two units and gives one reference; for example, D83D DE00 becomes
        // "&#x1F600;", 9 bytes for 2 units. A lone surrogate stays in the D800–DFFF range, so
        // xmlForbidden turns it into U+FFFD.
        if (ch.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(ch, text[i + 1]);
            ++i;
        }
        out = putRef(out, xmlForbidden(code) ? kReplacement : code);
    }
    return out;
}

QString xml(QStringView text)
{
    // No single unit writes more than "&#xFFFD;", which is 8 bytes. A pair writes at most
    // "&#x10FFFF;", 10 bytes for two units, so the buffer cannot overrun. The output is all ASCII,
    // which makes fromLatin1 exact.
    QByteArray buf(text.size() * kXmlMaxPerUnit, Qt::Uninitialized);
    const char *end = xmlTo(buf.data(), text);
    return QString::fromLatin1(buf.constData(), end - buf.constData());
}

QString html(QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            // The apostrophe is written as a numeric reference.
            out += QLatin1String("&#39;");
            break;
        default:
            out += ch;
        }
    }
    return out;
}

bool csvNeedsQuotes(QStringView text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // Only these four characters cause quoting; leading spaces or semicolons do not.
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n')
            return true;
    }
    return false;
}

QString csvField(QStringView text)
{
    if (!csvNeedsQuotes(text))
        return text.toString();
    QString out;
    out.reserve(text.size() + 4);
    out += u'"';
    for (const QChar ch : text) {
        // Each inner quote is doubled; for example, a"b becomes "a""b".
        if (ch == u'"')
            out += u'"';
        out += ch;
    }
    out += u'"';
    return out;
}

} // namespace zz::exp::Escape

namespace basCommon
{

QString ConvertColorToHtmlColor(int32_t colour)
{
    const uint32_t v = uint32_t(colour);
    // Red is the low byte and the top byte is ignored. For example, 255 gives "#FF0000" and
    // 0xFF0000 gives "#0000FF".
    const uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
    return QStringLiteral("#%1%2%3")
        .arg(r, 2, 16, QLatin1Char('0'))
        .arg(g, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace basCommon
