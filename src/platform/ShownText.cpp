/*
 * Turns catalogue text as stored into the text a window shows or an export writes. converted()
 * first asks needsChange and returns the stored string untouched when nothing would differ;
 * otherwise appendShown builds the new text. Two switches choose the form: separators turns a real
 * "\" into "/", and Breaks marks or keeps line breaks. MediumPlace works out, once, the system
 * root that a medium's stored paths hang from. placed() then joins that root with a converted
 * stored path.
 */
#include "platform/ShownText.h"

namespace zz {

namespace {
// The stored form of a "\" inside a name.
const QChar kStoredBackslash(0xFF3C);

// Marked puts kLineBreakMark in place of each line break; Kept leaves them as they are.
enum class Breaks { Marked, Kept };

// Appends s to out with stored backslashes as "\" and line breaks marked or
// kept; when separators is set, "\" becomes "/".
void appendShown(QString &out, QStringView s, bool separators, Breaks breaks)
{
    // The stored-backslash test comes before the separator test, so a name's own "\" is not turned
    // into "/". For example, stored "a\b" followed by U+FF3C and "c", with separators, gives
    // "a/b\c".
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (breaks == Breaks::Marked && c == QLatin1Char('\r')) {
            out += QChar(kLineBreakMark);
            // CR LF counts as one break, so its LF is skipped: "x\r\ny" gives x, one mark, then y.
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

// Must test exactly the characters appendShown changes. If it missed one, converted would return
// that text unchanged.
bool needsChange(QStringView s, bool separators, Breaks breaks)
{
    for (const QChar c : s)
        if ((breaks == Breaks::Marked && (c == QLatin1Char('\r') || c == QLatin1Char('\n')))
            || c == kStoredBackslash || (separators && c == QLatin1Char('\\')))
            return true;
    return false;
}

// Returning the stored string itself avoids building a copy on the common path.
QString converted(const QString &stored, bool separators, Breaks breaks)
{
    if (!needsChange(stored, separators, breaks))
        return stored;
    QString out;
    out.reserve(stored.size());
    appendShown(out, stored, separators, breaks);
    return out;
}

// A base path as this system names it: a Windows catalogue's drive letter
// dropped and its "\" taken as "/"; no "/" at the end but the root's.
QString systemBase(QString base)
{
    // "C:\data\x" loses "C:", becomes "\data\x" and, not starting with "/", turns into "/data/x".
    // A base already starting with "/" keeps any "\" as part of a name. "/mnt/" becomes "/mnt",
    // and a bare "C:" ends empty and becomes "/".
    if (base.size() >= 2 && base[1] == QLatin1Char(':') && base[0].isLetter())
        base.remove(0, 2);
    if (!base.startsWith(QLatin1Char('/')))
        base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base.isEmpty() ? QStringLiteral("/") : base;
}

// A stored path without the "\" the store keeps at either end of some.
QStringView trimmedStored(QStringView s)
{
    // "\a\b\" becomes "a\b".
    while (s.startsWith(QLatin1Char('\\')))
        s = s.mid(1);
    while (s.endsWith(QLatin1Char('\\')))
        s.chop(1);
    return s;
}

// Avoids a doubled slash: root "/" with "a" gives "/a".
QString joined(const QString &root, const QString &rel)
{
    if (rel.isEmpty())
        return root;
    return root.endsWith(QLatin1Char('/')) ? root + rel : root + QLatin1Char('/') + rel;
}
} // namespace

bool showsAsStored(QStringView stored) { return !needsChange(stored, false, Breaks::Marked); }

QString shownName(const QString &stored) { return converted(stored, false, Breaks::Marked); }

// Uses the same break rule as Breaks::Marked but leaves backslashes alone, so a free text is not
// read as a path.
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

bool writesAsStored(QStringView stored) { return !needsChange(stored, false, Breaks::Kept); }

QString writtenName(const QString &stored) { return converted(stored, false, Breaks::Kept); }

MediumPlace::MediumPlace() : m_root(QStringLiteral("/")), m_base(m_root) {}

// Worked example: base "/media/usb/photos" with first dir "photos" matches, so m_root is
// "/media/usb" and "photos\2020" places at "/media/usb/photos/2020". With an edited base
// "/mnt/other", nothing matches, so m_root is "/mnt/other" and m_top is "photos". Below is empty
// for a whole disc, so the root is the base.
MediumPlace::MediumPlace(const QString &basePath, const QString &firstDirFullName)
    : m_base(systemBase(basePath))
{
    const QStringView top = trimmedStored(firstDirFullName);
    const QString below = converted(top.toString(), true, Breaks::Kept);
    if (below.isEmpty()) {
        m_root = m_base;
    } else if (m_base.size() > below.size() && m_base.endsWith(below)
        && m_base[m_base.size() - below.size() - 1] == QLatin1Char('/')) {
        // For base "/photos", this leaves "/", which stays as is because the root keeps its one
        // slash.
        m_root = m_base.first(m_base.size() - below.size());
        if (m_root.size() > 1)
            m_root.chop(1);
    } else {
        m_root = m_base;
        m_top = top.toString();
    }
}

QString MediumPlace::placed(const QString &stored, bool marked) const
{
    QStringView s = trimmedStored(stored);
    // m_top is kept in stored form, with "\", so it is compared with the unconverted path.
    // "photos" itself places at the root, and "photos\2020" at root plus "2020".
    if (!m_top.isEmpty()) {
        if (s == m_top)
            s = {};
        else if (s.size() > m_top.size() && s.startsWith(m_top) && s[m_top.size()] == QLatin1Char('\\'))
            s = s.mid(m_top.size() + 1);
    }
    const Breaks breaks = marked ? Breaks::Marked : Breaks::Kept;
    // m_root is already in system form and only needs line breaks marked when shown.
    return joined(marked ? shownOneLine(m_root) : m_root, converted(s.toString(), true, breaks));
}

QString MediumPlace::shown(const QString &stored) const { return placed(stored, true); }
QString MediumPlace::written(const QString &stored) const { return placed(stored, false); }
QString MediumPlace::shownBase() const { return shownOneLine(m_base); }
QString MediumPlace::writtenBase() const { return m_base; }

} // namespace zz
