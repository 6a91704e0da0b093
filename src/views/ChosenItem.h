#pragma once
// What the user chose in a view, found again in the view built anew from
// the file (another window's change, a compaction, another program's cut).
// An item is its record: while the file keeps its records where they were,
// by its kind and record id; once they may have moved (a file compacted or
// put in the name's place gives them new ids), by its kind, its text and
// its place among the siblings of that kind and text in the file's order,
// which a copy of the file keeps. Never the first item of a text: two media
// of one label, a folder scanned twice, two folders or files of one name
// stay apart. What is not found is not chosen.

#include "store/FileLocks.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace zz::views {

class ListControl;
class TreeControl;
struct TreeNode;

// Whether the file the view is built from holds its records where the
// view's nodes and rows found them.
enum class Records { Kept, Moved };

struct ChosenItem
{
    int16_t kind = -1;
    int32_t id = 0;
    QString text;
    int sameNamedBefore = 0; // siblings of its kind and text with a lower id

    // A node, among its parent's children.
    static ChosenItem of(const TreeNode *node);
    // A row of the list.
    static ChosenItem of(const ListControl &list, int row);
    // The nodes from the first one down to the selected one; empty when
    // nothing is selected.
    static std::vector<ChosenItem> selectedPath(const TreeControl &tree);

    // Every open node, by its path from the top, the node itself last.
    static std::vector<std::vector<ChosenItem>> openPaths(const TreeControl &tree);

    // The child of parent that is this item; nullptr when none is.
    TreeNode *childOf(const TreeNode *parent, Records records) const;
    // The row that is this item; -1 when none is.
    int rowOf(const ListControl &list, Records records) const;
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
    // What became of the records since: kept only where every change was
    // this program's own, in place; anything else may have moved them.
    Records since(const QString &path) const;
    // Whether nothing was written to it since (another window's opening
    // aside).
    bool unchanged(const QString &path) const;

private:
    bool m_taken = false;
    QString m_path;
    zz::store::CatalogProbe m_seen;
};

// Of two verdicts, the one that trusts no id.
inline Records worse(Records a, Records b) { return a == Records::Moved ? a : b; }

} // namespace zz::views
