#include "store/RecordMoves.h"

#include "store/CatalogChange.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace zz::store {

class MovesLink
{
public:
    MovesSince since;
};

namespace {

using Move = std::pair<int32_t, int32_t>;

bool byFrom(const Move &a, const Move &b) { return a.first < b.first; }

// In order of the id read, in time linear in their number and in place:
// no second map is made while the grown one is held. The copy walks each
// medium's chain in the catalogue's order of media, which need not be their
// order in the file. The moves are dealt into buckets of their id's high 16
// bits by cycles (ids are places in a file, never negative), then each
// bucket, of 65,536 ids at most, is sorted.
void sortByFrom(std::vector<Move> &m)
{
    if (std::is_sorted(m.begin(), m.end(), byFrom))
        return;
    constexpr uint32_t kDigits = 1u << 16;
    const auto digit = [](const Move &p) { return uint32_t(p.first) >> 16; };
    std::vector<uint32_t> next(kDigits), end(kDigits);
    for (const Move &p : m)
        ++end[digit(p)];
    uint32_t at = 0;
    for (uint32_t d = 0; d < kDigits; ++d) {
        next[d] = at;
        end[d] = at += end[d];
    }
    for (uint32_t d = 0; d < kDigits; ++d)
        while (next[d] < end[d]) {
            Move &p = m[next[d]];
            if (digit(p) == d)
                ++next[d];
            else
                std::swap(p, m[next[digit(p)]++]);
        }
    for (uint32_t d = 0, from = 0; d < kDigits; from = end[d++])
        std::sort(m.begin() + from, m.begin() + end[d], byFrom);
}

// Every place a holder of one catalogue's ids joined: the one joined since
// the last compaction, and those joined before it that a holder still
// keeps.
struct Chain
{
    std::shared_ptr<MovesLink> end;
    std::vector<std::weak_ptr<MovesLink>> earlier;
};

std::mutex &chainLock()
{
    static std::mutex m;
    return m;
}

std::map<QString, Chain> &chains()
{
    static std::map<QString, Chain> c;
    return c;
}

} // namespace

void RecordMoves::seal()
{
    for (auto &m : m_moves)
        sortByFrom(m);
}

int32_t RecordMoves::to(Kind kind, int32_t from) const
{
    const auto &m = m_moves[kind];
    const auto at = std::lower_bound(m.begin(), m.end(), Move(from, 0), byFrom);
    return at != m.end() && at->first == from ? at->second : 0;
}

std::shared_ptr<const RecordMoves> RecordMoves::then(const RecordMoves &next) const
{
    auto chained = std::make_shared<RecordMoves>();
    chained->path = path;
    chained->read = read;
    chained->written = next.written;
    for (int k = 0; k < Kinds; ++k) {
        // Held at the size of this one (no record is added), never copied
        // to its exact size while held.
        std::vector<Move> &out = chained->m_moves[k];
        out.reserve(m_moves[k].size());
        for (const auto &[from, between] : m_moves[k])
            if (const int32_t now = next.to(Kind(k), between))
                out.emplace_back(from, now);
    }
    return chained;
}

std::shared_ptr<MovesLink> movesFromNowOn(const QString &path)
{
    const std::lock_guard<std::mutex> lock(chainLock());
    Chain &c = chains()[path];
    if (!c.end)
        c.end = std::make_shared<MovesLink>();
    return c.end;
}

void publishMoves(std::shared_ptr<const RecordMoves> moves)
{
    const std::lock_guard<std::mutex> lock(chainLock());
    Chain &c = chains()[moves->path];
    std::erase_if(c.earlier, [](const std::weak_ptr<MovesLink> &l) { return l.expired(); });
    // Each holder that has not followed yet keeps one map to the ids now,
    // chained only onto a map of the file as this compaction read it.
    for (const std::weak_ptr<MovesLink> &held : c.earlier) {
        const std::shared_ptr<MovesLink> l = held.lock();
        if (!l || !l->since.chained)
            continue;
        if (keptInPlace(l->since.moves->written, moves->read)) {
            l->since.moves = l->since.moves->then(*moves);
        } else {
            l->since.chained = false;
            l->since.moves.reset();
        }
    }
    // Those joined since the last one take this map as it is; with none,
    // it goes now.
    if (c.end) {
        c.end->since.moves = std::move(moves);
        c.earlier.push_back(std::exchange(c.end, nullptr));
    }
}

MovesSince movesSince(const std::shared_ptr<MovesLink> &joined)
{
    const std::lock_guard<std::mutex> lock(chainLock());
    return joined ? joined->since : MovesSince();
}

} // namespace zz::store
