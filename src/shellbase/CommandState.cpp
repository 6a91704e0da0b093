/*
 * Maps each of six command states to enabled flags for named menu items and twelve toolbar buttons
 * through a few shared rows, and MenuState pushes one state's flags to the installed target. It
 * also counts live CommandUnderWay and CommandHeld objects in file-level counters and republishes
 * their combined busy flag as an application property whenever a count changes. The outermost
 * command records the event-handling depth it began at, so commandWouldWait can tell whether a new
 * command arrives through events that command lets in. runCommand defers to an installed gate;
 * without one it runs the command inside a CommandUnderWay scope.
 */
#include "shellbase/CommandState.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QVariant>

#include <array>

namespace zz {

namespace {

// Receives the enable and repaint calls; while null, MenuState only records the state.
ICommandStateTarget *g_target = nullptr;
// Stays -1 until MenuState is first given a state in 0..5.
int32_t g_current = -1;
// Nesting count of live CommandUnderWay objects; only the first one made and the last one
// destroyed set the outermost depth and republish.
int g_commands = 0;
int g_held = 0;
// -2 means no command is under way, kept apart from the -1 that eventDepthNow returns without a
// depth source.
int g_outermostDepth = -2;
int (*g_depthSource)() = nullptr;
ICommandGate *g_gate = nullptr;

void publishCommandUnderWay()
{
    // Written on every call, even when unchanged; with no application instance nothing is
    // published.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(kCommandUnderWayProperty, g_commands > 0 || g_held > 0);
}

// Rows of the table: enabled in states 0..5.
using Row = std::array<bool, 6>;
// Each row is indexed by the state value, 0 StateBusy to 5 StateScanning; for example kRowA's
// false at index 5 disables the help items while scanning.
constexpr Row kRowA{true, true, true, true, true, false};   // Help
constexpr Row kRowB{false, true, true, true, true, true};   // Exit
constexpr Row kRowC{false, true, true, true, true, false};  // New, Open, recent files, Options
constexpr Row kRowD{false, false, true, true, true, false}; // catalogue commands
constexpr Row kRowE{false, false, true, true, false, false}; // CD properties
constexpr Row kRowF{false, false, true, false, false, false}; // delete, rescan
constexpr Row kRowG{false, false, false, true, true, false}; // back to browsing

// Toolbar buttons 1..12: cdAdd, cdRescan, cdEdit, cdDelete, fileOpen, fileNew,
// Print, Find, Category, ViewTraditional, ViewExplorer, Configuration.
constexpr std::array<const Row *, 12> kToolbarRows{&kRowD, &kRowF, &kRowE, &kRowF, &kRowC, &kRowC,
                                                   &kRowD, &kRowD, &kRowD, &kRowD, &kRowD, &kRowD};

// Pairs an item name with its row; MenuState enables the items in the array's order.
struct MenuRow
{
    const char *name;
    const Row *row;
};

// In the order the items are set: CD, File, View, Help.
const MenuRow kMenuRows[] = {
    {"mnuCDShowList", &kRowG},   {"mnuCdAdd", &kRowD},           {"mnuCdAddNoScan", &kRowD},
    {"mnuCdDelete", &kRowF},     {"mnuCdRescan", &kRowF},        {"mnuCdCategories", &kRowD},
    {"mnuCdSearch", &kRowD},     {"mnuCdProperties", &kRowE},

    {"mnuFileNew", &kRowC},      {"mnuFileOpen", &kRowC},        {"mnuFileSaveAs", &kRowD},
    {"mnuFileClose", &kRowD},    {"mnuFileMerge", &kRowD},       {"mnuFilePreview", &kRowD},
    {"mnuFileExport", &kRowD},   {"mnuFileBackup", &kRowD},      {"mnuFileCompact", &kRowD},
    {"mnuFilePassword", &kRowD}, {"mnuFileHist(1)", &kRowC},     {"mnuFileHist(2)", &kRowC},
    {"mnuFileHist(3)", &kRowC},  {"mnuFileHist(4)", &kRowC},     {"mnuFileHist(5)", &kRowC},
    {"mnuFileExit", &kRowB},

    {"mnuViewExplorer", &kRowD}, {"mnuViewPanels", &kRowD},      {"mnuViewLargeIcons", &kRowD},
    {"mnuViewSmallIcons", &kRowD}, {"mnuViewList", &kRowD},      {"mnuViewDetails", &kRowD},
    {"mnuViewDataOptions", &kRowD}, {"mnuViewIconMaint", &kRowD}, {"mnuViewOptions", &kRowC},

    {"mnuHelpContents", &kRowA}, {"mnuHelpTip", &kRowA},         {"mnuHelpUpdate", &kRowA},
    {"mnuHelpSendError", &kRowA}, {"mnuHelpAbout", &kRowA},
};

const Row *rowOf(const QString &name)
{
    // Built once, on the first call, from kMenuRows.
    static const QHash<QString, const Row *> index = [] {
        QHash<QString, const Row *> h;
        for (const MenuRow &r : kMenuRows)
            h.insert(QString::fromLatin1(r.name), r.row);
        return h;
    }();
    // An unlisted name gives nullptr, which the callers read as not listed and not enabled.
    return index.value(name, nullptr);
}

bool inRange(int32_t state)
{
    // Matches the six enum values and the six entries of a Row, so it guards every index into a
    // row.
    return state >= 0 && state <= 5;
}

} // namespace

void setCommandStateTarget(ICommandStateTarget *target)
{
    g_target = target;
}

ICommandStateTarget *commandStateTarget()
{
    return g_target;
}

bool isListedInStateTable(const QString &menuName)
{
    return rowOf(menuName) != nullptr;
}

bool menuEnabledInState(const QString &menuName, int32_t state)
{
    const Row *row = rowOf(menuName);
    // The checks run in order, so the row is never indexed when it is missing or the state is out
    // of range; e.g. "mnuCdProperties" in state 4 reads kRowE[4], false.
    return row && inRange(state) && (*row)[static_cast<size_t>(state)];
}

bool toolbarEnabledInState(int index, int32_t state)
{
    if (index < 1 || index > 12 || !inRange(state))
        return false;
    // Positions are 1-based; e.g. button 5 (fileOpen) in state 1 reads kRowC[1], true.
    return (*kToolbarRows[static_cast<size_t>(index - 1)])[static_cast<size_t>(state)];
}

int32_t currentCommandState()
{
    return g_current;
}

// The depth is taken before the counter changes.
CommandUnderWay::CommandUnderWay() : m_depth(eventDepthNow())
{
    // Post-increment: only the outermost command (count was 0) records its depth and publishes;
    // nested ones leave the outer depth in place.
    if (g_commands++ == 0) {
        g_outermostDepth = m_depth;
        publishCommandUnderWay();
    }
}

CommandUnderWay::~CommandUnderWay()
{
    // Only the last command to end clears the depth and republishes.
    if (--g_commands == 0) {
        g_outermostDepth = -2;
        publishCommandUnderWay();
    }
}

int CommandUnderWay::outermostDepth()
{
    return g_outermostDepth;
}

CommandHeld::CommandHeld()
{
    // Each held command republishes, so the flag stays true while any is held even with no command
    // running.
    ++g_held;
    publishCommandUnderWay();
}

CommandHeld::~CommandHeld()
{
    --g_held;
    publishCommandUnderWay();
}

bool commandUnderWay()
{
    return g_commands > 0 || g_held > 0;
}

void setEventDepthSource(int (*depth)())
{
    g_depthSource = depth;
}

int eventDepthNow()
{
    return g_depthSource ? g_depthSource() : -1;
}

bool commandWouldWait()
{
    // Example: the outermost command began at depth 1; a command arriving at depth 2, through
    // events the first one let in, must wait, while one at depth 1 need not. With no depth source
    // the stored depth is -1 and nothing waits.
    if (g_commands == 0)
        return false;
    return g_outermostDepth >= 0 && eventDepthNow() > g_outermostDepth;
}

void setCommandGate(ICommandGate *gate)
{
    g_gate = gate;
}

ICommandGate *commandGate()
{
    return g_gate;
}

// With a gate installed it decides alone; without one, whenBusy plays no part and a command that
// would wait is refused. The result says whether the command ran now.
bool runCommand(QObject *context, const std::function<void()> &command, WhenBusy whenBusy)
{
    if (g_gate)
        return g_gate->run(context, command, whenBusy);
    if (commandWouldWait())
        return false;
    // Keeps the counters raised for the whole call; the destructor lowers them again even when the
    // command throws.
    const CommandUnderWay underWay;
    command();
    return true;
}

} // namespace zz

namespace basCommon {

// An out-of-range state leaves the current state and every enabled flag as they were, but the
// target is still repainted. In range, the toolbar buttons 1..12 are set first, then the menu
// items in table order.
void MenuState(int32_t state)
{
    using namespace zz;
    ICommandStateTarget *t = g_target;
    if (inRange(state)) {
        g_current = state;
        if (t) {
            for (int i = 1; i <= 12; ++i)
                t->setToolbarButtonEnabled(i, toolbarEnabledInState(i, state));
            for (const MenuRow &r : kMenuRows)
                t->setMenuEnabled(QString::fromLatin1(r.name), (*r.row)[static_cast<size_t>(state)]);
        }
    }
    if (t)
        t->forcePaint();
}

} // namespace basCommon
