/*
 * Records the file calls the catalogue store makes under one root folder, so a test can rebuild
 * every state the disk could be left in. Writes, truncates, removes and opens go through hooks
 * installed on CatalogFile, and each hook first asks faults::strike whether to fail. Creates,
 * renames, exchanges and kept copies arrive through faults::listen. readTree snapshots a folder,
 * replay applies a prefix of the recorded events to that snapshot, and writeTree puts the result
 * back on disk.
 */
#include "WholeFileOps.h"

#include "store/CatalogFile.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace zz::storemodel {

namespace {

QString fdPath(int fd)
{
    // The path comes from the descriptor's /proc/self/fd link. An empty result makes note drop the
    // event.
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buf, qsizetype(n))) : QString();
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

Tree readTree(const QString &root)
{
    Tree t;
    const QDir base(root);
    // Hidden files are included and symlinks are skipped. Keys are paths relative to root.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        t[base.relativeFilePath(p)] = contentOf(p);
    }
    return t;
}

void writeTree(const QString &root, const Tree &tree)
{
    for (const auto &[rel, bytes] : tree) {
        const QString p = root + u'/' + rel;
        // Parent folders are made first. A file that fails to open is skipped, and files already
        // there but not in the tree are left alone.
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
}

// The root is made canonical so relative() can match paths against it by prefix.
FsRecorder::FsRecorder(const QString &root) : m_root(QFileInfo(root).canonicalFilePath())
{
    // The static hooks find the recorder through s_current, so only the latest recorder receives
    // events.
    s_current = this;
    zz::store::CatalogFile::setWriteCall(&write);
    zz::store::CatalogFile::setTruncateCall(&truncate);
    zz::store::CatalogFile::setRemoveCall(&remove);
    zz::store::CatalogFile::setOpenCall(&open);
    faults::listen([this](const faults::FileOpEvent &e) {
        switch (e.kind) {
        case faults::FileOpEvent::Create:
            note({FsEvent::Create, relative(e.a)});
            break;
        case faults::FileOpEvent::Remove:
            note({FsEvent::Remove, relative(e.a)});
            break;
        case faults::FileOpEvent::Rename:
            note({FsEvent::Rename, relative(e.a), relative(e.b)});
            break;
        case faults::FileOpEvent::Exchange:
            note({FsEvent::Exchange, relative(e.a), relative(e.b)});
            break;
        case faults::FileOpEvent::Keep:
            // Keep is recorded as a Put of the file's content at the moment of the event.
            note({FsEvent::Put, relative(e.b), {}, 0, contentOf(e.b)});
            break;
        }
    });
}

FsRecorder::~FsRecorder()
{
    // The listener and hooks are cleared before s_current, so no hook runs against a destroyed
    // recorder.
    faults::listen(nullptr);
    zz::store::CatalogFile::setWriteCall(nullptr);
    zz::store::CatalogFile::setTruncateCall(nullptr);
    zz::store::CatalogFile::setRemoveCall(nullptr);
    zz::store::CatalogFile::setOpenCall(nullptr);
    s_current = nullptr;
}

QString FsRecorder::relative(const QString &path) const
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    // A path outside the root gives an empty name, and note drops events with an empty name.
    return abs.startsWith(m_root + u'/') ? abs.mid(m_root.size() + 1) : QString();
}

void FsRecorder::note(FsEvent e)
{
    // Only files under the root, and not the test's own (paused) calls.
    if (faults::paused() || e.a.isEmpty() || ((e.kind == FsEvent::Rename || e.kind == FsEvent::Exchange) && e.b.isEmpty()))
        return;
    events.push_back(std::move(e));
}

ssize_t FsRecorder::write(int fd, const iovec *iov, int count, off_t offset)
{
    FsRecorder *self = s_current;
    // The fault is checked before the real call, so a refused write neither touches the disk nor
    // is recorded.
    if (const int e = faults::strike(faults::Call::Write); e > 0) {
        errno = e;
        return -1;
    }
    const ssize_t n = ::pwritev(fd, iov, count, offset);
    if (self && n > 0) {
        ++self->writes;
        QByteArray b;
        // Buffers are appended only until they cover n, then cut to n, so a short write records
        // only what landed. For example, two 4096-byte buffers with n = 5000 give 5000 bytes.
        for (int i = 0; i < count && b.size() < n; ++i)
            b.append(static_cast<const char *>(iov[i].iov_base), qsizetype(iov[i].iov_len));
        b.truncate(qsizetype(n));
        self->note({FsEvent::Write, self->relative(fdPath(fd)), {}, int64_t(offset), b});
    }
    return n;
}

int FsRecorder::truncate(int fd, off_t length)
{
    if (const int e = faults::strike(faults::Call::Truncate); e > 0) {
        errno = e;
        return -1;
    }
    const int r = ::ftruncate(fd, length);
    // Only successful calls are recorded.
    if (s_current && r == 0)
        s_current->note({FsEvent::Truncate, s_current->relative(fdPath(fd)), {}, int64_t(length)});
    return r;
}

int FsRecorder::remove(const char *path)
{
    if (const int e = faults::strike(faults::Call::Unlink); e > 0) {
        errno = e;
        return -1;
    }
    const int r = ::unlink(path);
    if (s_current && r == 0)
        s_current->note({FsEvent::Remove, s_current->relative(QFile::decodeName(path))});
    return r;
}

int FsRecorder::open(const char *path, int flags, mode_t mode)
{
    if (const int e = faults::strike(faults::Call::Open); e > 0) {
        errno = e;
        return -1;
    }
    int fd;
    // The open is retried when interrupted. Only opens with O_CREAT are recorded, as Create.
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    if (s_current && fd >= 0 && (flags & O_CREAT))
        s_current->note({FsEvent::Create, s_current->relative(QFile::decodeName(path))});
    return fd;
}

Tree replay(const Tree &tree, const std::vector<FsEvent> &events, size_t k, bool torn)
{
    Tree t = tree;
    auto apply = [&t](const FsEvent &e, qsizetype limit) {
        switch (e.kind) {
        case FsEvent::Write: {
            QByteArray &f = t[e.a];
            const QByteArray b = e.bytes.left(limit);
            // A write past the end grows the file with zeros, leaving a zero-filled gap.
            if (f.size() < e.offset + b.size())
                f.resize(qsizetype(e.offset + b.size()), '\0');
            std::memcpy(f.data() + e.offset, b.constData(), size_t(b.size()));
            break;
        }
        case FsEvent::Truncate:
            t[e.a].resize(qsizetype(e.offset), '\0');
            break;
        case FsEvent::Create:
            // Create keeps any content already under the name.
            t.try_emplace(e.a);
            break;
        case FsEvent::Remove:
            t.erase(e.a);
            break;
        case FsEvent::Rename:
            // Renaming a missing file changes nothing.
            if (auto it = t.find(e.a); it != t.end()) {
                QByteArray b = std::move(it->second);
                t.erase(it);
                t[e.b] = std::move(b);
            }
            break;
        case FsEvent::Exchange:
            // An exchange creates an empty entry for a name that is missing.
            std::swap(t[e.a], t[e.b]);
            break;
        case FsEvent::Put:
            t[e.a] = e.bytes;
            break;
        }
    };
    // Only the first k events are applied whole.
    for (size_t i = 0; i < k && i < events.size(); ++i)
        apply(events[i], events[i].bytes.size());
    if (torn && k < events.size() && events[k].kind == FsEvent::Write)
        apply(events[k], events[k].bytes.size() / 2 / 512 * 512 + (events[k].bytes.size() < 1024 ? 1 : 0));
    return t;
}

} // namespace zz::storemodel
