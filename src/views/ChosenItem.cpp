#include "views/ChosenItem.h"

#include "views/ListControl.h"
#include "views/TreeControl.h"
#include "views/basCommonViews.h"

#include "store/CatalogChange.h"

namespace zz::views {

namespace {

bool alike(const ChosenItem &a, int16_t kind, const QString &text)
{
    return a.kind == kind && a.text == text;
}

// Siblings of one kind and text stand in the file in the order of their
// ids, which a compaction's copy keeps; ties (no id) in the order shown.
bool before(int32_t id, int at, int32_t otherId, int otherAt)
{
    return otherId < id || (otherId == id && otherAt < at);
}

} // namespace

ChosenItem ChosenItem::of(const TreeNode *node)
{
    ChosenItem c;
    c.kind = basCommon::GetTreeNodeType(node);
    c.id = node->tag;
    c.text = node->text;
    const TreeNode *parent = node->parent;
    if (!parent)
        return c;
    int at = 0;
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i) == node)
            at = i;
    for (int i = 0; i < parent->childCount(); ++i) {
        const TreeNode *s = parent->child(i);
        if (s != node && !s->placeholder && alike(c, basCommon::GetTreeNodeType(s), s->text)
            && before(c.id, at, s->tag, i))
            ++c.sameNamedBefore;
    }
    return c;
}

ChosenItem ChosenItem::of(const ListControl &list, int row)
{
    ChosenItem c;
    c.kind = basCommon::GetListItemType(list, row);
    c.id = list.tag(row);
    c.text = list.cellText(row, 0);
    for (int i = 0; i < list.count(); ++i)
        if (i != row && before(c.id, row, list.tag(i), i)
            && alike(c, basCommon::GetListItemType(list, i), list.cellText(i, 0)))
            ++c.sameNamedBefore;
    return c;
}

std::vector<ChosenItem> ChosenItem::selectedPath(const TreeControl &tree)
{
    std::vector<ChosenItem> path;
    for (const TreeNode *n = tree.selectedItem(); n && n != tree.invisibleRoot(); n = n->parent)
        path.insert(path.begin(), of(n));
    return path;
}

std::vector<std::vector<ChosenItem>> ChosenItem::openPaths(const TreeControl &tree)
{
    std::vector<std::vector<ChosenItem>> open;
    std::vector<ChosenItem> path;
    const auto walk = [&](const auto &self, const TreeNode *n) -> void {
        for (const auto &c : n->children) {
            if (c->placeholder)
                continue;
            path.push_back(of(c.get()));
            if (c->expanded)
                open.push_back(path);
            self(self, c.get());
            path.pop_back();
        }
    };
    walk(walk, tree.invisibleRoot());
    return open;
}

TreeNode *ChosenItem::childOf(const TreeNode *parent, Records records) const
{
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        TreeNode *s = parent->child(i);
        if (s->placeholder)
            continue;
        const int16_t k = basCommon::GetTreeNodeType(s);
        // Its record, whatever it is called now (another window renamed it).
        const bool same = records == Records::Kept
            ? k == kind && s->tag == id
            : alike(*this, k, s->text) && of(s).sameNamedBefore == sameNamedBefore;
        if (same)
            return s;
    }
    return nullptr;
}

int ChosenItem::rowOf(const ListControl &list, Records records) const
{
    for (int i = 0; i < list.count(); ++i) {
        const int16_t k = basCommon::GetListItemType(list, i);
        if (records == Records::Kept) {
            if (k == kind && list.tag(i) == id)
                return i;
        } else if (alike(*this, k, list.cellText(i, 0)) && of(list, i).sameNamedBefore == sameNamedBefore) {
            return i;
        }
    }
    return -1;
}

void FilledFrom::take(const QString &path)
{
    m_taken = true;
    m_path = path;
    m_seen = zz::store::probeCatalogue(path, true);
}

Records FilledFrom::since(const QString &path) const
{
    if (!sameCatalogue(path))
        return Records::Moved;
    using zz::store::CatalogChange;
    const zz::store::CatalogProbe now = zz::store::probeCatalogue(path, true);
    const CatalogChange change = zz::store::changeBetween(m_seen, now);
    const bool inPlace = change == CatalogChange::Same || change == CatalogChange::Light
        || change == CatalogChange::Edited || change == CatalogChange::Unsure;
    return inPlace && m_seen.headerRead && now.headerRead ? Records::Kept : Records::Moved;
}

bool FilledFrom::unchanged(const QString &path) const
{
    if (!sameCatalogue(path))
        return false;
    using zz::store::CatalogChange;
    const CatalogChange change = zz::store::changeBetween(m_seen, zz::store::probeCatalogue(path, true));
    return change == CatalogChange::Same || change == CatalogChange::Light;
}

} // namespace zz::views
