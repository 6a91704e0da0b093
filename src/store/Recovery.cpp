// CatalogFile's recovery when a catalogue is opened: a journal found beside
// it is rolled back, or, where it cannot be trusted to undo this file's last
// change, kept aside under a name of its own for the user to decide on.
#include "store/CatalogFile.h"

#include "store/CatalogFileInternal.h"
#include "store/Journal.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/WorkNames.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace zz::store {

using namespace catalog_io;

namespace catalog_io {
uint64_t lastingNumber(int fd) noexcept
{
    struct statfs fs {};
    struct stat st {};
    if (::fstatfs(fd, &fs) != 0 || ::fstat(fd, &st) != 0)
        return 0;
    // File systems whose numbers live in the file system itself, never
    // given out afresh at a mount.
    switch (uint64_t(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 too
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case 0x2fc12fc1: // ZFS
    case 0x3153464a: // JFS
    case REISERFS_SUPER_MAGIC:
        return uint64_t(st.st_ino);
    default:
        return 0;
    }
}
} // namespace catalog_io

namespace {
// How long a journal at most is that a file of `length` bytes, changed by
// a change that found it `oldLength` bytes long, may have: each block of the
// file at most once, and a header at most once for each. Anything longer is
// not one of ours, and is not read into memory. The file's length alone is
// no bound: another program may have cut it since.
int64_t journalBound(int64_t length, int64_t oldLength)
{
    const int64_t blocks = std::max(length, oldLength) / journal::kBlockSize + 2;
    return journal::kHeadSize + blocks * (journal::kBlockSize + journal::kEntryHeadSize)
           + blocks * (journal::kHeaderSize + journal::kEntryHeadSize);
}

// The old length a journal's head at `fd` names (0 where it names none that
// reads whole): what its bound is taken from.
int64_t headOldLength(int fd)
{
    char head[journal::kHeadSize];
    int64_t got = 0;
    while (got < int64_t(sizeof head)) {
        const ssize_t n = ::pread(fd, head + got, sizeof head - size_t(got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    journal::Contents contents;
    return journal::parse(head, got, contents) ? contents.head.oldLength : 0;
}

// Whether the file open as `fd` is plainly not the one the change of the
// journal open as `jfd` was written to: another inode number on a file
// system that keeps them, or a file made no earlier than the journal (a
// file's own journal is made after it, by a change of it). Never a reason to
// keep a file from its journal: only to keep the journal for its own file.
bool plainlyAnother(int fd, int jfd, const journal::Contents &contents)
{
    const uint64_t number = contents.head.fileNumber;
    const uint64_t now = lastingNumber(fd);
    if (number != 0 && now != 0 && number != now)
        return true;
    // Compared in the file system's own clock, whose steps are coarse: a
    // file made in the journal's step was made beside it, not before it.
    const auto born = [](int at, statx_timestamp &t) {
        struct statx sx {};
        if (::statx(at, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
            return false;
        t = sx.stx_btime;
        return true;
    };
    statx_timestamp file{}, made{};
    if (!born(fd, file) || !born(jfd, made))
        return false;
    return file.tv_sec > made.tv_sec || (file.tv_sec == made.tv_sec && file.tv_nsec >= made.tv_nsec);
}
} // namespace

bool CatalogFile::rollBackOnDisk(const std::vector<Saved> &saved, int64_t oldLength, bool lengthen, Found *found)
{
    m_synced = false;
    forgetDurable();
    m_zerosFrom = m_zerosTo = 0;
    // The file as the caller found it (checked just before), then as each
    // write of the undo leaves it, asked as before every write of a change
    // (asLeft): its length, its first bytes and the block written last.
    // Another program's copy or cut landing between two writes stops the
    // undo there, its file left as it is.
    char head[journal::kHeaderSize] = {};
    const QString source = QStringLiteral("CatalogFile.rollback");
    m_diskLength = readHeader(m_fd, head, m_path, source);
    m_diskHead = QByteArray(head, qsizetype(std::min<int64_t>(m_diskLength, journal::kHeaderSize)));
    m_witness = m_lastInPlace = m_lastAtEnd = m_pending = m_untouched = Sample{};
    // What the undo's writes leave to check goes with it; what the change
    // wrote comes back (the undo's own blocks are read back by asLeft).
    struct Forget
    {
        CatalogFile &f;
        std::map<int64_t, std::pair<int32_t, size_t>> written;
        ~Forget()
        {
            f.m_diskHead.clear();
            f.m_lastInPlace = f.m_untouched = Sample{};
            f.m_written = std::move(written);
        }
    } forget{*this, std::move(m_written)};
    m_written.clear();
    // The header's block last, as a change writes it: another program's copy
    // landing inside any write before it shows another header, and one
    // landing inside the header's own write shows the blocks put back
    // before it holding other bytes, never a file this undo left.
    std::vector<const Saved *> order;
    for (const Saved &s : saved)
        order.push_back(&s);
    std::stable_partition(order.begin(), order.end(), [](const Saved *s) { return s->offset != 0; });
    // What tells a copy landing inside the header's write from a cut.
    noteUntouched(m_diskLength, saved);
    for (const Saved *s : order) {
        if (!asLeft(false, found))
            return false;
        writeAll(m_fd, s->bytes.constData(), s->bytes.size(), s->offset, m_path);
        // The first bytes now: zeros in a gap the write left, its own over
        // them.
        m_diskLength = std::max<int64_t>(m_diskLength, s->offset + s->bytes.size());
        QByteArray now = m_diskHead.leftJustified(qsizetype(std::min<int64_t>(m_diskLength, journal::kHeaderSize)),
                                                  '\0', true);
        for (int64_t i = s->offset; i < std::min<int64_t>(s->offset + s->bytes.size(), now.size()); ++i)
            now[qsizetype(i)] = s->bytes[qsizetype(i - s->offset)];
        m_diskHead = now;
        m_lastInPlace = Sample{s->offset, s->bytes};
        if (s->offset % journal::kBlockSize == 0 && s->bytes.size() <= journal::kBlockSize)
            m_written[s->offset >> journal::kBlockBits]
                = {int32_t(s->bytes.size()), blockDigest(s->bytes.constData(), s->bytes.size())};
    }
    if (!asLeft(false, found))
        return false;
    const int64_t length = m_diskLength;
    const int64_t end = (length > oldLength || lengthen) ? oldLength : length;
    if (end != length && doTruncate(m_fd, off_t(oldLength)) != 0)
        throwFileError(errno, source, m_path);
    syncFile(m_fd, "CatalogFile.rollback");
    // Synced, then read back whole before the journal may go: every block
    // put back and the old length.
    m_diskLength = end;
    m_diskHead = m_diskHead.leftJustified(qsizetype(std::min<int64_t>(end, journal::kHeaderSize)), '\0', true);
    if (m_lastInPlace.at + m_lastInPlace.bytes.size() > end)
        m_lastInPlace = Sample{};
    if (m_untouched.at + m_untouched.bytes.size() > end)
        m_untouched = Sample{};
    return asLeft(true, found);
}

QString CatalogFile::newerJournalBeside(const QString &path)
{
    const QString journalPath = journal::pathFor(realPath(path));
    // Never waits on what is not a plain file (a FIFO under the name).
    const int fd = doOpen(QFile::encodeName(journalPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return QString();
    struct stat st {};
    char mark[journal::kMarkSize];
    bool newer = false;
    try {
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= journal::kMarkSize) {
            readExact(fd, mark, journal::kMarkSize, 0, journalPath, QStringLiteral("CatalogFile.open"));
            newer = journal::ofNewerVersion(mark, journal::kMarkSize);
        }
    } catch (const ZError &) {
        // Not told here: the opening meets it.
    }
    ::close(fd);
    return newer ? journalPath : QString();
}

void CatalogFile::keepAside(const QByteArray &journalNative, StoreNotice::Journal what, int32_t entries,
                            int64_t oldLength, int64_t cutTo, int64_t lost)
{
    // Never deleted: it may be all that is left of a change, and the user
    // decides. The first free name of "<journal>.kept", ".kept2", ...
    QString kept;
    for (int i = 1; i < 1000; ++i) {
        const QString name = m_journalPath + QStringLiteral(".kept") + (i > 1 ? QString::number(i) : QString());
        if (!QFileInfo::exists(name)) {
            kept = name;
            break;
        }
    }
    if (kept.isEmpty() || ::rename(journalNative.constData(), QFile::encodeName(kept).constData()) != 0)
        throwFileError(kept.isEmpty() ? EEXIST : errno, QStringLiteral("CatalogFile.open"), m_journalPath);
    // Kept aside, it is no journal of a change any more: its marker goes.
    // One of another file's change still leads that file to it. One whose
    // head never reached the disk names no line: its marker is named by the
    // file's own (a change of it made it), and goes all the same.
    uint32_t line = journalMarkLine(kept);
    if (line == 0) {
        char head[journal::kHeaderSize] = {};
        try {
            const int64_t n = readHeader(m_fd, head, QString(), QStringLiteral("CatalogFile.open"));
            line = journal::stampLine(head, std::min<int64_t>(n, journal::kHeaderSize));
        } catch (const ZError &) {
        }
    }
    if (what == StoreNotice::Journal::OfAnotherFile)
        remarkJournal(m_journalPath, kept, line);
    else
        unmarkJournal(m_journalPath, line);
    // It may hold the catalogue's bytes: no one reads it who may not read
    // the catalogue (a journal of an older build was made 0644).
    struct stat cat {};
    if (::fstat(m_fd, &cat) == 0)
        ::chmod(QFile::encodeName(kept).constData(), cat.st_mode & 0777);
    syncFolder(m_journalPath);
    StoreNotice notice(StoreNotice::Kind::JournalKeptAside, m_path, kept);
    notice.journal = what;
    notice.entries = entries;
    notice.oldLength = oldLength;
    notice.cutTo = cutTo;
    notice.lost = lost;
    host().notice(notice);
}

void CatalogFile::recoverAtOpen(const QString &journalPath)
{
    // A journal of this file beside another of its names is judged as its
    // own: by that name for as long as it is.
    struct Beside
    {
        QString &at;
        QString own;
        ~Beside() { at = own; }
    } beside{m_journalPath, m_journalPath};
    if (!journalPath.isEmpty())
        m_journalPath = journalPath;
    // A writer reads the journal only under the change lock: read before it,
    // the journal may be of a change that ends, and is reported done, while
    // the lock is waited for. A viewer reads it under its shared lock.
    const bool writer = !m_readOnly;
    // No journal, nothing to undo: a writer, which holds the writer's lock,
    // is the only one that could make one here, so this needs no change lock
    // (which would keep the writing window waiting on every window reading).
    // The name itself: a link there that leads nowhere is no journal either,
    // and is judged (refused) as anything else under the name is.
    struct stat named {};
    if (writer && ::lstat(QFile::encodeName(m_journalPath).constData(), &named) != 0 && errno == ENOENT)
        return;
    if (writer)
        m_state.exclude(m_fd, m_path);
    try {
        recoverLocked();
    } catch (...) {
        if (writer)
            m_state.release(m_fd);
        throw;
    }
    if (writer) {
        m_state.release(m_fd);
        // What the journal's judgement left is this process's own state of
        // the file from now on.
        noteSeenIfUnknown(true);
    }
}

namespace {
// The undo found the file no longer as it left it: another program wrote
// it meanwhile. Nothing more is written; the journal stays for the next
// opening to judge.
[[noreturn]] void refuseUndoOverOther(const QString &path)
{
    throwRefused(Refused::Overwritten, zz::err::PathFileAccess, {path}, QStringLiteral("CatalogFile.open"));
}

// Whether the file open as `fd` has the old length and every original the
// journal holds, byte for byte: as the change found it. What cannot be
// read is not taken for that.
bool asFound(int fd, const QString &path, const journal::Contents &contents)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || int64_t(st.st_size) != contents.head.oldLength)
        return false;
    QByteArray now;
    for (const journal::Entry &e : contents.entries) {
        now.resize(e.bytes.size());
        try {
            readExact(fd, now.data(), now.size(), e.offset, path, QStringLiteral("CatalogFile.open"));
        } catch (const ZError &) {
            return false;
        }
        if (now != e.bytes)
            return false;
    }
    return true;
}
} // namespace

std::optional<QString> CatalogFile::journalUnderAnotherName(int fd, const QString &path, int64_t length, uint64_t dev,
                                                            uint64_t ino, const QStringList &formerNames)
{
    // Only where no journal lies beside the file: one there is judged as
    // ever.
    const QString ownJournal = journal::pathFor(realPath(path));
    struct stat own {};
    if (::stat(QFile::encodeName(ownJournal).constData(), &own) == 0 || errno != ENOENT)
        return std::nullopt;
    const QString suffix = QFileInfo(journal::pathFor(QStringLiteral("x"))).fileName().mid(1);
    // Judged only on a file a change of this program stamped, by the whole
    // header read whole.
    char head[journal::kHeaderSize] = {};
    const int64_t headLength = readHeader(fd, head, path, QStringLiteral("CatalogFile.open"));
    const int64_t headBytes = std::min<int64_t>(headLength, journal::kHeaderSize);
    if (!journal::stamped(head, headBytes))
        return std::nullopt;
    // Beside a name this process had the file by (a view's), and where the
    // markers of the file's line lead: a change of it cut off under another
    // name made one beside its journal, named by what the file holds.
    QStringList candidates;
    for (const QString &name : formerNames)
        candidates << journal::pathFor(realPath(name));
    const uint32_t line = journal::stampLine(head, headBytes);
    for (int slot = 0; slot < kMarkerSlots; ++slot) {
        const QString marker = journalMarkerPath(ownJournal, line, slot);
        if (const std::optional<QString> led = markedJournal(marker)) {
            struct stat there {};
            if (::lstat(QFile::encodeName(*led).constData(), &there) == 0) {
                candidates << *led;
            } else if (errno == ENOENT) {
                // Its journal is gone: it leads nowhere any more, and goes.
                ::unlink(QFile::encodeName(marker).constData());
            }
        }
    }
    candidates.removeDuplicates();
    candidates.removeAll(ownJournal);
    std::optional<QString> here;
    for (const QString &candidate : candidates) {
        // Beside a name of this same file (a second hard link), it is the
        // file's own, judged as one beside it. Beside another file, or where
        // its catalogue left its name, it is judged against this file
        // whatever stands under that name: what it holds tells.
        const bool kept = !candidate.endsWith(suffix);
        struct stat there {};
        const QByteArray catalogue = QFile::encodeName(catalogueOfJournal(candidate));
        const bool named = ::lstat(catalogue.constData(), &there) == 0;
        if (named && S_ISREG(there.st_mode) && uint64_t(there.st_dev) == dev && uint64_t(there.st_ino) == ino) {
            if (!kept && !here)
                here = candidate;
            if (!kept)
                continue;
        }
        const int jfd = ::open(QFile::encodeName(candidate).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (jfd < 0)
            continue;
        struct Closer
        {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{jfd};
        struct stat st {};
        if (::fstat(jfd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > journalBound(length, headOldLength(jfd)))
            continue;
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        journal::Contents contents;
        try {
            readExact(jfd, bytes.data(), bytes.size(), 0, QString(), QStringLiteral("CatalogFile.open"));
        } catch (const ZError &) {
            continue;
        }
        if (!journal::parse(bytes.constData(), bytes.size(), contents))
            continue;
        char atWitness = 0;
        if (contents.witnessAt >= 0 && contents.witnessAt < headLength)
            readExact(fd, &atWitness, 1, contents.witnessAt, path, QStringLiteral("CatalogFile.open"));
        // Judged as one beside it would be: only the change this file is in
        // the middle of (cut by another program since or not). A file with
        // every byte the journal holds and the length as the change found
        // them has nothing of it to undo (nothing of the change was written,
        // or it is a copy of the file from before it), and opens.
        const journal::Judged judged = journal::judge(contents, head, headLength, ino, atWitness);
        if (judged == journal::Judged::NotTheLast || (judged == journal::Judged::Belongs && asFound(fd, path, contents)))
            continue;
        // This file is in the middle of that change. Where its name is free,
        // the file is kept from changes until it has that name again; where
        // another file took it (or the journal was kept aside as another
        // file's), it can never have it back, and the change is undone here.
        if (named || kept) {
            if (!here)
                here = candidate;
            continue;
        }
        throwRefused(Refused::JournalLeftBehind, zz::err::PathFileAccess, {path, candidate},
                     QStringLiteral("CatalogFile.open"));
    }
    return here;
}

void CatalogFile::recoverLocked()
{
    const QByteArray native = QFile::encodeName(m_journalPath);
    // Never waits on what another program put under the name (a FIFO no
    // program writes), nor follows a link: a journal is a plain file this
    // program made there.
    bool plain = false;
    const int jfd = openNoWait(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0, plain);
    // Only a journal that is not there means there is nothing to undo: one
    // that cannot be read may hold a change cut off, and the file is not
    // taken for whole.
    auto unreadable = [&](int32_t number, const QString &why) {
        return refusal(Refused::JournalUnreadable, number, {m_path, m_journalPath, why},
                       QStringLiteral("CatalogFile.open"));
    };
    auto unreadableErrno = [&](int e) { return unreadable(errnoToNumber(e), QString::fromLocal8Bit(std::strerror(e))); };
    // Nothing tells what became of the journal that was there, if any: the
    // user removes what is under the name once no change is under way.
    const auto notAJournal = [&] {
        return unreadable(zz::err::PathFileAccess,
                          QStringLiteral("it is not a plain file but a link, a folder, a pipe or a device, which "
                                         "this program never makes there"));
    };
    if (jfd < 0) {
        if (errno == ENOENT)
            return;
        throw errno == ELOOP ? notAJournal() : unreadableErrno(errno);
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{jfd};
    if (!plain)
        throw notAJournal();
    // The live journal of a change another process is writing: the file
    // under this name was put there after that change began (its own
    // catalogue was renamed away). It is that process's, and stays.
    const JournalHold hold = journalHold(jfd);
    if (hold == JournalHold::Live) {
        if (m_readOnly)
            return; // not this file's: the file under the name is whole
        throwHeld(Held::ChangeLive, m_path, QStringLiteral("CatalogFile.open"));
    }
    // Where the journal's lock cannot be asked about, only the writer that
    // made the lock file knows that no other writer's change is live (every
    // writer there makes one first): nothing is judged on a guess about the
    // process that wrote the journal.
    if (hold == JournalHold::Unknown && !m_readOnly && !(m_writerLock && m_writerLock->byLockFile()))
        throwRefused(Refused::JournalUndecidable, zz::err::PathFileAccess, {m_path, m_journalPath},
                     QStringLiteral("CatalogFile.open"));
    struct stat st {};
    if (::fstat(jfd, &st) != 0)
        throw unreadableErrno(errno);
    // A later version's journal: what it undoes, and how, is that version's
    // to say. The file is viewed as it is, never changed here (a change
    // would be laid over a half-written one), and the journal stays.
    if (S_ISREG(st.st_mode) && st.st_size >= journal::kMarkSize) {
        char mark[journal::kMarkSize];
        try {
            readExact(jfd, mark, journal::kMarkSize, 0, QString(), QStringLiteral("CatalogFile.open"));
        } catch (const ZError &e) {
            throw unreadable(e.number(), e.description());
        }
        if (journal::ofNewerVersion(mark, journal::kMarkSize)) {
            if (m_readOnly)
                return;
            throwRefused(Refused::JournalNewer, zz::err::PathFileAccess, {m_path, m_journalPath},
                         QStringLiteral("CatalogFile.open"));
        }
    }
    journal::Contents contents;
    bool valid = false;
    if (S_ISREG(st.st_mode) && st.st_size <= journalBound(m_diskLength, headOldLength(jfd))) {
        // Read whole, or not judged at all: the part a failed or short read
        // returned would pass for a journal a power cut tore.
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        try {
            readExact(jfd, bytes.data(), bytes.size(), 0, QString(), QStringLiteral("CatalogFile.open"));
        } catch (const ZError &e) {
            throw unreadable(e.number(), e.description());
        }
        valid = journal::parse(bytes.constData(), bytes.size(), contents);
    }
    bool ours = valid;
    bool cut = false;
    int64_t length = 0;
    char atWitness = 0;
    if (valid) {
        // The file judged by its own length and by its header read whole: a
        // read that fails or falls short is no header (a journal of a change
        // begun on an empty file would match the nothing it returned), and
        // nothing is undone or kept aside on it.
        char head[journal::kHeaderSize] = {};
        try {
            length = readHeader(m_fd, head, QString(), QStringLiteral("CatalogFile.open"));
        } catch (const ZError &e) {
            throw refusal(Refused::HeaderUnreadable, e.number(), {m_path, m_journalPath, e.description()},
                          QStringLiteral("CatalogFile.open"));
        }
        // The last byte below the old length that was not zero, where the
        // file still reaches it: read whole too, or nothing is judged.
        if (contents.witnessAt >= 0 && contents.witnessAt < length) {
            try {
                readExact(m_fd, &atWitness, 1, contents.witnessAt, QString(), QStringLiteral("CatalogFile.open"));
            } catch (const ZError &e) {
                throw refusal(Refused::HeaderUnreadable, e.number(), {m_path, m_journalPath, e.description()},
                              QStringLiteral("CatalogFile.open"));
            }
        }
        const journal::Judged judged = journal::judge(contents, head, length, m_ino, atWitness);
        ours = judged == journal::Judged::Belongs;
        cut = judged == journal::Judged::Cut;
    }
    // A journal whose file this plainly is not (made since the change
    // began, another number where numbers last) is never applied to it nor
    // mended into it; it is kept aside where its own file finds it, unless
    // this file is in the middle of its change (a copy of that file taken
    // then), which it undoes.
    const bool another = valid && !m_readOnly && (!ours || asFound(m_fd, m_path, contents))
                         && plainlyAnother(m_fd, jfd, contents);
    if (another) {
        keepAside(native, StoreNotice::Journal::OfAnotherFile);
        return;
    }
    // Cut only above the last witness of the old end (the byte still
    // there): every byte the cut took is one the journal holds or a zero,
    // so the undo gives back the file before the change whole, its length
    // included. A journal torn after its head may have lost blocks that
    // witness passed over, and is not taken for whole.
    const bool wholeAgain = cut && !m_readOnly && !contents.torn && length < contents.head.oldLength
                            && (contents.witnessAt < 0
                                || (contents.witnessAt < length && atWitness == contents.witness));
    if (cut && !wholeAgain) {
        mendCut(native, contents, length,
                contents.witnessAt >= 0 && contents.witnessAt < length && atWitness != contents.witness);
        return;
    }
    if (wholeAgain)
        ours = true;
    if (!ours) {
        // A journal that undoes nothing this file can trust: its head never
        // reached the disk whole (cut off before the file was touched), it
        // is damaged, or it was written for another file or for this one as
        // it was before changes made since. A viewer leaves it where it is.
        if (!m_readOnly && valid && length == 0 && contents.head.oldLength > 0)
            keepAside(native, StoreNotice::Journal::FileEmpty, 0, contents.head.oldLength);
        else if (!m_readOnly)
            keepAside(native, valid && contents.torn ? StoreNotice::Journal::TornTail
                              : valid                ? StoreNotice::Journal::NotTheLast
                              : st.st_size == 0      ? StoreNotice::Journal::Empty
                                                     : StoreNotice::Journal::Damaged);
        return;
    }
    // Bytes after the last entry that reads whole: the end of a journal a
    // power cut tore, or damage. What reads is undone; the rest is kept.
    const bool torn = contents.torn;
    // A file with the old length and every original the journal holds has
    // nothing of the change: none of it reached the file, or the file is a
    // copy of it from before. Nothing is undone, and the user is told so.
    const bool reached = torn || wholeAgain || !asFound(m_fd, m_path, contents);
    std::vector<Saved> saved;
    for (journal::Entry &e : contents.entries)
        saved.push_back({e.offset, std::move(e.bytes)});
    const int64_t oldLength = contents.head.oldLength;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (m_readOnly) {
        // Seen as it was before the change, in memory only.
        dropCache();
        m_overlay = std::move(saved);
        m_length = m_flushedLength = oldLength;
        return;
    }
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        throwRefused(Refused::FolderNotWritable, zz::err::PermissionDenied, {m_path, folder},
                     QStringLiteral("CatalogFile.open"));
    // This process holds the writer's lock (or the lock file) and the
    // change lock, so the change is nobody's live one.
    forgetWritten();
    try {
        if (Found found = Found::AsLeft; reached && !rollBackOnDisk(saved, oldLength, wholeAgain, &found)) {
            if (found == Found::Other)
                setJournalAsideOverOther();
            refuseUndoOverOther(m_path);
        }
        if (torn) {
            keepAside(native, StoreNotice::Journal::UndonePart, int32_t(contents.entries.size()));
        } else {
            if (doRemove(native.constData()) != 0 && errno != ENOENT)
                throwFileError(errno, QStringLiteral("CatalogFile.open"), m_journalPath);
            unmarkJournal(m_journalPath, contents.head.markLine);
            syncFolder(m_journalPath);
        }
    } catch (const ZError &e) {
        if (refusedReason(e) == Refused::Overwritten)
            throw;
        throwRefused(Refused::UndoFailed, e.number(), {m_path, e.description()},
                     QStringLiteral("CatalogFile.open"));
    }
    dropCache();
    m_overlay.clear();
    m_length = m_diskLength = m_flushedLength = oldLength;
    if (!torn) {
        StoreNotice notice(reached ? StoreNotice::Kind::JournalUndone : StoreNotice::Kind::JournalNotReached, m_path);
        if (contents.head.began > 0)
            notice.when = QDateTime::fromMSecsSinceEpoch(contents.head.began);
        host().notice(notice);
    }
}

void CatalogFile::mendCut(const QByteArray &journalNative, journal::Contents &contents, int64_t length,
                          bool witnessGone)
{
    // Another program cut the file below its length before the change while
    // the change was written (and its writes may have lengthened it again),
    // below a byte the journal does not hold. Whatever the journal holds is
    // the file's own from before the change, and goes back, the old length
    // too; what the cut took beyond it reads as zeros, so the journal, which
    // could not give the file back whole, is kept aside.
    const int64_t oldLength = contents.head.oldLength;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        throwFileError(errno, QStringLiteral("CatalogFile.open"), m_path);
    // Never past where the file ends now, should it have been cut again.
    length = std::min<int64_t>(length, int64_t(st.st_size));
    if (m_readOnly) {
        // Seen so, in memory only, and no longer than the file is on disk
        // (a view reads nothing past it); the journal stays where it is.
        const int64_t kept = std::min(length, oldLength);
        std::vector<Saved> below;
        for (journal::Entry &e : contents.entries)
            if (e.offset < kept)
                below.push_back({e.offset, e.bytes.left(qsizetype(std::min<int64_t>(e.bytes.size(), kept - e.offset)))});
        dropCache();
        m_overlay = std::move(below);
        m_length = m_flushedLength = kept;
        return;
    }
    // Of what the cut took, the bytes no block of the journal holds up to
    // the last witness (past it they were zeros; a torn journal vouches for
    // nothing past the cut): those could not be brought back.
    // A witness below the file's end that is gone: the file was cut lower
    // still and lengthened again, and where is not known. So too where the
    // file ends at the end of a block the change wrote in place: that write
    // may have lengthened it again over a lower cut.
    const bool mayHide = std::any_of(contents.entries.begin(), contents.entries.end(), [&](const journal::Entry &e) {
        return e.offset < length && e.offset + e.bytes.size() == length;
    });
    const int64_t cutTo = length < oldLength && !witnessGone && !mayHide ? length : -1;
    int64_t lost = -1;
    if (cutTo >= 0) {
        const int64_t end = contents.torn ? oldLength : std::min(oldLength, std::max(length, contents.witnessAt + 1));
        std::vector<std::pair<int64_t, int64_t>> held;
        for (const journal::Entry &e : contents.entries)
            held.push_back({e.offset, e.offset + e.bytes.size()});
        std::sort(held.begin(), held.end());
        lost = 0;
        int64_t at = length;
        for (const auto &[lo, hi] : held) {
            if (at >= end)
                break;
            if (hi <= at)
                continue;
            lost += std::max<int64_t>(0, std::min(lo, end) - at);
            at = std::max(at, hi);
        }
        lost += std::max<int64_t>(0, end - at);
    }
    std::vector<Saved> saved;
    for (journal::Entry &e : contents.entries)
        saved.push_back({e.offset, e.bytes});
    const QString folder = QFileInfo(m_path).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        throwRefused(Refused::FolderNotWritable, zz::err::PermissionDenied, {m_path, folder},
                     QStringLiteral("CatalogFile.open"));
    // On disk before the journal goes aside: cut off between the two, the
    // next opening finds the same file and puts back the same bytes.
    forgetWritten();
    try {
        if (Found found = Found::AsLeft; !rollBackOnDisk(saved, oldLength, true, &found)) {
            if (found == Found::Other)
                setJournalAsideOverOther();
            refuseUndoOverOther(m_path);
        }
    } catch (const ZError &e) {
        if (refusedReason(e) == Refused::Overwritten)
            throw;
        throwRefused(Refused::UndoFailed, e.number(), {m_path, e.description()}, QStringLiteral("CatalogFile.open"));
    }
    dropCache();
    m_overlay.clear();
    m_length = m_diskLength = m_flushedLength = oldLength;
    keepAside(journalNative, StoreNotice::Journal::CutByOther, int32_t(saved.size()), oldLength, cutTo, lost);
}

} // namespace zz::store
