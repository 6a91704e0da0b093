/*
 * Builds one medium's work tree from the store. The medium's directory chain is read once: its
 * first entry fills the root, and each later entry becomes a node. Parents are then found by
 * matching each directory's path against the full names already seen, and the children of deeper
 * nodes are sorted by name. A file-static pointer selects which IWorkTreeLoader the exports use,
 * and it falls back to the store-backed one.
 */
#include "export/WorkTree.h"

#include "store/classData.h"

#include <QtCore/QHash>

#include <algorithm>

namespace zz::exp
{

namespace
{

    // Directory keys without the leading "\" the store keeps on some paths.
    QString keyOf(QString path)
    {
        // Both ends are trimmed so that "\A\B\" and "A\B" give one key. A path made only of
        // backslashes gives the empty key.
        while (path.startsWith(u'\\'))
            path.remove(0, 1);
        while (path.endsWith(u'\\'))
            path.chop(1);
        return path;
    }

    StoreWorkTreeLoader g_storeLoader;
    IWorkTreeLoader *g_loader = &g_storeLoader;

} // namespace

WorkTree StoreWorkTreeLoader::load(classData &data, int32_t cdId)
{
    WorkTree tree;
    classCd &cd = data.GetCdGoto(cdId);
    // The root is pushed before the loop, so index 0 exists even when the chain is empty; its tag
    // then stays 0.
    tree.nodes.push_back({ cd.GetCdName(false), 0, {} });
    QHash<QString, int32_t> byKey;
    struct Pending {
        int32_t node;
        QString parentKey;
    };
    std::vector<Pending> pending;
    bool first = true;
    for (classDir *d = &cd.GetDirFirst(); !cd.GetDirEof(); d = &cd.GetDirNext()) {
        if (first) {
            // The chain starts with the medium's root directory.
            first = false;
            tree.nodes[0].tag = d->GetDirId();
            // A later directory with the same full name overwrites this key, so duplicates resolve
            // to the last index inserted.
            byKey.insert(keyOf(d->GetDirFullName(false)), 0);
            continue;
        }
        const int32_t index = int32_t(tree.nodes.size());
        tree.nodes.push_back({ d->GetDirName(), d->GetDirId(), {} });
        byKey.insert(keyOf(d->GetDirFullName(false)), index);
        // Parents are linked only after the whole chain is read, so the lookup does not depend on
        // a parent coming before its child.
        pending.push_back({ index, keyOf(d->GetDirPath(false)) });
    }
    for (const Pending &p : pending) {
        const auto it = byKey.constFind(p.parentKey);
        // A path that matches no known directory, or that maps back to the node itself, is
        // attached to the root. This keeps every node reachable and stops any node from being its
        // own child.
        const int32_t parent = it == byKey.constEnd() || *it == p.node ? 0 : *it;
        tree.nodes[size_t(parent)].children.push_back(p.node);
    }
    // Deeper nodes keep their children sorted by text, as a sorted tree does.
    for (size_t i = 1; i < tree.nodes.size(); ++i) {
        auto &c = tree.nodes[i].children;
        // The loop starts at 1 and so leaves the root's children in chain order. stable_sort keeps
        // chain order among names that are equal when case is ignored.
        std::stable_sort(c.begin(), c.end(), [&](int32_t a, int32_t b) {
            return QString::compare(
                       tree.nodes[size_t(a)].text, tree.nodes[size_t(b)].text, Qt::CaseInsensitive)
                < 0;
        });
    }
    return tree;
}

void setWorkTreeLoader(IWorkTreeLoader *loader)
{
    // The pointer is stored, not owned, so a plugged loader must outlive its use. Null puts back
    // the store-backed default, so g_loader is never null.
    g_loader = loader ? loader : &g_storeLoader;
}
IWorkTreeLoader &workTreeLoader()
{
    return *g_loader;
}

} // namespace zz::exp
