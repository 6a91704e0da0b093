#include "store/CatalogFile.h"

#include "store/ReadAhead.h"
#include "store/Records.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>


#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace zz::store {

constexpr size_t kWriteRun = 16;
// Pages a sequential walk reads ahead on the second thread.
constexpr size_t kReadAhead = 8;

namespace {
using Key = std::pair<uint64_t, uint64_t>;
std::map<Key, std::weak_ptr<CatalogFile>> &registry()
{
    static std::map<Key, std::weak_ptr<CatalogFile>> r;
    return r;
}

// Page buffers are kept for reuse across files: fresh memory costs a page
// fault per 4 KiB on first touch, which dominated appends and walks.
std::vector<std::unique_ptr<char[]>> &bufferPool()
{
    static std::vector<std::unique_ptr<char[]>> pool;
    return pool;
}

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

std::unique_ptr<char[]> CatalogFile::takeBuffer()
{
    auto &pool = bufferPool();
    if (pool.empty())
        return std::unique_ptr<char[]>(new char[kPageSize]);
    std::unique_ptr<char[]> b = std::move(pool.back());
    pool.pop_back();
    return b;
}

void CatalogFile::giveBuffer(std::unique_ptr<char[]> buffer)
{
    ++s_epoch; // windows onto it are void
    auto &pool = bufferPool();
    if (buffer && pool.size() < kMaxResident + kReadAhead)
        pool.push_back(std::move(buffer));
}

std::shared_ptr<CatalogFile> CatalogFile::open(const QString &path, bool &created)
{
    const QByteArray native = QFile::encodeName(path);
    created = false;
    int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0)
        throwErrno(errno, QStringLiteral("CatalogFile.open"), path);
    return share(fd, path, false);
}

std::shared_ptr<CatalogFile> CatalogFile::openReadOnly(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwErrno(errno, QStringLiteral("CatalogFile.open"), path);
    return share(fd, path, true);
}

std::shared_ptr<CatalogFile> CatalogFile::share(int fd, const QString &path, bool readOnly)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        throwErrno(e, QStringLiteral("CatalogFile.open"), path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ZError(zz::err::PathFileAccess, QStringLiteral("Not a file: %1").arg(path),
                     QStringLiteral("CatalogFile.open"));
    }
    const Key key{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    auto &reg = registry();
    auto it = reg.find(key);
    if (it != reg.end()) {
        if (auto shared = it->second.lock()) {
            if (!readOnly && shared->m_readOnly) {
                // The shared object (clean: it never wrote) takes the
                // writable handle.
                ::close(shared->m_fd);
                shared->m_fd = fd;
                shared->m_readOnly = false;
            } else {
                ::close(fd);
            }
            return shared;
        }
    }
    std::shared_ptr<CatalogFile> f(new CatalogFile(fd, path, int64_t(st.st_size), key.first, key.second));
    f->m_readOnly = readOnly;
    reg[key] = f;
    return f;
}

void CatalogFile::flushAll()
{
    for (auto &[key, weak] : registry())
        if (auto f = weak.lock())
            f->flush();
}

CatalogFile::CatalogFile(int fd, QString path, int64_t length, uint64_t dev, uint64_t ino)
    : m_fd(fd), m_path(std::move(path)), m_length(length), m_diskLength(length), m_flushedLength(length), m_dev(dev),
      m_ino(ino)
{
}

