// The marker a change makes beside its journal: a symbolic link named by the
// catalogue file's device and inode that leads to the journal's name (where
// the file system has no such links, a small file saying it). It lets an
// opening of that file under a name it took since (a rename while the change
// was cut off) find the journal by one look instead of reading the folder.
// The journal is still judged as ever: the marker only says where to look.
#include "store/CatalogFile.h"

#include "store/CatalogFileInternal.h"
#include "store/Journal.h"
#include "store/StoreErrors.h"
#include "store/WorkNames.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::store {

namespace {
// What a marker that is a plain file says before the journal's name.
constexpr char kMarkerText[] = "Zozivo journal marker\n";
constexpr qsizetype kMarkerMax = 4096;

QString journalSuffix() { return QFileInfo(journal::pathFor(QStringLiteral("x"))).fileName().mid(1); }

CatalogFile::SymlinkCall s_symlinkCall = nullptr;
} // namespace

void CatalogFile::setSymlinkCall(SymlinkCall call) { s_symlinkCall = call; }

namespace catalog_io {

QString journalMarkerPath(const QString &journalPath, uint64_t dev, uint64_t ino)
{
    return QFileInfo(journalPath).absolutePath() + QLatin1Char('/') + journalMarkerName(dev, ino);
}

std::optional<QString> markedJournal(const QString &marker)
{
    const QByteArray native = QFile::encodeName(marker);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return std::nullopt;
    QByteArray name;
    if (S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(native.constData(), buf, sizeof buf);
        if (n <= 0 || size_t(n) >= sizeof buf)
            return std::nullopt;
        name = QByteArray(buf, qsizetype(n));
    } else if (S_ISREG(st.st_mode) && st.st_size <= kMarkerMax) {
        // Never waiting on what was put under the name since the look.
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return std::nullopt;
        char buf[kMarkerMax + 1];
        qsizetype got = 0;
        while (got < qsizetype(sizeof buf)) {
            const ssize_t n = ::pread(fd, buf + got, sizeof buf - size_t(got), off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        ::close(fd);
        const QByteArray text(buf, got);
        if (!text.startsWith(kMarkerText) || !text.endsWith('\n'))
            return std::nullopt;
        name = text.mid(qsizetype(sizeof kMarkerText - 1)).chopped(1);
    } else {
        return std::nullopt;
    }
    // Only ever a journal's name in the marker's own folder.
    const QString journal = QFile::decodeName(name);
    if (name.contains('/') || name.contains('\0') || !journal.endsWith(journalSuffix())
        || journal.size() <= journalSuffix().size())
        return std::nullopt;
    return QFileInfo(marker).absolutePath() + QLatin1Char('/') + journal;
}

void unmarkJournal(const QString &journalPath, uint64_t dev, uint64_t ino) noexcept
{
    try {
        const QString marker = journalMarkerPath(journalPath, dev, ino);
        const std::optional<QString> led = markedJournal(marker);
        if (led && QFileInfo(*led).fileName() == QFileInfo(journalPath).fileName())
            ::unlink(QFile::encodeName(marker).constData());
    } catch (...) {
    }
}

} // namespace catalog_io

using namespace catalog_io;

void CatalogFile::markJournal()
{
    const QString marker = journalMarkerPath(m_journalPath, m_dev, m_ino);
    const QByteArray native = QFile::encodeName(marker);
    const QByteArray name = QFile::encodeName(QFileInfo(m_journalPath).fileName());
    // One already there is of a change of this file that ended or was cut
    // off (this process holds the file's writer lock): its journal is gone,
    // lies beside another name the file still has, or is one this change
    // leaves judged "not the last". It leads here from now on. What is no
    // marker of ours under the name is never removed.
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (!markedJournal(marker))
            throwFileError(EEXIST, QStringLiteral("CatalogFile.journal"), marker);
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            throwFileError(errno, QStringLiteral("CatalogFile.journal"), marker);
    }
    // A link is made whole with its name: the sync of the folder after the
    // journal's makes both last.
    if ((s_symlinkCall ? s_symlinkCall : ::symlink)(name.constData(), native.constData()) == 0)
        return;
    int e = errno;
    if (e == EPERM || e == EOPNOTSUPP || e == ENOSYS) {
        // No symbolic links on this file system (FAT): a small file, synced.
        const int fd = doOpen(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const QByteArray text = QByteArray(kMarkerText) + name + '\n';
            try {
                writeAll(fd, text.constData(), text.size(), 0, marker);
                syncFile(fd, "CatalogFile.journal");
            } catch (...) {
                ::close(fd);
                ::unlink(native.constData());
                throw;
            }
            ::close(fd);
            return;
        }
        e = errno;
    }
    throwFileError(e, QStringLiteral("CatalogFile.journal"), marker);
}

} // namespace zz::store
