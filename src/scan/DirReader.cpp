#include "scan/DirReader.h"

#include "platform/TextCodec.h"
#include "platform/Volumes.h"

#include <QtCore/QFile>
#include <QtCore/QSet>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace zz::scan
{

namespace
{

    // Large enough for a typical folder in one call, small enough to stay in cache.
    constexpr size_t kBufferSize = 32 * 1024;

    void fillFrom(const struct stat &st, DirEntry &e)
    {
        e.isDir = S_ISDIR(st.st_mode);
        e.isRegular = S_ISREG(st.st_mode);
        // A link's own size is the length of the path it holds.
        e.size = (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) ? static_cast<uint64_t>(st.st_size) : 0;
        e.dev = static_cast<uint64_t>(st.st_dev);
        e.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
        e.attr = attributeBits(st.st_mode, e.isDir);
    }

    // A name's sort key: its UTF-16 units, each upper-cased on its own.
    void appendFoldedName(std::string_view name, std::u16string &out)
    {
        bool ascii = true;
        for (const char c : name)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            for (const char c : name)
                out += char16_t(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
            return;
        }
        const QString text = decodeText(name.data(), qsizetype(name.size()));
        for (const QChar ch : text)
            out += char16_t(QChar::toUpper(char32_t(ch.unicode())));
    }

    std::u16string foldedName(std::string_view name)
    {
        std::u16string key;
        appendFoldedName(name, key);
        return key;
    }

    // Negative, zero or positive: the kept names folded, then their bytes,
    // then the whole names' bytes.
    int compareKept(std::string_view a, std::string_view keptA, std::string_view b, std::string_view keptB,
        std::u16string_view foldedA, std::u16string_view foldedB)
    {
        if (const int folded = foldedA.compare(foldedB); folded != 0)
            return folded;
        if (const int kept = keptA.compare(keptB); kept != 0)
            return kept;
        return a.compare(b);
    }

} // namespace

bool nameOrderBefore(std::string_view a, std::string_view b)
{
    const int folded = foldedName(a).compare(foldedName(b));
    return folded != 0 ? folded < 0 : a < b;
}

std::string_view keptName(std::string_view name, bool isDir)
{
    // The scan drops a file name's outer blanks (this byte in UTF-8 and in
    // Windows-1252 alike).
    if (isDir)
        return name;
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

bool isKernelFileSystem(const QString &fsType)
{
    static const QSet<QString> kernel{QStringLiteral("proc"), QStringLiteral("sysfs"), QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"), QStringLiteral("cgroup"), QStringLiteral("cgroup2"), QStringLiteral("debugfs"),
        QStringLiteral("tracefs"), QStringLiteral("securityfs"), QStringLiteral("pstore"), QStringLiteral("bpf"),
        QStringLiteral("configfs"), QStringLiteral("efivarfs"), QStringLiteral("fusectl"),
        QStringLiteral("binfmt_misc"), QStringLiteral("mqueue"), QStringLiteral("hugetlbfs"),
        QStringLiteral("autofs"), QStringLiteral("rpc_pipefs"), QStringLiteral("nsfs"), QStringLiteral("selinuxfs"),
        QStringLiteral("binder"), QStringLiteral("nfsd")};
    return kernel.contains(fsType);
}

bool isKernelMount(const QByteArray &path)
{
    const auto mount = volumes().mountOf(QFile::decodeName(path));
    return mount && isKernelFileSystem(mount->fsType);
}

bool readsOneAtATime(const QByteArray &path)
{
    // The kernel's magic numbers of those file systems (linux/magic.h and
    // the file systems' own headers).
    static const unsigned long oneAtATime[] = {
        0x6969, // NFS
        0x517B, // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x65735546, // FUSE
        0x01021997, // 9P
        0x00C36400, // Ceph
        0x5346414F, // AFS
        0x6B414653, // kAFS
        0x73757245, // Coda
        0x564C, // NCP
        0x9660, // ISO 9660
        0x15013346, // UDF
    };
    struct statfs fs;
    if (::statfs(path.constData(), &fs) != 0)
        return false;
    const unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    return std::find(std::begin(oneAtATime), std::end(oneAtATime), type) != std::end(oneAtATime);
}

int32_t attributeBits(uint32_t mode, bool isDir)
{
    int32_t a = isDir ? 16 : 32;
    if (!(mode & S_IWUSR))
        a |= 1;
    return a;
}

void DirList::closeDir()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

DirReader::DirReader() = default;

bool DirReader::readAt(int parentFd, const char *name, uint64_t dev, DirList &out, bool keepOpen)
{
    out.closeDir();
    out.entries.clear();
    out.names.clear();
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (parentFd == AT_FDCWD ? 0 : O_NOFOLLOW);
    const int fd = ::openat(parentFd, name, flags);
    if (fd < 0)
        return false;
    if (dev == kUnknownDev) {
        struct stat self;
        dev = ::fstat(fd, &self) == 0 ? uint64_t(self.st_dev) : 0;
    }
    if (m_buffer.empty())
        m_buffer.resize(kBufferSize);
    for (;;) {
        const ssize_t got = ::getdents64(fd, m_buffer.data(), m_buffer.size());
        if (got <= 0)
            break; // the end, or an error after some entries: those stay
        for (ssize_t at = 0; at < got;) {
            const auto *de = reinterpret_cast<const struct dirent64 *>(m_buffer.data() + at);
            at += de->d_reclen;
            if (de->d_name[0] == '.')
                continue;
            struct stat st;
            if (::fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // vanished between the listing and the stat
            DirEntry e;
            if (S_ISLNK(st.st_mode)) {
                // A link to a file is catalogued as the link itself, with its own
                // size and date, so totals count each file once, as du does; it
                // is never opened. A link to a directory (or a dangling one) is
                // left out, never walked.
                struct stat target;
                if (::fstatat(fd, de->d_name, &target, 0) != 0 || !S_ISREG(target.st_mode))
                    continue;
                fillFrom(st, e);
            } else {
                fillFrom(st, e);
                e.isMount = e.isDir && e.dev != dev;
            }
            const size_t n = std::strlen(de->d_name);
            e.nameAt = uint32_t(out.names.size());
            e.nameSize = uint32_t(n);
            out.names.insert(out.names.end(), de->d_name, de->d_name + n + 1);
            out.entries.push_back(e);
        }
    }
    if (keepOpen)
        out.fd = fd;
    else
        ::close(fd);
    sortByName(out);
    return true;
}

void DirReader::sortByName(DirList &list)
{
    const size_t n = list.entries.size();
    if (n < 2)
        return;
    // Each name is folded once; the sort compares the folded keys.
    m_keys.clear();
    m_keyAt.resize(n + 1);
    for (size_t i = 0; i < n; ++i) {
        m_keyAt[i] = uint32_t(m_keys.size());
        const DirEntry &e = list.entries[i];
        appendFoldedName(keptName({ list.name(e), e.nameSize }, e.isDir), m_keys);
    }
    m_keyAt[n] = uint32_t(m_keys.size());
    const std::u16string_view keys(m_keys);
    m_order.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        m_order[i] = i;
    std::sort(m_order.begin(), m_order.end(), [&](uint32_t x, uint32_t y) {
        const DirEntry &ex = list.entries[x], &ey = list.entries[y];
        const std::string_view a(list.name(ex), ex.nameSize), b(list.name(ey), ey.nameSize);
        return compareKept(a, keptName(a, ex.isDir), b, keptName(b, ey.isDir),
                   keys.substr(m_keyAt[x], m_keyAt[x + 1] - m_keyAt[x]),
                   keys.substr(m_keyAt[y], m_keyAt[y + 1] - m_keyAt[y]))
            < 0;
    });
    m_sorted.clear();
    m_sorted.reserve(n);
    for (const uint32_t i : m_order)
        m_sorted.push_back(list.entries[i]);
    list.entries.swap(m_sorted);
}

bool DirReader::read(const QByteArray &path, DirList &out)
{
    if (!readAt(AT_FDCWD, path.constData(), kUnknownDev, out, false))
        return false;
    std::erase_if(out.entries, [&](const DirEntry &e) {
        if (!e.isMount)
            return false;
        QByteArray full = path;
        if (!full.endsWith('/'))
            full += '/';
        return isKernelMount(full + out.name(e));
    });
    return true;
}

bool DirReader::statPath(const QByteArray &path, DirEntry &out)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return false;
    fillFrom(st, out);
    return true;
}

} // namespace zz::scan
