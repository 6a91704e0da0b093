#pragma once
// One zip archive's entry list, read from the central directory only (no
// extraction, no passwords). Folder entries add nothing; a file that is not a
// readable archive simply lists no entries.

#include <QtCore/QString>

#include <cstdint>
#include <vector>

class cZip
{
public:
    struct Entry {
        QString name;
        QString folder; // "\" separators, no trailing separator, empty at the top
        double size = 0;
        double packedSize = 0;
        int32_t ratio = 0;
        QString method;
        double date = 0; // OLE date, seconds dropped
        int32_t crc = 0;
        bool encrypted = false;
        bool selected = true;
    };

    QString ZipFile() const { return m_zipFile; }
    // Setting the archive empties the entry list.
    void setZipFile(const QString &path);

    // Appends the archive's entries to the list; the list is not emptied
    // first, so listing twice without setting ZipFile again doubles it.
    void Directory();

    int32_t fileCount() const { return static_cast<int32_t>(m_entries.size()); }
    QString FileName(int32_t i) const { return at(i, "cZip.FileName(GET)").name; }
    QString FileDirectory(int32_t i) const { return at(i, "cZip.FileDirectory(GET)").folder; }
    double fileSize(int32_t i) const { return at(i, "cZip.fileSize(GET)").size; }
    double FilePackedSize(int32_t i) const { return at(i, "cZip.FilePackedSize(GET)").packedSize; }
    int32_t FileCompressionRatio(int32_t i) const { return at(i, "cZip.FileCompressionRatio(GET)").ratio; }
    double fileDate(int32_t i) const { return at(i, "cZip.fileDate(GET)").date; }
    int32_t FileCRC(int32_t i) const { return at(i, "cZip.FileCRC(GET)").crc; }
    QString FileCompressionMethod(int32_t i) const { return at(i, "cZip.FileCompressionMethod(GET)").method; }
    bool FileEncrypted(int32_t i) const { return at(i, "cZip.FileEncrypted(GET)").encrypted; }
    bool FileSelected(int32_t i) const { return at(i, "cZip.FileSelected(GET)").selected; }
    void setFileSelected(int32_t i, bool value);

    // Archive-internal path of an entry ("/" separators).
    static QString ReverseSlashes(const QString &folder, const QString &name);

    // Adds one entry from its archive name ("/" or "\" separated); folder
    // entries (ending in a separator) add nothing.
    void DirectoryListAddFile(const QString &archiveName, const Entry &values);

private:
    const Entry &at(int32_t i, const char *procedure) const;

    QString m_zipFile;
    std::vector<Entry> m_entries;
};

namespace basZip
{
// Splits "a\b\c.txt" into folder "a\b" and name "c.txt".
void ParseFileFolder(const QString &path, QString &folder, QString &name);
// Text name of a zip compression method.
QString MethodName(int method);
} // namespace basZip
