#pragma once
// Folders read ahead of a scan by worker threads: each worker opens a folder
// relative to its parent's open descriptor, lists it and stats its entries,
// while the scan (one thread) takes the listings in its own order and appends
// them to the catalogue, so the catalogue is the one a walk on one thread
// writes. The workers read the earliest folders of that order first, and at
// most a window of folders ahead of the scan, so memory stays flat however
// large the tree is.

#include "scan/DirReader.h"

#include <QtCore/QByteArray>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zz::scan
{

// One folder of the walk. The scan sees only its path and listing.
struct AheadFolder;

class FolderReadAhead
{
public:
    using Folder = AheadFolder;

    // `workers` threads (at least one); `window` folders read at most ahead
    // of the scan; folders deeper than `heldDepth` are opened by their whole
    // path (an open descriptor per level would run out on a deep tree).
    FolderReadAhead(int workers, size_t window, size_t heldDepth);
    // Stops the workers and closes every folder still open.
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead &) = delete;
    FolderReadAhead &operator=(const FolderReadAhead &) = delete;

    // The scan's base folder at path (native bytes); reading starts at once.
    Folder *start(const QByteArray &path);

    // The folder's listing: read ahead already, being read (waited for), or
    // read now in the calling thread. False when the folder could not be
    // opened. The list is the scan's until release(); a worker's error
    // (out of memory) is thrown here.
    bool take(Folder *folder, DirList *&list);

    // The folder of the k-th directory entry of a taken folder's listing
    // (the listing's order, whatever the scan removed of its files).
    Folder *child(Folder *folder, size_t k) const;
    const QByteArray &path(const Folder *folder) const;

    // The scan is done with the folder and everything under it it took.
    void release(Folder *folder);

    // Stops the workers now (a cancel): a folder being read is finished,
    // no other one is begun. The scan may still take folders; it reads them.
    void stop();

private:
    struct ByOrder {
        bool operator()(const Folder *a, const Folder *b) const;
    };

    void work();
    // Reads the folder (outside the lock) into a list from the pool.
    void read(Folder *folder, DirReader &reader, std::unique_lock<std::mutex> &lock);
    // Makes the folder's children and queues those not on another device.
    void publish(Folder *folder);
    void childOpened(Folder *parent);
    void freeFolder(Folder *folder);
    std::unique_ptr<DirList> newList();

    const size_t m_window;
    const size_t m_heldDepth;
    std::mutex m_mutex;
    std::condition_variable m_toRead; // workers: a folder queued or room in the window
    std::condition_variable m_readDone; // the scan: a folder read
    std::set<Folder *, ByOrder> m_queue; // folders to read, earliest in the scan's order first
    size_t m_ahead = 0; // folders being read or read and not yet taken
    size_t m_idle = 0; // workers waiting for a folder to read
    bool m_scanWaiting = false; // the scan waits for a folder being read
    bool m_stop = false;
    std::unique_ptr<Folder> m_root;
    std::vector<std::unique_ptr<DirList>> m_pool;
    DirReader m_ownReader; // the scan's, for folders it reads itself
    std::vector<std::thread> m_workers;
};

} // namespace zz::scan
