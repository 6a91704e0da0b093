/*
 * Keeps the File menu's recent catalogues in five settings keys of the History section. update
 * rewrites all five keys on every call with a non-empty path, shown reads them back as a prefix
 * that stops at the first empty key, and isOpenable decides whether an entry can be clicked.
 */
#include "shell/RecentFiles.h"

#include "platform/Settings.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace zz
{

namespace
{
    const QString kSection = QStringLiteral("History");

    QString stored(int entry)
    {
        return settings().get(kSection, RecentFilesList::key(entry));
    }
} // namespace

// Example: stored A, B, A, C, D with A as the current path. The entries become A, B (the first A
// is skipped), then C (the second A is skipped), D, and finally key 6, which reads empty. After
// filtering and padding, A, B, C, D and an empty text are stored.
QStringList RecentFilesList::update(const QString &currentPath, const FileTest &fileExists)
{
    QStringList entries;
    // The five stored values come back as they are, with empties and relative paths unfiltered and
    // nothing written.
    if (currentPath.isEmpty()) {
        for (int i = 1; i <= kEntries; ++i)
            entries << stored(i);
        return entries;
    }
    entries << currentPath;
    // Every stored copy of the current path is skipped; reading may run past
    // the fifth key, which then reads as empty.
    int next = 1;
    while (entries.size() < kEntries) {
        QString value = stored(next++);
        while (value == currentPath)
            value = stored(next++);
        entries << value;
    }
    QStringList kept;
    for (const QString &e : entries) {
        // The fileExists test is called only for non-empty, absolute paths, and an entry that
        // fails any check is dropped.
        if (!e.isEmpty() && !QDir::isRelativePath(e) && fileExists(e))
            kept << e;
    }
    // Padding to five entries keeps every key written, so a dropped entry's old value cannot
    // survive in a later key.
    while (kept.size() < kEntries)
        kept << QString();
    for (int i = 1; i <= kEntries; ++i)
        settings().save(kSection, key(i), kept.at(i - 1));
    return kept;
}

QStringList RecentFilesList::shown(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i) {
        const QString path = stored(i);
        // A gap stops the list: entries stored after an empty key are not shown.
        if (path.isEmpty())
            break;
        list << path;
    }
    return list;
}

bool RecentFilesList::isOpenable(const QString &path)
{
    if (QDir::isRelativePath(path))
        return false;
    const QFileInfo fi(path);
    // The path must be absolute, an existing regular file, and not hidden.
    return fi.isFile() && !fi.isHidden();
}

} // namespace zz
