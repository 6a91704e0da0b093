// The marker a change makes beside its journal: a symbolic link that leads
// to the journal's name (where the file system has no such links, a small
// file saying it), named by the line of the catalogue's stamps, which the
// file holds whatever name it is opened by and however its disk numbers it.
// It lets an opening of that file under another of its names (one it took
// since by a rename, or a second hard link) find the journal by a few looks
// instead of reading the folder. The journal is still judged as ever: the
// marker only says where to look.
#include "store/CatalogFile.h"

#include "store/CatalogFileInternal.h"
#include "store/Journal.h"
#include "store/StoreErrors.h"
#include "store/WorkNames.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::store {

namespace {
// What a marker that is a plain file says before the journal's name.
constexpr char kMarkerText[] = "Zozivo journal marker\n";
constexpr qsizetype kMarkerMax = 4096;

// The name of a journal without the ".kept", ".kept2", ... it took when it
// was kept aside; the name itself where it took none.
QString withoutKept(const QString &name)
{
    const qsizetype at = name.lastIndexOf(QLatin1String(".kept"));
    if (at < 0)
        return name;
    const QString number = name.mid(at + 5);
    bool ok = number.isEmpty();
    if (!ok && !number.startsWith(QLatin1Char('0')))
        number.toInt(&ok);
    return ok ? name.left(at) : name;
}

CatalogFile::SymlinkCall s_symlinkCall = nullptr;
} // namespace

void CatalogFile::setSymlinkCall(SymlinkCall call) { s_symlinkCall = call; }

namespace catalog_io {

QString journalSuffix() { return QFileInfo(journal::pathFor(QStringLiteral("x"))).fileName().mid(1); }

QString journalMarkerPath(const QString &journalPath, uint32_t line, int slot)
{
    return QFileInfo(journalPath).absolutePath() + QLatin1Char('/') + journalMarkerName(line, slot);
}

namespace {
// Where a marker that is a small file is written before it takes its name:
// the journal's own, so its writer alone (under the file's writer lock)
// ever makes or removes it.
QString markerWorkPath(const QString &journalPath) { return journalPath + QStringLiteral(".~jm"); }

// The note of how a failed undo left the file, beside its journal.
QString leftNotePath(const QString &journalPath) { return journalPath + QStringLiteral(".~left"); }

// The first `size` bytes of a file at most, or -1 when it cannot be opened;
// never waiting on what was put under the name since it was looked at.
qsizetype readStart(const QByteArray &native, char *buf, size_t size)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    const size_t got = readFirst(fd, buf, size);
    ::close(fd);
    return qsizetype(got);
}
} // namespace

size_t readFirst(int fd, char *buf, size_t size) noexcept
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, buf + got, size - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got;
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
        char buf[kMarkerMax + 1];
        const qsizetype got = readStart(native, buf, sizeof buf);
        if (got < 0)
            return std::nullopt;
        const QByteArray text(buf, got);
        if (!text.startsWith(kMarkerText) || !text.endsWith('\n'))
            return std::nullopt;
        name = text.mid(qsizetype(sizeof kMarkerText - 1)).chopped(1);
    } else {
        return std::nullopt;
    }
    // Only ever a journal's name in the marker's own folder (one kept aside
    // as another file's included).
    const QString journal = QFile::decodeName(name);
    const QString bare = withoutKept(journal);
    if (name.contains('/') || name.contains('\0') || !bare.endsWith(journalSuffix())
        || bare.size() <= journalSuffix().size())
        return std::nullopt;
    return QFileInfo(marker).absolutePath() + QLatin1Char('/') + journal;
}

namespace {
// The markers of `line` that lead to the journal at `journalPath`.
QStringList markersOf(const QString &journalPath, uint32_t line)
{
    QStringList out;
    const QString journal = QFileInfo(journalPath).fileName();
    for (int slot = 0; line != 0 && slot < kMarkerSlots; ++slot) {
        const QString marker = journalMarkerPath(journalPath, line, slot);
        const std::optional<QString> led = markedJournal(marker);
        if (led && QFileInfo(*led).fileName() == journal)
            out << marker;
    }
    return out;
}
} // namespace

