#include "store/CatalogFile.h"

#include "store/CatalogChange.h"
#include "store/CatalogFileInternal.h"
#include "store/Journal.h"
#include "store/ReadAhead.h"
#include "store/Records.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/WorkNames.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHashFunctions>
#include <QtCore/QRandomGenerator>
#include <QtCore/QtEndian>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <tuple>
#include <utility>


#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace zz::store {

constexpr size_t kWriteRun = 16;
// What a disk writes whole or not at all.
constexpr int64_t kSectorSize = 512;
// Pages a sequential walk reads ahead on the second thread.
constexpr size_t kReadAhead = 4;
// Pages written behind the appends that the disk is set to write at once.
constexpr int64_t kStartRun = 16;

namespace {
using Key = std::pair<uint64_t, uint64_t>;

// The place of the last byte of n that is not zero; -1 when all are zeros.
// Eight bytes a step from the end: a long run of zeros is looked at fast.
int64_t lastNonZeroIn(const char *p, int64_t n)
{
    int64_t i = n;
    while (i > 0 && (i & 7) != 0)
        if (p[--i] != 0)
            return i;
    while (i >= 8) {
        uint64_t w;
        std::memcpy(&w, p + i - 8, 8);
        if (w != 0)
            break;
        i -= 8;
    }
    while (i > 0)
        if (p[--i] != 0)
            return i;
    return -1;
}

std::map<Key, std::weak_ptr<CatalogFile>> &registry()
{
    static std::map<Key, std::weak_ptr<CatalogFile>> r;
    return r;
}

// Another program wrote over the file under a change of this object: the
// change failed, and every later one is refused so, as nothing more is
// written through it.
ZError overwrittenError(const QString &path)
{
    return refusal(Refused::Overwritten, zz::err::PathFileAccess, {path}, QStringLiteral("CatalogFile.write"));
}

// What this process knows of a file whose writer's lock it holds (see
// CatalogFile::noteLength): valid while that lock object lives.
struct Known
{
    std::weak_ptr<WriterLock> lock;
    // As this process's objects left it: its length, the header it last
    // left the file with or found it with first (another program's bytes
    // copied over the file differ from it), and the digest of every block a
    // change through this process wrote, as the file holds it since.
    LeftAs left;
    bool seenKnown = false; // left.head is known
    bool durable = false; // what follows is on disk
    QByteArray header;
    int64_t durableLength = 0;
    int64_t mtimeNs = 0, ctimeNs = 0;
    // A change's undo failed (the disk refused it): its journal and blocks
    // stay, to be judged before the header is compared with `left.head`.
    bool undoLeft = false;
};
std::map<Key, Known> &knownFiles()
{
    static std::map<Key, Known> k;
    return k;
}

// The files another program cut under an object of this process, each with
// the length it had before: a read of what was cut away is told as such by
// every later object, never taken for a damaged file.
std::map<Key, int64_t> &cutFiles()
{
    static std::map<Key, int64_t> c;
    return c;
}
void noteCut(const Key &key, int64_t from)
{
    int64_t &at = cutFiles()[key];
    at = std::max(at, from);
}

// Whether a read of the file open as `fd` that ended at `at`, before the
// `length` it was known to have, ended where another program cut it: the
// length it has now if so.
std::optional<int64_t> readMetCut(int fd, int64_t length, int64_t at)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && int64_t(st.st_size) < length && at >= int64_t(st.st_size))
        return int64_t(st.st_size);
    return std::nullopt;
}
// The knowledge of the file at `key` held under `lock`, or null (none, or
// noted under a lock since let go of: another writer may have come between).
Known *knownUnder(const std::pair<uint64_t, uint64_t> &key, const std::shared_ptr<WriterLock> &lock)
{
    auto &all = knownFiles();
    auto it = all.find(key);
    if (it == all.end())
        return nullptr;
    const std::shared_ptr<WriterLock> held = it->second.lock.lock();
    if (!held) {
        all.erase(it);
        return nullptr;
    }
    return lock && held == lock ? &it->second : nullptr;
}

// The knowledge of the file at `key` held under `lock`, begun afresh when
// none is (what was noted under another lock is no longer this writer's).
Known &knownUnderOrFresh(const std::pair<uint64_t, uint64_t> &key, const std::shared_ptr<WriterLock> &lock)
{
    if (Known *k = knownUnder(key, lock))
        return *k;
    Known fresh;
    fresh.lock = lock;
    return knownFiles()[key] = fresh;
}

// Notes the header of the file open as `fd` (at `key`, held under `lock`)
// as it reads now, as the one this process found it with. Unread, it is
// not known: nothing is compared with it.
void noteHeadFound(const Key &key, const std::shared_ptr<WriterLock> &lock, int fd, const QString &path) noexcept
{
    char head[journal::kHeaderSize] = {};
    try {
        const int64_t length = catalog_io::readHeader(fd, head, path, QStringLiteral("CatalogFile.open"));
        Known &k = knownUnderOrFresh(key, lock);
        k.left.head = QByteArray(head, qsizetype(std::min<int64_t>(length, journal::kHeaderSize)));
        k.seenKnown = true;
    } catch (...) {
    }
}

// Whether the file, `length` bytes with the header `head` (its first
// min(length, kHeaderSize) bytes), has another header than the one this
// process knows: another program copied other bytes over it. Only a whole
// header carries a change's stamp; a shorter file is one being made.
bool overwrittenSince(const Known &k, const char *head, int64_t length)
{
    return k.seenKnown && k.left.head.size() >= journal::kHeaderSize && length >= journal::kHeaderSize
           && std::memcmp(head, k.left.head.constData(), size_t(journal::kHeaderSize)) != 0;
}

// The seed of the digests of written blocks: one for the process, so that
// what one change noted a later check reads back.
size_t digestSeed()
{
    static const size_t seed = size_t(QRandomGenerator::system()->generate64());
    return seed;
}

// Up to n bytes at offset of the file open as fd, retrying after a signal;
// how many there were (fewer only at its end). Throws on an error.
int64_t readUpTo(int fd, char *dst, int64_t offset, int64_t n, const QString &path,
                 const QString &source = QStringLiteral("CatalogFile.read"));

// Whether every block `r` notes as written from block `first` up to block
// `last` (exclusive) holds its digest in the `n` bytes at `data`, the
// file's bytes from block `first` on: a page loaded again, or a run read
// back.
bool holdsWritten(const LeftAs &r, int64_t first, int64_t last, const char *data, int64_t n)
{
    for (auto it = r.written.lower_bound(first); it != r.written.end() && it->first < last; ++it) {
        const int64_t at = (it->first - first) << journal::kBlockBits;
        const auto &[length, digest] = it->second;
        if (at + length > n || catalog_io::blockDigest(data + at, length) != digest)
            return false;
    }
    return true;
}

using catalog_io::allZeros;

// Whether the bytes `now` read back at `at` just after a write of `given`
// there are ones it found: in each block zeros, the bytes the change found
// there (r.heldBefore), what an earlier write of the change left
// (r.earlier: the block read whole, zeros past the length it had then), or
// the write's own. What a disk that answered the write and lost it (or lost
// one of the calls it took: the rest after a short one) gives back; another
// program's bytes are none of these.
bool foundAgain(const LeftAs &r, int fd, const QString &path, int64_t at, const QByteArray &now,
                const QByteArray &given)
{
    const int64_t end = at + now.size();
    QByteArray block;
    for (int64_t s = at; s < end;) {
        const int64_t blo = s & ~(journal::kBlockSize - 1);
        const int64_t e = std::min(end, blo + journal::kBlockSize);
        const char *there = now.constData() + (s - at);
        bool held = allZeros(there, e - s) || std::memcmp(there, given.constData() + (s - at), size_t(e - s)) == 0
                    || (r.heldBefore && r.heldBefore(s, there, e - s));
        if (const auto it = r.earlier.find(blo >> journal::kBlockBits); !held && it != r.earlier.end()) {
            block.resize(qsizetype(journal::kBlockSize));
            block.resize(qsizetype(readUpTo(fd, block.data(), blo, block.size(), path)));
            const auto leftThere = [&](const std::pair<int32_t, size_t> &d) {
                const int64_t z = std::max<int64_t>(d.first, s - blo);
                return d.first <= block.size() && catalog_io::blockDigest(block.constData(), d.first) == d.second
                       && (z >= e - blo || allZeros(block.constData() + z, e - blo - z));
            };
            held = e - blo <= block.size() && std::any_of(it->second.begin(), it->second.end(), leftThere);
        }
        if (!held)
            return false;
        s = e;
    }
    return true;
}

// Whether every block `r` notes as written that starts at `from` or past it
// and ends by `below` reads back from the file open as fd with its digest:
// runs of whole blocks in one read each. `any`: whether there was one.
bool writtenReadBack(const LeftAs &r, int fd, const QString &path, int64_t from, int64_t below,
                     bool *any = nullptr)
{
    constexpr int64_t kRun = int64_t(1) << 20;
    std::vector<std::pair<int64_t, int32_t>> blocks;
    for (const auto &[b, d] : r.written)
        if ((b << journal::kBlockBits) >= from && (b << journal::kBlockBits) + d.first <= below)
            blocks.emplace_back(b, d.first);
    if (any)
        *any = !blocks.empty();
    std::vector<char> buf;
    for (size_t i = 0; i < blocks.size();) {
        size_t j = i + 1;
        while (j < blocks.size() && blocks[j].first == blocks[j - 1].first + 1
               && blocks[j - 1].second == journal::kBlockSize && int64_t(j - i) * journal::kBlockSize < kRun)
            ++j;
        const int64_t n = int64_t(j - i - 1) * journal::kBlockSize + blocks[j - 1].second;
        buf.resize(size_t(n));
        if (readUpTo(fd, buf.data(), blocks[i].first << journal::kBlockBits, n, path) != n
            || !holdsWritten(r, blocks[i].first, blocks[j - 1].first + 1, buf.data(), n))
            return false;
        i = j;
    }
    return true;
}

// Whether the `n` bytes `now` at `at` are the ones expected, or those of the
// failed write `pending` where it was to put them.
bool sameOrPending(const char *now, const char *expected, int64_t at, int64_t n, const Sample &pending)
{
    if (std::memcmp(now, expected, size_t(n)) == 0)
        return true;
    const int64_t pendingEnd = pending.at < 0 ? -1 : pending.at + pending.bytes.size();
    for (int64_t i = 0; i < n; ++i) {
        if (now[i] == expected[i])
            continue;
        const int64_t pos = at + i;
        if (pos < pending.at || pos >= pendingEnd || now[i] != pending.bytes[qsizetype(pos - pending.at)])
            return false;
    }
    return true;
}

// Whether the bytes of `s` (none: true) read back from the file open as fd
// so, or as `pending` was to write them.
bool sampleReadsBack(int fd, const QString &path, const Sample &s, const Sample &pending = {})
{
    if (s.at < 0 || s.bytes.isEmpty())
        return true;
    QByteArray now(s.bytes.size(), Qt::Uninitialized);
    return readUpTo(fd, now.data(), s.at, now.size(), path) == now.size()
           && sameOrPending(now.constData(), s.bytes.constData(), s.at, now.size(), pending);
}

// Page buffers are kept for reuse across files: a buffer's memory costs
// faults on first touch (see PageBuffer.h).
std::vector<PageBuffer> &bufferPool()
{
    static std::vector<PageBuffer> pool;
    return pool;
}

// A change waiting for views elsewhere is told to the window through the
// host: the locks below know nothing of it.
void tellWaiting(const QString &path, bool waiting)
{
    if (waiting)
        host().waitingFor(path);
    else
        host().waitingEnded();
}
[[maybe_unused]] const bool s_waitTold = [] {
    StateLock::setWaitCall(tellWaiting);
    return true;
}();

// A second thread only helps with a second processor to run it on.
bool readAheadPays()
{
    static const bool pays = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
    }();
    return pays;
}
} // namespace

PageBuffer CatalogFile::takeBuffer()
{
    auto &pool = bufferPool();
    if (pool.empty())
        return makePageBuffer(size_t(kPageSize));
    PageBuffer b = std::move(pool.back());
    pool.pop_back();
    return b;
}

void CatalogFile::giveBuffer(PageBuffer buffer)
{
    ++s_epoch; // windows onto it are void
    auto &pool = bufferPool();
    if (buffer && pool.size() < kMaxResident + kReadAhead)
        pool.push_back(std::move(buffer));
}

bool withinTimeGrain(int64_t stampNs, int64_t nowNs)
{
    // FAT keeps modification times in steps of 2 s (and no change time of
    // its own); the kernel stamps with a clock up to a tick behind.
    constexpr int64_t kGrainNs = 2500000000;
    return nowNs - stampNs < kGrainNs;
}

