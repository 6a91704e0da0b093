#include "scan/DirReader.h"

#include "platform/Volumes.h"

#include <QtCore/QFile>
#include <QtCore/QSet>

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::scan
{

namespace
{

    void fillFrom(const struct stat &st, DirEntry &e)
    {
        e.isDir = S_ISDIR(st.st_mode);
        e.isRegular = S_ISREG(st.st_mode);
        e.size = (e.isDir || !S_ISREG(st.st_mode)) ? 0 : static_cast<uint64_t>(st.st_size);
        e.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
        e.attr = attributeBits(st.st_mode, e.isDir);
    }

    // A folder on another device than its parent is a mount point; only
    // those are looked up in the mount table.
    bool isKernelMount(const QByteArray &parent, const char *name, dev_t parentDev, const struct stat &st)
    {
        if (!S_ISDIR(st.st_mode) || st.st_dev == parentDev)
            return false;
        QByteArray full = parent;
        if (!full.endsWith('/'))
            full += '/';
        full += name;
        const auto mount = volumes().mountOf(QFile::decodeName(full));
        return mount && isKernelFileSystem(mount->fsType);
    }

} // namespace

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

int32_t attributeBits(uint32_t mode, bool isDir)
{
    int32_t a = isDir ? 16 : 32;
    if (!(mode & S_IWUSR))
        a |= 1;
    return a;
}

bool DirReader::read(const QByteArray &path, DirList &out)
{
    out.entries.clear();
    out.names.clear();
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    struct stat self;
    const dev_t dev = ::fstat(fd, &self) == 0 ? self.st_dev : dev_t(0);
    while (struct dirent *de = ::readdir(d)) {
        if (de->d_name[0] == '.')
            continue;
        struct stat st;
        if (::fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // vanished between readdir and stat
        if (isKernelMount(path, de->d_name, dev, st))
            continue;
        DirEntry e;
        if (S_ISLNK(st.st_mode)) {
            // A link to a file is catalogued with its target's size and date;
            // a link to a directory (or a dangling one) is left out, never walked.
            struct stat target;
            if (::fstatat(fd, de->d_name, &target, 0) != 0 || !S_ISREG(target.st_mode))
                continue;
            fillFrom(target, e);
        } else {
            fillFrom(st, e);
        }
        const size_t n = std::strlen(de->d_name);
        e.nameAt = uint32_t(out.names.size());
        e.nameSize = uint32_t(n);
        out.names.insert(out.names.end(), de->d_name, de->d_name + n + 1);
        out.entries.push_back(e);
    }
    ::closedir(d);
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
