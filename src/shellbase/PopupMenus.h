#pragma once
// The views' pop-up menus are hidden menus of the main window: a view sets
// which of their items are visible for its selection and pops one up over
// itself; the clicked item's handler in the main window calls back into the
// view. The main window installs itself here; without it no menu shows.

#include <QtCore/QPoint>
#include <QtCore/QString>

namespace zz {

class IPopupMenus
{
public:
    virtual ~IPopupMenus() = default;
    // Menus and items by their names ("mnuPopExpTree", "popExpLaunch").
    virtual void setItemVisible(const QString &item, bool visible) = 0;
    // Shows the menu at a global position; returns when it has closed.
    virtual void popup(const QString &menu, const QPoint &globalPos) = 0;
};

void setPopupMenus(IPopupMenus *menus);
IPopupMenus *popupMenus();

} // namespace zz
