#pragma once
// The main window's menu tree, built from one table: the menu bar's four
// menus, the hidden debug menu and the six hidden pop-up menus that the views
// and the search window open at the mouse. Items are reached by name;
// item arrays carry their index in brackets ("mnuFileHist(3)").

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace zz {

struct MenuDef
{
    const char *parent;   // top-level menu's name; nullptr for a top-level menu
    const char *name;
    const char *caption;  // "&" marks the access key, "&&" a plain "&", "-" a separator
    const char *shortcut; // QKeySequence text, or nullptr
    int helpId;
    bool checked;
    bool visible;
};

// The whole table, menus and items in window order.
const QList<MenuDef> &menuTable();

class MenuTree
{
public:
    // Fills the bar with the visible menus and keeps the hidden ones apart.
    MenuTree(QMenuBar *bar, QWidget *owner);

    QAction *item(const QString &name) const;
    QMenu *menu(const QString &name) const;   // top-level menus and pop-ups
    QStringList itemNames() const;
    int helpId(const QString &name) const;

private:
    QHash<QString, QAction *> m_items;
    QHash<QString, QMenu *> m_menus;
    QHash<QString, int> m_help;
    QStringList m_order;
};

} // namespace zz
