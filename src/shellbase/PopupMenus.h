#pragma once
// The main window's hidden pop-up menus ("mnuPopExpTree", "mnuPopExpList",
// "popCdMenu", "popBrowse1Menu", "popSearchMenu"), as the views and the
// search window use them: they set the items for what is under the mouse
// and pop the menu up over themselves; the main window's handlers of the
// items then call back into the window. The main window installs itself.

#include <QtCore/QPoint>
#include <QtCore/QString>

namespace zz {

class IPopupMenus
{
public:
    virtual ~IPopupMenus() = default;
    // Shows the menu at a screen position and returns once it is closed
    // (after the chosen item's handler ran).
    virtual void popupMenu(const QString &menuName, const QPoint &globalPos) = 0;
    virtual void setItemVisible(const QString &itemName, bool visible) = 0;
    virtual void setItemEnabled(const QString &itemName, bool enabled) = 0;
    virtual void setItemChecked(const QString &itemName, bool checked) = 0;
    virtual bool itemChecked(const QString &itemName) const = 0;
};

void setPopupMenus(IPopupMenus *menus); // nullptr: none (tests, headless)
IPopupMenus *popupMenus();

} // namespace zz
