#pragma once
// A private-profile ini file ("[Section]" lines, "key=value" lines), read and
// written the way the program's ini files expect: section and key names
// compared without regard to case, values trimmed and one pair of enclosing
// quotes dropped, no length limit. Writing keeps every other section, key,
// comment and blank line, and the file's line ends (CR LF for a new file).

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zz {

class IniFile
{
public:
    IniFile() = default;
    explicit IniFile(QString path);

    // False when the file cannot be read (a missing file reads as empty).
    bool load();
    void parse(const QByteArray &bytes);
    // Atomic: written beside the file and renamed into place.
    bool save() const;
    QByteArray toBytes() const;

    const QString &path() const { return m_path; }
    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &def = {}) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    void remove(const QString &section, const QString &key);
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // One read or one write of a key, as the ini-file functions do it.
    static QString read(const QString &path, const QString &section, const QString &key,
                        const QString &def = {});
    static bool write(const QString &path, const QString &section, const QString &key, const QString &value);

private:
    // Index of the section's header line, -1 when absent.
    qsizetype findSection(const QString &section) const;
    // Index of the key's line within the section, -1 when absent.
    qsizetype findKey(qsizetype sectionLine, const QString &key) const;
    qsizetype sectionEnd(qsizetype sectionLine) const;

    QString m_path;
    QStringList m_lines;
    QString m_eol = QStringLiteral("\r\n");
};

} // namespace zz
