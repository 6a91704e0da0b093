/*
 * Parses TOC numbers and CDDB replies and checks values before they go into a request or a path;
 * each helper works only on its arguments and keeps no state.
 */
#include "scan/cd/CddbText.h"

#include "platform/OleTypes.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <limits>

namespace zz::cd {

int32_t leadingNumber(const QString &text)
{
    qsizetype i = 0;
    // Blanks and tabs are skipped, so reading "  12.5s" starts at the 1.
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    const qsizetype digitsStart = i;
    // The code-point test limits digits to ASCII, so digits of other scripts end the number.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
    }
    // A sign alone or a lone point gives 0, while "-.5" passes and reads as -0.5.
    if (i == digitsStart || (i == digitsStart + 1 && text[digitsStart] == QLatin1Char('.')))
        return 0;
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    if (!ok)
        return 0;
    // Out-of-range numbers are clamped: a malformed TOC gives some id, no failure.
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    // Half to even: "12.5" gives 12 and "13.5" gives 14.
    return static_cast<int32_t>(roundHalfEven(std::clamp(v, lo, hi)));
}

std::vector<int32_t> tocNumbers(const QString &toc)
{
    std::vector<int32_t> numbers;
    const QString trimmed = toc.trimmed();
    if (trimmed.isEmpty())
        return numbers;
    // Splitting at single blanks makes "1  2" yield an empty piece between them, which counts as
    // 0.
    const QStringList pieces = trimmed.split(QLatin1Char(' '));
    for (const QString &piece : pieces) {
        if (numbers.size() == 100)
            break;
        numbers.push_back(leadingNumber(piece));
    }
    return numbers;
}

bool isSafeCategory(const QString &category)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    return re.match(category).hasMatch();
}

bool isSafeDiscId(const QString &discId)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    return re.match(discId).hasMatch();
}

bool isSafeHost(const QString &host)
{
    // Anchored, so the whole text must be a name and an optional port of one to five digits; no
    // slash, blank or line break gets through.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})(:[0-9]{1,5})?$"));
    return re.match(host).hasMatch();
}

bool isEmailAddress(const QString &address)
{
    static const QRegularExpression pattern(QStringLiteral("@[A-Za-z0-9,].*\\."),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(address).hasMatch();
}

QStringList splitLimited(const QString &text, QChar sep, int limit)
{
    QStringList pieces = text.split(sep);
    if (limit > 0 && pieces.size() > limit) {
        // "a b c d" with limit 2 gives "a" and "b c d"; a limit of 0 or less keeps every piece.
        const QString rest = pieces.mid(limit - 1).join(sep);
        pieces = pieces.mid(0, limit - 1);
        pieces << rest;
    }
    return pieces;
}

QStringList replyLines(const QString &reply)
{
    QStringList lines = reply.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

QString unescapeCddb(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash before anything but n, t or another backslash, or at the very end, is copied
        // as it stands.
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('n')) {
                // \n becomes CR LF, not a bare LF.
                out += QLatin1String("\r\n");
                ++i;
                continue;
            }
            if (next == QLatin1Char('t')) {
                out += QLatin1Char('\t');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace zz::cd
