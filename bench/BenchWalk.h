#pragma once
// The bare walk of a tree that the scan benchmarks compare against: what no
// scan on one thread can beat.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zz::bench
{

struct WalkCount {
    long dirs = 0, files = 0;
    unsigned long long bytes = 0;
};

// The bare walk on one thread, as tight as a walk that stats every entry can
// be: each folder opened relative to its parent, listed with getdents into
// one buffer, each entry stat'ed relative to the folder; subfolders walked
// after the listing, while the folder is still open.
class BareWalk
{
public:
    WalkCount count;

    void walk(int parentFd, const char *name, int depth = 0)
    {
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return;
        ++count.dirs;
        if (size_t(depth) == m_subdirs.size())
            m_subdirs.emplace_back();
        std::vector<char> &subdirs = m_subdirs[size_t(depth)];
        subdirs.clear();
        for (ssize_t got; (got = ::getdents64(fd, m_buffer, sizeof m_buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto *de = reinterpret_cast<const dirent64 *>(m_buffer + at);
                at += de->d_reclen;
                if (de->d_name[0] == '.')
                    continue;
                struct stat st;
                if (::fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (S_ISDIR(st.st_mode)) {
                    subdirs.insert(subdirs.end(), de->d_name, de->d_name + std::strlen(de->d_name) + 1);
                } else {
                    ++count.files;
                    count.bytes += static_cast<unsigned long long>(st.st_size);
                }
            }
        }
        // Deeper lists may move this one's vector, never its bytes: index afresh.
        for (size_t at = 0; at < m_subdirs[size_t(depth)].size();) {
            const char *sub = m_subdirs[size_t(depth)].data() + at;
            at += std::strlen(sub) + 1;
            walk(fd, sub, depth + 1);
        }
        ::close(fd);
    }

private:
    char m_buffer[32 * 1024];
    std::vector<std::vector<char>> m_subdirs;
};

inline WalkCount bareWalk(const std::string &root)
{
    auto w = std::make_unique<BareWalk>();
    w->walk(AT_FDCWD, root.c_str());
    return w->count;
}

} // namespace zz::bench
