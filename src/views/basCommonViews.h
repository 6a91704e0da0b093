#pragma once
// The shared functions that take a view's widgets: the kind of a tree node
// or list row, stepping up to a node's parent, text shortened to a control,
// selecting a field's whole text, the catalogue's font for the views and the
// start of a view's refill.

#include "views/ChosenItem.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class classData;
class QComboBox;
class QLineEdit;
class QWidget;

namespace zz::views {
class ListControl;
class TreeControl;
struct TreeNode;
} // namespace zz::views

namespace basCommon {

// The node's kind as its maker set it; a node made without one falls back to
// its key. Reading the kind from the node keeps a folder name with ":" from
// passing for another kind.
int16_t GetTreeNodeType(const zz::views::TreeNode *node);
int16_t GetListItemType(const zz::views::ListControl &list, int row);
// Selects the parent of the selected node unless that is the first node.
bool SelectParentNode(zz::views::TreeControl &tree);
// The text shortened with "..." to the control's width in its font; flags
// with DT_PATH_ELLIPSIS (0x4000) shorten in the middle, otherwise at the end.
QString EllipseText(const QWidget *control, const QString &text, uint32_t flags);
void SelectTextbox(QLineEdit *field);
void SelectCombobox(QComboBox *field);

} // namespace basCommon

namespace zz::views {

// The font the views draw with: the catalogue's own when it is installed,
// else the first installed of the usual fallbacks, else the default. The font
// database is asked once per name: each question is a fontconfig
// substitution, too dear for every fill, and installed fonts do not change
// while the program runs.
QString viewFont(const QString &stored);

// Each widget takes the catalogue's font family (UiFontName), keeping its own
// size and style; nothing changes while no family is set.
void takeViewFontFamily(std::initializer_list<QWidget *> widgets);

// The catalogue a view's refill shows, opened; none when there is no path
// or the name leads to what opens as no catalogue (a file that is none, a
// folder), which is said in a plain box in the store's words once for each
// state of the file, or (for a file this process holds for changes) to what
// another program left there that opens as no catalogue, which the window
// tells its own way. A file this view was filled from, which another program
// wrote over or cut since, is told in the words of what that program did.
// Any other failure of the opening is passed on, as a failed read is.
std::unique_ptr<classData> openCatalogueForViews(const FilledFrom &shown);

// A view's refill with the catalogue just opened: the views take its font
// (resetFonts told). Without a readable catalogue (none opened) the menus
// say so, the views hide (hideViews told) and false comes back. Either hook
// may be empty.
bool catalogueShownInViews(classData *data, const std::function<void()> &hideViews,
                           const std::function<void()> &resetFonts);

} // namespace zz::views
