/*
 * Keeps an ini file as its raw text lines, so every lookup scans them and every edit touches one
 * line, leaving the rest as read. load or parse fills the lines and notes the line end. value,
 * setValue and remove find the header with findSection, bound the section with sectionEnd and look
 * for the key with findKey. save or toBytes joins the lines again with the noted line end, and
 * read and write wrap one load, one access and, for write, a save.
 */
#include "platform/IniFile.h"

#include "platform/TextCodec.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>

namespace zz {

namespace {

// "[Name]" (blanks allowed around) gives Name; anything else the null text.
QString sectionName(const QString &line)
{
    const QString t = line.trimmed();
    // A line without a '[' first, or without any ']', is not a header; text after the first ']' is
    // ignored.
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return {};
    // Blanks inside the brackets are trimmed, so "[ Main ]" names Main.
    return t.mid(1, close - 1).trimmed();
}

bool isComment(const QString &t)
{
    // Applied to trimmed lines, so an indented ';' or '#' line is a comment too.
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::load()
{
    m_lines.clear();
    QFile f(m_path);
    // A missing file loads as an empty ini, so setValue followed by save creates it.
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    parse(f.readAll());
    return true;
}

void IniFile::parse(const QByteArray &bytes)
{
    QString text = decodeText(bytes);
    // A leading byte-order mark would otherwise stick to the first line and hide its section name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // LF is kept only when the text has LF and no CR LF at all; a file with any CR LF, or a single
    // line with no line end, is written back with CR LF.
    m_eol = text.contains(QLatin1Char('\n')) && !text.contains(QLatin1String("\r\n")) ? QStringLiteral("\n")
                                                                                     : QStringLiteral("\r\n");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_lines = text.split(QLatin1Char('\n'));
    // "a\n" splits into "a" and "", and without this removal toBytes would write "a\n\n", adding a
    // blank line on every save.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast(); // the final line end
}

QByteArray IniFile::toBytes() const
{
    QString text;
    for (const QString &l : m_lines)
        text += l + m_eol;
    return encodeText(text);
}

bool IniFile::save() const
{
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(toBytes());
    return f.commit();
}

qsizetype IniFile::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString name = sectionName(m_lines[i]);
        // The first matching header wins, so keys of a later section with the same name are never
        // read or written.
        if (!name.isNull() && sameName(name, section))
            return i;
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype sectionLine) const
{
    qsizetype i = sectionLine + 1;
    // A section runs until the next header line or the end of the file.
    while (i < m_lines.size() && sectionName(m_lines[i]).isNull())
        ++i;
    return i;
}

qsizetype IniFile::findKey(qsizetype sectionLine, const QString &key) const
{
    const qsizetype end = sectionEnd(sectionLine);
    for (qsizetype i = sectionLine + 1; i < end; ++i) {
        const QString t = m_lines[i].trimmed();
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // eq > 0 skips lines that start with '=', and a comment such as "; a=b" is no key; the
        // first matching line in the section wins.
        if (eq > 0 && !isComment(t) && sameName(t.left(eq).trimmed(), key))
            return i;
    }
    return -1;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    const qsizetype s = findSection(section);
    return s >= 0 && findKey(s, key) >= 0;
}

QString IniFile::value(const QString &section, const QString &key, const QString &def) const
{
    const qsizetype s = findSection(section);
    const qsizetype k = s < 0 ? -1 : findKey(s, key);
    if (k < 0)
        return def;
    const QString &line = m_lines[k];
    // Everything after the first '=' is the value, so "url=a=b" gives "a=b".
    QString v = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    // Only a matching pair is dropped: "\"x\"" gives x, while "\"x'" stays as it is.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))
        && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    // A line end inside a value would start a line of its own.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Written without quotes, so blanks at either end of the value are lost on the next read.
    const QString line = key + QLatin1Char('=') + v;
    qsizetype s = findSection(section);
    if (s < 0) {
        // A new section goes at the file's end, after one blank line unless the last line is
        // already blank.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(line);
        return;
    }
    const qsizetype k = findKey(s, key);
    if (k >= 0) {
        // Replacing the whole line drops any quotes or spacing the old line had.
        m_lines[k] = line;
        return;
    }
    // After the section's last non-blank line, so blank separators stay between sections.
    qsizetype at = sectionEnd(s);
    while (at > s + 1 && m_lines[at - 1].trimmed().isEmpty())
        --at;
    m_lines.insert(at, line);
}

void IniFile::remove(const QString &section, const QString &key)
{
    const qsizetype s = findSection(section);
    const qsizetype k = s < 0 ? -1 : findKey(s, key);
    // Only the first matching line goes; the header stays even when its section is left empty.
    if (k >= 0)
        m_lines.removeAt(k);
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const QString &l : m_lines) {
        const QString name = sectionName(l);
        if (!name.isNull())
            out << name;
    }
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const qsizetype s = findSection(section);
    if (s < 0)
        return out;
    const qsizetype end = sectionEnd(s);
    for (qsizetype i = s + 1; i < end; ++i) {
        const QString t = m_lines[i].trimmed();
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // Every key line is listed, so a key that appears twice is listed twice.
        if (eq > 0 && !isComment(t))
            out << t.left(eq).trimmed();
    }
    return out;
}

QString IniFile::read(const QString &path, const QString &section, const QString &key, const QString &def)
{
    IniFile ini(path);
    if (!ini.load())
        return def;
    return ini.value(section, key, def);
}

bool IniFile::write(const QString &path, const QString &section, const QString &key, const QString &value)
{
    IniFile ini(path);
    // A file that exists but cannot be read is left as it is rather than overwritten.
    if (!ini.load())
        return false;
    ini.setValue(section, key, value);
    return ini.save();
}

} // namespace zz
