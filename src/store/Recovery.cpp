// CatalogFile's recovery when a catalogue is opened: a journal found beside
// it is rolled back, or, where it cannot be trusted to undo this file's last
// change, kept aside under a name of its own for the user to decide on. Only
// the file a journal was written for acts on it (fateOf, below); any other
// that finds it leaves it as it is.
#include "store/CatalogFile.h"

#include "store/CatalogFileInternal.h"
#include "store/Journal.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/WorkNames.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace zz::store {

using namespace catalog_io;

namespace {
// A disk that keeps neither lasting numbers nor birth times, for tests.
bool s_noLastingIds = false;

// A descriptor closed when it goes (-1: none).
struct OwnedFd
{
    int fd = -1;
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

void CatalogFile::setNoLastingIds(bool none) { s_noLastingIds = none; }

namespace catalog_io {
uint64_t lastingNumber(int fd) noexcept
{
    struct statfs fs {};
    struct stat st {};
    if (s_noLastingIds || ::fstatfs(fd, &fs) != 0 || ::fstat(fd, &st) != 0)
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
bool bornAt(int fd, statx_timestamp &t) noexcept
{
    struct statx sx {};
    if (s_noLastingIds || ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return false;
    t = sx.stx_btime;
    return true;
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

// The journal's head read from `fd` and parsed (false: no head of a journal).
bool readJournalHead(int fd, journal::Contents &contents)
{
    char head[journal::kHeadSize];
    return journal::parse(head, int64_t(readFirst(fd, head, sizeof head)), contents);
}

// The old length a journal's head at `fd` names (0 where it names none that
// reads whole): what its bound is taken from.
int64_t headOldLength(int fd)
{
    journal::Contents contents;
    return readJournalHead(fd, contents) ? contents.head.oldLength : 0;
}

// The journal open as `jfd` (`st` its status), read whole and parsed:
// false where it is no journal that reads whole. A read that fails or falls
// short throws: the part it returned would pass for a journal a power cut
// tore. For a viewer (`viewing`) the last journal read is kept for as long
// as it stays as it was (its number, length, times and head): a window that
// views a file beside a long journal reads it once, not at every view.
bool readWhole(int jfd, const struct stat &st, journal::Contents &out, bool viewing, const QString &source)
{
    struct Kept
    {
        uint64_t dev = 0, ino = 0;
        int64_t size = -1, mtimeNs = 0, ctimeNs = 0;
        QByteArray head;
        bool valid = false;
        journal::Contents contents;
    };
    static Kept kept;
    QByteArray head(qsizetype(std::min<int64_t>(st.st_size, journal::kHeadSize)), Qt::Uninitialized);
    if (viewing) {
        readExact(jfd, head.data(), head.size(), 0, QString(), source);
        if (kept.size == int64_t(st.st_size) && kept.dev == uint64_t(st.st_dev) && kept.ino == uint64_t(st.st_ino)
            && kept.mtimeNs == nsOf(st.st_mtim) && kept.ctimeNs == nsOf(st.st_ctim) && kept.head == head) {
            out = kept.contents;
            return kept.valid;
        }
    }
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    readExact(jfd, bytes.data(), bytes.size(), 0, QString(), source);
    out = journal::Contents{};
    const bool valid = journal::parse(bytes.constData(), bytes.size(), out);
    kept = Kept{};
    if (viewing)
        kept = Kept{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), nsOf(st.st_mtim),
                    nsOf(st.st_ctim), head, valid, out};
    return valid;
}

// What tells the file open as `fd` exactly as it stands now, beside the
// journal salted `salt`: its length and every byte, the times of its last
// write and of its last change of any kind (which every other program's
// write, cut, copy or rename moves on), and where the disk keeps them its
// lasting number and birth time. A change whose undo the disk failed notes
// it (noteLeft) with the journal it keeps: the next opening that finds the
// file so knows what it holds for the store's own loss. Throws what a read
// throws.
QByteArray leftPrint(int fd, uint64_t salt)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throwFileError(errno, QStringLiteral("CatalogFile.open"), QString());
    QCryptographicHash h(QCryptographicHash::Sha256);
    const auto add = [&h](int64_t v) {
        char b[8];
        qToLittleEndian<int64_t>(v, b);
        h.addData(QByteArrayView(b, 8));
    };
    add(int64_t(salt));
    add(int64_t(st.st_size));
    add(int64_t(st.st_mtim.tv_sec));
    add(int64_t(st.st_mtim.tv_nsec));
    add(int64_t(st.st_ctim.tv_sec));
    add(int64_t(st.st_ctim.tv_nsec));
    add(int64_t(lastingNumber(fd)));
    statx_timestamp born{};
    if (bornAt(fd, born)) {
        add(int64_t(born.tv_sec));
        add(int64_t(born.tv_nsec));
    }
    QByteArray run;
    for (int64_t at = 0; at < int64_t(st.st_size); at += run.size()) {
        run.resize(qsizetype(std::min<int64_t>(int64_t(st.st_size) - at, int64_t(1) << 20)));
        readExact(fd, run.data(), run.size(), at, QString(), QStringLiteral("CatalogFile.open"));
        h.addData(run);
    }
    return h.result().left(16).toHex();
}

// How a file stands to the one a journal was written for, by what it is
// rather than by what it holds.
enum class Proof {
    Same,    // that very file: the lasting number the journal names, made before it
    Another, // plainly another: another lasting number, made no earlier than
             // the journal (a file's own journal is made after it, by a change
             // of it), or stamped on another line than the one the journal names
    Unknown, // nothing tells
};

Proof proofOf(int fd, int jfd, const journal::Contents &contents, const char *head, int64_t length)
{
    const uint64_t number = contents.head.fileNumber;
    const uint64_t now = lastingNumber(fd);
    if (number != 0 && now != 0 && number != now)
        return Proof::Another;
    // Compared in the file system's own clock, whose steps are coarse: a
    // file made in the journal's step was made beside it, not before it.
    // (A number is given again once its file is deleted.)
    statx_timestamp file{}, made{};
    if (bornAt(fd, file) && bornAt(jfd, made)
        && (file.tv_sec > made.tv_sec || (file.tv_sec == made.tv_sec && file.tv_nsec >= made.tv_nsec)))
        return Proof::Another;
    if (number != 0 && now != 0)
        return Proof::Same;
    // The line every change of a file keeps: another catalogue, and a new
    // one, carry their own (an empty file and one no change stamped, none).
    const uint32_t line = journal::stampLine(head, std::clamp<int64_t>(length, 0, journal::kHeaderSize));
    if (contents.head.markLine != 0 && line != 0 && line != contents.head.markLine)
        return Proof::Another;
    return Proof::Unknown;
}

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

// The file open as `fd` judged against a journal: by its own length and its
// header read whole (a read that fails or falls short is no header: a
// journal of a change begun on an empty file would match the nothing it
// returned), and by the last byte below the old length the journal knows,
// where the file reaches it. Throws what a read throws.
struct Judgement
{
    journal::Judged judged = journal::Judged::NotTheLast;
    // The old length and every original: nothing of the change (never told
    // of a torn journal, which may have lost blocks).
    bool holdsNone = false;
    int64_t length = 0;
    char atWitness = 0;
    char head[journal::kHeaderSize] = {};
    bool holdsPart() const
    {
        return judged == journal::Judged::Cut || (judged == journal::Judged::Belongs && !holdsNone);
    }
};

Judgement judgeFile(int fd, const QString &path, const journal::Contents &contents, uint64_t ino,
                    const QString &journalPath)
{
    Judgement j;
    j.length = readHeader(fd, j.head, path, QStringLiteral("CatalogFile.open"));
    if (contents.witnessAt >= 0 && contents.witnessAt < j.length)
        readExact(fd, &j.atWitness, 1, contents.witnessAt, path, QStringLiteral("CatalogFile.open"));
    // A header of zeros beside a journal of a change that left no witness
    // of the old end (journal::judge): the disk lost the header's block
    // alone where the bytes the change kept nothing of still read as it
    // found them (zeros), so that the undo gives the file back whole, and
    // every block past the header's that it kept, holding bytes, still holds
    // bytes (its own or the change's). Zeros put under the name, or a cut
    // the change's writes lengthened again, leave zeros there too; a file
    // whose whole content lay in the header's block shows nothing either way.
    bool lostAlone = false;
    const int64_t have = std::clamp<int64_t>(j.length, 0, journal::kHeaderSize);
    const bool headZeros = contents.head.version >= 4 && !contents.torn && have > 0
                           && j.length >= contents.head.oldLength && allZeros(j.head, have);
    if (headZeros && contents.witnessAt < 0 && contents.head.oldLength > journal::kBlockSize) {
        const auto zeros = [](const QByteArray &b) { return allZeros(b.constData(), b.size()); };
        lostAlone = true;
        QByteArray run;
        for (auto [lo, hi] : journal::unkept(contents)) {
            for (; lostAlone && lo < hi; lo += run.size()) {
                run.resize(qsizetype(std::min<int64_t>(hi - lo, int64_t(1) << 20)));
                readExact(fd, run.data(), run.size(), lo, path, QStringLiteral("CatalogFile.open"));
                lostAlone = zeros(run);
            }
        }
        for (const journal::Entry &e : contents.entries) {
            if (!lostAlone)
                break;
            if (e.offset < journal::kBlockSize || zeros(e.bytes))
                continue;
            run.resize(e.bytes.size());
            readExact(fd, run.data(), run.size(), e.offset, path, QStringLiteral("CatalogFile.open"));
            lostAlone = !zeros(run);
        }
    }
    // Or the change's own undo, failed by the disk, noted the file as it
    // left it (noteLeft), and the file is still exactly so: its header's
    // zeros are that loss, not another program's.
    if (!lostAlone && headZeros && !journalPath.isEmpty()) {
        const QByteArray noted = leftNoted(journalPath);
        lostAlone = !noted.isEmpty() && noted == leftPrint(fd, contents.head.salt);
    }
    j.judged = journal::judge(contents, j.head, j.length, ino, j.atWitness, lostAlone);
    j.holdsNone = j.judged == journal::Judged::Belongs && !contents.torn && asFound(fd, path, contents);
    return j;
}

// What stands under the name beside which a journal found by another name
// was written.
enum class Name {
    Free,    // nothing: the file left it
    Holder,  // a file in the middle of that change too, not proven another, or one that cannot be read to tell
    Another, // a file in the middle of that change too, proven another
    Other,   // a file that holds nothing of it (another, a copy from before it), no file, or the
             // journal was set aside for its own file by the one under that name
};

Name nameOf(const QString &journalPath, const journal::Contents &contents, int jfd)
{
    if (!journalPath.endsWith(journalSuffix()))
        return Name::Other;
    const QByteArray catalogue = QFile::encodeName(catalogueOfJournal(journalPath));
    struct stat there {};
    if (::lstat(catalogue.constData(), &there) != 0)
        return errno == ENOENT ? Name::Free : Name::Holder;
    if (!S_ISREG(there.st_mode))
        return Name::Other;
    const OwnedFd owned{::open(catalogue.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    const int fd = owned.fd;
    if (fd < 0)
        return Name::Holder;
    try {
        const Judgement j = judgeFile(fd, QString(), contents, uint64_t(there.st_ino), journalPath);
        if (!j.holdsPart())
            return Name::Other;
        return proofOf(fd, jfd, contents, j.head, j.length) == Proof::Another ? Name::Another : Name::Holder;
    } catch (const ZError &) {
        return Name::Holder;
    }
}

// What an opening does with a journal it found.
enum class Act {
    Apply,      // undone into the file (a cut one mended, a torn one as far as it reads)
    Remove,     // that very file's, which holds nothing of it: nothing undone
    Aside,      // not applied: set aside
    Skip,       // found by another name, holding nothing of it: left; the file opens
    LeftBehind, // found by another name, its name free: left; no writable open
    Copy,       // found by another name by a proven copy while the file under that
                // name holds part too: left; no writable open
};

struct Facts
{
    bool byName = true;
    bool newer = false; // a later version's journal: not read further
    bool valid = false;
    int64_t journalSize = 0;
    Judgement judgement;
    Proof proof = Proof::Unknown;
    Name name = Name::Free; // found elsewhere
};

// A journal's fate, the one table every caller asks (the opening, the
// search through markers, and the look before a file is discarded): what
// is done, and whether the journal is the file's own, so that it goes once
// that is done (removed; set aside, it keeps its marker only where it reads
// whole, for a copy that may hold part of its change). Not its own, it
// stays for the file it was written for: set aside with its marker leading
// there where it lies beside this file's name, else left where it lies. It
// is the file's own only where proven so, and never while a file the
// opening judged still holds part of its change. Where nothing tells two
// files apart, nothing is removed: a lost marker (a copy of the folder that
// skipped links, a journal of an earlier build) tells nothing either, for
// the file it was written for may lie renamed beside it, and finds it by
// the marker its setting aside makes again. Kept aside so, a file in its
// folder that holds part of its change finds it still, by its line, and it
// is applied only into a file that still holds part of its change.
//
//   found      it holds of the change       proof / name             act          own
//   by name    (no journal whole)           -                        Aside        empty, not another
//   by name    part                         -                        Apply        same
//   by name    not part                     another file             Aside        -
//   by name    cut by another program       -                        Apply        same
//   by name    none                         that very file           Remove       yes
//   by name    of another state, emptied    that very file           Aside        yes
//   by name    none, another state          not told                 Aside        -
//   elsewhere  none, another state          -                        Skip         -
//   elsewhere  part (or cut)                name free                LeftBehind   -
//   elsewhere  part (or cut)                a proven copy, the
//                                           name's file holds part   Copy         -
//   elsewhere  part (or cut)                name's file holds part   Apply        -
//   elsewhere  part (or cut)                any other                Apply        same
struct Fate
{
    Act act;
    bool own = false;
    // Undone, the journal stays because the file under its name holds part
    // of its change too.
    bool alsoHeld = false;
};

Fate fateOf(const Facts &f)
{
    const journal::Judged judged = f.judgement.judged;
    const bool own = f.proof == Proof::Same;
    if (f.byName) {
        if (!f.valid)
            return {Act::Aside, f.journalSize == 0 && f.proof != Proof::Another};
        if (judged == journal::Judged::Belongs && !f.judgement.holdsNone)
            return {Act::Apply, own};
        if (f.proof == Proof::Another)
            return {Act::Aside};
        if (judged == journal::Judged::Cut)
            return {Act::Apply, own};
        if (f.proof == Proof::Same)
            return {judged == journal::Judged::Belongs ? Act::Remove : Act::Aside, true};
        return {Act::Aside};
    }
    if (!f.valid || !f.judgement.holdsPart())
        return {Act::Skip};
    if (f.name == Name::Free)
        return {Act::LeftBehind};
    if (f.name == Name::Holder && f.proof == Proof::Another)
        return {Act::Copy};
    if (f.name == Name::Holder || f.name == Name::Another)
        return {Act::Apply, false, true};
    return {Act::Apply, own};
}

// A read of a journal that failed or fell short.
struct JournalUnread
{
    int32_t number;
    QString why;
};

// The facts fateOf() decides by, one reader for every caller: the journal
// open as `jfd` (at `journalPath`) read whole into `contents`, never longer
// than a journal of the file open as `fd` may be (a part would pass for a
// journal a power cut tore), the file judged against it by its header read
// whole, its proof, and for one found by another name whose change the file
// holds part of, what stands under that name. A later version's journal is
// only told. A read of the journal that fails throws JournalUnread; one of
// the file throws what the read throws, naming `file`.
Facts readFacts(int fd, int jfd, const QString &journalPath, bool byName, uint64_t ino, const QString &file,
                journal::Contents &contents, bool viewing = false)
{
    Facts f;
    f.byName = byName;
    struct stat st {}, now {};
    if (::fstat(jfd, &st) != 0)
        throw JournalUnread{errnoToNumber(errno), QString::fromLocal8Bit(std::strerror(errno))};
    f.journalSize = int64_t(st.st_size);
    const int64_t length = ::fstat(fd, &now) == 0 ? int64_t(now.st_size) : 0;
    try {
        if (S_ISREG(st.st_mode) && st.st_size >= journal::kMarkSize) {
            char mark[journal::kMarkSize];
            readExact(jfd, mark, journal::kMarkSize, 0, QString(), QStringLiteral("CatalogFile.open"));
            if ((f.newer = journal::ofNewerVersion(mark, journal::kMarkSize)))
                return f;
        }
        if (S_ISREG(st.st_mode) && st.st_size <= journalBound(length, headOldLength(jfd)))
            f.valid = readWhole(jfd, st, contents, viewing, QStringLiteral("CatalogFile.open"));
    } catch (const ZError &e) {
        throw JournalUnread{e.number(), e.description()};
    }
    if (f.valid)
        f.judgement = judgeFile(fd, file, contents, ino, journalPath);
    else
        f.judgement.length = readHeader(fd, f.judgement.head, file, QStringLiteral("CatalogFile.open"));
    f.proof = proofOf(fd, jfd, contents, f.judgement.head, f.judgement.length);
    if (!byName && f.judgement.holdsPart())
        f.name = nameOf(journalPath, contents, jfd);
    return f;
}

// A file that a journal found by another name keeps from changes (LeftBehind,
// Copy) until that name's file undoes it or the file has that name.
[[noreturn]] void refuseKeptFrom(Act act, const QString &path, const QString &journalPath)
{
    throwRefused(act == Act::Copy ? Refused::JournalOfAnotherFile : Refused::JournalLeftBehind,
                 zz::err::PathFileAccess, {path, journalPath, catalogueOfJournal(journalPath)},
                 QStringLiteral("CatalogFile.open"));
}

// A write lock on the journal open as `jfd` (through a second open of it
// for writing), held while an opening judges and acts on it, as a change
// holds it while it lives: another opening that finds it meanwhile takes
// it for busy. -1 where it cannot be opened so (locks that fail hold
// nothing either); -2 where another holds it.
int holdJournal(int jfd)
{
    const std::string self = "/proc/self/fd/" + std::to_string(jfd);
    const int fd = ::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (!lockJournal(fd)) {
        ::close(fd);
        return -2;
    }
    return fd;
}
} // namespace

namespace {
// Whether the file open as `fd` (`length` bytes, its header lost as zeros),
// another file than the one the journal open as `jfd` was written for, may
// be a copy of that file taken after its change was cut off: it holds part
// of that change as an opening judges it, or all of the file the change
// found lay in the block the disk lost, so nothing in it tells: all of it
// lies there too, or past it lie bytes a write left (the change's, growing
// a new catalogue), not zeros alone. What cannot be read is not.
bool mayBeACopy(int fd, int jfd, const QString &journalPath, const QString &path, int64_t length)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    try {
        journal::Contents contents;
        const Facts f = readFacts(fd, jfd, journalPath, false, uint64_t(st.st_ino), path, contents);
        if (!f.valid || f.newer)
            return false;
        if (f.judgement.holdsPart())
            return true;
        if (contents.head.oldLength > journal::kBlockSize || contents.head.oldLength > length || contents.torn)
            return false;
        if (length <= journal::kBlockSize)
            return true;
        QByteArray run;
        for (int64_t at = journal::kBlockSize; at < length; at += run.size()) {
            run.resize(qsizetype(std::min<int64_t>(length - at, int64_t(1) << 16)));
            readExact(fd, run.data(), run.size(), at, path, QStringLiteral("CatalogFile.open"));
            if (!allZeros(run.constData(), run.size()))
                return true;
        }
        return false;
    } catch (const JournalUnread &) {
        return false;
    } catch (const ZError &) {
        return false;
    }
}
} // namespace

namespace catalog_io {
QStringList journalsInFolderOf(int fd, const QString &path, bool kept, bool proven)
{
    QStringList out;
    char head[journal::kHeaderSize] = {};
    int64_t length = 0;
    try {
        length = readHeader(fd, head, path, QStringLiteral("CatalogFile.open"));
    } catch (const ZError &) {
        return out;
    }
    const QFileInfo own(journal::pathFor(CatalogFile::realPath(path)));
    const QString suffix = journalSuffix();
    const QString pattern = QStringLiteral("*") + suffix + (kept ? QStringLiteral(".kept*") : QString());
    const QStringList names = own.dir().entryList({pattern}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        // Its own name's journals are found there by name.
        if (name == own.fileName() || catalogueOfJournal(name) == catalogueOfJournal(own.fileName()))
            continue;
        const QString candidate = own.dir().filePath(name);
        const OwnedFd jfd{
            ::open(QFile::encodeName(candidate).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
        struct stat st {};
        if (jfd.fd < 0 || ::fstat(jfd.fd, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        journal::Contents contents;
        if (!readJournalHead(jfd.fd, contents))
            continue;
        const Proof proof = proofOf(fd, jfd.fd, contents, head, length);
        if (proof == Proof::Same || (!proven && proof == Proof::Unknown))
            out << candidate;
        else if (!proven && proof == Proof::Another && mayBeACopy(fd, jfd.fd, candidate, path, length))
            out << candidate;
    }
    return out;
}
} // namespace catalog_io

bool CatalogFile::rollBackOnDisk(const std::vector<Saved> &saved, int64_t oldLength, bool lengthen, Found *found,
                                 bool leaveIntact, std::optional<uint64_t> journalSalt)
{
    const QString source = QStringLiteral("CatalogFile.rollback");
    // What the undo's writes leave to check goes with it; what the change
    // wrote comes back (the undo's own blocks are read back by asLeft).
    struct Forget
    {
        CatalogFile &f;
        std::map<int64_t, std::pair<int32_t, size_t>> written;
        ~Forget()
        {
            f.m_left.head.clear();
            f.m_left.lastInPlace = f.m_left.lastAtEnd = f.m_left.untouched = Sample{};
            f.m_left.written = std::move(written);
        }
    } forget{*this, std::move(m_left.written)};
    // The header's block last, as a change writes it: another program's copy
    // landing inside any write before it shows another header, and one
    // landing inside the header's own write shows the blocks put back
    // before it holding other bytes, never a file this undo left.
    std::vector<const Saved *> order;
    for (const Saved &s : saved)
        order.push_back(&s);
    std::stable_partition(order.begin(), order.end(), [](const Saved *s) { return s->offset != 0; });
    // The bytes at each block put back as the undo found them (their
    // digest), and the length: what a disk that answers a write and loses it
    // gives back, as it does zeros.
    std::vector<size_t> was(saved.size());
    // A change's undo leaves a block that reads back as its original within
    // the file's length unwritten: a write the disk answers and loses there
    // would wipe the only copy of it where no journal holds one (a change of
    // the header alone), and a write that failed whole leaves it intact.
    std::vector<bool> intact(saved.size());
    int64_t foundLength = 0;
    QByteArray now;
    const auto read = [&](const Saved &s) {
        now.fill('\0', s.bytes.size());
        for (int64_t got = 0; got < now.size();) {
            const ssize_t n = catalog_io::readPage(m_fd, now.data() + got, size_t(now.size() - got), off_t(s.offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throwFileError(errno, source, m_path);
            if (n == 0)
                break; // past the end: zeros
            got += n;
        }
        return blockDigest(now.constData(), now.size());
    };
    // One pass: the file as the caller found it (checked just before), then
    // as each write of the undo leaves it, asked as before every write of a
    // change (asLeft): its length, its first bytes and the block written
    // last. Another program's copy or cut landing between two writes stops
    // the undo there, its file left as it is.
    const auto pass = [&](Found &f) {
        m_synced = false;
        forgetDurable();
        m_zerosFrom = m_zerosTo = 0;
        char head[journal::kHeaderSize] = {};
        m_left.length = foundLength = readHeader(m_fd, head, m_path, source);
        m_left.head = QByteArray(head, qsizetype(std::min<int64_t>(m_left.length, journal::kHeaderSize)));
        m_left.headBefore.clear();
        m_left.lengthBefore = -1;
        m_left.witness = m_left.lastInPlace = m_left.lastAtEnd = m_left.pending = m_left.untouched = Sample{};
        m_left.written.clear();
        for (size_t i = 0; i < saved.size(); ++i) {
            was[i] = read(saved[i]);
            intact[i] = leaveIntact && now == saved[i].bytes && saved[i].offset + saved[i].bytes.size() <= foundLength;
        }
        // What tells a copy landing inside the header's write from a cut.
        noteUntouched(m_left.length, saved);
        for (const Saved *s : order) {
            if (intact[size_t(s - saved.data())])
                continue;
            iovec v{const_cast<char *>(s->bytes.constData()), size_t(s->bytes.size())};
            if (!writeChecked(&v, 1, s->offset, Write::Bytes, &f))
                return false;
        }
        // The old length, put back through the same check.
        if ((m_left.length > oldLength || lengthen) && m_left.length != oldLength
            && !writeChecked(nullptr, 0, oldLength, Write::Bytes, &f))
            return false;
        syncFile(m_fd, "CatalogFile.rollback");
        // Synced, then read back whole before the journal may go: every block
        // put back and the old length.
        return asLeft(true, &f);
    };
    // Read back otherwise than the pass left it, with every block put back
    // holding its own bytes, zeros, or the bytes the pass found there, at a
    // length the pass found or left, and some block not its own: the disk
    // lost a write it answered.
    const auto lostByDisk = [&] {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            return false;
        const int64_t length = int64_t(st.st_size);
        if (length != foundLength && length != oldLength && length != m_left.length)
            return false;
        bool lost = false;
        for (size_t i = 0; i < saved.size(); ++i) {
            const size_t digest = read(saved[i]);
            if (now == saved[i].bytes)
                continue;
            lost = true;
            if (digest != was[i] && !std::all_of(now.cbegin(), now.cend(), [](char c) { return c == 0; }))
                return false;
        }
        return lost;
    };
    Found f = Found::AsLeft;
    // (A write read back at once as zeros or as the bytes it found is the
    // disk's loss too.)
    const auto lost = [&] { return f == Found::Lost || lostByDisk(); };
    // A change's undo notes beside its journal how it left the file when
    // the disk fails it: nothing but this undo wrote it since the check
    // before its last write, and the next opening that finds it still so
    // undoes the change from the journal, whatever the disk left of the
    // undo's bytes. An opening's undo of a journal notes so too: the note
    // the change left tells the file as the change's undo left it, no
    // longer as this one does.
    const auto noteIt = [&] {
        if (m_journalFd < 0 && !journalSalt)
            return;
        try {
            noteLeft(m_journalPath, leftPrint(m_fd, journalSalt ? *journalSalt : m_salt));
        } catch (...) {
            // Unnoted, the next opening judges the file as it finds it.
        }
    };
    // A pass whose call fails (a sync the disk refuses after it lost the
    // write) leaves the file so too.
    const auto lostInPass = [&] {
        try {
            return !pass(f) && lost();
        } catch (...) {
            noteIt();
            throw;
        }
    };
    if (lostInPass()) {
        // Once more, whole, and read back again; lost again, or failing, the
        // disk's own error, the journal kept for the next opening.
        if (lostInPass()) {
            noteIt();
            throwFileError(EIO, source, m_path);
        }
    }
    if (found)
        *found = f;
    return f == Found::AsLeft;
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

QString CatalogFile::keepAside(const QByteArray &journalNative, StoreNotice::Journal what, int32_t entries,
                               int64_t oldLength, int64_t cutTo, int64_t lost, bool forOwner, bool tell)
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
    if (kept.isEmpty())
        throwFileError(EEXIST, QStringLiteral("CatalogFile.open"), m_journalPath);
    // One whose head never reached the disk names no line: its marker is
    // named by the file's own (a change of it made it).
    uint32_t line = journalMarkLine(m_journalPath);
    if (line == 0) {
        char head[journal::kHeaderSize] = {};
        try {
            const int64_t n = readHeader(m_fd, head, QString(), QStringLiteral("CatalogFile.open"));
            line = journal::stampLine(head, std::min<int64_t>(n, journal::kHeaderSize));
        } catch (const ZError &) {
        }
    }
    const QByteArray keptNative = QFile::encodeName(kept);
    if (forOwner) {
        // Kept for the file it may be of, which finds it by its marker: the
        // marker leads to the new name first, then the journal takes it, so
        // an opening that follows the marker meanwhile finds the journal
        // still under its own name (a marker that leads to a kept name not
        // there yet is read so), never nothing. A marker that cannot be led
        // there keeps the journal where its markers lead. Where none leads
        // to it any more (lost with a copy that skipped links), one is made
        // (where every slot is another journal's, it is kept without).
        const bool marked = journalMarked(m_journalPath, line);
        const int e = marked ? remarkJournal(m_journalPath, kept, line) : markKeptJournal(m_journalPath, kept, line);
        if (e != 0 && (marked || e != EEXIST)) {
            remarkJournal(kept, m_journalPath, line);
            throwFileError(e, QStringLiteral("CatalogFile.open"), m_journalPath);
        }
        if (::rename(journalNative.constData(), keptNative.constData()) != 0) {
            const int e = errno;
            remarkJournal(kept, m_journalPath, line);
            throwFileError(e, QStringLiteral("CatalogFile.open"), m_journalPath);
        }
        forgetLeft(m_journalPath);
    } else {
        if (::rename(journalNative.constData(), keptNative.constData()) != 0)
            throwFileError(errno, QStringLiteral("CatalogFile.open"), m_journalPath);
        // Kept aside, it is no journal of a change any more: its marker goes.
        unmarkJournal(m_journalPath, line);
    }
    // It may hold the catalogue's bytes: no one reads it who may not read
    // the catalogue (a journal of an older build was made 0644).
    struct stat cat {};
    if (::fstat(m_fd, &cat) == 0)
        ::chmod(keptNative.constData(), cat.st_mode & 0777);
    syncFolder(m_journalPath);
    // Put aside because another program's file stood there: the refusal
    // that comes with it is the one box the user gets.
    if (what == StoreNotice::Journal::MetOther || !tell)
        return kept;
    StoreNotice notice(StoreNotice::Kind::JournalKeptAside, m_path, kept);
    notice.journal = what;
    notice.entries = entries;
    notice.oldLength = oldLength;
    notice.cutTo = cutTo;
    notice.lost = lost;
    host().notice(notice);
    return kept;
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
    const QString own = m_journalPath;
    if (!journalPath.isEmpty())
        m_journalPath = journalPath;
    // A writer reads the journal only under the change lock: read before it,
    // the journal may be of a change that ends, and is reported done, while
    // the lock is waited for. A viewer reads it under its shared lock, and
    // follows the file's marker to one under another name as a writer does.
    const bool writer = !m_readOnly;
    if (!writer && journalPath.isEmpty() && nothingUnder(own)) {
        const std::optional<QString> elsewhere
            = journalUnderAnotherName(m_fd, m_path, m_left.length, m_dev, m_ino, {}, true);
        if (!elsewhere)
            return;
        m_journalPath = *elsewhere;
    }
    // One found by another name that went meanwhile, or that another
    // opening is acting on, is looked for again (set aside for its own
    // file, its marker leads there), for about two seconds at most.
    for (int round = 0;; ++round) {
        bool byName = m_journalPath == own;
        if (!byName && m_journalPath.endsWith(journalSuffix())) {
            // Beside a name of this same file (a second hard link).
            byName = nameLeadsTo(catalogueOfJournal(m_journalPath), m_dev, m_ino).value_or(false);
        }
        // No journal, nothing to undo: a writer, which holds the writer's
        // lock, is the only one that could make one here, so this needs no
        // change lock (which would keep the writing window waiting on every
        // window reading). The name itself: a link there that leads nowhere
        // is no journal either, and is judged (refused) as anything else
        // under the name is.
        if (writer && byName && nothingUnder(m_journalPath))
            return;
        if (writer)
            m_state.exclude(m_fd, m_path);
        bool done = false;
        try {
            done = recoverLocked(byName);
        } catch (...) {
            if (writer)
                m_state.release(m_fd);
            throw;
        }
        if (writer)
            m_state.release(m_fd);
        if (done)
            break;
        if (round >= 100)
            throwHeld(Held::ChangeLive, m_path, QStringLiteral("CatalogFile.open"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!nothingUnder(own)) {
            m_journalPath = own;
            continue;
        }
        const std::optional<QString> again
            = journalUnderAnotherName(m_fd, m_path, m_left.length, m_dev, m_ino, {}, !writer);
        if (!again)
            break;
        m_journalPath = *again;
    }
    // What the journal's judgement left is this process's own state of the
    // file from now on.
    if (writer)
        noteSeenIfUnknown(true);
}

std::optional<QString> CatalogFile::journalUnderAnotherName(int fd, const QString &path, int64_t length, uint64_t dev,
                                                            uint64_t ino, const QStringList &formerNames, bool viewing)
{
    // Only where nothing lies under the file's own journal name: a journal
    // there is judged as ever, and so is anything else (a link that leads
    // nowhere too), as the opening judges it.
    const QString ownJournal = journal::pathFor(realPath(path));
    if (!nothingUnder(ownJournal))
        return std::nullopt;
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
                // A journal set aside for its own file: its marker leads to
                // the kept name a moment before the journal takes it.
                const QString bare = catalogueOfJournal(*led) + journalSuffix();
                if (bare != *led && ::lstat(QFile::encodeName(bare).constData(), &there) == 0)
                    candidates << bare;
                else // its journal is gone: it leads nowhere any more, and goes
                    ::unlink(QFile::encodeName(marker).constData());
            }
        }
    }
    // And beside it under another name that nothing leads from (a copy of
    // the pair taken after the crash, the file itself moved in beside it):
    // found by the line and by what the file holds. Only the file proven
    // the journal's own is undone from it; any other holding part of its
    // change is kept from changes, the journal left as it is.
    // Set aside too: one whose marker was lost (a copy of the folder that
    // skipped links) still keeps a copy holding part of its change.
    QStringList beside = journalsInFolderOf(fd, path, false, false) + journalsInFolderOf(fd, path, true, false);
    for (const QString &c : std::as_const(candidates))
        beside.removeAll(c);
    candidates << beside;
    candidates.removeDuplicates();
    candidates.removeAll(ownJournal);
    std::optional<QString> here;
    for (const QString &candidate : candidates) {
        if (candidate.endsWith(journalSuffix())) {
            // Beside a name of this same file (a second hard link), it is
            // the file's own, judged as one beside it.
            struct stat there {};
            if (::lstat(QFile::encodeName(catalogueOfJournal(candidate)).constData(), &there) == 0
                && S_ISREG(there.st_mode) && uint64_t(there.st_dev) == dev && uint64_t(there.st_ino) == ino) {
                if (!here)
                    here = candidate;
                continue;
            }
        }
        const OwnedFd owned{
            ::open(QFile::encodeName(candidate).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
        const int jfd = owned.fd;
        if (jfd < 0)
            continue;
        journal::Contents contents;
        Facts f;
        try {
            f = readFacts(fd, jfd, candidate, false, ino, path, contents, viewing);
        } catch (const JournalUnread &) {
            continue;
        }
        const Act act = fateOf(f).act;
        if (act == Act::Apply && f.proof != Proof::Same && !viewing && beside.contains(candidate))
            throwRefused(Refused::JournalBesideUnproven, zz::err::PathFileAccess,
                         {path, candidate, catalogueOfJournal(candidate)}, QStringLiteral("CatalogFile.open"));
        // A viewer reads through what keeps a writer from changes.
        if (act == Act::Apply || (viewing && (act == Act::LeftBehind || act == Act::Copy))) {
            if (!here)
                here = candidate;
            continue;
        }
        if (act == Act::LeftBehind || act == Act::Copy)
            refuseKeptFrom(act, path, candidate);
    }
    return here;
}

bool CatalogFile::recoverLocked(bool byName)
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
        // One found by another name that went meanwhile is looked for again.
        if (errno == ENOENT)
            return byName;
        throw errno == ELOOP ? notAJournal() : unreadableErrno(errno);
    }
    const OwnedFd owned{jfd};
    if (!plain)
        throw notAJournal();
    // The live journal of a change another process is writing: the file
    // under this name was put there after that change began (its own
    // catalogue was renamed away). It is that process's, and stays. One
    // found by another name may be another opening's, acting on it now.
    const JournalHold hold = journalHold(jfd);
    if (hold == JournalHold::Live) {
        if (m_readOnly)
            return true; // not this file's: the file under the name is whole
        if (!byName)
            return false;
        throwHeld(Held::ChangeLive, m_path, QStringLiteral("CatalogFile.open"));
    }
    // Where the journal's lock cannot be asked about, only the writer that
    // made the lock file knows that no other writer's change is live (every
    // writer there makes one first): nothing is judged on a guess about the
    // process that wrote the journal.
    if (hold == JournalHold::Unknown && !m_readOnly && !(m_writerLock && m_writerLock->byLockFile()))
        throwRefused(Refused::JournalUndecidable, zz::err::PathFileAccess, {m_path, m_journalPath},
                     QStringLiteral("CatalogFile.open"));
    // Held while this opening judges it and acts on it, as a live change
    // holds it: another opening that finds it meanwhile waits, then looks
    // again, never judging it half set aside.
    OwnedFd holding;
    if (!m_readOnly) {
        holding.fd = holdJournal(jfd);
        if (holding.fd == -2) {
            if (!byName)
                return false;
            throwHeld(Held::ChangeLive, m_path, QStringLiteral("CatalogFile.open"));
        }
    }
    journal::Contents contents;
    Facts f;
    try {
        f = readFacts(m_fd, jfd, m_journalPath, byName, m_ino, QString(), contents, m_readOnly);
    } catch (const JournalUnread &e) {
        throw unreadable(e.number, e.why);
    } catch (const ZError &e) {
        // The file's header read whole too, or nothing is undone or kept
        // aside on it.
        throw refusal(Refused::HeaderUnreadable, e.number(), {m_path, m_journalPath, e.description()},
                      QStringLiteral("CatalogFile.open"));
    }
    // A later version's journal: what it undoes, and how, is that version's
    // to say. The file is viewed as it is, never changed here (a change
    // would be laid over a half-written one), and the journal stays.
    if (f.newer) {
        if (m_readOnly)
            return true;
        throwRefused(Refused::JournalNewer, zz::err::PathFileAccess, {m_path, m_journalPath},
                     QStringLiteral("CatalogFile.open"));
    }
    const Fate fate = fateOf(f);
    const Act act = fate.act;
    const int64_t length = f.judgement.length;
    const char atWitness = f.judgement.atWitness;
    switch (act) {
    case Act::Skip:
        return true;
    case Act::LeftBehind:
    case Act::Copy:
        // A viewer shows the file as the journal would give it back.
        if (m_readOnly)
            break;
        refuseKeptFrom(act, m_path, m_journalPath);
    case Act::Aside: {
        // A journal that undoes nothing this file can trust: its head never
        // reached the disk whole (cut off before the file was touched), it
        // is damaged, or it was written for another file or for this one as
        // it was before changes made since. A viewer leaves it where it is.
        if (m_readOnly)
            return true;
        using J = StoreNotice::Journal;
        const bool emptied = f.valid && length == 0 && contents.head.oldLength > 0;
        const J what = !f.valid                                     ? (f.journalSize == 0 ? J::Empty : J::Damaged)
                       : f.proof == Proof::Another                  ? J::OfAnotherFile
                       : emptied                                    ? J::FileEmpty
                       : f.judgement.judged == journal::Judged::Belongs ? J::HeldNothing
                       : contents.torn                              ? J::TornTail
                                                                    : J::NotTheLast;
        // One that reads whole keeps its marker, its own file's too: a copy
        // taken after the crash may hold part of its change, and finds it
        // there as it would have under its own name.
        keepAside(native, what, 0, emptied ? contents.head.oldLength : -1, -1, -1, f.valid);
        return true;
    }
    case Act::Remove:
        if (m_readOnly)
            return true;
        break;
    case Act::Apply:
        break;
    }
    // Cut only above the last witness of the old end (the byte still
    // there): every byte the cut took is one the journal holds or a zero,
    // so the undo gives back the file before the change whole, its length
    // included. A journal torn after its head may have lost blocks that
    // witness passed over, and is not taken for whole.
    const bool cut = f.judgement.judged == journal::Judged::Cut;
    // Undone into a file not proven its own, it stays for the file it was
    // written for: set aside for it where it lies beside this file's name,
    // left where it lies beside another.
    const bool own = fate.own;
    const bool wholeAgain = cut && !m_readOnly && !contents.torn && length < contents.head.oldLength
                            && (contents.witnessAt < 0
                                || (contents.witnessAt < length && atWitness == contents.witness));
    if (cut && !wholeAgain) {
        mendCut(native, contents, length,
                contents.witnessAt >= 0 && contents.witnessAt < length && atWitness != contents.witness, !own);
        return true;
    }
    // Bytes after the last entry that reads whole: the end of a journal a
    // power cut tore, or damage. What reads is undone; the rest is kept.
    const bool torn = contents.torn;
    // A file with the old length and every original the journal holds has
    // nothing of the change: none of it reached the file. Nothing is
    // undone, and the user is told so.
    const bool reached = act != Act::Remove;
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
        return true;
    }
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        throwRefused(Refused::FolderNotWritable, zz::err::PermissionDenied, {m_path, folder},
                     QStringLiteral("CatalogFile.open"));
    // This process holds the writer's lock (or the lock file) and the
    // change lock, so the change is nobody's live one.
    forgetWritten();
    QString stays;
    try {
        if (Found found = Found::AsLeft;
            reached && !rollBackOnDisk(saved, oldLength, wholeAgain, &found, false, contents.head.salt)) {
            if (found == Found::Other)
                setJournalAsideOverOther();
            refuseUndoOverOther(m_path);
        }
        if (torn) {
            keepAside(native, StoreNotice::Journal::UndonePart, int32_t(contents.entries.size()), -1, -1, -1, !own);
        } else if (!own) {
            stays = byName ? keepAside(native, StoreNotice::Journal::OfAnotherFile, 0, -1, -1, -1, true, false)
                           : m_journalPath;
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
    m_length = m_left.length = m_flushedLength = oldLength;
    if (!torn) {
        StoreNotice notice(reached ? StoreNotice::Kind::JournalUndone : StoreNotice::Kind::JournalNotReached, m_path,
                           stays);
        if (contents.head.began > 0)
            notice.when = QDateTime::fromMSecsSinceEpoch(contents.head.began);
        if (fate.alsoHeld)
            notice.heldBy = catalogueOfJournal(m_journalPath);
        notice.another = f.proof == Proof::Another;
        host().notice(notice);
    }
    return true;
}

void CatalogFile::mendCut(const QByteArray &journalNative, journal::Contents &contents, int64_t length,
                          bool witnessGone, bool forOwner)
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
        lost = 0;
        for (const auto &[lo, hi] : journal::unkept(contents))
            lost += std::max<int64_t>(0, std::min(hi, end) - std::max(lo, length));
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
    m_length = m_left.length = m_flushedLength = oldLength;
    keepAside(journalNative, StoreNotice::Journal::CutByOther, int32_t(saved.size()), oldLength, cutTo, lost, forOwner);
}


CatalogFile::JournalBeside CatalogFile::journalOfDiscarded(const QString &path, bool remove)
{
    // Judged as an opening of the file under the journal's own name judges
    // it (fateOf), and gone only where that file acts on it as its own.
    // What cannot be read or told keeps it.
    const QString file = realPath(path);
    const QString journalPath = journal::pathFor(file);
    const QByteArray jnative = QFile::encodeName(journalPath);
    struct stat named {};
    if (::lstat(jnative.constData(), &named) != 0)
        return errno == ENOENT ? JournalBeside::Nothing : JournalBeside::Stays;
    if (!S_ISREG(named.st_mode))
        return JournalBeside::Stays;
    OwnedFd jfd, fd, holding;
    jfd.fd = ::open(jnative.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (jfd.fd < 0)
        return errno == ENOENT ? JournalBeside::Nothing : JournalBeside::Stays;
    fd.fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {}, jst {};
    // The file goes only with its one name: under another, it lives on, and
    // so does its change.
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1
        || ::fstat(jfd.fd, &jst) != 0 || !S_ISREG(jst.st_mode))
        return JournalBeside::Stays;
    // A change that lives, or an opening acting on it now.
    if (journalHold(jfd.fd) == JournalHold::Live)
        return JournalBeside::Stays;
    holding.fd = holdJournal(jfd.fd);
    if (holding.fd == -2)
        return JournalBeside::Stays;
    journal::Contents contents;
    Facts f;
    try {
        f = readFacts(fd.fd, jfd.fd, journalPath, true, uint64_t(st.st_ino), QString(), contents);
    } catch (...) {
        return JournalBeside::Stays;
    }
    if (f.newer)
        return JournalBeside::Stays;
    // Gone only as the opening would act on it as the file's own: applied,
    // removed, or set aside without its marker (a change cut off before its
    // journal's first write, made beside that file or before it).
    const Fate fate = fateOf(f);
    const bool goes = fate.own && (fate.act == Act::Apply || fate.act == Act::Remove || fate.act == Act::Aside);
    if (!goes)
        return JournalBeside::Stays;
    if (!remove)
        return JournalBeside::Goes;
    uint32_t line = f.valid ? contents.head.markLine : 0;
    if (line == 0)
        line = journal::stampLine(f.judgement.head, std::clamp<int64_t>(f.judgement.length, 0, journal::kHeaderSize));
    if (doRemove(jnative.constData()) != 0 && errno != ENOENT)
        return JournalBeside::Stays;
    unmarkJournal(journalPath, line);
    try {
        syncFolder(journalPath);
    } catch (const ZError &) {
        // Durability only: a removal that does not last brings back a
        // journal its file's own removal leaves beside no file.
    }
    return JournalBeside::Goes;
}

} // namespace zz::store
