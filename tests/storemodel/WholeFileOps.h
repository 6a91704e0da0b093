#pragma once
// What the whole-file operations (Compact, Backup, Save As) do to the files
// of a folder tree, call by call: the writes, cuts, new files, unlinks,
// renames and exchanges the store and the maintenance commands make, with
// the n-th call of a kind failing on cue (Faults.h). A crash state is the
// tree as it was plus a prefix of those calls (the last write possibly torn
// at a sector), as the crash states of a change replay its writes; kept
// apart from them so that a richer model of the disk can take its place.

#include "Faults.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <map>
#include <vector>

#include <sys/types.h>
#include <sys/uio.h>

namespace zz::storemodel {

struct FsEvent
{
    enum Kind { Write, Truncate, Create, Remove, Rename, Exchange, Put } kind;
    QString a, b;        // paths relative to the tree's root
    int64_t offset = 0;  // a write's place, a cut's length
    QByteArray bytes;    // a write's bytes; Put: a file's whole content (a copy made by the kernel)
};

// Every regular file under a root by its path relative to it.
using Tree = std::map<QString, QByteArray>;
Tree readTree(const QString &root);
void writeTree(const QString &root, const Tree &tree);

// Records, while it lives, every call on files under `root` through the
// store's and the maintenance commands' seams (and fails them as armed).
class FsRecorder
{
public:
    explicit FsRecorder(const QString &root);
    ~FsRecorder();
    FsRecorder(const FsRecorder &) = delete;
    FsRecorder &operator=(const FsRecorder &) = delete;

    std::vector<FsEvent> events;
    int writes = 0; // every write through the store's seam while it lived

private:
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset);
    static int truncate(int fd, off_t length);
    static int remove(const char *path);
    static int open(const char *path, int flags, mode_t mode);
    void note(FsEvent e);
    QString relative(const QString &path) const;
    QString m_root;
    static inline FsRecorder *s_current = nullptr;
};

// `tree` with the first `k` events applied, and half of event k (rounded
// down to a sector) when `torn`.
Tree replay(const Tree &tree, const std::vector<FsEvent> &events, size_t k, bool torn);

} // namespace zz::storemodel
