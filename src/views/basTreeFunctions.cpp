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
#include <vector>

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

// The folders of one load by stored full name. A full name is held only
// where it is not the parent's plus "\" and the folder's name (the top
// folders, odd stored paths); the rest are checked against the chain of
// names up to a held one. So the index costs a slot per folder, not a copy
// of each folder's whole path. The first folder with a full name keeps it.
class FullNameIndex
{
public:
    explicit FullNameIndex(int32_t expected)
    {
        size_t size = 64;
        while (size < size_t(expected) * 2)
            size *= 2;
        m_slots.resize(size);
    }

    TreeNode *find(QStringView full) const { return find(full, qHash(full)); }

    // parentMade: the full name is the parent's, "" and the node's text.
    void add(const QString &full, TreeNode *node, bool parentMade)
    {
        const size_t h = qHash(QStringView(full));
        if (find(full, h))
            return;
        if (!parentMade)
            m_held.insert(node, full);
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        place({ h, node });
        ++m_used;
    }

private:
    struct Slot
    {
        size_t hash = 0;
        TreeNode *node = nullptr;
    };

    TreeNode *find(QStringView full, size_t h) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = h & mask; m_slots[i].node; i = (i + 1) & mask)
            if (m_slots[i].hash == h && fullNameIs(m_slots[i].node, full))
                return m_slots[i].node;
        return nullptr;
    }

    bool fullNameIs(const TreeNode *n, QStringView want) const
    {
        for (; n; n = n->parent) {
            const auto held = m_held.constFind(n);
            if (held != m_held.cend())
                return want == *held;
            const QString &name = n->text;
            if (want.size() < name.size() + 1 || !want.endsWith(name) || want[want.size() - name.size() - 1] != u'\\')
                return false;
            want.chop(name.size() + 1);
        }
        return false;
    }

    void place(Slot slot)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = slot.hash & mask;
        while (m_slots[i].node)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        for (const Slot &slot : old)
            if (slot.node)
                place(slot);
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
    QHash<const TreeNode *, QString> m_held;
};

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
    FullNameIndex byFullName(expected);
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
                        parent = byFullName.find(key);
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
                byFullName.add(full, n, madeKey);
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

void LoadCd(TreeControl &tree, TreeNode *node, bool choose)
{
    if (!node)
        return;
    if (!node->children.empty()) {
        TreeNode *firstChild = node->firstChild();
        if (!(firstChild->placeholder || firstChild->key.endsWith(QLatin1String("..."))))
            return;
        tree.remove(firstChild);
        if (choose)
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
