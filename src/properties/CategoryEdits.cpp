/*
 * Writes category changes to the current catalogue: each edit opens the catalogue, changes it
 * inside a transaction and commits before returning. removeRefusal and isSelfOrAncestor only read;
 * move uses isSelfOrAncestor to refuse a loop in the tree.
 */
#include "properties/CategoryEdits.h"

#include "store/basClasses.h"
#include "store/classCat.h"
#include "store/classCd.h"
#include "store/Transaction.h"
#include "store/classData.h"

namespace zz::props::CategoryEdits {

int32_t add(int32_t parentId)
{
    classData data;
    zz::store::Transaction tx(data);
    CategoryTransfer t;
    t.Name = QStringLiteral("New Category");
    t.IconKey = QStringLiteral("i_0006");
    t.ParentId = parentId;
    const int32_t id = basClasses::recCatAppend(data, t);
    tx.commit();
    return id;
}

bool rename(int32_t id, const QString &name)
{
    // The name is stored as given, untrimmed; trimming only decides whether it is blank.
    if (id < 1 || name.trimmed().isEmpty())
        return false;
    classData data;
    zz::store::Transaction tx(data);
    data.GetCatGoto(id).SetCatName(name, true);
    tx.commit();
    return true;
}

QString removeRefusal(int32_t id, const QString &name)
{
    classData data;
    bool hasChildren = false;
    for (classCat &c = data.GetCatFirst(); !c.isEof() && !hasChildren; data.GetCatNext())
        hasChildren = c.GetCatParentId() == id;
    for (classCd &c = data.GetCdFirst(); !c.isEof() && !hasChildren; data.GetCdNext())
        hasChildren = c.GetCdCategory() == id;
    // Children are checked before the root test, so a root that has children gets the children
    // message.
    if (hasChildren)
        return QStringLiteral("Cannot delete category [") + name
               + QStringLiteral("] because it contains children!! remove all children and try again");
    if (id < 1)
        return QStringLiteral("Cannot delete root node!! remove all children and try again");
    return {};
}

void remove(int32_t id)
{
    classData data;
    zz::store::Transaction tx(data);
    data.GetCatDelete(id);
    tx.commit();
}

bool isSelfOrAncestor(int32_t ancestor, int32_t id)
{
    classData data;
    // Bounded by the number of categories, so a damaged chain cannot loop.
    const int32_t limit = data.GetCatCount() + 1;
    // Walks up from id until it reaches a parent id below 1 or the step limit. Example: ancestor 3
    // and id 9, whose parent is 3: the walk visits 9, then 3, and returns true.
    for (int32_t n = 0, cur = id; cur > 0 && n <= limit; ++n) {
        if (cur == ancestor)
            return true;
        cur = data.GetCatGoto(cur).GetCatParentId();
    }
    return false;
}

bool move(int32_t id, int32_t newParent)
{
    // A top-level target (0 or below) needs no check. Example: moving 3 under 9, whose parent is
    // 3, is refused.
    if (id < 1 || (newParent > 0 && isSelfOrAncestor(id, newParent)))
        return false;
    classData data;
    zz::store::Transaction tx(data);
    data.GetCatGoto(id).SetCatParentId(newParent, true);
    tx.commit();
    return true;
}

} // namespace zz::props::CategoryEdits