void unmarkJournal(const QString &journalPath, uint32_t line) noexcept
{
    try {
        for (const QString &marker : markersOf(journalPath, line))
            ::unlink(QFile::encodeName(marker).constData());
        ::unlink(QFile::encodeName(markerWorkPath(journalPath)).constData());
    } catch (...) {
    }
    forgetLeft(journalPath);
}

void forgetLeft(const QString &journalPath) noexcept
{
    try {
        ::unlink(QFile::encodeName(leftNotePath(journalPath)).constData());
    } catch (...) {
    }
}

bool noteLeft(const QString &journalPath, const QByteArray &print) noexcept
{
    try {
        const QByteArray native = QFile::encodeName(leftNotePath(journalPath));
        // One an earlier journal of this name left names another journal's
        // print, and goes.
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            return false;
        if ((s_symlinkCall ? s_symlinkCall : ::symlink)(print.constData(), native.constData()) != 0)
            return false;
        syncFolder(journalPath);
        return true;
    } catch (...) {
        return false;
    }
}

QByteArray leftNoted(const QString &journalPath) noexcept
{
    try {
        char buf[256];
        const ssize_t n = ::readlink(QFile::encodeName(leftNotePath(journalPath)).constData(), buf, sizeof buf);
        return n > 0 && size_t(n) < sizeof buf ? QByteArray(buf, qsizetype(n)) : QByteArray();
    } catch (...) {
        return QByteArray();
    }
}

bool journalMarked(const QString &journalPath, uint32_t line) noexcept
{
    try {
        return !markersOf(journalPath, line).isEmpty();
    } catch (...) {
        return true;
    }
}

QString catalogueOfJournal(const QString &journalPath)
{
    const QString bare = withoutKept(journalPath);
    return bare.endsWith(journalSuffix()) ? bare.chopped(journalSuffix().size()) : bare;
}

