#pragma once
// A catalogued medium's directories as nodes of a keyed tree, all at once,
// below the medium's node. LoadCd serves the explorer view (keys with "D:",
// behind a placeholder child); LoadNodeProcess fills the hidden work tree of
// the exports and reports (keys without "D:"). Both run without a display.
//
// A directory's parent is found by its stored full name among the nodes this
// load made, not by key text, so folders whose key forms coincide ("a b" and
// "a_b") both appear with their own children. A record that cannot be added
// is logged and skipped; the rest of the medium still loads.

#include <QtCore/QString>

#include <cstdint>
#include <functional>

class classCd;
class classDir;

namespace zz::views {
class TreeControl;
struct TreeNode;
} // namespace zz::views

namespace basTreeFunctions {

// Called for each directory node a load adds, with its record under the cursor.
using DirectoryAdded = std::function<void(zz::views::TreeNode *node, classDir &dir)>;

// The directories of the medium under cd's cursor below top, each keyed
// keyPrefix + its full name in key form (the standard view's tree: "D:").
void LoadDirectories(zz::views::TreeControl &tree, zz::views::TreeNode *top, classCd &cd, const QString &keyPrefix,
                     const char *procName, const DirectoryAdded &added);

// Loads the directories of the medium whose id is the node's tag, unless the
// node already holds them (its first child is not the "..." placeholder).
// Removing the placeholder selects the node.
// `choose`: the node becomes the tree's chosen one as its folders load (a
// click); an expansion of another node leaves the choice where it is.
void LoadCd(zz::views::TreeControl &tree, zz::views::TreeNode *node, bool choose = true);

// Loads the medium cdId below node. describeNode: the node takes the
// medium's name, icon and, as its tag, the id of its first directory record.
// showStatus: "Loading <name>" in the status bar during the load.
// noProgress: leaves the status-bar progress alone.
void LoadNodeProcess(zz::views::TreeControl &tree, zz::views::TreeNode *node, int32_t cdId, bool describeNode,
                     bool showStatus, bool noProgress);

// True when the node is a medium whose directories are not loaded: no
// children, or the placeholder first.
bool isNotLoaded(const zz::views::TreeNode *node);

} // namespace basTreeFunctions
