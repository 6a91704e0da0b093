#include "platform/ShownText.h"

namespace zz {

namespace {
const QChar kStoredBackslash(0xFF3C);

// Appends s to out with stored backslashes and line breaks as shown; when
// separators is set, "\" becomes "/".
void appendShown(QString &out, QStringView s, bool separators)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\r')) {
            out += QChar(kLineBreakMark);
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QChar(kLineBreakMark);
        } else if (c == kStoredBackslash) {
            out += QLatin1Char('\\');
        } else if (separators && c == QLatin1Char('\\')) {
            out += QLatin1Char('/');
        } else {
            out += c;
        }
    }
}

bool needsChange(QStringView s, bool separators)
{
    for (const QChar c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == kStoredBackslash
            || (separators && c == QLatin1Char('\\')))
            return true;
    return false;
}
} // namespace

bool showsAsStored(QStringView stored) { return !needsChange(stored, false); }

QString shownName(const QString &stored)
{
    if (!needsChange(stored, false))
        return stored;
    QString out;
    out.reserve(stored.size());
    appendShown(out, stored, false);
    return out;
}

QString shownPath(const QString &stored)
{
    if (!needsChange(stored, true))
        return stored;
    QString out;
    out.reserve(stored.size());
    appendShown(out, stored, true);
    return out;
}

QString shownJoin(const QString &nativeBase, const QString &storedPath)
{
    QString rel = shownPath(storedPath);
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    if (rel.isEmpty())
        return nativeBase;
    if (nativeBase.isEmpty())
        return rel;
    if (nativeBase.endsWith(QLatin1Char('/')))
        return nativeBase + rel;
    return nativeBase + QLatin1Char('/') + rel;
}

} // namespace zz
