#include "store/RecordMoves.h"

#include <algorithm>
#include <mutex>

namespace zz::store {

namespace {

std::mutex &chainLock()
{
    static std::mutex m;
    return m;
}

// The chain's open end: the place the next map is published at. Only the
// end is held here; the places before it live as long as a holder joined
// at or before them.
std::shared_ptr<MovesLink> &chainEnd()
{
    static std::shared_ptr<MovesLink> end = std::make_shared<MovesLink>();
    return end;
}

} // namespace

void RecordMoves::seal()
{
    for (auto &m : m_moves)
        std::sort(m.begin(), m.end());
}

int32_t RecordMoves::to(Kind kind, int32_t from) const
{
    const auto &m = m_moves[kind];
    const auto at = std::lower_bound(m.begin(), m.end(), std::pair<int32_t, int32_t>(from, INT32_MIN));
    return at != m.end() && at->first == from ? at->second : 0;
}

std::shared_ptr<MovesLink> movesFromNowOn()
{
    const std::lock_guard<std::mutex> lock(chainLock());
    return chainEnd();
}

void publishMoves(std::shared_ptr<const RecordMoves> moves)
{
    const std::lock_guard<std::mutex> lock(chainLock());
    std::shared_ptr<MovesLink> &end = chainEnd();
    end->moves = std::move(moves);
    end->next = std::make_shared<MovesLink>();
    end = end->next;
}

std::vector<std::shared_ptr<const RecordMoves>> movesSince(const std::shared_ptr<MovesLink> &joined)
{
    const std::lock_guard<std::mutex> lock(chainLock());
    std::vector<std::shared_ptr<const RecordMoves>> since;
    for (const MovesLink *at = joined.get(); at && at->moves; at = at->next.get())
        since.push_back(at->moves);
    return since;
}

} // namespace zz::store
