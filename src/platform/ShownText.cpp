#include "platform/ShownText.h"

namespace zz {

namespace {
const QChar kStoredBackslash(0xFF3C);

enum class Breaks { Marked, Kept };

// Appends s to out with stored backslashes as "\" and line breaks marked or
// kept; when separators is set, "\" becomes "/".
void appendShown(QString &out, QStringView s, bool separators, Breaks breaks)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (breaks == Breaks::Marked && c == QLatin1Char('\r')) {
            out += QChar(kLineBreakMark);
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (breaks == Breaks::Marked && c == QLatin1Char('\n')) {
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

bool needsChange(QStringView s, bool separators, Breaks breaks)
{
    for (const QChar c : s)
        if ((breaks == Breaks::Marked && (c == QLatin1Char('\r') || c == QLatin1Char('\n')))
            || c == kStoredBackslash || (separators && c == QLatin1Char('\\')))
            return true;
    return false;
}

QString converted(const QString &stored, bool separators, Breaks breaks)
{
    if (!needsChange(stored, separators, breaks))
        return stored;
    QString out;
    out.reserve(stored.size());
    appendShown(out, stored, separators, breaks);
    return out;
}

QString joined(const QString &nativeBase, QString rel)
{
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
} // namespace

bool showsAsStored(QStringView stored) { return !needsChange(stored, false, Breaks::Marked); }

QString shownName(const QString &stored) { return converted(stored, false, Breaks::Marked); }

QString shownOneLine(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out += QChar(kLineBreakMark);
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString shownPath(const QString &stored) { return converted(stored, true, Breaks::Marked); }

QString shownJoin(const QString &nativeBase, const QString &storedPath)
{
    return joined(nativeBase, shownPath(storedPath));
}

bool writesAsStored(QStringView stored) { return !needsChange(stored, false, Breaks::Kept); }

QString writtenName(const QString &stored) { return converted(stored, false, Breaks::Kept); }

QString writtenPath(const QString &stored) { return converted(stored, true, Breaks::Kept); }

QString writtenJoin(const QString &nativeBase, const QString &storedPath)
{
    return joined(nativeBase, writtenPath(storedPath));
}

} // namespace zz