QString CatalogFile::realPath(const QString &path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    if (!real.isEmpty())
        return real;
    // A file not made yet: the links of its folder still count.
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

void CatalogFile::refuseIfNameLeft(const QString &path, const QString &source)
{
    if (const std::optional<QString> nowAt = WriterLock::heldUnderAnotherName(realPath(path)))
        throwRefused(Refused::Overwritten, zz::err::PathFileAccess, { path, *nowAt }, source);
}

namespace {
// What refuses the writable open of a file this process holds: its name
// cannot be looked at or opened for writing (a disk turned read-only, a
// file the user may no longer write), or no journal can be made beside it.
// Told for the change it refuses.
std::optional<ZError> cannotBeWritten(const ZError &e)
{
    const Refused why = refusedReason(e);
    if (why == Refused::JournalNotMade)
        return e;
    if (why != Refused::FileCall)
        return std::nullopt;
    QStringList values = e.paths();
    values[2] = QStringLiteral("written");
    return refusal(Refused::FileCall, e.number(), values, QStringLiteral("CatalogFile.write"));
}
} // namespace

std::shared_ptr<CatalogFile> CatalogFile::open(const QString &path, bool &created)
{
    created = false;
    const QString real = realPath(path);
    std::optional<QString> nowAt;
    try {
        nowAt = WriterLock::heldUnderAnotherName(real);
    } catch (const ZError &e) {
        return readOnHeld(path, e);
    }
    // The file this process holds by the name left it: that file is the
    // window's catalogue, read on wherever it went, and every change of it
    // is refused (nothing written through the name, nor made under it).
    if (nowAt) {
        const ZError renamed = refusal(Refused::Overwritten, zz::err::PathFileAccess, { path, *nowAt },
            QStringLiteral("CatalogFile.open"));
        const std::shared_ptr<WriterLock> held = WriterLock::leftName(real);
        if (std::shared_ptr<CatalogFile> f
            = held ? readOn(held, renamed, path, WriterLock::Met::NameLeft) : nullptr)
            return f;
        throw renamed;
    }
    std::shared_ptr<CatalogFile> f;
    int failed = 0;
    try {
        f = openByName(path, created);
        failed = errno;
    } catch (const ZError &e) {
        if (created || refusedReason(e) != Refused::JournalNotMade)
            throw;
        return readOnHeld(path, e);
    }
    if (f)
        return f;
    try {
        throwFileError(failed, QStringLiteral("CatalogFile.open"), path);
    } catch (const ZError &e) {
        return readOnHeld(path, e);
    }
}

std::shared_ptr<CatalogFile> CatalogFile::readOnHeld(const QString &path, const ZError &e)
{
    // A read never needs the file to be writable: the file this process
    // holds by the name is read on, every change of it refused so.
    const std::optional<ZError> why = cannotBeWritten(e);
    struct stat st {};
    const std::shared_ptr<WriterLock> held = !why ? nullptr
        : ::stat(QFile::encodeName(path).constData(), &st) == 0
        ? WriterLock::heldHere(uint64_t(st.st_dev), uint64_t(st.st_ino))
        : WriterLock::heldByName(realPath(path)).lock;
    if (std::shared_ptr<CatalogFile> f = held ? readOn(held, *why, path, WriterLock::Met::Other) : nullptr)
        return f;
    throw e;
}

std::shared_ptr<CatalogFile> CatalogFile::readOn(
    const std::shared_ptr<WriterLock> &held, const ZError &why, const QString &path, WriterLock::Met how)
{
    // A duplicate of the lock's own descriptor: no open by any name, which
    // a disk turned read-only refuses.
    const int fd = ::fcntl(held->m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    held->keepRefusal(why, how);
    return share(fd, path, false);
}

std::shared_ptr<CatalogFile> CatalogFile::openByName(const QString &path, bool &created)
{
    const QByteArray native = QFile::encodeName(path);
    // Never waiting on what another program put under the name (a FIFO):
    // anything but a plain file is refused below.
    bool plain = false;
    int fd = catalog_io::openNoWait(native.constData(), O_RDWR | O_CLOEXEC, 0, plain);
    if (fd < 0 && errno == ENOENT) {
        fd = catalog_io::doOpen(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0)
        return nullptr;
    struct stat made {};
    if (!created || ::fstat(fd, &made) != 0)
        return share(fd, path, false);
    try {
        return share(fd, path, false, catalog_io::nsOf(made.st_mtim));
    } catch (const ZError &e) {
        // Made here only to be refused: the catalogue of the name is held
        // here and went elsewhere. Ours, it goes again.
        struct stat now {};
        if (refusedReason(e) == Refused::Overwritten && WriterLock::leftName(realPath(path))
            && ::stat(native.constData(), &now) == 0 && now.st_dev == made.st_dev
            && now.st_ino == made.st_ino)
            ::unlink(native.constData());
        throw;
    }
}

std::shared_ptr<CatalogFile> CatalogFile::openReadOnly(const QString &path)
{
    // The file this process holds by the name left it: read where it is,
    // not whatever the name leads to now.
    const QString real = realPath(path);
    const std::shared_ptr<WriterLock> held
        = WriterLock::heldUnderAnotherName(real) ? WriterLock::leftName(real) : nullptr;
    bool plain = false;
    const int fd = held ? held->reopen()
                        : catalog_io::openNoWait(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC, 0, plain);
    if (fd < 0)
        throwFileError(errno, QStringLiteral("CatalogFile.open"), path);
    return share(fd, path, true);
}

CatalogProbe CatalogFile::probe(const QString &path)
{
    const QString real = realPath(path);
    try {
        if (WriterLock::heldUnderAnotherName(real))
            if (const std::shared_ptr<WriterLock> held = WriterLock::leftName(real))
                return probeCatalogue(held->m_fd, true);
    } catch (const ZError &) {
        // The name cannot be looked at: the probe says so its own way.
    }
    return probeCatalogue(path, true);
}

std::shared_ptr<CatalogFile> CatalogFile::share(int fd, const QString &path, bool readOnly, int64_t madeNs)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        throwFileError(e, QStringLiteral("CatalogFile.open"), path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throwRefused(Refused::NotAFile, zz::err::PathFileAccess, {path}, QStringLiteral("CatalogFile.open"));
    }
    const Key key{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    // Every change needs its journal beside the file: where none can be
    // made, the file is not opened for changes at all (a change found out
    // only at its first write would be refused half made). A writer whose
    // changes are refused already only reads.
    if (const std::shared_ptr<WriterLock> held = WriterLock::heldHere(key.first, key.second);
        !readOnly && !(held && held->m_refused)) {
        try {
            refuseUnlessJournalCanBeMade(path, QStringLiteral("CatalogFile.open"));
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    // The writer's lock comes first: without it, a journal beside the file
    // may be the live one of another process's change.
    std::shared_ptr<WriterLock> lock;
    auto &reg = registry();
    auto it = reg.find(key);
    std::shared_ptr<CatalogFile> shared = it != reg.end() ? it->second.lock() : nullptr;
    if (!readOnly && (!shared || shared->m_readOnly)) {
        bool elsewhere = false;
        QString lockFile;
        Held why = Held::None;
        // The lock belongs to the open file description: a duplicate of
        // this descriptor keeps it for as long as the lock is held, whatever
        // becomes of this object's own. No lock, no writer.
        lock = WriterLock::takeDuplicate(fd, realPath(path), key.first, key.second, elsewhere, &lockFile, &why,
                                         madeNs);
        const int e = errno;
        if (elsewhere) {
            ::close(fd);
            // The lock file of the name is this process's own, for the file
            // it holds: that was renamed away, and this is another.
            refuseIfNameLeft(path, QStringLiteral("CatalogFile.open"));
            throwHeld(why, path, QStringLiteral("CatalogFile.open"), lockFile);
        }
        if (!lock) {
            ::close(fd);
            if (ownFault(e, QStringLiteral("CatalogFile.lock")))
                throwFileError(e, QStringLiteral("CatalogFile.lock"), path);
            throwRefused(Refused::LockNotTaken, zz::errnoToNumber(e),
                         {path, QString::fromLocal8Bit(std::strerror(e))}, QStringLiteral("CatalogFile.open"));
        }
    }
    // A writer whose changes are refused from now on writes nothing at its
    // opening either: a journal beside the file waits for the catalogue to
    // be opened again.
    const bool refused = !readOnly
                         && ((lock && lock->m_refused)
                             || (shared && shared->m_writerLock && shared->m_writerLock->m_refused));
    // A journal of this file beside another of its names, judged as its own.
    std::optional<QString> besideOther;
    if (shared && !readOnly && !refused && shared->m_readOnly && !knownUnder(key, lock)) {
        // Taking over a view is an opening for changes like any other: a
        // change cut off after the file left a name stops it the same way,
        // beside the name the view had it by too.
        try {
            besideOther =
                journalUnderAnotherName(fd, path, int64_t(st.st_size), key.first, key.second, {shared->m_path});
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    if (shared) {
        // A view taken over for changes, or a writer opened again after its
        // change met another program's writing: what it read may be older
        // than the file, which is read afresh, and the journal of a change
        // found interrupted is judged (undone on disk) now, as at a first
        // opening.
        const bool takesOver = !readOnly && shared->m_readOnly;
        const bool again = !readOnly && !takesOver && shared->m_metOther && !refused;
        if (takesOver) {
            // The shared object (clean: it never wrote) takes the
            // writable handle. Its views' lock and its read-ahead end
            // first: a duplicate of the old handle the read-ahead still
            // held would keep that lock, and the writer would wait for its
            // own process. A writer needs no view lock.
            shared->dropCache();
            shared->m_state.release(shared->m_fd);
            shared->m_viewHeld = false;
            shared->m_pausedViews = 0;
            shared->m_viewsLost = nullptr;
            ::close(shared->m_fd);
            shared->m_fd = fd;
            shared->m_readOnly = false;
            shared->m_writerLock = std::move(lock);
        } else {
            ::close(fd);
        }
        if (takesOver || again) {
            shared->readAfresh(int64_t(st.st_size));
            if (!refused)
                shared->recoverAtOpen(besideOther.value_or(QString()));
            if (again)
                shared->m_metOther = false;
            shared->noteSeenIfUnknown();
        }
        // Opened by a new name once the one it was open by no longer leads
        // to it: written by this one from now on, its journal beside it
        // (none lies anywhere while no change is open).
        if (!readOnly && shared->m_path != path && !shared->m_changeOpen && shared->m_journalFd < 0
            && !nameLeadsTo(shared->m_path, shared->m_dev, shared->m_ino).value_or(false)) {
            shared->m_path = path;
            shared->m_journalPath = journal::pathFor(realPath(path));
            // The refusal of the name it left goes with that name.
            const std::shared_ptr<WriterLock> &held = shared->m_writerLock;
            if (held && held->m_refused && held->m_refusedAs == WriterLock::Met::NameLeft)
                held->m_refused.reset();
        }
        return shared;
    }
    if (readOnly && !shared) {
        // A viewer still open on the file that was under this name before:
        // it reads the new one and tells the user the file was replaced.
        for (auto &[k, weak] : reg)
            if (auto other = weak.lock(); other && other->m_readOnly && other->m_views == 0 && other->m_path == path) {
                ::close(fd);
                other->beginView();
                other->endView();
                return other;
            }
    }
    // Looked for once for as long as this process holds the file: while it
    // does, no other writer's change of it can be cut off.
    // (An opening of the window notes what it found, not what it left.)
    const Known *known = readOnly ? nullptr : knownUnder(key, lock);
    if (!readOnly && !refused && (!known || known->left.length < 0)) {
        try {
            besideOther = journalUnderAnotherName(fd, path, int64_t(st.st_size), key.first, key.second);
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    std::shared_ptr<CatalogFile> f(new CatalogFile(fd, path, int64_t(st.st_size), key.first, key.second));
    f->m_readOnly = readOnly;
    f->m_writerLock = std::move(lock);
    if (readOnly) {
        // A view reads the file afresh, the journal of a change cut off
        // included.
        f->beginView();
        f->endView();
    } else {
        // A change whose undo the disk refused left its blocks in the file:
        // its journal is judged first, never taken for another program's
        // header.
        // One whose changes are refused meanwhile (the disk turned read-only)
        // reads through that journal, as a viewer does: never the change it
        // was told was not done.
        bool throughJournal = false;
        if (Known *k = knownUnder(key, f->m_writerLock); k && k->undoLeft && !f->refusedBefore()) {
            // Refused again, the object leaves the length known as it was.
            const int64_t known = k->left.length;
            try {
                f->recoverAtOpen();
            } catch (...) {
                f->m_length = known;
                throw;
            }
            if (Known *after = knownUnder(key, f->m_writerLock))
                after->undoLeft = false;
        } else if (k && k->undoLeft) {
            f->m_readOnly = true;
            try {
                f->recoverLocked(true);
            } catch (...) {
                f->m_readOnly = false;
                throw;
            }
            f->m_readOnly = false;
            throughJournal = !f->m_overlay.empty();
        }
        if (!throughJournal)
            refuseIfOtherLeft(ReadAt::Opening, f->m_writerLock, key, f->m_fd, f->m_path, f.get());
        if (!f->refusedBefore())
            f->recoverAtOpen(besideOther.value_or(QString()));
        f->noteLength();
        f->noteSeenIfUnknown();
    }
    reg[key] = f;
    return f;
}

std::vector<std::shared_ptr<CatalogFile>> CatalogFile::openFiles()
{
    std::vector<std::shared_ptr<CatalogFile>> files;
    for (auto &[key, weak] : registry())
        if (auto f = weak.lock())
            files.push_back(std::move(f));
    return files;
}

void CatalogFile::setDupCall(DupCall call) { WriterLock::setDupCall(call); }

void CatalogFile::flushAll()
{
    for (auto &[key, weak] : registry())
        if (auto f = weak.lock())
            f->flush();
}

CatalogFile::CatalogFile(int fd, QString path, int64_t length, uint64_t dev, uint64_t ino)
    : m_fd(fd), m_path(std::move(path)), m_length(length), m_flushedLength(length), m_dev(dev),
      m_ino(ino), m_journalPath(journal::pathFor(realPath(m_path)))
{
    m_left.length = length;
}

CatalogFile::~CatalogFile()
{
    try {
        // A transaction still open here was never committed.
        if (m_depth > 0) {
            if (m_changeOpen)
                rollbackChange();
        } else {
            flush();
        }
    } catch (const ZError &e) {
        // Nobody is left to pass it to; the host logs it, and what its
        // handler passes on goes no further.
        try {
            host().handleWriteError(QStringLiteral("CatalogFile.close"), e);
        } catch (...) {
        }
    } catch (...) {
    }
    // The length this object leaves the file at, for the next object of
    // this process under the same lock to find again.
    if (!m_metOther && !m_changeOpen)
        noteLength();
    // The read-ahead stops before the file it reads is closed.
    dropCache();
    if (m_journalFd >= 0)
        ::close(m_journalFd);
    ::close(m_fd);
    auto &reg = registry();
    auto it = reg.find({m_dev, m_ino});
    if (it != reg.end() && it->second.expired())
        reg.erase(it);
}

CatalogFile::Page &CatalogFile::page(int64_t index)
{
    if (size_t(index) < m_pages.size()) {
        Page &p = m_pages[size_t(index)];
        if (p.data) {
            p.referenced = true;
            return p;
        }
    }
    return loadPage(index);
}

CatalogFile::Page &CatalogFile::loadPage(int64_t index)
{
    refuseIfLost();
    // Appends moving into a new page write the page two behind while it is
    // still warm in the processor's cache; the one just behind may still
    // take the link of the next record.
    if ((index << kPageBits) >= m_left.length && index >= 3)
        writeBehind(index - 2);
    // A walk reading on through the file leaves the clean pages behind it:
    // their buffers serve the pages ahead, so that a long read touches a
    // few buffers over and over rather than fresh memory (a page fault per
    // 4 KiB on first touch, which costs more than the reads themselves).
    // A page behind that holds an edit not yet written stays for eviction,
    // which writes it first.
    if (index == m_lastLoaded + 1 && index >= 2 && (index << kPageBits) < m_left.length)
        releasePage(index - 2);
    if (m_resident >= s_maxResident)
        evict();
    if (size_t(index) >= m_pages.size())
        m_pages.resize(size_t(index) + 1);
    Page &p = m_pages[size_t(index)];
    p.data = takeBuffer();
    const int64_t start = index << kPageBits;
    int64_t want = std::min<int64_t>(kPageSize, std::max<int64_t>(0, m_left.length - start));
    int64_t got = 0;
    if (m_readAhead && want > 0 && m_readAhead->take(index, want, p.data))
        got = want;
    while (got < want) {
        ssize_t r = catalog_io::readPage(m_fd, p.data.get() + got, size_t(want - got), off_t(start + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            int e = errno;
            giveBuffer(std::move(p.data));
            throwFileError(e, QStringLiteral("CatalogFile.read"), m_path);
        }
        if (r == 0)
            break;
        got += r;
    }
    // Bytes this object knows the file has never read as zeros: an edit of
    // the page would write them back as the file's.
    const bool viewCut = got < want && m_readOnly && readMetCut(m_fd, m_left.length, start + got);
    if (viewCut)
        noteCut({m_dev, m_ino}, m_left.length);
    if (got < want && !viewCut) {
        giveBuffer(std::move(p.data));
        pageReadEnded(start + got);
    }
    // A view of a file another program cut under it: what the cut took
    // reads as zeros (never written: nothing is written through a view),
    // not as whatever the reused buffer held, and the file is read afresh
    // at the next view.
    if (got < want) {
        std::memset(p.data.get() + got, 0, size_t(want - got));
        m_viewAgain = true;
    }
    // A viewer's file is judged at its views. A change whose undo the disk
    // refused left its own header on disk, read under the originals it laid
    // over it: its journal is judged first.
    if (got > 0 && !m_readOnly && m_overlay.empty()) {
        try {
            // Once a change has written the file, the write side compares it
            // with what the change left, and a page the cache let go of and
            // loads again must hold what the change wrote there: else the
            // change would take another program's bytes for its own and
            // write them back as its own.
            if (m_journalFd < 0 && !m_fileTouched) {
                refuseIfOtherLeft(ReadAt::Page, m_writerLock, {m_dev, m_ino}, m_fd, m_path, this);
            } else if (!holdsWritten(m_left, (index << kPageBits) >> journal::kBlockBits,
                                    ((index + 1) << kPageBits) >> journal::kBlockBits, p.data.get(), got)) {
                refuseFound(Found::Other);
            }
        } catch (...) {
            if (p.data)
                giveBuffer(std::move(p.data));
            throw;
        }
    }
    // Bytes past the end are never read before they are written (writes
    // leave no gaps), so the rest of the page needs no clearing.
    if (!m_overlay.empty())
        applyOverlay(index, p);
    p.dirty = false;
    p.blocks = 0;
    p.referenced = true;
    ++m_resident;
    m_sequential = index == m_lastLoaded + 1 ? m_sequential + 1 : 0;
    m_lastLoaded = index;
    if (m_sequential >= 2 && ((index + 1) << kPageBits) < m_left.length && s_readAheadOn && readAheadPays())
        readAhead(index);
    return p;
}

void CatalogFile::pageReadEnded(int64_t at)
{
    if (const std::optional<int64_t> cutTo = readMetCut(m_fd, m_left.length, at)) {
        // Cut under this object by another program: the change under way
        // fails as one that met another program (its journal, if any, left
        // for the next opening to judge), and nothing more is written
        // through this object.
        if (!m_readOnly) {
            if (m_changeOpen)
                m_foreign = true;
            else
                m_metOther = true;
            // Told now: the next object of this process takes the file as
            // that program left it, and what was cut away is told as such.
            if (Known *k = knownUnder({m_dev, m_ino}, m_writerLock))
                k->left.length = *cutTo;
        }
        noteCut({m_dev, m_ino}, m_left.length);
        const ZError cut = refusal(Refused::Overwritten, zz::err::PathFileAccess, {m_path},
                                   QStringLiteral("CatalogFile.read"));
        if (!m_readOnly)
            stick(cut, WriterLock::Met::Cut);
        throw cut;
    }
    const QString why = QStringLiteral("a read of the file ended at %1, before its length of %2 bytes")
                            .arg(at)
                            .arg(m_left.length);
    throwShortRead(why, QStringLiteral("CatalogFile.read"), m_path);
}

void CatalogFile::readAhead(int64_t index)
{
    if (!m_readAhead) {
        std::vector<PageBuffer> buffers;
        for (size_t i = 0; i < kReadAhead; ++i)
            buffers.push_back(takeBuffer());
        m_readAhead = std::make_unique<ReadAhead>(m_fd, kPageSize, std::move(buffers));
    }
    m_readAhead->keepOnly(index + 1, index + int64_t(kReadAhead));
    bool asked = false;
    for (int64_t j = index + 1; j <= index + int64_t(kReadAhead); ++j) {
        const int64_t start = j << kPageBits;
        if (start >= m_left.length)
            break;
        if ((size_t(j) < m_pages.size() && m_pages[size_t(j)].data) || m_readAhead->asked(j))
            continue;
        if (!m_readAhead->request(j, std::min<int64_t>(kPageSize, m_left.length - start)))
            break;
        asked = true;
    }
    if (asked)
        m_readAhead->start();
}

bool CatalogFile::releasePage(int64_t index)
{
    Page &p = m_pages[size_t(index)];
    if (!p.data || holdsUnwritten(p))
        return false;
    giveBuffer(std::move(p.data));
    --m_resident;
    return true;
}

void CatalogFile::evict()
{
    // Second chance over the resident pages until a quarter is free. Only
    // the pages that leave are written, and never the one the appends go
    // to: written early, the rest of it would be written again.
    const size_t target = s_maxResident * 3 / 4;
    const size_t tail = size_t(m_length >> kPageBits);
    std::vector<int64_t> unwritten;
    size_t guard = m_pages.size() * 2 + 2;
    while (m_resident - unwritten.size() > target && guard-- > 0) {
        if (m_clock >= m_pages.size())
            m_clock = 0;
        const size_t i = m_clock++;
        Page &p = m_pages[i];
        if (!p.data || i == tail)
            continue;
        if (p.referenced) {
            p.referenced = false;
            continue;
        }
        // A page holding bytes not yet written leaves once they are.
        if (!releasePage(int64_t(i)) && std::find(unwritten.begin(), unwritten.end(), int64_t(i)) == unwritten.end())
            unwritten.push_back(int64_t(i));
    }
    if (unwritten.empty())
        return;
    try {
        checkBeforeBatch();
        writeJournal(true, std::find(unwritten.begin(), unwritten.end(), 0) != unwritten.end());
        writePages(unwritten);
    } catch (...) {
        undoAndRethrow();
    }
    for (int64_t i : unwritten)
        releasePage(i);
}

void CatalogFile::readSlow(int64_t pos, void *dst, int32_t n)
{
    // Before the range: the length of a view that lost its lock is stale.
    refuseIfLost();
    if (pos < 1 || n < 0 || pos - 1 + n > m_length)
        refuseOutside(QStringLiteral("a read of %1 bytes lies outside the file").arg(n), pos, n);
    char *out = static_cast<char *>(dst);
    int64_t off = pos - 1;
    while (n > 0) {
        const int64_t index = off >> kPageBits;
        const int64_t in = off & (kPageSize - 1);
        const int32_t chunk = int32_t(std::min<int64_t>(n, kPageSize - in));
        std::memcpy(out, page(index).data.get() + in, size_t(chunk));
        out += chunk;
        off += chunk;
        n -= chunk;
    }
}

const char *CatalogFile::spanSlow(int64_t pos, int32_t n)
{
    refuseIfLost();
    const int64_t off = pos - 1;
    if (pos < 1 || n < 0 || off + n > m_length)
        return nullptr;
    if ((off & (kPageSize - 1)) + n > kPageSize)
        return nullptr;
    return page(off >> kPageBits).data.get() + (off & (kPageSize - 1));
}

void CatalogFile::readPadded(int64_t pos, void *dst, int32_t n)
{
    refuseIfLost();
    const int64_t avail = std::clamp<int64_t>(m_length - (pos - 1), 0, n);
    std::memset(static_cast<char *>(dst) + avail, 0, size_t(n - avail));
    if (avail > 0)
        read(pos, dst, int32_t(avail));
}

void CatalogFile::writeSlow(int64_t pos, const void *src, int32_t n)
{
    if (m_readOnly)
        throwRefused(Refused::ReadOnly, zz::err::PermissionDenied, {m_path},
                     QStringLiteral("CatalogFile.write"));
    refuseIfRefusedBefore();
    if (!m_overlay.empty())
        throwRefused(Refused::NotUndoneOnDisk, zz::err::PermissionDenied, {m_path},
                     QStringLiteral("CatalogFile.write"));
    if (m_metOther)
        throw overwrittenError(m_path);
    if (pos < 1 || n < 0 || pos - 1 > m_length)
        throwCorrupt(QStringLiteral("a write of %1 bytes lies outside the file").arg(n), pos, m_path);
    if (pos - 1 + n > kMaxLength)
        throwFull();
    if (n == 0)
        return;
    if (!m_changeOpen)
        openChange();
    const char *in = static_cast<const char *>(src);
    int64_t off = pos - 1;
    const int64_t end = off + n;
    while (off < end) {
        const int64_t index = off >> kPageBits;
        const int64_t at = off & (kPageSize - 1);
        const int32_t chunk = int32_t(std::min<int64_t>(end - off, kPageSize - at));
        Page &p = page(index);
        if (off < m_changeBase)
            keepOriginals(index, p, off, std::min(off + chunk, m_changeBase));
        std::memcpy(p.data.get() + at, in, size_t(chunk));
        if (!p.dirty && !p.blocks)
            m_dirty.push_back(index);
        if (!p.spilled)
            p.dirty = true;
        const int64_t firstBlock = at >> journal::kBlockBits;
        const int64_t lastBlock = (at + chunk - 1) >> journal::kBlockBits;
        const uint64_t upTo = lastBlock >= 63 ? ~uint64_t(0) : (uint64_t(1) << (lastBlock + 1)) - 1;
        p.blocks |= upTo & ~((uint64_t(1) << firstBlock) - 1);
        in += chunk;
        off += chunk;
    }
    m_length = std::max(m_length, end);
}

void CatalogFile::throwFullError()
{
    throwFull();
}

int64_t CatalogFile::append(const void *src, int32_t n)
{
    ensureRoom(n);
    const int64_t pos = m_length + 1;
    write(pos, src, n);
    return pos;
}

QStringView CatalogFile::readTextViewSlow(int64_t pos, int32_t n, TextBuffer &buffer)
{
    refuseIfLost();
    if (n <= 0)
        return QStringView();
    if (const char *p = span(pos, n))
        return buffer.decode(p, n);
    if (pos < 1 || pos - 1 + n > m_length)
        refuseOutside(QStringLiteral("a text of %1 bytes lies outside the file").arg(n), pos, n);
    QByteArray bytes(n, Qt::Uninitialized);
    readSlow(pos, bytes.data(), n); // checks the range
    return buffer.decode(bytes.constData(), n);
}

QString CatalogFile::readTextSlow(int64_t pos, int32_t n)
{
    refuseIfLost();
    if (n <= 0)
        return QString();
    if (pos < 1 || pos - 1 + n > m_length)
        refuseOutside(QStringLiteral("a text of %1 bytes lies outside the file").arg(n), pos, n);
    const int64_t off = pos - 1;
    const int64_t in = off & (kPageSize - 1);
    if (in + n <= kPageSize) // the usual case: decode straight from the page
        return decodeBytes(page(off >> kPageBits).data.get() + in, n);
    QByteArray buf(n, Qt::Uninitialized);
    read(pos, buf.data(), n);
    return decodeBytes(buf.constData(), n);
}

namespace {
CatalogFile::WriteCall s_writeCall = nullptr;
CatalogFile::SyncCall s_syncCall = nullptr;
CatalogFile::RemoveCall s_removeCall = nullptr;
CatalogFile::TruncateCall s_truncateCall = nullptr;
CatalogFile::OpenCall s_openCall = nullptr;
CatalogFile::ReadCall s_readCall = nullptr;

CatalogFile::ReadCall s_pageReadCall = nullptr;

int doSync(int fd) { return s_syncCall ? s_syncCall(fd) : ::fdatasync(fd); }
// Writes every byte of the buffers at start through the write call; a
// short write goes on where it stopped.
void writeVectors(int fd, iovec *iov, size_t count, int64_t start, const QString &path)
{
    int64_t done = 0;
    size_t first = 0;
    while (first < count) {
        ssize_t w = s_writeCall ? s_writeCall(fd, iov + first, int(count - first), off_t(start + done))
                                : ::pwritev(fd, iov + first, int(count - first), off_t(start + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            throwFileError(errno, QStringLiteral("CatalogFile.write"), path);
        if (w == 0)
            throwFileError(ENOSPC, QStringLiteral("CatalogFile.write"), path);
        done += w;
        while (first < count && size_t(w) >= iov[first].iov_len) {
            w -= ssize_t(iov[first].iov_len);
            ++first;
        }
        if (first < count && w > 0) {
            iov[first].iov_base = static_cast<char *>(iov[first].iov_base) + w;
            iov[first].iov_len -= size_t(w);
        }
    }
}

// What a read that ended after `got` of the `n` bytes it asked for at
// `offset` is refused as.
[[noreturn]] void throwEndedEarly(int64_t got, int64_t n, int64_t offset, const QString &path, const QString &source)
{
    throwShortRead(
        QStringLiteral("the read ended after %1 of %2 bytes at %3, which the file's length says are there")
            .arg(got)
            .arg(n)
            .arg(offset),
        source, path);
}

int64_t readUpTo(int fd, char *dst, int64_t offset, int64_t n, const QString &path, const QString &source)
{
    int64_t got = 0;
    while (got < n) {
        const ssize_t r = s_readCall ? s_readCall(fd, dst + got, size_t(n - got), off_t(offset + got))
                                     : ::pread(fd, dst + got, size_t(n - got), off_t(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throwFileError(errno, source, path);
        if (r == 0) {
            // Nothing where the file's length says bytes are: the disk failed
            // to read them. A file really made shorter is the caller's to
            // tell, by the count.
            struct stat st {};
            if (::fstat(fd, &st) == 0 && int64_t(st.st_size) > offset + got)
                throwEndedEarly(got, n, offset, path, source);
            break;
        }
        got += r;
    }
    return got;
}

uint64_t freshSalt()
{
    static std::mt19937_64 gen{std::random_device{}()};
    return gen();
}
} // namespace

namespace catalog_io {
ssize_t readPage(int fd, void *buf, size_t n, off_t offset)
{
    return s_pageReadCall ? s_pageReadCall(fd, buf, n, offset) : ::pread(fd, buf, n, offset);
}
int doRemove(const char *path) { return s_removeCall ? s_removeCall(path) : ::unlink(path); }
int doTruncate(int fd, off_t length) { return s_truncateCall ? s_truncateCall(fd, length) : ::ftruncate(fd, length); }
int doOpen(const char *path, int flags, mode_t mode)
{
    if (s_openCall)
        return s_openCall(path, flags, mode);
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int openNoWait(const char *path, int flags, mode_t mode, bool &plain)
{
    plain = false;
    const int fd = doOpen(path, flags | O_NONBLOCK, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    if (S_ISREG(st.st_mode)) {
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return -1;
        }
        plain = true;
    }
    return fd;
}

void readExact(int fd, char *data, int64_t n, int64_t offset, const QString &path, const QString &source)
{
    if (const int64_t got = readUpTo(fd, data, offset, n, path, source); got < n)
        throwEndedEarly(got, n, offset, path, source);
}

int64_t readHeader(int fd, char *head, const QString &path, const QString &source)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throwFileError(errno, source, path);
    const int64_t length = int64_t(st.st_size);
    readExact(fd, head, std::min<int64_t>(length, journal::kHeaderSize), 0, path, source);
    return length;
}

void writeAll(int fd, const char *data, int64_t n, int64_t offset, const QString &path)
{
    iovec v{const_cast<char *>(data), size_t(n)};
    writeVectors(fd, &v, n > 0 ? 1 : 0, offset, path);
}

// Makes the names in the folder of `file` durable (a journal made, or gone).
void syncFolder(const QString &file)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(file).absolutePath());
    const int dfd = doOpen(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    // Skipped, the name would not be known to last: said, not passed over.
    if (const int e = errno; dfd < 0)
        throwRefused(Refused::FolderNotOpened, errnoToNumber(e),
                     {QFileInfo(file).absolutePath(), QFileInfo(file).fileName(),
                      QString::fromLocal8Bit(std::strerror(e))},
                     QStringLiteral("CatalogFile.journal"));
    const int r = s_syncCall ? s_syncCall(dfd) : ::fsync(dfd);
    const int e = errno;
    ::close(dfd);
    if (r != 0 && e != EINVAL && e != EROFS)
        throwFileError(e, QStringLiteral("CatalogFile.journal"), file);
}

bool nothingUnder(const QString &name)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(name).constData(), &st) != 0 && errno == ENOENT;
}
} // namespace catalog_io
using namespace catalog_io;

void CatalogFile::setWriteCall(WriteCall call) { s_writeCall = call; }
void CatalogFile::setSyncCall(SyncCall call) { s_syncCall = call; }
void CatalogFile::setRemoveCall(RemoveCall call) { s_removeCall = call; }
void CatalogFile::setTruncateCall(TruncateCall call) { s_truncateCall = call; }
void CatalogFile::setOpenCall(OpenCall call) { s_openCall = call; }
void CatalogFile::setReadCall(ReadCall call) { s_readCall = call; }
void CatalogFile::setPageReadCall(ReadCall call) { s_pageReadCall = call; }

void CatalogFile::setCacheLimits(size_t resident, bool readAhead)
{
    s_maxResident = resident == 0 ? kMaxResident : std::max<size_t>(resident, 2);
    s_readAheadOn = readAhead;
}

void CatalogFile::writeIov(iovec *iov, size_t count, int64_t start)
{
    m_synced = false;
    forgetDurable();
    int64_t n = 0;
    for (size_t i = 0; i < count; ++i)
        n += int64_t(iov[i].iov_len);
    forgetZeros(start, start + n);
    if (m_left.untouched.at >= 0 && start < m_left.untouched.at + m_left.untouched.bytes.size() && start + n > m_left.untouched.at)
        m_left.untouched = Sample{};
    try {
        writeVectors(m_fd, iov, count, start, m_path);
    } catch (...) {
        m_diskFailed = true;
        throw;
    }
}

void CatalogFile::writeSpans(const std::vector<std::pair<int64_t, int64_t>> &spans)
{
    // The bytes in runs of one write call each: contiguous, cut at page
    // ends, and none across the file's end on disk.
    struct Run
    {
        int64_t start, end;
        std::vector<iovec> iov;
    };
    std::vector<Run> runs;
    const int64_t diskEnd = m_left.length;
    for (auto [lo, hi] : spans) {
        hi = std::min(hi, m_length);
        while (lo < hi) {
            const int64_t index = lo >> kPageBits;
            const int64_t pstart = index << kPageBits;
            int64_t end = std::min(hi, pstart + kPageSize);
            if (lo < diskEnd && end > diskEnd)
                end = diskEnd;
            if (runs.empty() || lo != runs.back().end || runs.back().iov.size() >= kWriteRun || lo == diskEnd)
                runs.push_back({lo, lo, {}});
            runs.back().iov.push_back({m_pages[size_t(index)].data.get() + (lo - pstart), size_t(end - lo)});
            runs.back().end = end;
            lo = end;
        }
    }
    // What lies past the file's end first, then the bytes in place, the
    // lowest (the header) last: once the file has its new length, no later
    // write lengthens a file another program cut meanwhile, which the check
    // after then finds short.
    std::stable_partition(runs.begin(), runs.end(), [&](const Run &r) { return r.start >= diskEnd; });
    const auto inPlace = std::find_if(runs.begin(), runs.end(), [&](const Run &r) { return r.start < diskEnd; });
    if (inPlace != runs.end())
        std::rotate(inPlace, inPlace + 1, runs.end());
    // Each run asked before it is written: another program may cut or
    // overwrite the file between two of them as well as before the first.
    for (Run &r : runs)
        if (Found found = Found::AsLeft; !writeChecked(r.iov.data(), r.iov.size(), r.start, Write::Pages, &found))
            refuseFound(found);
}

int64_t CatalogFile::readOnDisk(char *dst, int64_t offset, int64_t n)
{
    return readUpTo(m_fd, dst, offset, n, m_path);
}

std::optional<std::pair<int64_t, char>> CatalogFile::lastNonZeroBelow(int64_t at)
{
    // Read back from `at` in steps that double up to a bound, so that a long
    // run of zeros (a hole, or zeros written) costs a few dozen reads, not
    // one a block; every byte below `at` is still looked at until the last
    // that is not zero, so that no cut above it can pass for the file. Zeros
    // this change found before are not read again (each write that ends the
    // file looks back too), so a long run is read once a change.
    constexpr int64_t kFirstStep = 4096;
    constexpr int64_t kLargestStep = int64_t(8) << 20;
    std::unique_ptr<char[]> buf;
    int64_t step = kFirstStep;
    bool checked = false;
    std::optional<std::pair<int64_t, char>> found;
    for (int64_t hi = at; hi > 0 && !found;) {
        if (hi > m_zerosFrom && hi <= m_zerosTo) {
            // Passed over unread: the file must still reach `at`, as a read
            // would have told.
            struct stat st {};
            if (!checked && (::fstat(m_fd, &st) != 0 || int64_t(st.st_size) < at))
                refuseFound(Found::Cut);
            checked = true;
            hi = m_zerosFrom;
            step = kFirstStep;
            continue;
        }
        int64_t lo = std::max<int64_t>(0, hi - step);
        if (lo < m_zerosTo && hi > m_zerosTo)
            lo = m_zerosTo;
        if (!buf)
            buf.reset(new char[size_t(std::min(at, kLargestStep))]);
        // Shorter than this change left it: cut by another program.
        if (readOnDisk(buf.get(), lo, hi - lo) != hi - lo)
            refuseFound(Found::Cut);
        if (const int64_t i = lastNonZeroIn(buf.get(), hi - lo); i >= 0)
            found = std::make_pair(lo + i, buf[size_t(i)]);
        hi = lo;
        step = std::min(step * 2, kLargestStep);
    }
    noteZeros(found ? found->first + 1 : 0, at);
    return found;
}

void CatalogFile::noteZeros(int64_t from, int64_t to) noexcept
{
    if (from >= to)
        return;
    // One run is kept: joined with the one known when they meet, else the
    // longer of the two.
    if (m_zerosFrom < m_zerosTo && from <= m_zerosTo && to >= m_zerosFrom) {
        m_zerosFrom = std::min(m_zerosFrom, from);
        m_zerosTo = std::max(m_zerosTo, to);
    } else if (to - from > m_zerosTo - m_zerosFrom) {
        m_zerosFrom = from;
        m_zerosTo = to;
    }
}

void CatalogFile::forgetZeros(int64_t from, int64_t to) noexcept
{
    if (from >= m_zerosTo || to <= m_zerosFrom)
        return;
    // What this process writes there is no longer known to be zeros: the
    // longer part of the run left untouched stays.
    const int64_t below = std::max<int64_t>(0, from - m_zerosFrom);
    const int64_t above = std::max<int64_t>(0, m_zerosTo - to);
    if (below == 0 && above == 0)
        m_zerosFrom = m_zerosTo = 0;
    else if (below >= above)
        m_zerosTo = from;
    else
        m_zerosFrom = to;
}

std::optional<std::pair<int64_t, char>> CatalogFile::witnessBelow(int64_t at)
{
    // Blocks the change keeps may be written (or about to be): their bytes
    // on disk tell nothing of the old end, and are passed over.
    std::vector<std::pair<int64_t, int64_t>> kept;
    kept.reserve(m_saved.size());
    for (const Saved &sv : m_saved)
        kept.push_back({sv.offset, sv.offset + sv.bytes.size()});
    std::sort(kept.begin(), kept.end());
    for (int64_t hi = at; hi > 0;) {
        const std::optional<std::pair<int64_t, char>> w = lastNonZeroBelow(hi);
        if (!w)
            return std::nullopt;
        // The kept block it lies in, if any: on below its start.
        auto it = std::upper_bound(kept.begin(), kept.end(), std::make_pair(w->first, INT64_MAX));
        if (it == kept.begin() || std::prev(it)->second <= w->first)
            return w;
        hi = std::prev(it)->first;
    }
    return std::nullopt;
}

void CatalogFile::writeBehind(int64_t index)
{
    if (size_t(index) >= m_pages.size())
        return;
    Page &p = m_pages[size_t(index)];
    const int64_t start = index << kPageBits;
    // Only pages wholly past the last flush: nothing on disk links to them
    // yet, whereas an older page may hold a link to what is not written.
    if (!p.data || !p.dirty || start < m_flushedLength || start < m_changeBase || start + kPageSize > m_length)
        return;
    try {
        // The journal goes first even here, so that a cut-off change leaves
        // the file at its old length.
        // Page 0 of a file being made carries its first header: the journal
        // holds it before it is written, as it does every header.
        checkBeforeBatch();
        writeJournal(true, index == 0);
        std::vector<int64_t> one{index};
        writePages(one);
        // The disk starts on the pages now, so that the commit's sync does
        // not wait for a whole scan's worth of them; handed over a run at a
        // time, as each start costs a trip to the device (under a
        // hypervisor, an exit per call) whatever its length.
        if ((index + 1) % kStartRun == 0)
            ::sync_file_range(m_fd, off_t((index + 1 - kStartRun) << kPageBits), off_t(kStartRun * kPageSize),
                              SYNC_FILE_RANGE_WRITE);
    } catch (...) {
        undoAndRethrow();
    }
}

void CatalogFile::flush()
{
    if (m_changeOpen && m_depth == 0)
        commitChange();
}

void CatalogFile::begin()
{
    if (m_depth == 0) {
        // Writes made outside any transaction are a change of their own.
        if (m_changeOpen)
            commitChange();
        m_failed = false;
    }
    ++m_depth;
}

void CatalogFile::commit()
{
    if (m_depth <= 0 || --m_depth > 0)
        return;
    if (m_failed) {
        m_failed = false;
        throwRefused(Refused::StepFailed, zz::err::PathFileAccess, {m_path},
                     QStringLiteral("CatalogFile.commit"));
    }
    if (m_changeOpen)
        commitChange();
}

void CatalogFile::rollback() noexcept
{
    if (m_changeOpen)
        rollbackChange();
    if (m_depth > 0)
        --m_depth;
    // The transactions around this one may go on, but write nothing.
    m_failed = m_depth > 0;
}

void CatalogFile::openChange()
{
    if (m_failed && m_depth > 0)
        throwRefused(Refused::StepFailedMidway, zz::err::PathFileAccess, {m_path},
                     QStringLiteral("CatalogFile.write"));
    checkBeforeBatch();
    m_changeOpen = true;
    m_light = false;
    m_changeBegan = QDateTime::currentMSecsSinceEpoch();
    m_changeBase = m_length;
    m_touchedLo = INT64_MAX;
    m_touchedHi = -1;
    m_fileTouched = false;
    m_zerosFrom = m_zerosTo = 0;
    // What a write of the change finds on disk: the original of a block it
    // keeps, zeros past the old end.
    m_left.heldBefore = [this](int64_t at, const char *now, int64_t n) {
        for (int64_t i = 0; i < n;) {
            const int64_t block = (at + i) & ~(journal::kBlockSize - 1);
            const int64_t end = std::min(at + n, block + journal::kBlockSize) - at;
            QByteArrayView original;
            for (const Saved &sv : m_saved)
                if (sv.offset == block)
                    original = sv.bytes;
            for (; i < end; ++i) {
                const int64_t k = at + i - block;
                if (now[i] != (k < original.size() ? original[k] : 0))
                    return false;
            }
        }
        return true;
    };
}

void CatalogFile::keepOriginals(int64_t index, Page &p, int64_t from, int64_t to)
{
    m_touchedLo = std::min(m_touchedLo, from);
    m_touchedHi = std::max(m_touchedHi, to);
    const int64_t pstart = index << kPageBits;
    const int64_t last = (to - 1 - pstart) >> journal::kBlockBits;
    for (int64_t b = (from - pstart) >> journal::kBlockBits; b <= last; ++b) {
        const uint64_t bit = uint64_t(1) << b;
        if (p.saved & bit)
            continue;
        const int64_t lo = pstart + (b << journal::kBlockBits);
        const int64_t hi = std::min(lo + journal::kBlockSize, m_changeBase);
        m_saved.push_back({lo, QByteArray(p.data.get() + (lo - pstart), qsizetype(hi - lo))});
        p.saved |= bit;
    }
}

void CatalogFile::syncFile(int fd, const char *what)
{
    while (doSync(fd) != 0) {
        if (errno == EINTR)
            continue;
        if (fd == m_fd)
            m_diskFailed = true;
        throwFileError(errno, QString::fromLatin1(what), m_path);
    }
    if (fd == m_fd)
        m_synced = true;
}

QByteArray CatalogFile::cachedHeader() const
{
    if (m_pages.empty() || !m_pages[0].data || m_length <= 0)
        return QByteArray();
    return QByteArray(m_pages[0].data.get(), qsizetype(std::min<int64_t>(m_length, journal::kHeaderSize)));
}

void CatalogFile::writeJournal(bool early, bool header)
{
    // The header the pages about to be written carry, when the journal does
    // not hold it yet: on disk in the journal before it is in the file.
    QByteArray newHeader = header ? cachedHeader() : QByteArray();
    if (m_journalFd < 0) {
        // The header's block as it was: from the cache when it holds it,
        // else from the disk (unchanged there too while no original of it
        // is kept). Never through a page load, which may spill and so come
        // back here.
        const int64_t headBytes = std::min<int64_t>(m_changeBase, journal::kBlockSize);
        const bool headKept = !m_pages.empty() && (m_pages[0].saved & 1);
        QByteArray head0;
        if (headBytes > 0 && !headKept) {
            head0.resize(qsizetype(headBytes));
            if (!m_pages.empty() && m_pages[0].data) {
                std::memcpy(head0.data(), m_pages[0].data.get(), size_t(headBytes));
            } else {
                readExact(m_fd, head0.data(), headBytes, 0, m_path, QStringLiteral("CatalogFile.journal"));
            }
            if (early) {
                if (m_pages.empty())
                    m_pages.resize(1);
                m_saved.push_back({0, head0});
                m_pages[0].saved |= 1;
            }
        }
        QByteArray beforeHeader; // the file's header before the change
        // The header as the change found it is the journal's "before" image.
        // One written without a sync (the date of an opening by an earlier
        // build, which marked it or did not) may not be on disk yet: a power
        // cut could leave the one before it, which the journal would not
        // know, beside pages of this change. Unless this process knows it on
        // disk (this build syncs an opening's date as it writes it) or this
        // object has synced the file since it last wrote to it, the file goes
        // to the disk before anything of the change does.
        {
            const QByteArray *found = &head0;
            if (headKept)
                for (const Saved &sv : m_saved)
                    if (sv.offset == 0)
                        found = &sv.bytes;
            const int64_t n = std::min<int64_t>({found->size(), m_changeBase, journal::kHeaderSize});
            beforeHeader = found->left(qsizetype(n));
            // An object of its own for each operation: this process may know
            // the header durable from an earlier one's sync, under the
            // writer's lock it has held since.
            const bool light = journal::stampedLight(found->constData(), n);
            if ((light || !m_synced) && !knownDurable(found->constData(), n)) {
                syncFile(m_fd, "CatalogFile.write");
                noteDurable(found->left(qsizetype(n)));
            }
        }
        // A catalogue whose header carries no line yet (written by an earlier
        // build, or one an opening could not stamp): the line its marker is
        // named by goes into its header, on disk and synced, before the
        // journal is made, so that the file in the middle of this change
        // carries it under any name. Whole or not at all, in one sector, and
        // nothing a reader reads: the file's state before the change still.
        if (beforeHeader.size() >= journal::kStampAt + journal::kStampSize && beforeHeader.startsWith("PELK")
            && journal::stampLine(beforeHeader.constData(), beforeHeader.size()) == 0) {
            // On the line the change's own header already carries, if any
            // (an opening's date stamped it in the cache only).
            char previous[journal::kStampSize] = {};
            const QByteArray now = cachedHeader();
            qToLittleEndian<uint32_t>(journal::stampLine(now.constData(), now.size()), previous + 12);
            char stamp[journal::kStampSize];
            journal::makeStamp(stamp, previous);
            // Written only over the file as the change found it: another
            // program's copy landed meanwhile is left as it is.
            m_left.head = beforeHeader;
            iovec v{stamp, journal::kStampSize};
            if (Found found = Found::Other; !writeChecked(&v, 1, journal::kStampAt, Write::Bytes, &found))
                refuseFound(found);
            syncFile(m_fd, "CatalogFile.write");
            const auto put = [&](QByteArray &b) {
                if (b.size() >= journal::kStampAt + journal::kStampSize)
                    std::memcpy(b.data() + journal::kStampAt, stamp, journal::kStampSize);
            };
            put(head0);
            for (Saved &sv : m_saved)
                if (sv.offset == 0)
                    put(sv.bytes);
            if (Known *k = knownUnder({m_dev, m_ino}, m_writerLock)) {
                if (k->seenKnown && k->left.head == beforeHeader)
                    put(k->left.head);
                // Its first block is no longer the one noted.
                k->left.written.erase(0);
            }
            put(beforeHeader);
            noteDurable(beforeHeader);
            // The change's own header goes on from it.
            if (!m_pages.empty() && m_pages[0].data && m_length >= journal::kStampAt + journal::kStampSize
                && journal::stampLine(m_pages[0].data.get(), journal::kStampAt + journal::kStampSize) == 0)
                std::memcpy(m_pages[0].data.get() + journal::kStampAt, stamp, journal::kStampSize);
            if (header)
                newHeader = cachedHeader();
        }
        // No view reads the file while the journal lives: it waits for the
        // change to end.
        m_state.exclude(m_fd, m_path);
        struct stat cat {};
        if (::fstat(m_fd, &cat) != 0)
            throwFileError(errno, QStringLiteral("CatalogFile.journal"), m_path);
        // The witness of the old end (Journal.h): what tells the next
        // opening a file another program cut below it since (and that the
        // change's own writes may have lengthened again) from one this change
        // left. Nothing of the change is on disk yet.
        const std::optional<std::pair<int64_t, char>> oldEnd = witnessBelow(m_changeBase);
        m_witnessAt = oldEnd ? oldEnd->first : -1;
        const QByteArray native = QFile::encodeName(m_journalPath);
        // Made for the owner alone, then given the catalogue's own bits: the
        // journal holds the catalogue's bytes (names, notes, the password),
        // and the umask neither widens nor narrows who may read them. Made
        // afresh, never opened over one already there: a journal beside the
        // file is another change's, to be judged, not emptied.
        int fd = doOpen(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            // Only this object's own, emptied where it could not be removed,
            // is taken again as it is.
            // Never waiting on another program's FIFO put under the name.
            bool plain = false;
            fd = m_emptiedJournal ? openNoWait(native.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0, plain) : -1;
            struct stat js {};
            if (fd >= 0
                && (!plain || ::fstat(fd, &js) != 0 || js.st_size != 0
                    || std::make_pair(uint64_t(js.st_dev), uint64_t(js.st_ino)) != *m_emptiedJournal)) {
                ::close(fd);
                fd = -1;
            }
            if (fd < 0)
                journalFound();
        }
        if (fd < 0)
            throwFileError(errno, QStringLiteral("CatalogFile.journal"), m_journalPath);
        m_emptiedJournal.reset();
        // Locked for as long as the change lives: a process that finds it
        // there knows it for a live change.
        if (!lockJournal(fd)) {
            ::close(fd);
            throwHeld(Held::JournalInUse, m_path, QStringLiteral("CatalogFile.journal"), m_journalPath);
        }
        // The marker that leads an opening of this file by another of its
        // names (one it takes later by a rename, a second hard link) to this
        // journal: made before anything of the change is written, and
        // lasting with the journal's name. Without it, no change: the
        // journal, still empty, goes. Named by the line of the file's stamps
        // (kept by every change): the one the change is writing, else the
        // one it found; a file without one takes one now, which its stamp
        // then carries.
        {
            const QByteArray now = cachedHeader();
            m_markLine = journal::stampLine(now.constData(), now.size());
            if (m_markLine == 0)
                m_markLine = journal::stampLine(beforeHeader.constData(), beforeHeader.size());
            while (m_markLine == 0)
                m_markLine = QRandomGenerator::system()->generate();
        }
        try {
            markJournal(m_markLine);
        } catch (...) {
            doRemove(native.constData());
            ::close(fd);
            throw;
        }
        m_journalFd = fd;
        // Where the file system keeps no modes of its own (FAT), fchmod may
        // refuse: the journal then has the mode that file system gives all.
        ::fchmod(fd, cat.st_mode & 0777);
        m_salt = freshSalt();
        journal::Head head;
        head.salt = m_salt;
        head.oldLength = m_changeBase;
        head.began = m_changeBegan;
        head.markLine = m_markLine;
        head.fileNumber = lastingNumber(m_fd);
        if (oldEnd) {
            head.witnessAt = oldEnd->first;
            head.witness = oldEnd->second;
        }
        // The file's header as it was before the change.
        const int64_t headerBytes = std::min<int64_t>(m_changeBase, journal::kHeaderSize);
        if (headerBytes > 0 && !headKept)
            std::memcpy(head.header, head0.constData(), size_t(headerBytes));
        for (const Saved &sv : m_saved)
            if (headerBytes > 0 && sv.offset == 0)
                std::memcpy(head.header, sv.bytes.constData(), size_t(headerBytes));
        m_journalHeader = QByteArray(head.header, qsizetype(std::max<int64_t>(headerBytes, 0)));
        m_left.head = m_journalHeader;
        noteUntouched(m_changeBase, m_saved);
        m_left.witness = oldEnd ? Sample{oldEnd->first, QByteArray(1, oldEnd->second)} : Sample{};
        QByteArray out;
        journal::appendHead(out, head);
        for (const Saved &s : m_saved)
            journal::appendEntry(out, m_salt, s.offset, s.bytes.constData(), int32_t(s.bytes.size()));
        if (!newHeader.isEmpty() && newHeader != m_journalHeader) {
            m_lastHeaderAt = out.size();
            journal::appendHeader(out, m_salt, newHeader.constData(), int32_t(newHeader.size()));
            m_journalHeader = newHeader;
        }
        writeAll(fd, out.constData(), out.size(), 0, m_journalPath);
        m_journalSize = out.size();
        m_savedInJournal = m_saved.size();
        syncFile(fd, "CatalogFile.journal");
        // The journal's name must outlast a power cut too.
        syncFolder(m_journalPath);
        return;
    }
    const bool headerNew = !newHeader.isEmpty() && newHeader != m_journalHeader;
    if (m_savedInJournal == m_saved.size() && !headerNew)
        return;
    QByteArray out;
    // A block about to be kept that holds the witness of the old end: one
    // below it (and below every block kept) goes first, before the block
    // can be written.
    for (size_t i = m_savedInJournal; i < m_saved.size() && m_witnessAt >= 0; ++i) {
        const Saved &sv = m_saved[i];
        if (m_witnessAt >= sv.offset && m_witnessAt < sv.offset + sv.bytes.size()) {
            const std::optional<std::pair<int64_t, char>> w = witnessBelow(m_witnessAt);
            m_witnessAt = w ? w->first : -1;
            m_left.witness = w ? Sample{w->first, QByteArray(1, w->second)} : Sample{};
            journal::appendWitness(out, m_salt, m_witnessAt, w ? w->second : char(0));
            break;
        }
    }
    for (size_t i = m_savedInJournal; i < m_saved.size(); ++i)
        journal::appendEntry(out, m_salt, m_saved[i].offset, m_saved[i].bytes.constData(),
                             int32_t(m_saved[i].bytes.size()));
    if (headerNew) {
        m_lastHeaderAt = m_journalSize + out.size();
        journal::appendHeader(out, m_salt, newHeader.constData(), int32_t(newHeader.size()));
    }
    writeAll(m_journalFd, out.constData(), out.size(), m_journalSize, m_journalPath);
    m_journalSize += out.size();
    m_savedInJournal = m_saved.size();
    if (headerNew)
        m_journalHeader = newHeader;
    syncFile(m_journalFd, "CatalogFile.journal");
}

void CatalogFile::journalFound()
{
    const QByteArray native = QFile::encodeName(m_journalPath);
    // Another process's live change under this name (its catalogue was
    // renamed away under it) is left whole, as it was.
    // Not waiting on what is no plain file there: that is no live change's.
    bool plain = false;
    if (const int jfd = openNoWait(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0, plain); jfd >= 0) {
        const JournalHold hold = plain ? journalHold(jfd) : JournalHold::Free;
        ::close(jfd);
        if (hold == JournalHold::Live)
            throwHeld(Held::JournalInUse, m_path, QStringLiteral("CatalogFile.journal"), m_journalPath);
    }
    // Else it is judged once this change is undone (rollbackChange).
    m_journalFound = true;
    throwRefused(Refused::JournalFound, zz::err::PathFileAccess, {m_path, m_journalPath},
                 QStringLiteral("CatalogFile.journal"));
}

namespace {
// The one check of whether the file open as `fd` is as this process left it
// (`r`): by a change as it writes, an undo, the next change, and a work file
// before its install. See Found.
Found judgeLeft(const LeftAs &r, int fd, const QString &path, bool whole)
{
    // What is on disk now must be the state this process left: its length,
    // its first bytes (the header this change last wrote there, or the one
    // it found: not merely one it wrote before), the witness of the old end
    // (a byte no write of the change touches) and the last block it wrote in
    // place and at the end, read back. Anything else is another program's
    // writing over the file in place, copying another file over it or
    // cutting it, which this change must not be laid over, nor undone onto.
    char head[journal::kHeaderSize] = {};
    // Judged by the file's own length, and by bytes read whole: a read that
    // fails or falls short throws.
    const int64_t length = readHeader(fd, head, path, QStringLiteral("CatalogFile.read"));
    // A length not known is the file's own.
    const int64_t leftLength = r.length >= 0 ? r.length : length;
    const Sample &pending = r.pending;
    const int64_t pendingEnd = pending.at < 0 ? -1 : pending.at + pending.bytes.size();
    const int64_t headThen = r.head.size();
    if (headThen != std::min<int64_t>(leftLength, journal::kHeaderSize))
        return Found::Other;
    // A failed write past the end may have lengthened the file up to its
    // own end, no further.
    const bool lengthSame = length == leftLength
                            || (pendingEnd > leftLength && length > leftLength && length <= pendingEnd);
    // Zeros where a header was, or the header as the change found it:
    // what a disk gives back of a write it lost.
    const auto zeros = [](const char *from, const char *to) {
        return std::all_of(from, to, [](char c) { return c == 0; });
    };
    const auto lostHead = [&](int64_t headNow) {
        const int64_t n = std::min<int64_t>(r.headBefore.size(), headNow);
        const bool before = n > 0 && std::memcmp(head, r.headBefore.constData(), size_t(n)) == 0
                            && zeros(head + n, head + headNow);
        return before || zeros(head, head + headNow);
    };
    if (!lengthSame) {
        if (length > leftLength)
            return Found::Other;
        // After a write or sync that failed, the length and header the change
        // found: the disk lost every write of it, the length's too.
        if (r.lengthBefore >= 0 && length == r.lengthBefore && !r.headBefore.isEmpty()
            && lostHead(std::min<int64_t>(length, journal::kHeaderSize)))
            return Found::Bytes;
        // Shorter, with every byte this process left below its end as it
        // left it: cut. Anything else is another program's file there.
        const int64_t n = std::min<int64_t>(length, headThen);
        if (!sameOrPending(head, r.head.constData(), 0, n, pending) || !writtenReadBack(r, fd, path, 0, length))
            return Found::Other;
        if (const Sample &u = r.untouched; u.at >= 0 && u.at < length) {
            QByteArray now(qsizetype(std::min<int64_t>(u.bytes.size(), length - u.at)), Qt::Uninitialized);
            if (readUpTo(fd, now.data(), u.at, now.size(), path) != now.size() || !u.bytes.startsWith(now))
                return Found::Other;
        }
        return Found::Cut;
    }
    const int64_t headNow = std::min<int64_t>(length, journal::kHeaderSize);
    // Header bytes past the length the change left are the failed write's.
    QByteArray expected = r.head;
    if (headNow > headThen) {
        if (pending.at < 0 || pending.at > headThen)
            return Found::Other;
        expected.append(pending.bytes.mid(qsizetype(headThen - pending.at), qsizetype(headNow - headThen)));
        if (expected.size() != headNow)
            return Found::Other;
    }
    if (!sameOrPending(head, expected.constData(), 0, headNow, pending))
        return lostHead(headNow) ? Found::Bytes : Found::Other;
    // The witness of the old end gone: cut below it, and lengthened again.
    if (!sampleReadsBack(fd, path, r.witness, pending))
        return Found::Cut;
    if (!sampleReadsBack(fd, path, r.lastInPlace, pending) || !sampleReadsBack(fd, path, r.lastAtEnd, pending))
        return Found::Bytes;
    if (whole && !writtenReadBack(r, fd, path, 0, INT64_MAX))
        return Found::Bytes;
    return Found::AsLeft;
}

} // namespace

bool CatalogFile::asLeft(bool whole, Found *found)
{
    const Found f = judgeLeft(m_left, m_fd, m_path, whole);
    if (found)
        *found = f;
    return f == Found::AsLeft;
}

namespace catalog_io {
// The digest of a written block's n bytes as a page holds them.
size_t blockDigest(const char *bytes, int64_t n)
{
    // A short last block is hashed from room of its own: Qt's hash loads
    // the 16 bytes that end with a run, which would start before the page.
    char shortRun[32];
    if (n < 16) {
        std::memcpy(shortRun + 16, bytes, size_t(n));
        bytes = shortRun + 16;
    }
    return qHashBits(bytes, size_t(n), digestSeed());
}
} // namespace catalog_io

void CatalogFile::noteWritten(int64_t lo, int64_t hi)
{
    // Whole blocks (they never cross a page), digested from the cache: the
    // page holds the file's own bytes around what was written, and a byte of
    // the block still to be written has its block digested again then.
    const int64_t index = lo >> kPageBits;
    const int64_t pstart = index << kPageBits;
    const char *page = m_pages[size_t(index)].data.get();
    for (int64_t b = lo >> journal::kBlockBits; (b << journal::kBlockBits) < hi; ++b) {
        const int64_t blo = b << journal::kBlockBits;
        const int64_t bhi = std::min(blo + journal::kBlockSize, m_length);
        m_left.written[b] = {int32_t(bhi - blo), blockDigest(page + (blo - pstart), bhi - blo)};
    }
}

void CatalogFile::forgetWritten() noexcept
{
    if (Known *k = knownUnder({m_dev, m_ino}, m_writerLock))
        k->left.written.clear();
}

void CatalogFile::keepWritten() noexcept
{
    if (!m_writerLock || m_readOnly || m_left.written.empty())
        return;
    Known &k = knownUnderOrFresh({m_dev, m_ino}, m_writerLock);
    for (const auto &[b, d] : m_left.written)
        k.left.written[b] = d;
}

bool CatalogFile::writeChecked(iovec *iov, size_t count, int64_t at, Write how, Found *found)
{
    if (!asLeft(false, found))
        return false;
    // The bytes as given (a short write moves the vectors on).
    const std::vector<iovec> whole(iov, iov + count);
    int64_t end = at;
    for (const iovec &v : whole)
        end += int64_t(v.iov_len);
    const auto bytesOf = [&](int64_t lo, int64_t hi) {
        QByteArray b;
        int64_t p = at;
        for (const iovec &v : whole) {
            const int64_t s = std::max(p, lo), e = std::min(p + int64_t(v.iov_len), hi);
            if (s < e)
                b.append(static_cast<const char *>(v.iov_base) + (s - p), qsizetype(e - s));
            p += int64_t(v.iov_len);
        }
        return b;
    };
    const int64_t before = m_left.length;
    // A write that ends the file (a change's, the undo's or the mend's)
    // lengthens one cut just before it back to the length the check looks
    // for, with zeros where the cut took bytes: the last byte before it that
    // is not zero, read before and after the write, tells. (Where only zeros
    // were cut off, the file is as it was.)
    Sample witness;
    if (end >= before && at > 0)
        if (const auto w = lastNonZeroBelow(std::min(at, before)))
            witness = Sample{w->first, QByteArray(1, w->second)};
    if (count == 0) {
        // The undo's cut back to the old length.
        m_synced = false;
        forgetDurable();
        if (doTruncate(m_fd, off_t(at)) != 0)
            throwFileError(errno, QStringLiteral("CatalogFile.rollback"), m_path);
        m_left.length = end;
    } else {
        // A write that fails may have put any part of its bytes on disk: the
        // undo's check takes them as landed or not.
        try {
            writeIov(iov, count, at);
        } catch (...) {
            m_left.pending = Sample{at, bytesOf(at, end)};
            throw;
        }
        m_left.length = std::max(before, end);
    }
    // What earlier writes of the change left in the blocks this one writes
    // again. A work file, read back whole before it is put in place, keeps
    // none.
    const bool readBack = count > 0 && !(m_writerLock && m_writerLock->m_readBackAtInstall);
    std::vector<std::pair<int64_t, std::pair<int32_t, size_t>>> prior;
    if (readBack)
        for (auto it = m_left.written.lower_bound(at >> journal::kBlockBits);
             it != m_left.written.end() && (it->first << journal::kBlockBits) < end; ++it)
            prior.push_back(*it);
    if (how == Write::Bytes) {
        // Bytes the cache does not hold: a block written whole (or up to
        // the write's end) is noted by its digest, one written in part goes.
        for (auto it = m_left.written.lower_bound(at >> journal::kBlockBits); it != m_left.written.end();)
            it = (it->first << journal::kBlockBits) < end || count == 0 ? m_left.written.erase(it) : std::next(it);
        for (int64_t blo = (at + journal::kBlockSize - 1) & ~(journal::kBlockSize - 1); blo < end; blo += journal::kBlockSize) {
            const QByteArray b = bytesOf(blo, std::min(blo + journal::kBlockSize, end));
            m_left.written[blo >> journal::kBlockBits] = {int32_t(b.size()), blockDigest(b.constData(), b.size())};
        }
    } else {
        // A work file is put in place only once every block reads back, the
        // first of a file being made too.
        int64_t p = at;
        for (const iovec &v : whole) {
            noteWritten(p, p + int64_t(v.iov_len));
            p += int64_t(v.iov_len);
        }
    }
    for (const auto &[b, d] : prior) {
        if (const auto it = m_left.written.find(b); it != m_left.written.end() && it->second == d)
            continue;
        std::vector<std::pair<int32_t, size_t>> &states = m_left.earlier[b];
        if (std::find(states.begin(), states.end(), d) == states.end())
            states.push_back(d);
    }
    if (!sampleReadsBack(m_fd, m_path, witness)) {
        if (found)
            *found = Found::Cut;
        return false;
    }
    // The first bytes now: zeros in a gap the write left, its own over them;
    // the last block written, in place and ending the file, for the check.
    const int64_t h = std::min<int64_t>(m_left.length, journal::kHeaderSize);
    m_left.head = m_left.head.leftJustified(qsizetype(h), '\0', true);
    if (at < h)
        m_left.head.replace(qsizetype(at), qsizetype(std::min(end, h) - at), bytesOf(at, h));
    Sample last{std::max(at, end - journal::kBlockSize), QByteArray()};
    last.bytes = bytesOf(last.at, end);
    for (Sample *s : {&m_left.witness, &m_left.lastInPlace, &m_left.lastAtEnd, &m_left.untouched})
        if (s->at + s->bytes.size() > m_left.length)
            *s = Sample{};
    if (at < before && count > 0)
        m_left.lastInPlace = last;
    if (end == m_left.length && count > 0)
        m_left.lastAtEnd = std::move(last);
    // Read back at once: a disk that answered the write and lost it, or one
    // of the calls it took, gives back in those blocks the bytes it found
    // there (the change's first write of a block written twice too), or
    // zeros. Another program's bytes, or one that writes the file's old
    // bytes back later, the checks after find (and never take for the
    // disk's). A work file is read back whole before it is put in place, and
    // is not read twice.
    if (readBack) {
        const QByteArray given = bytesOf(at, end);
        QByteArray now(given.size(), Qt::Uninitialized);
        if (readUpTo(m_fd, now.data(), at, now.size(), m_path) == now.size() && now != given
            && foundAgain(m_left, m_fd, m_path, at, now, given)) {
            // The first bytes are as the disk gave them back: an earlier
            // header of this change's read back is then no other program's.
            if (const qsizetype n = qsizetype(std::min(end, h) - at); n > 0)
                m_left.head.replace(qsizetype(at), n, now.left(n));
            if (found)
                *found = Found::Lost;
            return false;
        }
    }
    return true;
}

void CatalogFile::checkUnderfoot(bool whole)
{
    Found found = Found::AsLeft;
    if (asLeft(whole, &found))
        return;
    // A header the check takes for bytes and not for another program's
    // (zeros, or the one the change found) read back otherwise than written:
    // the disk gave it back of a write it answered and lost. The disk's own
    // error, and the undo puts back what the change found.
    if (found == Found::Bytes) {
        char head[journal::kHeaderSize] = {};
        const int64_t length = readHeader(m_fd, head, m_path, QStringLiteral("CatalogFile.read"));
        if (QByteArray(head, qsizetype(std::min<int64_t>(length, journal::kHeaderSize))) != m_left.head)
            found = Found::Lost;
    }
    refuseFound(found);
}

void CatalogFile::refuseFound(Found found)
{
    if (found == Found::Lost) {
        m_diskFailed = true;
        throwWriteLost(QStringLiteral("CatalogFile.write"), m_path);
    }
    m_foreign = true;
    refuseFromNowOn(overwrittenError(m_path));
}

void CatalogFile::pageSpans(int64_t index, std::vector<std::pair<int64_t, int64_t>> &spans) const
{
    // What the change appended to the page unless that part was written
    // already, then the blocks written since: the rest of the page is as it
    // is on disk.
    const Page &p = m_pages[size_t(index)];
    const int64_t start = index << kPageBits;
    const int64_t end = std::min(start + kPageSize, m_length);
    if (p.dirty && std::max(start, m_changeBase) < end)
        spans.push_back({std::max(start, m_changeBase), end});
    for (uint64_t b = p.blocks; b; b &= b - 1) {
        // Bytes below the change's base go only where the change keeps
        // their originals (it changed them): the rest of a block the change
        // appends to is left alone, so that the witness of the old end,
        // which may lie there, is a byte no write of the change touches.
        const int bit = std::countr_zero(b);
        int64_t lo = start + (int64_t(bit) << journal::kBlockBits);
        const int64_t hi = std::min(lo + journal::kBlockSize, end);
        if (!(p.saved & (uint64_t(1) << bit)))
            lo = std::max(lo, m_changeBase);
        if (lo < hi)
            spans.push_back({lo, hi});
    }
}

void CatalogFile::writePages(std::vector<int64_t> &indexes)
{
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (int64_t i : indexes)
        if (m_pages[size_t(i)].data)
            pageSpans(i, spans);
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int64_t, int64_t>> merged;
    for (const auto &sp : spans) {
        if (!merged.empty() && sp.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, sp.second);
        else
            merged.push_back(sp);
    }
    m_fileTouched = true;
    writeSpans(merged);
    for (int64_t i : indexes) {
        Page &p = m_pages[size_t(i)];
        p.spilled = p.spilled || p.dirty;
        p.dirty = false;
        p.blocks = 0;
    }
    if (!merged.empty())
        m_left.length = std::max(m_left.length, merged.back().second);
}

void CatalogFile::writeDirty()
{
    // Every resident page that holds bytes not yet written, asked of each
    // page rather than taken from the list its first edit joined.
    m_dirty.clear();
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].data && holdsUnwritten(m_pages[i]))
            m_dirty.push_back(int64_t(i));
    writePages(m_dirty);
    m_dirty.clear();
    m_left.length = std::max(m_left.length, m_length);
}

bool CatalogFile::removeOwnJournal()
{
    if (m_journalFd < 0)
        return true;
    const QByteArray native = QFile::encodeName(m_journalPath);
    if (doRemove(native.constData()) == 0 || errno == ENOENT) {
        // After the journal: cut off between the two, a marker leads to
        // nothing, which refuses nothing.
        unmarkJournal(m_journalPath, m_markLine);
        return true;
    }
    // A journal that cannot go is made empty, which rolls back nothing.
    const int e = errno;
    if (doTruncate(m_journalFd, 0) != 0)
        throwFileError(e, QStringLiteral("CatalogFile.journal"), m_journalPath);
    // Known for this object's own, the next change may take it again.
    struct stat js {};
    if (::fstat(m_journalFd, &js) == 0)
        m_emptiedJournal = std::make_pair(uint64_t(js.st_dev), uint64_t(js.st_ino));
    unmarkJournal(m_journalPath, m_markLine);
    return false;
}

void CatalogFile::keepJournalGone(bool removed)
{
    // Until the journal's removal (or its emptiness) is on disk, a power cut
    // brings it back and the change reported done would be undone.
    if (removed) {
        syncFolder(m_journalPath);
    } else if (m_journalFd >= 0) {
        while (doSync(m_journalFd) != 0)
            if (errno != EINTR)
                throwFileError(errno, QStringLiteral("CatalogFile.journal"), m_journalPath);
    }
}

void CatalogFile::stampChange()
{
    // Only a catalogue's header has the spare bytes; a file that is not
    // one (yet) is written as it is.
    if (m_length < journal::kHeaderSize)
        return;
    char head[journal::kStampAt + journal::kStampSize];
    read(1, head, int32_t(sizeof head));
    if (std::memcmp(head, "PELK", 4) != 0)
        return;
    // A file without a line takes the one its journal's marker is named by.
    char previous[journal::kStampSize];
    std::memcpy(previous, head + journal::kStampAt, journal::kStampSize);
    if (journal::stampLine(head, sizeof head) == 0 && m_markLine != 0)
        qToLittleEndian<uint32_t>(m_markLine, previous + 12);
    char stamp[journal::kStampSize];
    journal::makeStamp(stamp, previous, m_light);
    write(journal::kStampAt + 1, stamp, journal::kStampSize);
}

void CatalogFile::commitChange()
{
    bool committed = false, removed = true;
    try {
        checkBeforeBatch();
        // Every change marks the file as changed by it: what tells a journal
        // of an earlier change, or a copy of the file from before, that this
        // state is not theirs.
        stampChange();
        // A change of the header alone with nothing appended (the date of
        // the last opening, the counts of a chain emptied) lies in one
        // sector, which cannot be torn, and whole headers written in any
        // order each leave a state of their own: one write is enough.
        const bool oneSector = m_length == m_changeBase && !m_fileTouched && m_journalFd < 0
                               && m_touchedHi > m_touchedLo && m_touchedHi <= CatalogHeader::Size;
        // The first bytes of an empty file (a catalogue being made), all in
        // one sector: there is nothing to undo but the length, and the one
        // write leaves the file empty or whole, so the write and one sync
        // of the file are the whole change.
        const bool firstSector = m_changeBase == 0 && m_length > 0 && m_length <= kSectorSize && !m_fileTouched
                                 && m_journalFd < 0;
        if (oneSector || firstSector) {
            m_state.exclude(m_fd, m_path);
            // The header as the change found it: the one block it touched,
            // whose original it always keeps.
            for (const Saved &sv : m_saved)
                if (sv.offset == 0)
                    m_left.head = sv.bytes.left(qsizetype(std::min<int64_t>(m_changeBase, journal::kHeaderSize)));
            // What a disk that answers the write and loses it gives back, as
            // it does zeros: the disk's, put back (checkUnderfoot).
            if (oneSector)
                m_left.headBefore = m_left.head;
            m_fileTouched = true;
            // Checked before and after, as every write of a change: its undo
            // then finds the file as it left it, or leaves it alone.
            writeSpans({oneSector ? std::make_pair(m_touchedLo, m_touchedHi) : std::make_pair(int64_t(0), m_length)});
            if (oneSector)
                checkUnderfoot();
            for (Page &p : m_pages) {
                p.dirty = false;
                p.blocks = 0;
            }
            m_dirty.clear();
            m_left.length = std::max(m_left.length, m_length);
            // Reported done, it is kept, the date of an opening too: synced
            // now, before any change, so that a disk that loses it (zeros
            // read back where the header was) says so while its original is
            // at hand to put back; no later sync finds the header's block
            // unwritten with nothing to give it back.
            syncFile(m_fd, "CatalogFile.write");
            if (!firstSector)
                checkUnderfoot();
            noteDurable(cachedHeader());
        } else {
            writeJournal(false, true);
            writeDirty();
            // Once more after the last write: what another program did to
            // the file during the writes is not made durable as this change.
            checkUnderfoot();
            syncFile(m_fd, "CatalogFile.write");
            // Read back once synced: what another program did to the file
            // during the sync (the longest step of a large change) is not
            // reported done as this change. A work file is read back whole
            // once, after the sync before its install (asLeftHere).
            checkUnderfoot(!(m_writerLock && m_writerLock->m_readBackAtInstall));
            noteDurable(cachedHeader());
            // The commit point: once the journal is gone (or empty), the
            // change is the file's, and nothing after rolls it back.
            removed = removeOwnJournal();
            committed = true;
            keepJournalGone(removed);
        }
    } catch (const ZError &e) {
        if (!committed)
            undoAndRethrow();
        // Written and synced, its journal gone; only that the journal stays
        // gone through a power cut is not known. Said so, and later changes
        // meet the disk's refusal itself.
        keepWritten();
        endChange();
        stick(e);
        throwRefused(Refused::WrittenNotDurable, e.number(), {m_path, e.description()},
                     QStringLiteral("CatalogFile.commit"));
    } catch (...) {
        if (!committed)
            undoAndRethrow();
        keepWritten();
        endChange();
        throw;
    }
    keepWritten();
    endChange();
    checkStillNamed();
}

void CatalogFile::checkBeforeBatch()
{
    refuseIfRefusedBefore();
    // The name must still lead to this file, so that nothing is written
    // through a name that left it (as SQLite checks a database moved while
    // open). One stat a batch.
    const std::optional<bool> leads = nameLeadsTo(m_path, m_dev, m_ino);
    if (!leads)
        throwFileError(errno, QStringLiteral("CatalogFile.write"), m_path);
    if (!*leads)
        refuseFromNowOn(refusal(Refused::Overwritten, zz::err::PathFileAccess,
                                {m_path, whereNow(m_fd, m_path, m_dev, m_ino)}, QStringLiteral("CatalogFile.write")),
                        WriterLock::Met::NameLeft);
    // Once the change has written the file (its journal made, or written
    // without one), each write checks it against what the change left
    // (checkUnderfoot); before, against what this process knows of it.
    if (m_journalFd >= 0 || m_fileTouched)
        return;
    Known *k = knownUnder({m_dev, m_ino}, m_writerLock);
    if (!k || !k->seenKnown)
        return;
    const Found left = judgeLeft(k->left, m_fd, m_path, false);
    if (left != Found::AsLeft && left != Found::Cut)
        refuseFromNowOn(overwrittenError(m_path));
    if (left == Found::Cut) {
        struct stat st {};
        const int64_t length = ::fstat(m_fd, &st) == 0 ? int64_t(st.st_size) : 0;
        noteCut({m_dev, m_ino}, k->left.length);
        k->left.length = length;
        k->durable = false;
        const ZError cut = overwrittenError(m_path);
        stick(cut, WriterLock::Met::Cut);
        throw cut;
    }
}

void CatalogFile::stick(const ZError &e, WriterLock::Met how) noexcept
{
    if (!m_writerLock || m_readOnly)
        return;
    m_writerLock->keepRefusal(e, how);
    // Another program's writing over the file, told by this refusal: the
    // next opening reads on from the header that program left, without
    // refusing it again. A cut leaves the header this process knows, and a
    // name that left the file says nothing of its bytes.
    if (how == WriterLock::Met::Other && refusedReason(e) == Refused::Overwritten)
        noteSeenIfUnknown(true);
}

void CatalogFile::refuseFromNowOn(const ZError &e, WriterLock::Met how)
{
    stick(e, how);
    throw e;
}

const ZError *CatalogFile::refusedBefore() const
{
    return m_writerLock && !m_readOnly ? m_writerLock->m_refused.get() : nullptr;
}

void CatalogFile::refuseIfRefusedBefore() const
{
    if (refusedBefore()) [[unlikely]]
        throw m_writerLock->refusalNow();
}

std::shared_ptr<WriterLock> CatalogFile::heldUnder(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return nullptr;
    return WriterLock::heldHere(uint64_t(st.st_dev), uint64_t(st.st_ino));
}

void CatalogFile::refuseIfRefused(const QString &path)
{
    const std::shared_ptr<WriterLock> lock = heldUnder(path);
    if (lock && lock->m_refused)
        throw lock->refusalNow();
}

void CatalogFile::refuseChangesFromNowOn(const QString &path, const ZError &e) noexcept
{
    const auto keep = [&](const std::shared_ptr<WriterLock> &lock, WriterLock::Met how) {
        if (lock)
            lock->keepRefusal(e, how);
    };
    keep(heldUnder(path), WriterLock::Met::Other);
    // One whose name cannot be looked at is not taken to have left it.
    const WriterLock::ByName byName = WriterLock::heldByName(realPath(path));
    keep(byName.lock, byName.name == WriterLock::Name::Left ? WriterLock::Met::NameLeft : WriterLock::Met::Other);
}

void CatalogFile::refuseIfOverwritten(const QString &path)
{
    if (const std::shared_ptr<WriterLock> lock = heldUnder(path))
        refuseIfOtherLeft(ReadAt::Copy, lock, {lock->m_dev, lock->m_ino}, lock->m_fd, path);
}

void CatalogFile::readBackAtInstall(const std::shared_ptr<WriterLock> &lock) noexcept
{
    if (lock)
        lock->m_readBackAtInstall = true;
}

void CatalogFile::refuseChangeFoundByLongRead(const QString &path)
{
    // The file held by the name, wherever it went, as the long read looks;
    // a name that cannot be looked at is judged by the file under it.
    std::shared_ptr<WriterLock> lock = WriterLock::leftName(realPath(path));
    if (!lock)
        lock = heldUnder(path);
    if (!lock)
        return;
    const Key key{lock->m_dev, lock->m_ino};
    const QString source = QStringLiteral("CatalogFile.read");
    const ZError e = lock->m_refused ? lock->refusalNow()
                                     : refusal(Refused::Overwritten, zz::err::PathFileAccess, {path}, source);
    // From now on the file is read as that program left it: its header is
    // the one the next opening compares with, a read of what it cut away
    // says so.
    if (Known *k = knownUnder(key, lock)) {
        char head[journal::kHeaderSize] = {};
        int64_t length = -1;
        try {
            length = readHeader(lock->m_fd, head, path, source);
        } catch (...) {
            // Unread: the header known stays, and the next opening judges it.
        }
        if (length >= 0) {
            if (k->left.length >= 0 && length < k->left.length)
                noteCut(key, k->left.length);
            k->left.length = length;
            if (!k->undoLeft) {
                k->left.head = QByteArray(head, qsizetype(std::min<int64_t>(length, journal::kHeaderSize)));
                k->seenKnown = true;
            }
        }
        k->durable = false;
    }
    lock->keepRefusal(e, WriterLock::Met::Other);
    // What the objects of this process read before lies beside that
    // program's bytes: they read nothing more, and the next opening makes an
    // object of its own.
    auto &reg = registry();
    if (auto it = reg.find(key); it != reg.end()) {
        const std::shared_ptr<CatalogFile> f = it->second.lock();
        if (f && !f->m_changeOpen) {
            f->m_metOther = true;
            f->dropCache();
            f->m_viewsLost = std::make_exception_ptr(e);
        }
        if (!f || !f->m_changeOpen)
            reg.erase(it);
    }
    throw e;
}

namespace {
// Whether every block `r` notes as written that does not read back from the
// file open as fd with its digest reads back as zeros, and one does: a new
// file's blocks as they stood before its writes, which is what a disk gives
// back of writes it answered and lost. Bytes of any other kind are another
// program's.
bool writtenLostToZeros(const LeftAs &r, int fd, const QString &path)
{
    bool lost = false;
    std::vector<char> buf;
    for (const auto &[b, d] : r.written) {
        buf.resize(size_t(d.first));
        const int64_t got = readUpTo(fd, buf.data(), b << journal::kBlockBits, d.first, path);
        if (got == d.first && catalog_io::blockDigest(buf.data(), d.first) == d.second)
            continue;
        if (got != d.first || !allZeros(buf.data(), d.first))
            return false;
        lost = true;
    }
    return lost;
}
} // namespace

bool CatalogFile::asLeftHere(const std::shared_ptr<WriterLock> &lock)
{
    if (!lock)
        return true;
    // The file may take a catalogue's place and its lock with it: its later
    // changes are read back whole at their commits again.
    lock->m_readBackAtInstall = false;
    const Known *k = knownUnder({lock->m_dev, lock->m_ino}, lock);
    if (!k)
        return true;
    const Found found = judgeLeft(k->left, lock->m_fd, lock->m_name, true);
    // Zeros where its blocks were written: the disk lost its writes, which
    // is the disk's to answer for, never another program's writing.
    if (found == Found::Bytes && writtenLostToZeros(k->left, lock->m_fd, lock->m_name))
        throwWriteLost(QStringLiteral("CatalogFile.write"), lock->m_name);
    return found == Found::AsLeft;
}

void CatalogFile::openedAgain(const std::shared_ptr<WriterLock> &lock) noexcept
{
    if (!lock)
        return;
    lock->m_refused.reset();
    const Key key{lock->m_dev, lock->m_ino};
    knownFiles().erase(key);
    // What the window found at its opening: bytes copied over the file
    // before its first operation are told from its own as well.
    noteHeadFound(key, lock, lock->m_fd, lock->m_name);
}

void CatalogFile::noteSeen() noexcept
{
    const QByteArray header = cachedHeader();
    if (!m_writerLock || m_readOnly || header.isEmpty())
        return;
    Known &k = knownUnderOrFresh({m_dev, m_ino}, m_writerLock);
    k.left.head = header;
    k.seenKnown = true;
}

void CatalogFile::noteSeenIfUnknown(bool again) noexcept
{
    if (!m_writerLock || m_readOnly)
        return;
    if (const Known *k = knownUnder({m_dev, m_ino}, m_writerLock); k && k->seenKnown && !again)
        return;
    noteHeadFound({m_dev, m_ino}, m_writerLock, m_fd, m_path);
}

void CatalogFile::emptiedHere(const QString &path) noexcept
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    auto &all = knownFiles();
    if (auto it = all.find({uint64_t(st.st_dev), uint64_t(st.st_ino)}); it != all.end()) {
        it->second.left.length = 0;
        it->second.durable = false;
        it->second.seenKnown = false;
        it->second.left.written.clear();
    }
}

void CatalogFile::noteLength() noexcept
{
    if (!m_writerLock || m_readOnly)
        return;
    knownUnderOrFresh({m_dev, m_ino}, m_writerLock).left.length = m_length;
}

void CatalogFile::noteDurable(const QByteArray &header) noexcept
{
    if (!m_writerLock || m_readOnly || header.isEmpty())
        return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || int64_t(st.st_size) != m_left.length)
        return;
    noteLength();
    Known *k = knownUnder({m_dev, m_ino}, m_writerLock);
    if (!k)
        return;
    k->durable = true;
    k->header = header;
    k->durableLength = m_left.length;
    k->mtimeNs = nsOf(st.st_mtim);
    k->ctimeNs = nsOf(st.st_ctim);
}

void CatalogFile::forgetDurable() noexcept
{
    auto &all = knownFiles();
    if (auto it = all.find({m_dev, m_ino}); it != all.end())
        it->second.durable = false;
}

bool CatalogFile::knownDurable(const char *header, int64_t n)
{
    const Known *k = knownUnder({m_dev, m_ino}, m_writerLock);
    if (!k || !k->durable || k->durableLength != m_changeBase || k->header.size() != n
        || std::memcmp(k->header.constData(), header, size_t(n)) != 0)
        return false;
    // Nobody wrote it since, as far as its times tell: a program that puts
    // the same bytes back still moves them.
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 && int64_t(st.st_size) == m_changeBase && nsOf(st.st_mtim) == k->mtimeNs
           && nsOf(st.st_ctim) == k->ctimeNs;
}

void CatalogFile::refuseOutside(const QString &what, int64_t pos, int64_t n) const
{
    const auto &cut = cutFiles();
    const auto it = cut.find({m_dev, m_ino});
    if (it != cut.end() && pos >= 1 && n >= 0 && pos - 1 + n > m_length && pos - 1 + n <= it->second)
        throwRefused(Refused::Overwritten, zz::err::PathFileAccess, {m_path}, QStringLiteral("CatalogFile.read"));
    throwCorrupt(what, pos, m_path);
}

void CatalogFile::refuseIfOtherLeft(ReadAt at, const std::shared_ptr<WriterLock> &lock,
                                    const std::pair<uint64_t, uint64_t> &key, int fd, const QString &path,
                                    CatalogFile *f)
{
    if (!lock)
        return;
    const auto overwritten = [&] {
        return refusal(Refused::Overwritten, zz::err::PathFileAccess, {path}, QStringLiteral("CatalogFile.read"));
    };
    // A copy would copy the bytes of the program a change already met.
    if (at == ReadAt::Copy && lock->m_refused && lock->m_refusedAs == WriterLock::Met::Other
        && refusedReason(*lock->m_refused) == Refused::Overwritten)
        throw overwritten();
    Known *k = knownUnder(key, lock);
    // A change whose undo the disk refused left its own header on disk: its
    // journal is judged first, never taken for another program's header.
    if (!k || (at != ReadAt::Opening && !k->seenKnown) || (at == ReadAt::Page && k->undoLeft))
        return;
    // A page's is read after the page: a copy that reached the page reached
    // the header before it, or its header is still to come and the page is
    // this file's.
    char head[journal::kHeaderSize] = {};
    int64_t length = -1;
    const QString source = at == ReadAt::Opening ? QStringLiteral("CatalogFile.open")
                                                 : QStringLiteral("CatalogFile.read");
    try {
        length = readHeader(fd, head, path, source);
    } catch (...) {
        // Unread at an opening: judged by its length alone.
        if (at != ReadAt::Opening)
            throw;
    }
    // A read that met damage finds the file shorter than the header this
    // process left (a line of text written over it): that program's, never
    // the file's damage.
    const bool shortNow = at == ReadAt::Copy && length >= 0 && length < journal::kHeaderSize
                          && k->left.head.size() >= journal::kHeaderSize;
    const bool other = length >= 0 && (overwrittenSince(*k, head, length) || shortNow);
    // Cut under an object this process still has, a read past the new end
    // tells it (pageReadEnded); a new object's file tells it by its length.
    const bool cut = at == ReadAt::Opening && k->left.length >= 0 && f->m_left.length < k->left.length;
    if (!cut && !other)
        return;
    if (at == ReadAt::Copy) {
        // Every later change is refused too, as one that met that program.
        lock->keepRefusal(overwrittenError(path), WriterLock::Met::Other);
        throw overwritten();
    }
    // From now on the file is read as that program left it, a read of what
    // it cut away says so, and every change is refused, a cut as bytes
    // copied over it are.
    if (cut) {
        noteCut(key, k->left.length);
        k->left.length = f->m_left.length;
    }
    k->durable = false;
    if (!other) {
        f->stick(overwrittenError(path), WriterLock::Met::Cut);
        return;
    }
    // The ids the window holds would read that program's records: this
    // opening is refused, once for what it wrote, and the next reads it as
    // any catalogue is read (the window builds its views again from it).
    // A file shown by other words (an operation's work file) is told by
    // them; one whose changes are refused already, by that refusal.
    k->left.head = QByteArray(head, qsizetype(std::min<int64_t>(length, journal::kHeaderSize)));
    if (at == ReadAt::Page)
        k->left.length = length;
    const ZError e = f->refusedBefore() ? f->m_writerLock->refusalNow() : overwritten();
    // A refusal of the name it left says nothing of the bytes written here.
    if (at == ReadAt::Page || !f->refusedBefore())
        f->stick(e, f->refusedBefore() && f->m_writerLock->m_refusedAs == WriterLock::Met::NameLeft
                        ? WriterLock::Met::NameLeft
                        : WriterLock::Met::Other);
    if (at == ReadAt::Page) {
        // What this object read before lies beside that program's bytes: it
        // reads nothing more, and the next opening reads the file as that
        // program left it, told no more.
        if (f->m_changeOpen) {
            // Its rollback drops the cache.
            f->m_foreign = true;
        } else {
            f->m_metOther = true;
            f->dropCache();
        }
        f->m_viewsLost = std::make_exception_ptr(e);
        auto &reg = registry();
        if (auto it = reg.find(key); it != reg.end() && it->second.lock().get() == f)
            reg.erase(it);
    }
    throw e;
}

void CatalogFile::checkStillNamed()
{
    // A name that cannot be looked at now says nothing of where the file
    // is: nothing is told, and a later change may still tell it.
    if (m_toldUnnamed || nameLeadsTo(m_path, m_dev, m_ino).value_or(true))
        return;
    // The change is written, to the file this object has open: say where
    // that is now, or that it has no name left.
    m_toldUnnamed = true;
    host().notice(
        StoreNotice(StoreNotice::Kind::ChangeWentElsewhere, m_path, whereNow(m_fd, m_path, m_dev, m_ino)));
}

void CatalogFile::endChange()
{
    for (Page &p : m_pages) {
        p.saved = 0;
        p.spilled = false;
    }
    m_saved.clear();
    m_savedInJournal = 0;
    m_journalSize = 0;
    if (m_journalFd >= 0) {
        ::close(m_journalFd);
        m_journalFd = -1;
    }
    m_changeOpen = false;
    m_changeBase = INT64_MAX;
    m_touchedLo = INT64_MAX;
    m_touchedHi = -1;
    m_fileTouched = false;
    m_zerosFrom = m_zerosTo = 0;
    m_light = false;
    m_diskFailed = false;
    m_left.head.clear();
    m_left.headBefore.clear();
    m_left.lengthBefore = -1;
    m_left.witness = m_left.lastInPlace = m_left.lastAtEnd = m_left.pending = m_left.untouched = Sample{};
    m_left.written.clear();
    m_left.earlier.clear();
    m_left.heldBefore = nullptr;
    m_lastHeaderAt = -1;
    m_witnessAt = -1;
    m_flushedLength = m_length;
    if (m_state.exclusive())
        m_state.release(m_fd);
    noteLength();
    // The header the change left; none after a rollback (its cache is gone,
    // and the header is the one before it).
    noteSeen();
}

void CatalogFile::dropCache() noexcept
{
    if (m_readAhead) {
        for (PageBuffer &b : m_readAhead->finish())
            giveBuffer(std::move(b));
        m_readAhead.reset();
    }
    // A change still open here is being undone (its marks cleared first)
    // or was never to be written (a view read afresh): nothing of it is
    // kept, whatever a page holds.
    for (Page &p : m_pages)
        if (p.data)
            giveBuffer(std::move(p.data));
    m_pages.clear();
    m_dirty.clear();
    m_resident = 0;
    m_clock = 0;
    m_lastLoaded = -2;
    m_sequential = 0;
    ++s_epoch;
}

void CatalogFile::readAfresh(int64_t length) noexcept
{
    dropCache();
    m_overlay.clear();
    m_length = m_left.length = m_flushedLength = length;
    ++m_generation;
}

void CatalogFile::undoAndRethrow()
{
    const bool other = rollbackChange();
    // Its journal set aside once its writes began, the change may lie in the
    // file whole, in part or not at all (another program may only have
    // lengthened it after the last check): said so, never "not done".
    if (QString kept = std::exchange(m_keptAside, QString()); !kept.isEmpty())
        throw refusal(Refused::Overwritten, zz::err::PathFileAccess, { m_path, QString(), QString(), kept },
            QStringLiteral("CatalogFile.write"));
    if (other)
        throw overwrittenError(m_path);
    if (std::exchange(m_notUndone, false))
        throwRefused(Refused::NotUndoneOnDisk, zz::err::PermissionDenied, {m_path}, QStringLiteral("CatalogFile.write"));
    throw;
}

void CatalogFile::disownHeaderOverOther() noexcept
{
    // The change's last header write landed on a file another program put
    // there (a copy in place inside that write): the journal, which holds
    // that header, would lead the next opening to take that program's file
    // for this change's half, put back the file before the change over it
    // and cut it to the old length. Told by blocks this change appended that
    // lie inside the file and hold other bytes: a cut alone leaves none
    // (one below the old end the opening gives back what it can of), nor
    // the file's own bytes put back in place (which the undo gives back
    // whole). The journal forgets that header, so the next opening finds
    // the file in no state of this change and keeps the journal aside.
    if (m_journalFd < 0 || m_lastHeaderAt < 0)
        return;
    try {
        char head[journal::kHeaderSize] = {};
        const int64_t length = readHeader(m_fd, head, m_path, QStringLiteral("CatalogFile.write"));
        if (length < m_changeBase
            || QByteArray(head, qsizetype(std::min<int64_t>(length, journal::kHeaderSize))) != m_journalHeader)
            return;
        bool appended = false;
        if (writtenReadBack(m_left, m_fd, m_path, m_changeBase, length, &appended) || !appended)
            return;
        if (doTruncate(m_journalFd, off_t(m_lastHeaderAt)) != 0)
            return;
        while (doSync(m_journalFd) != 0 && errno == EINTR) {
        }
    } catch (...) {
        // Unread, the file is judged by the next opening as it stands.
    }
}

void CatalogFile::noteUntouched(int64_t below, const std::vector<Saved> &kept)
{
    m_left.untouched = Sample{};
    for (int64_t at = journal::kBlockSize; at < below; at += journal::kBlockSize) {
        if (std::any_of(kept.begin(), kept.end(), [&](const Saved &s) {
                return s.offset < at + journal::kBlockSize && s.offset + s.bytes.size() > at;
            }))
            continue;
        QByteArray bytes(qsizetype(std::min<int64_t>(journal::kBlockSize, below - at)), Qt::Uninitialized);
        if (readOnDisk(bytes.data(), at, bytes.size()) == bytes.size())
            m_left.untouched = Sample{at, bytes};
        return;
    }
}

void CatalogFile::setJournalAsideOverOther() noexcept
{
    // An operation's work file goes with its journal (no opening judges it
    // as a catalogue): nothing is put aside beside it.
    if (workFileWriter(QFileInfo(m_path).fileName()))
        return;
    try {
        const QString kept = keepAside(QFile::encodeName(m_journalPath), StoreNotice::Journal::MetOther);
        if (m_fileTouched)
            m_keptAside = kept;
    } catch (const ZError &e) {
        // It stays where it is, judged by the next opening.
        host().handleWriteError(QStringLiteral("CatalogFile.journal"), e);
    } catch (...) {
    }
}

bool CatalogFile::rollbackChange() noexcept
{
    m_keptAside.clear();
    m_notUndone = false;
    std::vector<Saved> saved = std::move(m_saved);
    m_saved.clear();
    const int64_t base = m_changeBase;
    const bool touched = m_fileTouched;
    bool foreign = m_foreign;
    // The undo writes only over the file this change left, with or without
    // a journal (the date of an opening is written without one, its header
    // checked as every change's): another
    // program's copy or cut that landed since (inside the write or sync that
    // failed) is left as it is. A file that cannot even be read back is not
    // written either: the journal undoes the change at the next opening.
    bool unread = false, foundOther = false;
    Found found = Found::AsLeft;
    if (touched && (m_journalFd >= 0 || !m_left.head.isEmpty())) {
        // A write or sync of it failed: the header as the change found it
        // (its original) reads back as the disk's, as zeros do.
        for (const Saved &sv : saved)
            if (m_diskFailed && sv.offset == 0) {
                m_left.headBefore = sv.bytes.left(qsizetype(std::min<int64_t>(base, journal::kHeaderSize)));
                m_left.lengthBefore = base;
            }
        try {
            asLeft(false, &found);
        } catch (...) {
            unread = !foreign;
        }
        // A write or sync of it failed, or the disk lost one: bytes that
        // read back otherwise at the length and header it left are the
        // disk's, and are undone.
        if ((found == Found::Bytes || found == Found::Lost) && m_diskFailed && !foreign)
            found = Found::AsLeft;
        if (!foreign && found != Found::AsLeft) {
            foundOther = foreign = true;
            stick(overwrittenError(m_path));
        }
    }
    m_foreign = false;
    // The change's bytes not yet written go with it: undone, not kept.
    for (Page &p : m_pages) {
        p.dirty = false;
        p.blocks = 0;
    }
    dropCache();
    m_length = base;
    if (unread) {
        m_overlay = std::move(saved);
    } else if (!foreign && touched) {
        // A change written without a journal that the disk failed: the
        // undo's writes may be lost by the same disk, and then nothing on
        // disk would hold what the change found.
        if (m_journalFd < 0 && m_diskFailed && base > 0)
            journalBeforeUndo(saved, base, m_left.head);
        // What a write of the undo finds on disk: a block as the change
        // wrote it.
        m_left.heldBefore = [changed = m_left.written](int64_t at, const char *now, int64_t n) {
            const auto it = changed.find(at >> journal::kBlockBits);
            return (at & (journal::kBlockSize - 1)) == 0 && it != changed.end() && it->second.first == n
                   && catalog_io::blockDigest(now, n) == it->second.second;
        };
        try {
            if (rollBackOnDisk(saved, base, false, &found, true)) {
                m_left.length = base;
            } else if (found == Found::Lost) {
                // The journal stays and undoes the change at the next
                // opening; until then the cache lays the originals over the
                // disk. Told so: the write's own words would say nothing of
                // it was written.
                m_overlay = std::move(saved);
                m_notUndone = true;
            } else {
                foundOther = foreign = true;
                stick(overwrittenError(m_path));
            }
        } catch (...) {
            // The journal stays and undoes the change at the next opening;
            // until then the cache lays the originals over the disk.
            m_overlay = std::move(saved);
        }
    }
    if (!m_overlay.empty()) {
        if (Known *k = knownUnder({m_dev, m_ino}, m_writerLock))
            k->undoLeft = true;
    }
    if (foreign) {
        // Nothing more is written to a file another program wrote over: it
        // is read as it is now. The journal of a change that met that
        // program's file goes aside now; one of a file cut, or written in
        // place, stays for the next opening to judge (and give back what it
        // holds, or keep aside).
        m_metOther = true;
        if (found == Found::Other && m_journalFd >= 0)
            setJournalAsideOverOther();
        else
            disownHeaderOverOther();
        struct stat st {};
        if (::fstat(m_fd, &st) == 0)
            m_length = m_left.length = int64_t(st.st_size);
        if (m_journalFd >= 0) {
            ::close(m_journalFd);
            m_journalFd = -1;
        }
    }
    if (m_journalFd >= 0) {
        // Removed while still locked, so that no other open judges it.
        if (m_overlay.empty() && doRemove(QFile::encodeName(m_journalPath).constData()) == 0)
            unmarkJournal(m_journalPath, m_markLine);
        ::close(m_journalFd);
        m_journalFd = -1;
    }
    if (m_journalFound) {
        // The journal this change found beside the file, judged as an
        // opening judges it, under the change lock still held: the file
        // under this change was not touched.
        m_journalFound = false;
        try {
            recoverLocked(true);
        } catch (const ZError &e) {
            // It stays; the next change meets it again.
            host().handleWriteError(QStringLiteral("CatalogFile.journal"), e);
        } catch (...) {
        }
    }
    endChange();
    ++m_generation;
    m_failed = m_depth > 0;
    return foundOther;
}

bool CatalogFile::journalBeforeUndo(const std::vector<Saved> &saved, int64_t base, const QByteArray &written) noexcept
{
    int fd = -1;
    const QByteArray native = QFile::encodeName(m_journalPath);
    try {
        // Only where the undo has something to write: a block that still
        // reads as its original is left as it is.
        bool differs = false;
        for (const Saved &s : saved) {
            QByteArray now(s.bytes.size(), '\0');
            readExact(m_fd, now.data(), now.size(), s.offset, m_path, QStringLiteral("CatalogFile.rollback"));
            differs = differs || now != s.bytes;
        }
        const int64_t headerBytes = std::min<int64_t>(base, journal::kHeaderSize);
        const auto original = std::find_if(saved.begin(), saved.end(), [](const Saved &s) { return s.offset == 0; });
        if (!differs || original == saved.end() || original->bytes.size() < headerBytes)
            return false;
        struct stat cat {};
        if (::fstat(m_fd, &cat) != 0)
            return false;
        // Made afresh: a journal already there is another change's, judged
        // by the next opening.
        fd = doOpen(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        if (!lockJournal(fd)) {
            ::close(fd);
            doRemove(native.constData());
            return false;
        }
        // Named by the line the change's header carries, as every journal.
        m_markLine = journal::stampLine(written.constData(), written.size());
        if (m_markLine == 0)
            m_markLine = journal::stampLine(original->bytes.constData(), headerBytes);
        while (m_markLine == 0)
            m_markLine = QRandomGenerator::system()->generate();
        markJournal(m_markLine);
        ::fchmod(fd, cat.st_mode & 0777);
        m_salt = freshSalt();
        journal::Head head;
        head.salt = m_salt;
        head.oldLength = base;
        head.began = m_changeBegan;
        head.markLine = m_markLine;
        head.fileNumber = lastingNumber(m_fd);
        std::memcpy(head.header, original->bytes.constData(), size_t(headerBytes));
        QByteArray out;
        journal::appendHead(out, head);
        for (const Saved &s : saved)
            journal::appendEntry(out, m_salt, s.offset, s.bytes.constData(), int32_t(s.bytes.size()));
        // The header the change wrote: what tells the file in this change's
        // state from another.
        if (!written.isEmpty() && written != original->bytes.left(qsizetype(headerBytes)))
            journal::appendHeader(out, m_salt, written.constData(), int32_t(written.size()));
        writeAll(fd, out.constData(), out.size(), 0, m_journalPath);
        m_journalFd = fd;
        m_journalSize = out.size();
        fd = -1;
        // A disk that failed the change's sync may fail this one too: the
        // journal stays all the same, for what of it the disk keeps.
        try {
            syncFile(m_journalFd, "CatalogFile.journal");
            syncFolder(m_journalPath);
        } catch (...) {
        }
        return true;
    } catch (...) {
        // Without it the undo goes on as before: only its own writes hold
        // the originals.
        if (fd >= 0) {
            if (doRemove(native.constData()) == 0)
                unmarkJournal(m_journalPath, m_markLine);
            ::close(fd);
        }
        return false;
    }
}

void CatalogFile::holdView()
{
    if (m_viewHeld)
        return;
    m_state.share(m_fd, m_path);
    try {
        reloadView();
    } catch (...) {
        m_state.release(m_fd);
        throw;
    }
    m_viewHeld = true;
}

void CatalogFile::beginView()
{
    if (!m_readOnly)
        return;
    // Not while views that lost their lock are open: they would read on.
    refuseIfLost();
    ++m_views;
    try {
        holdView();
    } catch (...) {
        --m_views;
        throw;
    }
}

void CatalogFile::endView() noexcept
{
    if (m_views <= 0)
        return;
    --m_views;
    m_pausedViews = std::min(m_pausedViews, m_views);
    // Only views a pause left keep it open: the lock goes.
    if (m_readOnly && m_views == m_pausedViews) {
        m_state.release(m_fd);
        m_viewHeld = false;
    }
    // The last of the views that lost their lock: the next one reads afresh.
    if (m_views == 0)
        m_viewsLost = nullptr;
}

void CatalogFile::loseViews(std::exception_ptr why) noexcept
{
    m_state.release(m_fd);
    m_viewHeld = false;
    m_viewsLost = why;
    // Nothing of what was read stays to be read without the lock (the epoch
    // moves, so no cursor's window onto it holds either), and the next view
    // reads the file afresh whatever its size and times say.
    dropCache();
    m_viewAgain = true;
    // Only these views are refused: a view begun from now on opens the file
    // afresh through an object of its own, and reads what is there then.
    auto &reg = registry();
    if (auto it = reg.find({m_dev, m_ino}); it != reg.end() && it->second.lock().get() == this)
        reg.erase(it);
}

void CatalogFile::reloadView()
{
    std::optional<StoreNotice::Kind> told;
    bool afresh = !m_viewSeen.exists || m_viewAgain;
    // Another file now under the name: that is the catalogue from now on.
    struct stat named {};
    if (m_viewSeen.exists && ::stat(QFile::encodeName(m_path).constData(), &named) == 0 && S_ISREG(named.st_mode)
        && (uint64_t(named.st_dev) != m_dev || uint64_t(named.st_ino) != m_ino)) {
        bool plain = false;
        const int fd = openNoWait(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC, 0, plain);
        struct stat st {};
        if (fd >= 0 && plain && ::fstat(fd, &st) == 0) {
            auto &reg = registry();
            const Key key{uint64_t(st.st_dev), uint64_t(st.st_ino)};
            if (reg.count(key) == 0) {
                std::weak_ptr<CatalogFile> self;
                if (auto it = reg.find({m_dev, m_ino}); it != reg.end()) {
                    self = it->second;
                    reg.erase(it);
                }
                const bool locked = m_state.shared();
                // A copy this program made of the file as it was last (another
                // window's compaction) is one of that window's changes, read
                // again as they are, without a word.
                const bool rewritten
                    = changeBetween(probeCatalogue(m_fd, true), probeCatalogue(fd, true)) == CatalogChange::Rewritten;
                m_state.release(m_fd);
                dropCache();
                ::close(m_fd);
                m_fd = fd;
                m_dev = key.first;
                m_ino = key.second;
                reg[key] = self;
                m_viewSeen = {}; // read whole, even when this view is refused
                m_viewShown = {};
                afresh = true;
                if (locked)
                    m_state.share(m_fd, m_path);
                if (!rewritten)
                    told = StoreNotice::Kind::FileReplaced;
            } else {
                ::close(fd);
            }
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        throwFileError(errno, QStringLiteral("CatalogFile.read"), m_path);
    const CatalogProbe now = probeCatalogue(m_fd, true);
    CatalogChange change = afresh ? CatalogChange::Edited : changeBetween(m_viewSeen, now);
    // A view read through the journal of a change cut off: that change
    // undone elsewhere gives back the file as this view showed it, which no
    // other program wrote.
    if ((change == CatalogChange::Cut || change == CatalogChange::Replaced) && m_viewShown.exists
        && keptInPlace(m_viewShown, now))
        change = CatalogChange::Edited;
    // Shorter than this window found it, or other bytes copied over it.
    if (change == CatalogChange::Cut)
        noteCut({m_dev, m_ino}, m_viewSeen.size);
    if (!told && change == CatalogChange::Cut)
        told = StoreNotice::Kind::FileCut;
    else if (!told && change == CatalogChange::Replaced)
        told = StoreNotice::Kind::FileReplaced;
    m_viewAgain = false;
    // Read again unless nothing changed; a file whose times could not show
    // a change is read again until they could.
    if (change != CatalogChange::Same) {
        readAfresh(now.size);
        recoverAtOpen();
    }
    // What the view found is the file as it is on disk, whatever it reads
    // through; what it shows of one holding part of a change cut off is the
    // journal's originals laid over the header, and the length before it.
    m_viewSeen = now;
    m_viewShown = {};
    if (!m_overlay.empty()) {
        m_viewShown = now;
        m_viewShown.size = m_length;
        // A header read past that length is the change's alone.
        if (m_viewShown.header.size() > m_length)
            m_viewShown.header.truncate(qsizetype(m_length));
        for (const Saved &s : m_overlay) {
            const int64_t end = std::min<int64_t>(s.offset + s.bytes.size(), m_viewShown.header.size());
            for (int64_t i = std::max<int64_t>(s.offset, 0); i < end; ++i)
                m_viewShown.header[qsizetype(i)] = s.bytes[qsizetype(i - s.offset)];
        }
    }
    // Told already by the command that met it.
    if (told && !((*told == StoreNotice::Kind::FileCut || *told == StoreNotice::Kind::FileReplaced)
                  && takeToldOtherProgram(m_path)))
        host().notice(StoreNotice(*told, m_path));
}

void CatalogFile::applyOverlay(int64_t index, Page &p)
{
    const int64_t pstart = index << kPageBits;
    for (const Saved &s : m_overlay)
        if (s.offset >= pstart && s.offset < pstart + kPageSize)
            std::memcpy(p.data.get() + (s.offset - pstart), s.bytes.constData(), size_t(s.bytes.size()));
}

} // namespace zz::store
