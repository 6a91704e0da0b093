/*
 * Models a folder's files as a log of name and data events over numbered nodes, so tests can ask
 * what a disk could hold after a crash at any point. reset seeds the nodes and names; create,
 * remove, rename, write, truncate, sync and syncFolder append events; stateAt replays them as
 * written. pendingOps splits the events before a point into durable ones and pending ones.
 * crashState lays one Landing of the pending ones over the durable state, and landings draws up
 * which Landings to try.
 */
#include "DiskModel.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace zz::storemodel {

namespace {
// Scrambles a 64-bit value so that consecutive states of Draw give unrelated outputs.
uint64_t mixBits(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
// A small generator seeded by s; the same seed yields the same sequence, so landings repeats
// itself for a given seed. below(n) gives 0 to n-1, and 0 when n is 0.
struct Draw
{
    uint64_t s;
    uint32_t next() { return uint32_t((s = mixBits(s)) >> 16); }
    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
};
} // namespace

// Nodes are numbered in the map's name order. A name absent from ids gets no id, so no write or
// truncate can reach it.
void DiskModel::reset(const Files &files, const std::map<std::string, uint64_t> &ids)
{
    m_events.clear();
    m_start.clear();
    m_startNames.clear();
    m_ids.clear();
    for (const auto &[name, bytes] : files) {
        const int node = int(m_start.size());
        m_start.push_back(bytes);
        m_startNames[name] = node;
        if (auto it = ids.find(name); it != ids.end())
            m_ids[it->second] = node;
    }
}

void DiskModel::create(const std::string &name, uint64_t id)
{
    // The new node starts empty and is reachable by id at once, but its name becomes durable only
    // after a later folder sync.
    const int node = int(m_start.size());
    m_start.emplace_back();
    m_ids[id] = node;
    m_events.push_back({Event::Create, node, name, {}, 0, {}});
}

// Name events carry no node and are resolved by name when replayed, so removing or renaming an
// unknown name changes nothing.
void DiskModel::remove(const std::string &name) { m_events.push_back({Event::Remove, -1, name, {}, 0, {}}); }

void DiskModel::rename(const std::string &from, const std::string &to)
{
    m_events.push_back({Event::Rename, -1, from, to, 0, {}});
}

bool DiskModel::knows(uint64_t id) const { return m_ids.count(id) > 0; }

// Writes to an unknown id and empty writes leave no event.
void DiskModel::write(uint64_t id, int64_t offset, const QByteArray &bytes)
{
    if (auto it = m_ids.find(id); it != m_ids.end() && !bytes.isEmpty())
        m_events.push_back({Event::Write, it->second, {}, {}, offset, bytes});
}

// The new length travels in the event's offset field.
void DiskModel::truncate(uint64_t id, int64_t length)
{
    if (auto it = m_ids.find(id); it != m_ids.end())
        m_events.push_back({Event::Truncate, it->second, {}, {}, length, {}});
}

void DiskModel::sync(uint64_t id)
{
    if (auto it = m_ids.find(id); it != m_ids.end())
        m_events.push_back({Event::Sync, it->second, {}, {}, 0, {}});
}

void DiskModel::syncFolder() { m_events.push_back({Event::SyncFolder, -1, {}, {}, 0, {}}); }

// Crash points to try: just before each sync (stateAt and pendingOps stop short of index at) and
// after the last event.
std::vector<size_t> DiskModel::cuts() const
{
    std::vector<size_t> out;
    for (size_t i = 0; i < m_events.size(); ++i)
        if (m_events[i].kind == Event::Sync || m_events[i].kind == Event::SyncFolder)
            out.push_back(i);
    out.push_back(m_events.size());
    return out;
}

// A truncate sets the length to e.offset, zero-filling when it grows. A write copies only [from,
// to) of its file range: a 5-byte write at 10 with from 12 and to 15 puts its bytes 2 to 4 at
// positions 12 to 14, first growing a shorter file with zeros.
void DiskModel::apply(QByteArray &bytes, const Event &e, int64_t from, int64_t to)
{
    if (e.kind == Event::Truncate) {
        bytes.resize(qsizetype(e.offset), '\0');
        return;
    }
    if (from >= to)
        return;
    if (bytes.size() < to)
        bytes.resize(qsizetype(to), '\0');
    std::memcpy(bytes.data() + from, e.bytes.constData() + (from - e.offset), size_t(to - from));
}

namespace {
// kind follows the order of the name events: 0 creates, 1 removes, anything else renames. Renaming
// onto an existing name replaces that entry.
void applyName(std::map<std::string, int> &names, int node, int kind, const std::string &name, const std::string &to)
{
    switch (kind) {
    case 0: // create
        names[name] = node;
        break;
    case 1: // remove
        names.erase(name);
        break;
    default: // rename
        if (auto it = names.find(name); it != names.end()) {
            const int n = it->second;
            names.erase(it);
            names[to] = n;
        }
    }
}
} // namespace

// Replays every event before at as if each reached the disk; syncs change nothing here. out, when
// given, receives every node, named or not.
DiskModel::Files DiskModel::stateAt(size_t at, std::vector<QByteArray> *out) const
{
    std::vector<QByteArray> nodes = m_start;
    std::map<std::string, int> names = m_startNames;
    for (size_t i = 0; i < at && i < m_events.size(); ++i) {
        const Event &e = m_events[i];
        if (e.kind <= Event::Rename)
            applyName(names, e.node, int(e.kind), e.name, e.to);
        else if (e.kind == Event::Write || e.kind == Event::Truncate)
            apply(nodes[size_t(e.node)], e, e.offset, e.offset + e.bytes.size());
    }
    Files files;
    for (const auto &[name, node] : names)
        files[name] = nodes[size_t(node)];
    if (out)
        *out = std::move(nodes);
    return files;
}

void DiskModel::pendingOps(size_t at, std::vector<PendingOp> &data, std::vector<size_t> &names,
                           std::vector<QByteArray> &durable, std::map<std::string, int> &durableNames) const
{
    at = std::min(at, m_events.size());
    // A node's data is durable only before its own last Sync, and names only before the last
    // SyncFolder; a file sync alone never makes its name last.
    std::vector<long> lastSync(m_start.size(), -1);
    long lastFolder = -1;
    for (size_t i = 0; i < at; ++i) {
        if (m_events[i].kind == Event::Sync)
            lastSync[size_t(m_events[i].node)] = long(i);
        else if (m_events[i].kind == Event::SyncFolder)
            lastFolder = long(i);
    }
    durable = m_start;
    durableNames = m_startNames;
    // Results are appended to data and names, so callers pass them empty; pending entries keep
    // event order.
    for (size_t i = 0; i < at; ++i) {
        const Event &e = m_events[i];
        if (e.kind <= Event::Rename) {
            if (long(i) < lastFolder)
                applyName(durableNames, e.node, int(e.kind), e.name, e.to);
            else
                names.push_back(i);
        } else if (e.kind == Event::Write || e.kind == Event::Truncate) {
            if (long(i) < lastSync[size_t(e.node)])
                apply(durable[size_t(e.node)], e, e.offset, e.offset + e.bytes.size());
            else
                data.push_back({i, e.node});
        }
    }
}

DiskModel::Pending DiskModel::pending(size_t at) const
{
    std::vector<PendingOp> data;
    std::vector<size_t> names;
    std::vector<QByteArray> durable;
    std::map<std::string, int> durableNames;
    pendingOps(at, data, names, durable, durableNames);
    Pending p;
    p.data = data.size();
    p.names = names.size();
    for (const PendingOp &op : data) {
        const Event &e = m_events[op.event];
        // A write is tearable when its first and last byte lie in different sectors.
        if (e.kind == Event::Write && (e.offset / kSector) != (e.offset + e.bytes.size() - 1) / kSector)
            ++p.tearable;
    }
    return p;
}

DiskModel::Files DiskModel::crashState(size_t at, const Landing &landing) const
{
    std::vector<PendingOp> data;
    std::vector<size_t> names;
    std::vector<QByteArray> nodes;
    std::map<std::string, int> files;
    pendingOps(at, data, names, nodes, files);
    // Pending name changes land as a prefix: the first landing.names of them, in order.
    for (size_t i = 0; i < std::min(landing.names, names.size()); ++i) {
        const Event &e = m_events[names[i]];
        applyName(files, e.node, int(e.kind), e.name, e.to);
    }
    // An order whose size doesn't match the pending count is replaced by event order.
    std::vector<uint32_t> order = landing.order;
    if (order.size() != data.size()) {
        order.resize(data.size());
        std::iota(order.begin(), order.end(), 0u);
    }
    for (uint32_t k : order) {
        if (k >= data.size() || k >= landing.kinds.size() || landing.kinds[k] == Landing::Lost)
            continue;
        const Event &e = m_events[data[k].event];
        int64_t from = e.offset, to = e.offset + e.bytes.size();
        // Head keeps the write up to its cut, Tail keeps it from its cut on. A truncate ignores
        // the range, so it lands whole unless Lost.
        if (landing.kinds[k] == Landing::Head)
            to = std::clamp(landing.cuts[k], from, to);
        else if (landing.kinds[k] == Landing::Tail)
            from = std::clamp(landing.cuts[k], from, to);
        apply(nodes[size_t(data[k].node)], e, from, to);
    }
    Files out;
    // Names point at nodes, so data that landed under an old name shows up under the name that
    // lasted.
    for (const auto &[name, node] : files)
        out[name] = nodes[size_t(node)];
    return out;
}

std::vector<DiskModel::Landing> DiskModel::landings(size_t at, size_t budget, uint64_t seed) const
{
    std::vector<PendingOp> data;
    std::vector<size_t> names;
    std::vector<QByteArray> durable;
    std::map<std::string, int> durableNames;
    pendingOps(at, data, names, durable, durableNames);
    const size_t p = data.size(), n = names.size();
    std::vector<Landing> out;
    auto all = [&](Landing::Kind k, size_t lasting) {
        Landing l;
        l.kinds.assign(p, k);
        l.cuts.assign(p, 0);
        l.names = lasting;
        out.push_back(std::move(l));
    };
    // As made (the order the program wrote in), and nothing since the syncs.
    all(Landing::Whole, n);
    if (p + n == 0)
        return out;
    all(Landing::Lost, 0);
    if (n > 0 && p > 0)
        all(Landing::Lost, n);
    // The three fixed landings are always kept, even over budget.
    budget = std::max(budget, out.size());
    // Each write's sector edges, for tears.
    auto edges = [&](size_t k, int64_t &lo, int64_t &hi) {
        const Event &e = m_events[data[k].event];
        lo = (e.offset / kSector + 1) * kSector;
        hi = e.offset + e.bytes.size();
        return e.kind == Event::Write && lo < hi;
    };
    // Where few: every subset, in order, whole, with every count of lasting names.
    if (p <= 12 && ((n + 1) << p) + out.size() <= budget) {
        for (size_t names = 0; names <= n; ++names)
            for (uint64_t mask = 0; mask < (uint64_t(1) << p); ++mask) {
                if ((mask == 0 && (names == 0 || names == n)) || (mask + 1 == (uint64_t(1) << p) && names == n))
                    continue; // one of the above
                Landing l;
                l.cuts.assign(p, 0);
                for (size_t k = 0; k < p; ++k)
                    l.kinds.push_back(mask >> k & 1 ? Landing::Whole : Landing::Lost);
                l.names = names;
                out.push_back(std::move(l));
            }
    }
    // Then drawn: a share of them landing, some torn, in a shuffled order
    // (each file's writes never crossing its truncates).
    Draw draw{seed ^ (uint64_t(at) << 32)};
    // When there are few ops, the enumeration above may already have covered the cases, so at most
    // 4 drawn landings follow it.
    const size_t drawn = out.size() >= budget ? 0 : std::min(budget - out.size(), p > 12 || n > 2 ? budget : size_t(4));
    for (size_t s = 0; s < drawn; ++s) {
        Landing l;
        l.names = draw.below(uint32_t(n + 1));
        const uint32_t share = 1 + draw.below(3); // a quarter, a half, three quarters
        for (size_t k = 0; k < p; ++k) {
            // Each pending op lands with chance share in 4.
            Landing::Kind kind = draw.below(4) < share ? Landing::Whole : Landing::Lost;
            int64_t cut = 0, lo = 0, hi = 0;
            if (kind == Landing::Whole && edges(k, lo, hi) && draw.below(4) == 0) {
                kind = draw.below(2) ? Landing::Head : Landing::Tail;
                // The cut falls on a sector edge in [lo, hi).
                cut = lo + int64_t(draw.below(uint32_t((hi - lo + kSector - 1) / kSector))) * kSector;
            }
            l.kinds.push_back(kind);
            l.cuts.push_back(cut);
        }
        if (draw.below(2)) {
            std::vector<std::pair<uint64_t, uint32_t>> keyed;
            std::map<int, int> truncates;
            for (size_t k = 0; k < p; ++k) {
                const Event &e = m_events[data[k].event];
                int &t = truncates[data[k].node];
                // Keys sort first by stretch: a file's ops before its t-th truncate, then that
                // truncate, then the ops after it. Since stretches compare across files, every
                // file's first stretch comes before any truncate. Within a stretch, the random low
                // 32 bits shuffle the ops and interleave files.
                const uint64_t stretch = uint64_t(t) * 2 + (e.kind == Event::Truncate ? 1 : 0);
                if (e.kind == Event::Truncate)
                    ++t;
                keyed.push_back({stretch << 32 | draw.next(), uint32_t(k)});
            }
            std::sort(keyed.begin(), keyed.end());
            for (const auto &kv : keyed)
                l.order.push_back(kv.second);
        }
        out.push_back(std::move(l));
    }
    return out;
}

// Sums up a landing for a failure message. The bracket shows one letter per op, picked from "-WHT"
// by its kind, and only for up to 16 ops.
std::string DiskModel::describe(const Landing &landing)
{
    std::string s;
    size_t landed = 0, torn = 0;
    for (Landing::Kind k : landing.kinds) {
        landed += k != Landing::Lost;
        torn += k == Landing::Head || k == Landing::Tail;
    }
    s = std::to_string(landed) + " of " + std::to_string(landing.kinds.size()) + " unsynced writes landed";
    if (torn)
        s += " (" + std::to_string(torn) + " torn)";
    if (!landing.order.empty())
        s += " out of order";
    s += ", " + std::to_string(landing.names) + " unsynced name changes lasted";
    if (landing.kinds.size() <= 16) {
        s += " [";
        for (Landing::Kind k : landing.kinds)
            s += "-WHT"[k];
        s += "]";
    }
    return s;
}

} // namespace zz::storemodel