CatalogFile::~CatalogFile()
{
    try {
        flush();
    } catch (const ZError &e) {
        // Nobody is left to pass it to; the host logs it.
        host().handleWriteError(QStringLiteral("CatalogFile.close"), e);
    } catch (...) {
    }
    ::close(m_fd);
    if (m_readAhead)
        for (std::unique_ptr<char[]> &b : m_readAhead->finish())
            giveBuffer(std::move(b));
    for (Page &p : m_pages)
        giveBuffer(std::move(p.data));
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
    // Appends moving into a new page write the page two behind while it is
    // still warm in the processor's cache; the one just behind may still
    // take the link of the next record.
    if ((index << kPageBits) >= m_diskLength && index >= 3)
        writeBehind(index - 2);
    if (m_resident >= kMaxResident)
        evict();
    if (size_t(index) >= m_pages.size())
        m_pages.resize(size_t(index) + 1);
    Page &p = m_pages[size_t(index)];
    p.data = takeBuffer();
    const int64_t start = index << kPageBits;
    int64_t want = std::min<int64_t>(kPageSize, std::max<int64_t>(0, m_diskLength - start));
    int64_t got = 0;
    if (m_readAhead && want > 0 && m_readAhead->take(index, want, p.data))
        got = want;
    while (got < want) {
        ssize_t r = ::pread(m_fd, p.data.get() + got, size_t(want - got), off_t(start + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            int e = errno;
            giveBuffer(std::move(p.data));
            throwErrno(e, QStringLiteral("CatalogFile.read"), m_path);
        }
        if (r == 0)
            break;
        got += r;
    }
    // Bytes past the end are never read before they are written (writes
    // leave no gaps), so the rest of the page needs no clearing.
    p.dirty = false;
    p.referenced = true;
    ++m_resident;
    m_sequential = index == m_lastLoaded + 1 ? m_sequential + 1 : 0;
    m_lastLoaded = index;
    if (m_sequential >= 2 && ((index + 1) << kPageBits) < m_diskLength && readAheadPays())
        readAhead(index);
    return p;
}

void CatalogFile::readAhead(int64_t index)
{
    if (!m_readAhead) {
        std::vector<std::unique_ptr<char[]>> buffers;
        for (size_t i = 0; i < kReadAhead; ++i)
            buffers.push_back(takeBuffer());
        m_readAhead = std::make_unique<ReadAhead>(m_fd, kPageSize, std::move(buffers));
    }
    m_readAhead->keepOnly(index + 1, index + int64_t(kReadAhead));
    bool asked = false;
    for (int64_t j = index + 1; j <= index + int64_t(kReadAhead); ++j) {
        const int64_t start = j << kPageBits;
        if (start >= m_diskLength)
            break;
        if ((size_t(j) < m_pages.size() && m_pages[size_t(j)].data) || m_readAhead->asked(j))
            continue;
        if (!m_readAhead->request(j, std::min<int64_t>(kPageSize, m_diskLength - start)))
            break;
        asked = true;
    }
    if (asked)
        m_readAhead->start();
}

void CatalogFile::evict()
{
    flush();
    // Second chance over the resident pages until a quarter is free.
    const size_t target = kMaxResident * 3 / 4;
    size_t guard = m_pages.size() * 2 + 2;
    while (m_resident > target && guard-- > 0) {
        if (m_clock >= m_pages.size())
            m_clock = 0;
        Page &p = m_pages[m_clock++];
        if (!p.data)
            continue;
        if (p.referenced) {
            p.referenced = false;
            continue;
        }
        giveBuffer(std::move(p.data));
        --m_resident;
    }
}

void CatalogFile::readSlow(int64_t pos, void *dst, int32_t n)
{
    if (pos < 1 || n < 0 || pos - 1 + n > m_length)
        throwCorrupt(QStringLiteral("a read of %1 bytes lies outside the file").arg(n), pos);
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
    const int64_t off = pos - 1;
    if (pos < 1 || n < 0 || off + n > m_length || (off & (kPageSize - 1)) + n > kPageSize)
        return nullptr;
    return page(off >> kPageBits).data.get() + (off & (kPageSize - 1));
}

void CatalogFile::readPadded(int64_t pos, void *dst, int32_t n)
{
    const int64_t avail = std::clamp<int64_t>(m_length - (pos - 1), 0, n);
    std::memset(static_cast<char *>(dst) + avail, 0, size_t(n - avail));
    if (avail > 0)
        read(pos, dst, int32_t(avail));
}

void CatalogFile::writeSlow(int64_t pos, const void *src, int32_t n)
{
    if (m_readOnly)
        throw ZError(zz::err::PermissionDenied,
                     QStringLiteral("The catalogue is open for reading only: %1").arg(m_path),
                     QStringLiteral("CatalogFile.write"));
    if (pos < 1 || n < 0 || pos - 1 > m_length)
        throwCorrupt(QStringLiteral("a write of %1 bytes lies outside the file").arg(n), pos);
    if (pos - 1 + n > kMaxLength)
        throwFull();
    const char *in = static_cast<const char *>(src);
    int64_t off = pos - 1;
    const int64_t end = off + n;
    while (off < end) {
        const int64_t index = off >> kPageBits;
        const int64_t at = off & (kPageSize - 1);
        const int32_t chunk = int32_t(std::min<int64_t>(end - off, kPageSize - at));
        Page &p = page(index);
        std::memcpy(p.data.get() + at, in, size_t(chunk));
        if (!p.dirty) {
            p.dirty = true;
            m_dirty.push_back(index);
        }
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
    if (n <= 0)
        return QStringView();
    if (const char *p = span(pos, n))
        return buffer.decode(p, n);
    QByteArray bytes(n, Qt::Uninitialized);
    readSlow(pos, bytes.data(), n); // checks the range
    return buffer.decode(bytes.constData(), n);
}

QString CatalogFile::readTextSlow(int64_t pos, int32_t n)
{
    if (n <= 0)
        return QString();
    if (pos < 1 || pos - 1 + n > m_length)
        throwCorrupt(QStringLiteral("a text of %1 bytes lies outside the file").arg(n), pos);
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
}

void CatalogFile::setWriteCall(WriteCall call) { s_writeCall = call; }

void CatalogFile::writeRange(const std::vector<int64_t> &indexes, int64_t from, int64_t to)
{
    to = std::min(to, m_length);
    size_t i = 0;
    while (i < indexes.size()) {
        // One run: neighbouring pages, each cut to [from, to).
        std::vector<iovec> iov;
        int64_t start = -1;
        int64_t next = -1;
        size_t j = i;
        for (; j < indexes.size() && iov.size() < kWriteRun; ++j) {
            const int64_t pstart = indexes[j] << kPageBits;
            const int64_t lo = std::max(from, pstart);
            const int64_t hi = std::min(to, pstart + kPageSize);
            if (lo >= hi)
                continue;
            if (start >= 0 && lo != next)
                break;
            if (start < 0)
                start = lo;
            iov.push_back({m_pages[size_t(indexes[j])].data.get() + (lo - pstart), size_t(hi - lo)});
            next = hi;
        }
        i = j;
        int64_t done = 0;
        size_t first = 0;
        while (first < iov.size()) {
            ssize_t w = s_writeCall ? s_writeCall(m_fd, iov.data() + first, int(iov.size() - first), off_t(start + done))
                                    : ::pwritev(m_fd, iov.data() + first, int(iov.size() - first), off_t(start + done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throwErrno(errno, QStringLiteral("CatalogFile.write"), m_path);
            if (w == 0)
                throwErrno(ENOSPC, QStringLiteral("CatalogFile.write"), m_path);
            done += w;
            while (first < iov.size() && size_t(w) >= iov[first].iov_len) {
                w -= ssize_t(iov[first].iov_len);
                ++first;
            }
            if (first < iov.size() && w > 0) {
                iov[first].iov_base = static_cast<char *>(iov[first].iov_base) + w;
                iov[first].iov_len -= size_t(w);
            }
        }
    }
}

void CatalogFile::writeBehind(int64_t index)
{
    if (size_t(index) >= m_pages.size())
        return;
    Page &p = m_pages[size_t(index)];
    const int64_t start = index << kPageBits;
    // Only pages wholly past the last flush: nothing on disk links to them
    // yet, whereas an older page may hold a link to what is not written.
    if (!p.data || !p.dirty || start < m_flushedLength || start + kPageSize > m_length)
        return;
    writeRange({index}, start, start + kPageSize);
    p.dirty = false;
    m_diskLength = std::max(m_diskLength, start + kPageSize);
}

void CatalogFile::flush()
{
    if (m_dirty.empty())
        return;
    std::vector<int64_t> dirty;
    dirty.swap(m_dirty);
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    // Pages written behind since are clean already.
    dirty.erase(std::remove_if(dirty.begin(), dirty.end(),
                               [this](int64_t i) { return !m_pages[size_t(i)].dirty; }),
                dirty.end());
    try {
        // New records and texts first, whole; then the records that link
        // to them; the header, which links everything, last.
        const int64_t old = m_flushedLength;
        const int64_t header = CatalogHeader::Size;
        writeRange(dirty, old, m_length);
        writeRange(dirty, header, old);
        writeRange(dirty, 0, std::min(header, old));
    } catch (...) {
        for (int64_t i : dirty)
            m_dirty.push_back(i);
        throw;
    }
    for (int64_t i : dirty)
        m_pages[size_t(i)].dirty = false;
    m_diskLength = std::max(m_diskLength, m_length);
    m_flushedLength = m_length;
}

} // namespace zz::store
