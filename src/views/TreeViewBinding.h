#pragma once
// What the three windows with a keyed tree (the explorer, the standard view
// and the zip viewer) set up alike: the tree widget over its TreeControl, the
// two-way link between them, the list widget over its ListControl, and the
// column tags a list header keeps.

#include <QtCore/QObject>

#include <functional>
#include <vector>

class QAbstractItemView;
class QHeaderView;
class QTreeView;

namespace zz::views
{

class ListControl;
class TreeControl;
struct TreeNode;

// A tree without a header, the program's indentation, single selection and
// no editing in place.
void setUpTreeView(QTreeView *view, TreeControl &model);

struct TreeViewHandlers
{
    std::function<void(TreeNode *)> nodeClick;
    std::function<void(TreeNode *)> expand;
    std::function<void(TreeNode *)> collapse; // may be empty
};

// Nothing chosen in the view: no item shows as chosen, none is current, and
// the view's focus makes none current by itself (its first, for a click).
void showNothingChosen(QAbstractItemView *view);

// The program's selection, expansion and scroll requests reach the widget,
// and the user's clicks and expansions reach the handlers. `syncing` is set
// while the program moves the widget, so nothing echoes back; the window may
// share it with its other widgets. A model reset re-expands the nodes that
// remember being expanded and re-selects the selected one.
void bindTreeView(QTreeView *view, TreeControl &model, bool &syncing, QObject *context, TreeViewHandlers handlers);

// A list in details form over its ListControl: whole rows, single
// selection, no editing in place; its header's columns move, resize, may
// shrink to nothing and answer clicks. After a sort the current row is
// scrolled into sight.
void setUpListView(QTreeView *view, ListControl &model);

// The list's column tags (their widths' twips) onto the header showing it.
void syncHeaderTags(QHeaderView *header, const ListControl &list);

// The width Qt's own sizeHintForColumn gives a list's column (the widest of
// up to the header's resize precision of rows, picked as Qt picks them), got
// without laying out every cell: each distinct text is measured once with
// the view's font, and the delegate's margins and icon are measured once per
// icon. Cells the shortcut cannot match exactly (wrapped, other fonts, check
// boxes, texts ending in spaces or holding breaks) go through the delegate,
// and where the view is not a plain list it is Qt's sizeHintForColumn.
// `quick`, when given, tells whether the shortcut gave the width.
int columnContentWidth(QTreeView *view, int column, bool *quick = nullptr);

// After a fill: the shown columns of a list (those wider than 0) in neverCut
// (sizes, dates) widen to what their rows need, taking the room from the
// other columns' spare width (never below their caption) when the pane is
// full; the other columns, where their texts are cut, widen into the room
// the pane has left. Columns wide enough keep their width.
void fitColumnsToContents(QTreeView *view, const std::vector<int> &neverCut);

} // namespace zz::views
