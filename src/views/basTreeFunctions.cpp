#include "views/basTreeFunctions.h"

#include "platform/NodeKeys.h"
#include "platform/basError.h"
#include "services/basApiProgress.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/WindowFunctions.h"
#include "store/classData.h"
#include "views/BusyCursor.h"
#include "views/TreeControl.h"

#include <QtCore/QHash>

namespace basTreeFunctions {

using zz::views::TreeControl;
using zz::views::TreeNode;

namespace {

QString stripTrailingSlashes(QString s)
{
    while (s.endsWith(QLatin1Char('\\')))
        s.chop(1);
    return s;
}

// A directory's full name from the medium's root, always beginning with "\"
// (the store leaves it off for some stored paths).
QString fullName(const classDir &dir)
{
    QString full = stripTrailingSlashes(dir.GetDirFullName(false));
    if (!full.startsWith(QLatin1Char('\\')))
        full.prepend(QLatin1Char('\\'));
    return full;
}

QString parentPath(const classDir &dir)
{
    QString p = stripTrailingSlashes(dir.GetDirPath(false));
    if (!p.isEmpty() && !p.startsWith(QLatin1Char('\\')))
        p.prepend(QLatin1Char('\\'));
    return p;
}

QString keyForm(QString s)
{
    s.replace(QLatin1Char(' '), QLatin1Char('_'));
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

// Walks the medium's directory chain and adds one node per named directory.
// keyPart is "D:" for the explorer view, empty for the work tree; onFailure
// decides what a record that cannot be added does.
void addDirectories(TreeControl &tree, TreeNode *mediumNode, classCd &cd, const QString &prefix,
                    const char *procName, bool countProgress, const DirectoryAdded &added = {})
{
    const uint32_t colour = uint32_t(zz::ProgramSettings.htmlColor2);
    // Stored full name (not key form) -> node made by this load.
    QHash<QString, TreeNode *> byFullName;
    bool first = true;
    for (classDir &dir = cd.GetDirFirst(); !cd.GetDirEof(); dir.MoveNext()) {
        if (countProgress)
            basApiProgress::ProgressNext();
        try {
            const QString name = dir.GetDirName();
            if (!name.isEmpty()) {
                TreeNode *parent = mediumNode;
                const QString parentFull = parentPath(dir);
                if (!first && !parentFull.isEmpty()) {
                    parent = byFullName.value(parentFull, nullptr);
                    if (!parent)
                        throw zz::ZError(35601, QStringLiteral("Element not found: parent of directory %1")
                                                    .arg(dir.GetDirId()));
                }
                const QString full = fullName(dir);
                TreeNode *n = tree.add(parent, prefix + keyForm(full), name, dir.GetDirIconKey(),
                                       zz::NodeDirectory, dir.GetDirId());
                n->hasForeColor = true;
                n->foreColor = colour;
                n->sorted = true; // no children yet: nothing to re-sort
                if (!byFullName.contains(full))
                    byFullName.insert(full, n);
                if (added)
                    added(n, dir);
            }
        } catch (...) {
            basError::HandleError(QString::fromLatin1(procName), zz::LogOnly, QString());
        }
        first = false;
    }
}

} // namespace

void LoadDirectories(TreeControl &tree, TreeNode *top, classCd &cd, const QString &keyPrefix, const char *procName,
                     const DirectoryAdded &added)
{
    addDirectories(tree, top, cd, keyPrefix, procName, true, added);
}

bool isNotLoaded(const TreeNode *node)
{
    return !node || node->children.empty() || node->firstChild()->placeholder
        || node->firstChild()->key.endsWith(QLatin1String("..."));
}

void LoadCd(TreeControl &tree, TreeNode *node)
{
    if (!node)
        return;
    if (!node->children.empty()) {
        TreeNode *firstChild = node->firstChild();
        if (!(firstChild->placeholder || firstChild->key.endsWith(QLatin1String("..."))))
            return;
        tree.remove(firstChild);
        tree.setSelected(node);
    }
    zz::views::BusyCursor busy;
    try {
        classData data;
        classCd &cd = data.GetCdGoto(node->tag);
        basApiProgress::ProgressShow(cd.GetCdNumOfSubdirs());
        addDirectories(tree, node, cd, node->key + QStringLiteral("\\D:"), "basTreeFunctions.LoadCd", true);
    } catch (...) {
        const zz::ZError error = zz::currentError();
        basError::HandleError(error, QStringLiteral("basTreeFunctions.LoadCd"), zz::LogOnly, QString());
        try {
            basApiProgress::ProgressHide();
        } catch (...) {
        }
        throw error;
    }
    basApiProgress::ProgressHide();
}

void LoadNodeProcess(TreeControl &tree, TreeNode *node, int32_t cdId, bool describeNode, bool showStatus,
                     bool noProgress)
{
    basError::trap("basTreeFunctions.LoadNodeProcess", zz::LogAndPassOn, QString(), [&] {
        classData data;
        classCd &cd = data.GetCdGoto(cdId);
        const QString name = cd.GetCdName(false);
        if (describeNode) {
            node->text = name;
            node->image = cd.GetCdIconKey();
            node->tag = cd.GetDirFirst().GetDirId();
            tree.changed(node);
        }
        if (showStatus)
            basCommon::cPanel(1, QStringLiteral("Loading ") + name, 0);
        if (!noProgress)
            basApiProgress::ProgressShow(cd.GetCdNumOfSubdirs());
        addDirectories(tree, node, cd, node->key + QStringLiteral("\\"), "basTreeFunctions.LoadNodeProcess", true);
        if (!noProgress)
            basApiProgress::ProgressHide();
        if (showStatus)
            basCommon::cPanel(1, QString(), 0);
    });
}

} // namespace basTreeFunctions
