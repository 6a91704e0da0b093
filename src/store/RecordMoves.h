#pragma once
// Where a compaction of this process put each record of the file it read:
// the copy gives every category, medium, folder and file a new id, and
// whatever holds an id of the file read (a view's chosen item, its open
// folders, a command held at the gate) finds that record again through this
// map, never by its name and place among others of its name. A record the
// copy did not take (none such is copied) is found nowhere.
//
// Every compaction made here is published once to every holder of ids of
// that catalogue joined before it (movesFromNowOn, where the holder read
// the file). A holder that has not followed yet (a hidden view, filled
// before and not built again) keeps one map from the ids it read to the
// ids now, whatever the number of compactions since: each one published
// is chained onto it. A map goes once every holder joined before it has
// followed (joined again) or gone.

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
    // This map, then `next` (made of the file this one wrote): from the
    // ids this one read to those `next` wrote. A record either dropped is
    // found nowhere.
    std::shared_ptr<const RecordMoves> then(const RecordMoves &next) const;

private:
    // Ids are the records' places in the file, not their numbers: the
    // pairs, in order of the id read, are looked up by halving.
    std::vector<std::pair<int32_t, int32_t>> m_moves[Kinds];
};

// What this process's compactions did to the records of one catalogue since
// a holder of its ids joined.
struct MovesSince
{
    // False once a compaction read the file other than as the one before it
    // left it (another program's file came between): no map tells where
    // the records went.
    bool chained = true;
    // Every compaction since as one map, from the ids of the file the first
    // read to those of the file the last wrote; null while none was made.
    std::shared_ptr<const RecordMoves> moves;
};

// The place a holder of ids of the catalogue at `path` joins: whatever it
// holds later follows every compaction of it published from now on. Every
// holder joined between two compactions shares one.
class MovesLink;
std::shared_ptr<MovesLink> movesFromNowOn(const QString &path);
// Hands a compaction's map to every holder of ids of its catalogue joined
// before it.
void publishMoves(std::shared_ptr<const RecordMoves> moves);
// What the compactions published after `joined` did.
MovesSince movesSince(const std::shared_ptr<MovesLink> &joined);

} // namespace zz::store
