/*
 * Decides whether a command changes the catalogue, either by menu item name from a fixed set or by
 * toolbar button position. It combines that answer with the global CatalogReadOnly flag into the
 * allowedNow checks, which the views' pop-up menus use to disable items while a catalogue is open
 * read-only.
 */
#include "shell/ReadOnlyCommands.h"

#include "store/StoreHost.h"

#include <QtCore/QSet>

namespace zz::shell {

bool changesCatalogue(const QString &itemName)
{
    // Names are compared exactly and case-sensitively. A name not in this set counts as not
    // changing the catalogue, so it stays allowed.
    static const QSet<QString> names {
        // File and CD menus.
        QStringLiteral("mnuFileMerge"), QStringLiteral("mnuFileCompact"), QStringLiteral("mnuFilePassword"),
        QStringLiteral("mnuCdAdd"), QStringLiteral("mnuCdAddNoScan"), QStringLiteral("mnuCdDelete"),
        QStringLiteral("mnuCdRescan"), QStringLiteral("mnuCdCategories"),
        // Pop-up menus of the views.
        QStringLiteral("popCdAdd"), QStringLiteral("popCdDelete"), QStringLiteral("popCdRescan"),
        QStringLiteral("popExpAddCdOrFolder"), QStringLiteral("popExpCatAdd"), QStringLiteral("popExpCatRemove"),
        QStringLiteral("popExpCatRename"), QStringLiteral("popExpListAddCdOrFolder"),
        QStringLiteral("popExpListCatAdd"), QStringLiteral("popExpListCatRemove"),
        QStringLiteral("popExpListCatRename"),
    };
    return names.contains(itemName);
}

// Positions are 1-based. Example: index 2 gives true, while 3 and 5 give false.
bool toolbarButtonChangesCatalogue(int index)
{
    // cdAdd, cdRescan, cdDelete, Category.
    return index == 1 || index == 2 || index == 4 || index == 9;
}

bool allowedNow(const QString &itemName)
{
    // Example: with CatalogReadOnly set, "popCdDelete" gives false. With the flag clear, every
    // name gives true.
    return !(zz::CatalogReadOnly && changesCatalogue(itemName));
}

bool toolbarButtonAllowedNow(int index)
{
    return !(zz::CatalogReadOnly && toolbarButtonChangesCatalogue(index));
}

} // namespace zz::shell
