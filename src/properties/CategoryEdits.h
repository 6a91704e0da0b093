#pragma once
// The catalogue side of the category dialog: add, rename, remove and move
// categories, each written at once. The questions are asked of the
// catalogue, never of a view's tree.

#include <QtCore/QString>

#include <cstdint>

namespace zz::props::CategoryEdits {

// A new "New Category" with icon "i_0006" under parentId (0: top level).
int32_t add(int32_t parentId);
// False (nothing written) for an empty or blank name.
bool rename(int32_t id, const QString &name);
// The message that forbids removing the category (0: the root), or "" when
// it may go: it must hold no sub-category and no medium.
QString removeRefusal(int32_t id, const QString &name);
void remove(int32_t id);
// True when `ancestor` lies on the parent chain of `id` (or is id itself).
bool isSelfOrAncestor(int32_t ancestor, int32_t id);
// Makes newParent the parent of id; false (nothing written) when newParent
// is id itself or lies below it.
bool move(int32_t id, int32_t newParent);

} // namespace zz::props::CategoryEdits
