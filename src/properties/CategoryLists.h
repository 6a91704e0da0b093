#pragma once
// The category and medium lists of the pickers, read from the catalogue and
// ordered: categories by their key path (parents before children, ids
// compared as numbers), media by name in upper case (equal names keep their
// catalogue order).

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace zz::props {

struct PickerItem
{
    QString text;
    QString key;
    QString iconKey;
    int indent = 0;
    int32_t tag = 0;
};

struct PickerLists
{
    std::vector<PickerItem> categories; // "All Categories" first
    std::vector<PickerItem> media;
};

// True when key a sorts before key b: "\T:5" < "\T:5\T:7" < "\T:50".
bool categoryKeyLess(const QString &a, const QString &b);

// Opens the current catalogue and builds both lists.
PickerLists readPickerLists();

} // namespace zz::props
