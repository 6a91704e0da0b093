/*
 * Holds the pop-up menu provider the main window installs; null until set.
 */
#include "shellbase/PopupMenus.h"

namespace zz {

namespace {
IPopupMenus *g_menus = nullptr;
}

void setPopupMenus(IPopupMenus *menus)
{
    g_menus = menus;
}

IPopupMenus *popupMenus()
{
    return g_menus;
}

} // namespace zz