int remarkJournal(const QString &journalPath, const QString &to, uint32_t line) noexcept
{
    int failed = 0;
    try {
        const QByteArray target = QFile::encodeName(QFileInfo(to).fileName());
        for (const QString &marker : markersOf(journalPath, line)) {
            const QByteArray native = QFile::encodeName(marker);
            struct stat st {};
            if (::lstat(native.constData(), &st) != 0)
                continue;
            // Made whole under a work name of the journal's, then put over the
            // marker in one step: no kill leaves the line without a marker.
            const QByteArray work = QFile::encodeName(markerWorkPath(journalPath));
            ::unlink(work.constData());
            bool made = false;
            int e = EIO;
            if (S_ISLNK(st.st_mode)) {
                made = (s_symlinkCall ? s_symlinkCall : ::symlink)(target.constData(), work.constData()) == 0;
                e = errno;
            } else {
                const int fd = doOpen(work.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                e = errno;
                if (fd >= 0) {
                    const QByteArray text = QByteArray(kMarkerText) + target + '\n';
                    try {
                        writeAll(fd, text.constData(), text.size(), 0, QString());
                        made = ::fsync(fd) == 0;
                        e = errno;
                    } catch (...) {
                        e = EIO;
                    }
                    ::close(fd);
                }
            }
            if (made && ::rename(work.constData(), native.constData()) != 0) {
                made = false;
                e = errno;
            }
            // Where it cannot be made, the marker still leads to the name
            // the journal has: the caller keeps it there.
            if (!made) {
                ::unlink(work.constData());
                if (failed == 0)
                    failed = e != 0 ? e : EIO;
            }
        }
    } catch (...) {
        if (failed == 0)
            failed = EIO;
    }
    return failed;
}

uint32_t journalMarkLine(const QString &journalPath) noexcept
{
    try {
        char head[journal::kHeadSize];
        const qsizetype got = readStart(QFile::encodeName(journalPath), head, sizeof head);
        if (got < 0)
            return 0;
        journal::Contents contents;
        return journal::parse(head, got, contents) ? contents.head.markLine : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace catalog_io

using namespace catalog_io;

bool CatalogFile::journalToJudge(const QString &path)
{
    const QString real = realPath(path);
    const QString ownJournal = journal::pathFor(real);
    struct stat there {};
    if (::lstat(QFile::encodeName(ownJournal).constData(), &there) == 0)
        return true;
    char head[journal::kHeaderSize];
    const qsizetype got = readStart(QFile::encodeName(real), head, sizeof head);
    const uint32_t line = got > 0 ? journal::stampLine(head, got) : 0;
    for (int slot = 0; line != 0 && slot < kMarkerSlots; ++slot) {
        const std::optional<QString> led = markedJournal(journalMarkerPath(ownJournal, line, slot));
        if (!led)
            continue;
        // Or the journal still under its own name, its marker leading to the
        // kept name it is about to take.
        const QString bare = catalogueOfJournal(*led) + journalSuffix();
        if (::lstat(QFile::encodeName(*led).constData(), &there) == 0
            || ::lstat(QFile::encodeName(bare).constData(), &there) == 0)
            return true;
    }
    return false;
}

QString CatalogFile::journalToKeep(const QString &path)
{
    const QString real = realPath(path);
    const QFileInfo journal(journal::pathFor(real));
    const QStringList kept = journal.dir().entryList({journal.fileName() + QStringLiteral(".kept*")},
                                                     QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    if (!kept.isEmpty())
        return journal.dir().filePath(kept.first());
    // One beside another name in its folder: proven this file's, or, where
    // the disk lost its header (zeros, no line to tell by), one nothing
    // shows is another's.
    const int fd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return QString();
    char head[journal::kHeaderSize];
    const qsizetype got = readStart(QFile::encodeName(real), head, sizeof head);
    const bool zeros = got > 0 && allZeros(head, got);
    QStringList found;
    for (const bool keptAside : {false, true})
        found << journalsInFolderOf(fd, real, keptAside, !zeros);
    ::close(fd);
    return found.value(0);
}

namespace {
// What lies under a marker's name that keeps a change from making its own
// there, in the user's words.
QString takenBy(const QString &marker, const std::optional<QString> &led)
{
    if (led)
        return QStringLiteral("the marker of a change cut off, of this catalogue or of a copy of it, whose "
                              "journal %1 is kept for the file it was written for. Removing that journal once "
                              "every copy of the catalogue has been opened lets changes go on")
            .arg(*led);
    struct stat st {};
    const bool there = ::lstat(QFile::encodeName(marker).constData(), &st) == 0;
    const QString what = !there               ? QStringLiteral("something that cannot be looked at")
                         : S_ISDIR(st.st_mode) ? QStringLiteral("a folder")
                         : S_ISLNK(st.st_mode) ? QStringLiteral("a link that leads to no journal")
                         : S_ISREG(st.st_mode) ? QStringLiteral("a file this program did not write")
                                               : QStringLiteral("a pipe or a device");
    return QStringLiteral("%1, which this program needs for the marker of a change, holds %2. Removing it lets "
                          "changes go on")
        .arg(marker, what);
}
} // namespace

void CatalogFile::markJournal(uint32_t line)
{
    const QString journalName = QFileInfo(m_journalPath).fileName();
    // Every failure is told by the catalogue: the user never chose the
    // marker's name.
    const auto fail = [&](int e) { throwFileError(e, QStringLiteral("CatalogFile.journal"), m_path); };
    QString firstTaken;
    std::optional<QString> firstLed;
    for (int slot = 0; slot < kMarkerSlots; ++slot) {
        const QString marker = journalMarkerPath(m_journalPath, line, slot);
        const QByteArray native = QFile::encodeName(marker);
        // One already there that leads to this journal's name is of a change
        // that ended or was cut off under this name (its journal was gone
        // until this change made it again); one whose journal is gone leads
        // nowhere. Both lead here from now on. One that leads to another
        // journal (of a copy of the file, which shares its line) stays, and
        // so does what is no marker of ours. One that leads to a kept name
        // not there yet, its journal still under its own (an opening killed
        // while it set it aside for its file), leads to that journal.
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0) {
            const std::optional<QString> led = markedJournal(marker);
            const bool free = led
                              && (QFileInfo(*led).fileName() == journalName
                                  || (nothingUnder(*led) && nothingUnder(catalogueOfJournal(*led) + journalSuffix())));
            if (!free) {
                if (firstTaken.isEmpty()) {
                    firstTaken = marker;
                    firstLed = led;
                }
                continue;
            }
            if (::unlink(native.constData()) != 0 && errno != ENOENT)
                fail(errno);
        } else if (errno != ENOENT) {
            fail(errno);
        }
        if (makeMarker(marker))
            return;
    }
    QStringList values{m_path, takenBy(firstTaken, firstLed), QStringLiteral("written")};
    if (const QString shown = shownAs(m_path); !shown.isEmpty())
        values << shown;
    throwRefused(Refused::FileCall, zz::err::PathFileAccess, values, QStringLiteral("CatalogFile.journal"));
}

namespace {
// Makes the marker at `marker` leading to `name` (a journal's name in the
// marker's folder): 0, made; EEXIST, another took the name since the look;
// else the system's error. A marker that is a small file is synced by
// `sync`; throws what its write or `sync` throws.
int makeMarkerLeadingTo(const QString &marker, const QString &journalPath, const QByteArray &name, const QString &file,
                        const std::function<void(int)> &sync)
{
    const QByteArray native = QFile::encodeName(marker);
    // A link is made whole with its name: the sync of the folder after the
    // journal's makes it last.
    if ((s_symlinkCall ? s_symlinkCall : ::symlink)(name.constData(), native.constData()) == 0)
        return 0;
    int e = errno;
    if (e == EEXIST || (e != EPERM && e != EOPNOTSUPP && e != ENOSYS))
        return e;
    // No symbolic links on this file system (FAT): a small file, written
    // and synced under a work name of this journal's, then given the
    // marker's name, so that no kill leaves one half made under it. What a
    // kill left under the work name is this file's writer's, and goes.
    const QByteArray work = QFile::encodeName(markerWorkPath(journalPath));
    if (::unlink(work.constData()) != 0 && errno != ENOENT)
        return errno;
    const int fd = doOpen(work.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const QByteArray text = QByteArray(kMarkerText) + name + '\n';
    try {
        writeAll(fd, text.constData(), text.size(), 0, file);
        sync(fd);
    } catch (...) {
        ::close(fd);
        ::unlink(work.constData());
        throw;
    }
    ::close(fd);
    // Never over a marker another writer made since the look.
    if (::renameat2(AT_FDCWD, work.constData(), AT_FDCWD, native.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    e = errno;
    if (e == EINVAL || e == ENOSYS) {
        // A file system that cannot rename so: the look found the name free.
        if (::rename(work.constData(), native.constData()) == 0)
            return 0;
        e = errno;
    }
    ::unlink(work.constData());
    return e;
}
} // namespace

bool CatalogFile::makeMarker(const QString &marker)
{
    const int e = makeMarkerLeadingTo(marker, m_journalPath, QFile::encodeName(QFileInfo(m_journalPath).fileName()),
                                      m_path, [this](int fd) { syncFile(fd, "CatalogFile.journal"); });
    if (e == EEXIST)
        return false;
    if (e != 0)
        throwFileError(e, QStringLiteral("CatalogFile.journal"), m_path);
    return true;
}

namespace catalog_io {
int markKeptJournal(const QString &journalPath, const QString &to, uint32_t line) noexcept
{
    try {
        const QByteArray name = QFile::encodeName(QFileInfo(to).fileName());
        for (int slot = 0; line != 0 && slot < kMarkerSlots; ++slot) {
            const QString marker = journalMarkerPath(journalPath, line, slot);
            // A slot another journal's marker holds stays so; one whose
            // journal is gone leads nowhere, and is taken.
            struct stat st {};
            if (::lstat(QFile::encodeName(marker).constData(), &st) == 0) {
                const std::optional<QString> led = markedJournal(marker);
                if (!led || !nothingUnder(*led) || !nothingUnder(catalogueOfJournal(*led) + journalSuffix()))
                    continue;
                if (::unlink(QFile::encodeName(marker).constData()) != 0 && errno != ENOENT)
                    return errno;
            } else if (errno != ENOENT) {
                return errno;
            }
            const int e = makeMarkerLeadingTo(marker, journalPath, name, QString(), [](int fd) {
                if (::fsync(fd) != 0)
                    throwFileError(errno, QStringLiteral("CatalogFile.open"), QString());
            });
            if (e != EEXIST)
                return e;
        }
        return EEXIST;
    } catch (...) {
        return EIO;
    }
}
} // namespace catalog_io

} // namespace zz::store
