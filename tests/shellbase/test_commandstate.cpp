/*
 * Checks that basCommon::MenuState turns a state number into menu and toolbar enable flags, sent
 * through an ICommandStateTarget. The fixture installs a recording target in SetUp and unregisters
 * it in TearDown, so each test sees only the calls made by its own MenuState invocations. The
 * recorder keeps the last flag per menu name and button index, plus a repaint count. The helpers
 * reduce those maps to lists of enabled items for comparison.
 */
#include "shellbase/CommandState.h"

#include <QtCore/QMap>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

using namespace zz;

namespace {

// Records instead of applying, and a repeated name or index overwrites the earlier flag, so the
// maps hold the final state after any sequence of calls.
struct RecordingTarget : ICommandStateTarget
{
    QMap<QString, bool> menus;
    QMap<int, bool> buttons;
    // Counts forcePaint calls; the tests expect exactly one per MenuState call, whatever the state
    // value.
    int paints = 0;
    void setMenuEnabled(const QString &name, bool enabled) override { menus[name] = enabled; }
    void setToolbarButtonEnabled(int index, bool enabled) override { buttons[index] = enabled; }
    void forcePaint() override { ++paints; }
};

struct StateFixture : ::testing::Test
{
    RecordingTarget target;
    void SetUp() override { setCommandStateTarget(&target); }
    // Clearing the registration here leaves no pointer to this fixture's target behind once the
    // fixture is destroyed.
    void TearDown() override { setCommandStateTarget(nullptr); }

    QStringList enabledMenus() const
    {
        QStringList on;
        for (auto it = target.menus.begin(); it != target.menus.end(); ++it)
            if (it.value())
                on << it.key();
        // Sorted so it compares equal to expected lists that are sorted the same way.
        on.sort();
        return on;
    }
    QList<int> enabledButtons() const
    {
        QList<int> on;
        for (auto it = target.buttons.begin(); it != target.buttons.end(); ++it)
            if (it.value())
                on << it.key();
        // QMap iterates in key order, so enabled buttons come out ascending and expected lists
        // such as {5, 6} must be written ascending.
        return on;
    }
};

// Help items stay enabled while busy; they and the five history entries stay enabled with no
// catalogue.
const QStringList kHelp{"mnuHelpAbout", "mnuHelpContents", "mnuHelpSendError", "mnuHelpTip", "mnuHelpUpdate"};
const QStringList kHist{"mnuFileHist(1)", "mnuFileHist(2)", "mnuFileHist(3)", "mnuFileHist(4)", "mnuFileHist(5)"};

} // namespace

TEST_F(StateFixture, EveryStateSetsEveryListedItem)
{
    // Each value from 0 to 5 must write all 38 listed menus and all 12 buttons, enabled or not.
    // Clearing first makes the sizes count only this call's writes.
    for (int state = 0; state <= 5; ++state) {
        target.menus.clear();
        target.buttons.clear();
        basCommon::MenuState(state);
        EXPECT_EQ(target.menus.size(), 38) << state;
        EXPECT_EQ(target.buttons.size(), 12) << state;
    }
    // Six calls give six repaints.
    EXPECT_EQ(target.paints, 6);
}

TEST_F(StateFixture, BusyLeavesOnlyHelp)
{
    basCommon::MenuState(StateBusy);
    QStringList expected = kHelp;
    expected.sort();
    EXPECT_EQ(enabledMenus(), expected);
    EXPECT_TRUE(enabledButtons().isEmpty());
    EXPECT_FALSE(target.menus["mnuFileExit"]);
}

TEST_F(StateFixture, NoCatalogue)
{
    basCommon::MenuState(StateNoCatalog);
    QStringList expected = kHelp + kHist + QStringList{"mnuFileNew", "mnuFileOpen", "mnuViewOptions", "mnuFileExit"};
    expected.sort();
    EXPECT_EQ(enabledMenus(), expected);
    EXPECT_EQ(enabledButtons(), (QList<int>{5, 6}));
}

TEST_F(StateFixture, BrowsingSearchPreviewAndScanning)
{
    basCommon::MenuState(StateBrowsing);
    EXPECT_EQ(enabledMenus().size(), 37); // all but mnuCDShowList
    EXPECT_FALSE(target.menus["mnuCDShowList"]);
    EXPECT_EQ(enabledButtons().size(), 12);

    // The maps are not cleared here, but each call rewrites every listed item, so no browsing flag
    // lingers into the search checks.
    basCommon::MenuState(StateSearch);
    EXPECT_TRUE(target.menus["mnuCDShowList"]);
    for (const char *off : {"mnuCdDelete", "mnuCdRescan"})
        EXPECT_FALSE(target.menus[off]) << off;
    for (const char *on : {"mnuCdAdd", "mnuCdProperties", "mnuCdSearch", "mnuFilePreview", "mnuViewExplorer"})
        EXPECT_TRUE(target.menus[on]) << on;
    EXPECT_FALSE(target.buttons[2]);
    EXPECT_FALSE(target.buttons[4]);
    EXPECT_TRUE(target.buttons[3]);

    basCommon::MenuState(StatePreview);
    EXPECT_FALSE(target.menus["mnuCdProperties"]);
    EXPECT_FALSE(target.buttons[3]);
    EXPECT_TRUE(target.menus["mnuCDShowList"]);

    basCommon::MenuState(StateScanning);
    // Scanning disables everything except exit, including the help items.
    EXPECT_EQ(enabledMenus(), QStringList{"mnuFileExit"});
    EXPECT_TRUE(enabledButtons().isEmpty());
}

TEST_F(StateFixture, OtherValuesOnlyRepaint)
{
    basCommon::MenuState(StateBrowsing);
    const auto before = target.menus;
    // 6, 7 and -1 are outside the table: the flags stay unchanged, but each call still repaints,
    // giving 1 + 3 = 4 paints.
    for (int v : {6, 7, -1}) {
        basCommon::MenuState(v);
        EXPECT_EQ(target.menus, before);
    }
    EXPECT_EQ(target.paints, 4);
    // The recorded state stays at the last value that was in the table.
    EXPECT_EQ(currentCommandState(), StateBrowsing);
    // Items outside the table are never touched.
    EXPECT_FALSE(target.menus.contains("mnuCdEject"));
    EXPECT_FALSE(target.menus.contains("mnuViewSkinChange"));
    EXPECT_FALSE(isListedInStateTable("mnuCdEject"));
}
