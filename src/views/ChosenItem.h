#pragma once
// What the user chose in a view, found again in the view built anew from
// the file (another window's change, a compaction, another program's cut).
// An item is its record: while the file keeps its records where they were,
// by its kind and record id; through a compaction of this process, by the
// id the compaction's map gives that record. Never by its text or its place
// among others of its name: where no map says where the records went (a
// file another program put in the name's place), nothing is found, and
// what is not found is not chosen.

#include "store/FileLocks.h"
#include "store/RecordMoves.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace zz::views {

class ListControl;
class TreeControl;
struct TreeNode;

// What became of the records the view's nodes and rows name since it was
// filled: kept where they were, carried by this process's compactions to
// the ids their maps give, or moved where nothing says.
class Records
{
public:
    static const Records Kept;
    static const Records Moved;
    // Carried through the map given (every compaction since the fill as
    // one).
    static Records through(std::shared_ptr<const zz::store::RecordMoves> moves);

    // Whether an id the view holds may be looked for at all.
    bool found() const { return m_found; }
    bool carried() const { return m_moves != nullptr; }
    // The id now of the record of that kind the view knew as `id`; 0 when
    // it is gone.
    int32_t now(int16_t kind, int32_t id) const;
    // What another holder of ids may take from this: whether ids are
    // found at all, never the maps, which carry only the ids of the fill
    // they were found for.
    Records said() const { return m_found ? Kept : Moved; }

private:
    explicit Records(bool found) : m_found(found) {}
    bool m_found;
    std::shared_ptr<const zz::store::RecordMoves> m_moves;
};
// What was said of the file (by the window that looked at it, or by two
// such looks) against what the view found since its fill: the one that
// trusts no id, unless the view's own carries its ids through a map.
Records worse(const Records &said, const Records &own);

struct ChosenItem
{
    int16_t kind = -1;
    int32_t id = 0;

    // A node.
    static ChosenItem of(const TreeNode *node);
    // A row of the list.
    static ChosenItem of(const ListControl &list, int row);
    // The nodes from the first one down to the selected one; empty when
    // nothing is selected.
    static std::vector<ChosenItem> selectedPath(const TreeControl &tree);

    // Every open node, by its path from the top, the node itself last.
    static std::vector<std::vector<ChosenItem>> openPaths(const TreeControl &tree);

    // The child of parent that is this item; nullptr when none is.
    TreeNode *childOf(const TreeNode *parent, const Records &records) const;
    // The row that is this item; -1 when none is.
    int rowOf(const ListControl &list, const Records &records) const;
};

// The catalogue a view was last filled from, as it was then: whatever asks
// the view to fill again (its activation, a merge, a category change), the
// view knows whether the records it holds still lie where it found them.
class FilledFrom
{
public:
    // Taken just before a fill reads the catalogue at `path`.
    void take(const QString &path);
    // Whether the catalogue open now is the one the view was filled from.
    bool sameCatalogue(const QString &path) const { return m_taken && path == m_path; }
    // What became of the records since: kept where every change was this
    // program's own, in place; carried where among them were compactions of
    // this process, each of the file as left by the one before; anything
    // else may have moved them.
    Records since(const QString &path) const;
    // Whether nothing was written to it since (another window's opening
    // aside).
    bool unchanged(const QString &path) const;
    // What another program did to it since, in the words a box says it with
    // ("written over", "made shorter", ...); empty where nothing did, or
    // the view was filled from another catalogue.
    QString otherProgramsChange(const QString &path) const;

private:
    bool m_taken = false;
    QString m_path;
    zz::store::CatalogProbe m_seen;
    // Where the view joined the chain of this process's compactions.
    std::shared_ptr<zz::store::MovesLink> m_joined;
};

} // namespace zz::views
