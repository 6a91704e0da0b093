#pragma once
// Where a compaction of this process put each record of the file it read:
// the copy gives every category, medium, folder and file a new id, and
// whatever holds an id of the file read (a view's chosen item, its open
// folders, a command held at the gate) finds that record again through this
// map, never by its name and place among others of its name. A record the
// copy did not take (none such is copied) is found nowhere.
//
// Every compaction made here is published once, in order, to one chain
// that each holder of ids joins where it read the file (movesFromNowOn):
// whatever it holds later walks the maps made since, shown or not, and a
// map nobody joined before goes with its last holder.

#include "store/FileLocks.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zz::store {

class RecordMoves
{
public:
    enum Kind { Category, Medium, Folder, File, Kinds };

    // The file the copy read (its path as the window names it, and its
    // state as read) and the copy put in its place, as written.
    QString path;
    CatalogProbe read, written;

    void add(Kind kind, int32_t from, int32_t to) { m_moves[kind].emplace_back(from, to); }
    // Once every record is added: looked up from then on.
    void seal();
    // The new id of the record `from` of the given kind; 0 when the copy
    // took no such record.
    int32_t to(Kind kind, int32_t from) const;

private:
    std::vector<std::pair<int32_t, int32_t>> m_moves[Kinds];
};

// One place on the chain: the map published after it was joined, if any,
// and the place after that.
struct MovesLink
{
    std::shared_ptr<const RecordMoves> moves;
    std::shared_ptr<MovesLink> next;
};

// The place a holder of ids read now joins: every map published from now
// on follows it.
std::shared_ptr<MovesLink> movesFromNowOn();
// Hands a compaction's map to every holder joined before it.
void publishMoves(std::shared_ptr<const RecordMoves> moves);
// The maps published after `joined`, oldest first.
std::vector<std::shared_ptr<const RecordMoves>> movesSince(const std::shared_ptr<MovesLink> &joined);

} // namespace zz::store
