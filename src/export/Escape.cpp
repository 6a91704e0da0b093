#include "export/Escape.h"

namespace zz::exp::Escape
{

namespace
{
    void appendRef(QString &out, char32_t code)
    {
        out += QLatin1String("&#x");
        out += QString::number(uint32_t(code), 16).toUpper();
        out += u';';
    }
    bool xmlForbidden(char32_t c)
    {
        return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF
            || (c >= 0xD800 && c <= 0xDFFF);
    }
} // namespace

QString xml(QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            switch (u) {
            case u'&':
                out += QLatin1String("&amp;");
                break;
            case u'<':
                out += QLatin1String("&lt;");
                break;
            case u'>':
                out += QLatin1String("&gt;");
                break;
            case u'\'':
                out += QLatin1String("&apos;");
                break;
            case u'"':
                out += QLatin1String("&quot;");
                break;
            case u'\r':
                out += QLatin1String("&#xD;");
                break;
            default:
                if (!xmlForbidden(u))
                    out += ch;
            }
            continue;
        }
        char32_t code = u;
        if (ch.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(ch, text[i + 1]);
            ++i;
        }
        if (!xmlForbidden(code))
            appendRef(out, code);
    }
    return out;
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
    const uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
    return QStringLiteral("#%1%2%3")
        .arg(r, 2, 16, QLatin1Char('0'))
        .arg(g, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace basCommon
