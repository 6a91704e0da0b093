#include "views/ChosenItem.h"

#include "views/ListControl.h"
#include "views/TreeControl.h"
#include "views/basCommonViews.h"

#include "platform/NodeKeys.h"
#include "store/CatalogChange.h"

#include <optional>

namespace zz::views {

namespace {

// The map's kind of the records a node or row of that kind names; none for
// the root and what is no record.
std::optional<zz::store::RecordMoves::Kind> movedAs(int16_t kind)
{
    using zz::store::RecordMoves;
    switch (kind) {
    case NodeCategory:
        return RecordMoves::Category;
    case NodeCd:
    case NodeFolder:
    case NodeAudioCd:
        return RecordMoves::Medium;
    case NodeDirectory:
        return RecordMoves::Folder;
    case NodeFile:
        return RecordMoves::File;
    default:
        return std::nullopt;
    }
}

} // namespace

const Records Records::Kept{true};
const Records Records::Moved{false};

Records Records::through(std::shared_ptr<const zz::store::RecordMoves> moves)
{
    Records r(true);
    r.m_moves = std::move(moves);
    return r;
}

int32_t Records::now(int16_t kind, int32_t id) const
{
    const std::optional<zz::store::RecordMoves::Kind> as = movedAs(kind);
    // The root, and a node of no record (id 0), are what they were.
    if (!as || id <= 0 || !m_moves)
        return id;
    return m_moves->to(*as, id);
}

Records worse(const Records &said, const Records &own)
{
    // A map tells where each record went, whatever was said: the view's
    // own verdict that holds one checked the file from its fill to now.
    if (own.carried())
        return own;
    return said.found() && own.found() ? Records::Kept : Records::Moved;
}

ChosenItem ChosenItem::of(const TreeNode *node)
{
    ChosenItem c;
    c.kind = basCommon::GetTreeNodeType(node);
    c.id = node->tag;
    return c;
}

ChosenItem ChosenItem::of(const ListControl &list, int row)
{
    ChosenItem c;
    c.kind = basCommon::GetListItemType(list, row);
    c.id = list.tag(row);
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

TreeNode *ChosenItem::childOf(const TreeNode *parent, const Records &records) const
{
    if (!parent || !records.found())
        return nullptr;
    const int32_t want = records.now(kind, id);
    if (want == 0 && id != 0)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        TreeNode *s = parent->child(i);
        // Its record, whatever it is called now (another window renamed it).
        if (!s->placeholder && basCommon::GetTreeNodeType(s) == kind && s->tag == want)
            return s;
    }
    return nullptr;
}

int ChosenItem::rowOf(const ListControl &list, const Records &records) const
{
    if (!records.found())
        return -1;
    const int32_t want = records.now(kind, id);
    if (want == 0 && id != 0)
        return -1;
    for (int i = 0; i < list.count(); ++i)
        if (basCommon::GetListItemType(list, i) == kind && list.tag(i) == want)
            return i;
    return -1;
}

void FilledFrom::take(const QString &path)
{
    m_taken = true;
    m_path = path;
    // Joined before the look, so that no compaction comes between unseen.
    m_joined = zz::store::movesFromNowOn(path);
    m_seen = zz::store::probeCatalogue(path, true);
}

Records FilledFrom::since(const QString &path) const
{
    if (!sameCatalogue(path))
        return Records::Moved;
    // Through every compaction of this catalogue made here since, each of
    // the file as the one before left it (changed in place meanwhile or
    // not): a file put in the name's place between them breaks the chain.
    using zz::store::keptInPlace;
    const zz::store::MovesSince moved = zz::store::movesSince(m_joined);
    if (!moved.chained || (moved.moves && !keptInPlace(m_seen, moved.moves->read)))
        return Records::Moved;
    const zz::store::CatalogProbe &left = moved.moves ? moved.moves->written : m_seen;
    if (!keptInPlace(left, zz::store::probeCatalogue(path, true)))
        return Records::Moved;
    return moved.moves ? Records::through(moved.moves) : Records::Kept;
}

bool FilledFrom::unchanged(const QString &path) const
{
    if (!sameCatalogue(path))
        return false;
    using zz::store::CatalogChange;
    const CatalogChange change = zz::store::changeBetween(m_seen, zz::store::probeCatalogue(path, true));
    return change == CatalogChange::Same || change == CatalogChange::Light;
}

QString FilledFrom::otherProgramsChange(const QString &path) const
{
    if (!sameCatalogue(path))
        return QString();
    return zz::store::otherProgramsChange(m_seen, zz::store::probeCatalogue(path, true));
}

} // namespace zz::views
