#pragma once
// Which commands of the main window may be used now. Every subsystem
// announces its situation with one call; the table decides the rest.

#include <QtCore/QString>

#include <cstdint>

namespace zz {

enum CommandState : int32_t {
    StateBusy = 0,
    StateNoCatalog = 1,
    StateBrowsing = 2,
    StateSearch = 3,
    StatePreview = 4,
    StateScanning = 5,
};

// The main window installs itself as the target; menu items go by their
// names ("mnuFileNew", "mnuFileHist(3)"), toolbar buttons by 1-based position.
class ICommandStateTarget
{
public:
    virtual ~ICommandStateTarget() = default;
    virtual void setMenuEnabled(const QString &name, bool enabled) = 0;
    virtual void setToolbarButtonEnabled(int index, bool enabled) = 0;
    virtual void forcePaint() = 0;
};

void setCommandStateTarget(ICommandStateTarget *target);
ICommandStateTarget *commandStateTarget();

// The enabled state the table gives a menu item or toolbar button in a state
// (0..5); false for names the table does not list.
bool isListedInStateTable(const QString &menuName);
bool menuEnabledInState(const QString &menuName, int32_t state);
bool toolbarEnabledInState(int index, int32_t state);
// The state last applied (-1 before any).
int32_t currentCommandState();

} // namespace zz

namespace basCommon {
void MenuState(int32_t state);
}
