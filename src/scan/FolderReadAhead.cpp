#include "scan/FolderReadAhead.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace zz::scan
{

struct AheadFolder {
    enum class State { Held, Queued, Reading, Read, Taken, Released };

    AheadFolder *parent = nullptr;
    QByteArray path; // the whole native path
    qsizetype nameAt = 0; // where the name relative to the parent starts in path
    std::string order; // the child indices from the base, four bytes each, most significant first
    size_t depth = 1;
    uint64_t dev = DirReader::kUnknownDev;
    State state = State::Held;
    bool ok = false;
    bool mount = false; // on another device than its parent
    int fd = -1; // open while subfolders are still to be opened relative to it
    size_t toOpen = 0;
    std::unique_ptr<DirList> list;
    std::vector<std::unique_ptr<AheadFolder>> children;
    std::exception_ptr error;
};

bool FolderReadAhead::ByOrder::operator()(const Folder *a, const Folder *b) const
{
    // Byte order of the index strings is the walk's pre-order: a parent's
    // string is a prefix of its children's, siblings compare by index.
    return a->order < b->order;
}

FolderReadAhead::FolderReadAhead(int workers, size_t window, size_t heldDepth)
    : m_window(std::max<size_t>(1, window))
    , m_heldDepth(heldDepth)
{
    try {
        for (int i = 0; i < std::max(1, workers); ++i)
            m_workers.emplace_back([this] { work(); });
    } catch (...) {
        stop(); // the threads started so far
        throw;
    }
}

FolderReadAhead::~FolderReadAhead()
{
    stop();
    if (m_root)
        freeFolder(m_root.get());
}

FolderReadAhead::Folder *FolderReadAhead::start(const QByteArray &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_root = std::make_unique<Folder>();
    m_root->path = path;
    m_root->state = Folder::State::Queued;
    m_queue.insert(m_root.get());
    m_toRead.notify_one();
    return m_root.get();
}

const QByteArray &FolderReadAhead::path(const Folder *folder) const
{
    return folder->path;
}

FolderReadAhead::Folder *FolderReadAhead::child(Folder *folder, size_t k) const
{
    return k < folder->children.size() ? folder->children[k].get() : nullptr;
}

std::unique_ptr<DirList> FolderReadAhead::newList()
{
    if (m_pool.empty())
        return std::make_unique<DirList>();
    std::unique_ptr<DirList> l = std::move(m_pool.back());
    m_pool.pop_back();
    return l;
}

void FolderReadAhead::work()
{
    DirReader reader;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (!m_stop && (m_queue.empty() || m_ahead >= m_window)) {
            ++m_idle;
            m_toRead.wait(lock);
            --m_idle;
        }
        if (m_stop)
            return;
        Folder *f = *m_queue.begin();
        m_queue.erase(m_queue.begin());
        f->state = Folder::State::Reading;
        ++m_ahead;
        read(f, reader, lock);
    }
}

void FolderReadAhead::read(Folder *folder, DirReader &reader, std::unique_lock<std::mutex> &lock)
{
    // The parent stays open until each of its subfolders has been opened.
    Folder *parent = folder->parent;
    const bool relative = parent && parent->fd >= 0;
    const int parentFd = relative ? parent->fd : AT_FDCWD;
    const char *name = folder->path.constData() + (relative ? folder->nameAt : 0);
    std::unique_ptr<DirList> list = newList();
    std::vector<std::unique_ptr<Folder>> children;
    bool ok = false;
    std::exception_ptr error;
    lock.unlock();
    try {
        ok = reader.readAt(parentFd, name, folder->dev, *list, folder->depth <= m_heldDepth);
        uint32_t index = 0;
        for (const DirEntry &e : list->entries) {
            if (!e.isDir)
                continue;
            auto c = std::make_unique<Folder>();
            c->parent = folder;
            c->path = folder->path;
            if (!c->path.endsWith('/'))
                c->path += '/';
            c->nameAt = c->path.size();
            c->path.append(list->name(e), qsizetype(e.nameSize));
            c->order.reserve(folder->order.size() + 4);
            c->order = folder->order;
            for (int shift = 24; shift >= 0; shift -= 8)
                c->order += char((index >> shift) & 0xFF);
            ++index;
            c->depth = folder->depth + 1;
            c->dev = e.dev;
            c->mount = e.isMount;
            children.push_back(std::move(c));
        }
    } catch (...) {
        error = std::current_exception();
        children.clear();
    }
    if (children.empty())
        list->closeDir(); // nothing to open relative to it: closed outside the lock
    lock.lock();
    if (relative)
        childOpened(parent);
    folder->fd = list->fd;
    list->fd = -1;
    folder->toOpen = children.size();
    folder->list = std::move(list);
    folder->children = std::move(children);
    folder->ok = ok;
    folder->error = error;
    folder->state = Folder::State::Read;
    publish(folder);
    if (m_scanWaiting)
        m_readDone.notify_one();
}

