#pragma once
// What a power cut may leave of files written through the store's calls, as
// a disk makes it: whatever was synced before the cut, plus any subset of
// the writes since the last sync of each file, landed in any order, each
// possibly torn at a sector's edge; names made or removed since the last
// sync of their folder may or may not last (in the order made, as a file
// system's own journal keeps them). A file is known by what it is (the
// caller's id for it, an inode number), not by its name: a journal removed
// and made again is another file.
//
// The store's calls are told in the order made; crashState() gives one
// state the disk may show after the first `at` of them. Only the points just
// before a sync need judging: what a cut anywhere between two syncs may
// leave, a cut just before the second may leave too.

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zz::storemodel {

class DiskModel
{
public:
    static constexpr int64_t kSector = 512;
    // Names and what the files under them hold.
    using Files = std::map<std::string, QByteArray>;

    // The files as they stand now, all taken as durable; `ids` gives each
    // name's file id (an inode number).
    void reset(const Files &files, const std::map<std::string, uint64_t> &ids);

    // The calls, in the order made. A file that is not known (never made or
    // found here) is passed over.
    void create(const std::string &name, uint64_t id); // a new, empty file under the name
    void remove(const std::string &name);
    void rename(const std::string &from, const std::string &to);
    void write(uint64_t id, int64_t offset, const QByteArray &bytes);
    void truncate(uint64_t id, int64_t length);
    void sync(uint64_t id);  // fdatasync or fsync of the file
    void syncFolder();       // fsync of the one folder all names lie in

    bool knows(uint64_t id) const;
    size_t events() const { return m_events.size(); }
    // The events that make a file durable (a file's or the folder's sync),
    // as indexes: a cut just before each, and at the end, is worth judging.
    std::vector<size_t> cuts() const;
    // The files as the calls left them, nothing lost (what the program sees).
    Files now() const { return stateAt(m_events.size(), nullptr); }

    // One way a cut after the first `at` events may land: for each pending
    // change of a file's bytes, whether it landed, whole or torn, and in
    // which order; how many of the pending name changes lasted.
    struct Landing
    {
        enum Kind : uint8_t { Lost, Whole, Head, Tail }; // Head/Tail: torn, the part before or after `cut`
        std::vector<Kind> kinds;
        std::vector<int64_t> cuts;   // for a torn one: the sector edge it tore at
        std::vector<uint32_t> order; // the order they land in (indexes into the pending), program order if empty
        size_t names = 0;            // pending name changes that lasted (the first ones)
    };
    struct Pending
    {
        size_t data = 0;  // writes and truncates since each file's last sync
        size_t names = 0; // creates, removes and renames since the folder's last sync
        size_t tearable = 0; // writes crossing a sector's edge
    };
    Pending pending(size_t at) const;
    Files crashState(size_t at, const Landing &landing) const;

    // The landings worth opening at the cut after `at` events, at most
    // `budget` of them: all landed in order and none landed first; then every
    // subset (in order, whole) where they are few, else a seeded sample of
    // subsets, orders and tears.
    std::vector<Landing> landings(size_t at, size_t budget, uint64_t seed) const;

    // One line describing a landing, for a failure's words.
    static std::string describe(const Landing &landing);

private:
    struct Event
    {
        enum Kind : uint8_t { Create, Remove, Rename, Write, Truncate, Sync, SyncFolder } kind;
        int node = -1;      // the file (for Create: the new one)
        std::string name, to;
        int64_t offset = 0; // a write's offset, a truncate's length
        QByteArray bytes;
    };
    struct PendingOp
    {
        size_t event;
        int node;
    };
    void pendingOps(size_t at, std::vector<PendingOp> &data, std::vector<size_t> &names,
                    std::vector<QByteArray> &durable, std::map<std::string, int> &durableNames) const;
    // Everything the first `at` events did, nothing lost; `nodes` out: each file's bytes.
    Files stateAt(size_t at, std::vector<QByteArray> *nodes) const;
    static void apply(QByteArray &bytes, const Event &e, int64_t from, int64_t to);

    std::vector<Event> m_events;
    std::vector<QByteArray> m_start;             // each file's bytes at reset (new files: empty)
    std::map<std::string, int> m_startNames;     // name → file at reset
    std::map<uint64_t, int> m_ids;               // id → file (the latest made with that id)
};

} // namespace zz::storemodel
