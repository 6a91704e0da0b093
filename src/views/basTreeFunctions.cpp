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

#include <algorithm>

namespace basTreeFunctions {

using zz::views::TreeControl;
using zz::views::TreeNode;

namespace {

// A directory's full name from the medium's root, as the store makes it from
// the stored path and name, without trailing "\" and always beginning with
// one (the store leaves it off for some stored paths); made in one piece.
QString fullName(QStringView path, QStringView name)
{
    const QStringView prefix = path == u"\\" ? QStringView() : path;
    const bool sep = !path.endsWith(u'\\');
    const QChar first = !prefix.isEmpty() ? prefix.front() : (sep ? QChar(u'\\') : name.front());
    QString full;
    full.reserve(1 + prefix.size() + 1 + name.size());
    if (first != u'\\')
        full += u'\\';
    full += prefix;
    if (sep)
        full += u'\\';
    full += name;
    while (full.endsWith(u'\\'))
        full.chop(1);
    if (!full.startsWith(u'\\'))
        full.prepend(u'\\');
    return full;
}

// prefix + the full name in key form (" " -> "_", "\" -> "/").
QString keyOf(const QString &prefix, const QString &full)
{
    QString key(prefix.size() + full.size(), Qt::Uninitialized);
    QChar *out = key.data();
    std::copy(prefix.cbegin(), prefix.cend(), out);
    out += prefix.size();
    for (QChar c : full)
        *out++ = c == u' ' ? QChar(u'_') : (c == u'\\' ? QChar(u'/') : c);
    return key;
}

// Walks the medium's directory chain and adds one node per named directory.
// keyPart is "D:" for the explorer view, empty for the work tree; onFailure
// decides what a record that cannot be added does.
void addDirectories(TreeControl &tree, TreeNode *mediumNode, classCd &cd, const QString &prefix,
                    const char *procName, bool countProgress, const DirectoryAdded &added = {})
{
    const uint32_t colour = uint32_t(zz::ProgramSettings.htmlColor2);
    const int32_t expected = std::max(0, cd.GetCdNumOfSubdirs());
    tree.reserve(expected);
    // Stored full name (not key form) -> node made by this load.
    QHash<QString, TreeNode *> byFullName;
    byFullName.reserve(expected);
    // Siblings follow each other: the parent found for a stored path serves
    // the next directory with the same path without a look-up.
    QString lastPath, lastFull;
    TreeNode *lastParent = nullptr;
    // A directory's icon key does not depend on its record (the store gives
    // every folder the default folder icon): asked once per load.
    QString icon;
    bool haveIcon = false;
    bool first = true;
    for (classDir &dir = cd.GetDirFirst(); !cd.GetDirEof(); dir.MoveNext()) {
        if (countProgress)
            basApiProgress::ProgressNext();
        try {
            const QString name = dir.GetDirName();
            if (!name.isEmpty()) {
                TreeNode *parent = mediumNode;
                // The parent's full name when parent is a folder of this load.
                QStringView parentFullName;
                const QString path = dir.GetDirPath(false);
                QStringView parentFull = path;
                while (parentFull.endsWith(u'\\'))
                    parentFull.chop(1);
                if (!first && !parentFull.isEmpty()) {
                    if (lastParent && path == lastPath) {
                        parent = lastParent;
                    } else {
                        QString key;
                        key.reserve(parentFull.size() + 1);
                        if (!parentFull.startsWith(u'\\'))
                            key += u'\\';
                        key += parentFull;
                        parent = byFullName.value(key, nullptr);
                        if (!parent)
                            throw zz::ZError(35601, QStringLiteral("Element not found: parent of directory %1")
                                                        .arg(dir.GetDirId()));
                        lastPath = path;
                        lastFull = key;
                        lastParent = parent;
                    }
                    parentFullName = lastFull;
                }
                const QString full = fullName(path, name);
                if (!haveIcon) {
                    icon = dir.GetDirIconKey();
                    haveIcon = true;
                }
                // Below a folder of this load whose full name leads this one's,
                // the key is the parent's plus "/" and the name in key form:
                // made when asked, not held.
                const bool madeKey = !parentFullName.isEmpty() && full.size() == parentFullName.size() + 1 + name.size()
                    && full.startsWith(parentFullName) && full[parentFullName.size()] == u'\\'
                    && full.endsWith(name);
                TreeNode *n = madeKey
                    ? tree.addPathChild(parent, name, icon, zz::NodeDirectory, dir.GetDirId())
                    : tree.add(parent, keyOf(prefix, full), name, icon, zz::NodeDirectory, dir.GetDirId());
                n->hasForeColor = true;
                n->foreColor = colour;
                n->sorted = true; // no children yet: nothing to re-sort
                TreeNode *&known = byFullName[full];
                if (!known)
                    known = n;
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
