// What goes with a work file that a cleanup removes: its journal, where that
// is the copy's own change, and every marker that leads to that journal.
#include "store/CatalogFile.h"

#include "store/CatalogFileInternal.h"
#include "store/FileLocks.h"
#include "store/Journal.h"
#include "store/Records.h"
#include "store/WorkNames.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::store {

using namespace catalog_io;

namespace {

struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Whether the journal at `journalPath` beside the work file at `file` shows
// by its own head that it is of a change begun on a file no longer than a
// new catalogue's header, and is removed now: the file has that one name,
// and no live change or opening holds the journal. Its markers are swept
// by the caller.
bool removedAsNewCopys(const QString &file, const QString &journalPath)
{
    const QByteArray jnative = QFile::encodeName(journalPath);
    Fd jfd, fd, holding;
    jfd.fd = ::open(jnative.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    fd.fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {}, jst {};
    if (jfd.fd < 0 || fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1
        || ::fstat(jfd.fd, &jst) != 0 || !S_ISREG(jst.st_mode))
        return false;
    if (journalHold(jfd.fd) == JournalHold::Live)
        return false;
    // Held while it is judged and removed, as an opening holds it.
    const std::string self = "/proc/self/fd/" + std::to_string(jfd.fd);
    holding.fd = ::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (holding.fd >= 0 && !lockJournal(holding.fd))
        return false;
    char head[journal::kHeadSize];
    const ssize_t n = ::pread(jfd.fd, head, sizeof head, 0);
    journal::Contents contents;
    if (n < journal::kMarkSize || journal::ofNewerVersion(head, n) || !journal::parse(head, n, contents)
        || contents.head.oldLength < 0 || contents.head.oldLength > CatalogHeader::Size)
        return false;
    if (doRemove(jnative.constData()) != 0 && errno != ENOENT)
        return false;
    unmarkJournal(journalPath, contents.head.markLine);
    return true;
}

} // namespace

bool CatalogFile::discardWorkFileJournal(const QString &path)
{
    const QString file = realPath(path);
    const QString journalPath = journal::pathFor(file);
    if (journalOfDiscarded(path, true) == JournalBeside::Stays && !removedAsNewCopys(file, journalPath))
        return false;
    // A marker made before its journal's head was written, or one of a
    // line the file no longer carries (a copy takes a line of its own in
    // its change), still leads to that name, and leads nowhere now. One
    // that leads to a journal kept aside under another name of it stays.
    const QDir folder = QFileInfo(journalPath).absoluteDir();
    const QString workName = QFileInfo(file).fileName();
    for (const QString &name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        if (!isJournalMarkerName(name))
            continue;
        const QString marker = folder.filePath(name);
        const std::optional<QString> led = markedJournal(marker);
        if (led && QFileInfo(catalogueOfJournal(*led)).fileName() == workName && nothingUnder(*led) && nothingUnder(journalPath))
            ::unlink(QFile::encodeName(marker).constData());
    }
    unmarkJournal(journalPath, 0);
    try {
        syncFolder(journalPath);
    } catch (...) {
        // Durability only.
    }
    return true;
}

} // namespace zz::store
