#pragma once
// Which commands of the main window may be used now. Every subsystem
// announces its situation with one call; the table decides the rest.

#include <QtCore/QString>

#include <cstdint>
#include <functional>

class QObject;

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

// A command of the main window under way, from its first step to its last
// posted event (a scan until its medium is in the views, a compaction until
// its last box has gone, the opening of a catalogue with its upgrade). The
// window's close, an end of the program and every other command that comes
// meanwhile (through the events the command lets in) are asked or held
// until no command is under way. Made and let go on the window's thread.
class CommandUnderWay
{
public:
    CommandUnderWay();
    ~CommandUnderWay();
    CommandUnderWay(const CommandUnderWay &) = delete;
    CommandUnderWay &operator=(const CommandUnderWay &) = delete;
    // How deep the window's thread was in handling events when the
    // outermost command under way began (see eventDepthNow); -2 when none is.
    static int outermostDepth();

private:
    int m_depth;
};

// A command held at the gate until the one under way has ended: it counts
// as under way too (the window is not idle, its close waits) from the moment
// it came until it runs or its window goes.
class CommandHeld
{
public:
    CommandHeld();
    ~CommandHeld();
    CommandHeld(const CommandHeld &) = delete;
    CommandHeld &operator=(const CommandHeld &) = delete;
};

// Whether a command is under way or held.
bool commandUnderWay();
// The depth of event handling now, as the program's application counts it
// (-1 where it counts nothing); set by the shell at its start.
void setEventDepthSource(int (*depth)());
int eventDepthNow();

// Whether a command started now comes through the events another command
// under way lets in (deeper than where that one began), so it must wait for
// that one's end. A command's own dialogs are modal: what comes through
// them is the command's, and the window's other inputs cannot reach it.
bool commandWouldWait();

// The one gate every command of the window passes, whatever starts it (a
// menu, a pop-up, the toolbar, a key, a double click, a drag, a window's own
// button). A command that comes while another is under way waits for that
// one's end (Hold), or, where it cannot wait with what it was given (a
// drop, a typed label), is refused (Refuse). The main window installs it.
enum class WhenBusy { Hold, Refuse };

class ICommandGate
{
public:
    virtual ~ICommandGate() = default;
    // Runs `command` now (as a command under way) or holds it; a held one
    // never runs once `context` has gone. Whether it ran now.
    virtual bool run(QObject *context, const std::function<void()> &command, WhenBusy whenBusy) = 0;
};

void setCommandGate(ICommandGate *gate);
ICommandGate *commandGate();
// Through the gate installed; without one (a window tested alone) the
// command runs at once unless it would wait, when it is refused.
bool runCommand(QObject *context, const std::function<void()> &command, WhenBusy whenBusy = WhenBusy::Hold);

// The property of the application that says whether a command is under
// way, for a tool that looks at the program from inside it.
inline constexpr const char *kCommandUnderWayProperty = "zozivoCommandUnderWay";
// Whether the window's views wait to be built again from a file another
// program wrote (once no command or dialog is in the way).
inline constexpr const char *kViewsToRebuildProperty = "zozivoViewsToRebuild";
// Whether the window's close came while a command was under way and waits
// for its end.
inline constexpr const char *kCloseHeldProperty = "zozivoCloseHeld";

} // namespace zz

namespace basCommon {
void MenuState(int32_t state);
}