void FolderReadAhead::publish(Folder *folder)
{
    // A mount point is read only when the scan reaches it: it may be a
    // kernel file system the scan leaves out, or a slow medium.
    size_t queued = 0;
    for (const auto &c : folder->children) {
        if (c->mount)
            continue;
        c->state = Folder::State::Queued;
        m_queue.insert(c.get());
        ++queued;
    }
    // Wake as many idle workers as there is work for, no more.
    for (size_t n = std::min(queued, m_idle); n > 0; --n)
        m_toRead.notify_one();
}

void FolderReadAhead::childOpened(Folder *parent)
{
    if (parent->toOpen > 0 && --parent->toOpen == 0 && parent->fd >= 0) {
        ::close(parent->fd);
        parent->fd = -1;
    }
}

bool FolderReadAhead::take(Folder *folder, DirList *&list)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        switch (folder->state) {
        case Folder::State::Read:
            folder->state = Folder::State::Taken;
            // A full window has room again.
            if (m_ahead-- == m_window && m_idle > 0)
                m_toRead.notify_one();
            if (folder->error)
                std::rethrow_exception(folder->error);
            list = folder->list.get();
            return folder->ok;
        case Folder::State::Reading:
            m_scanWaiting = true;
            m_readDone.wait(lock);
            m_scanWaiting = false;
            break;
        case Folder::State::Queued:
            m_queue.erase(folder);
            [[fallthrough]];
        case Folder::State::Held:
            // Not read yet: reading it here is quicker than waiting for a worker.
            folder->state = Folder::State::Reading;
            ++m_ahead;
            read(folder, m_ownReader, lock);
            break;
        default:
            list = nullptr;
            return false;
        }
    }
}

void FolderReadAhead::release(Folder *folder)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    bool busy = false;
    for (const auto &c : folder->children)
        busy = busy || (c->state != Folder::State::Held && c->state != Folder::State::Released);
    if (busy && !m_workers.empty()) {
        // A subtree left before its end (the scan stopped): no worker may
        // still be reading in it when it goes.
        lock.unlock();
        stop();
        lock.lock();
    }
    freeFolder(folder);
}

void FolderReadAhead::freeFolder(Folder *folder)
{
    for (const auto &c : folder->children)
        freeFolder(c.get());
    folder->children.clear();
    if (folder->state == Folder::State::Queued)
        m_queue.erase(folder);
    if (folder->state == Folder::State::Read)
        --m_ahead; // read ahead, never taken
    if (folder->fd >= 0)
        ::close(folder->fd);
    folder->fd = -1;
    if (folder->list) {
        folder->list->closeDir();
        folder->list->entries.clear();
        folder->list->names.clear();
        m_pool.push_back(std::move(folder->list));
    }
    // Only the bare record stays until its parent goes: a wide folder's
    // released children keep nothing of their names.
    folder->path = QByteArray();
    std::string().swap(folder->order);
    folder->state = Folder::State::Released;
}

void FolderReadAhead::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_toRead.notify_all();
    for (std::thread &t : m_workers)
        t.join();
    m_workers.clear();
}

} // namespace zz::scan
