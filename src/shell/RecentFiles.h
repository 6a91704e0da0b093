#pragma once
// The recent-files list of the File menu, kept in section "History" under
// "HistoryMenu1" (most recent) to "HistoryMenu5". Paths are compared as exact,
// case-sensitive texts. An entry kept as a relative path (left by an earlier
// build) names a file of whatever folder the program runs in, no one file:
// it is greyed, as the start passes it over, and goes when the list is next
// stored. No widgets here: the main window shows the result.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace zz
{

class RecentFilesList
{
public:
    static constexpr int kEntries = 5;
    using FileTest = std::function<bool(const QString &path)>;

    // Puts the current catalogue first, drops entries whose file is gone or
    // that are relative, and stores the five entries (empty texts for free
    // places). Returns them.
    // An empty current path leaves the stored list untouched and returns it.
    static QStringList update(const QString &currentPath, const FileTest &fileExists);
    // The entries to show: the stored ones from the first up to the first
    // empty one, at most count.
    static QStringList shown(int count);
    // Whether a shown entry can be clicked: a plain, visible file named by
    // its absolute path.
    static bool isOpenable(const QString &path);

    static QString key(int entry) { return QStringLiteral("HistoryMenu%1").arg(entry); }
};

} // namespace zz
