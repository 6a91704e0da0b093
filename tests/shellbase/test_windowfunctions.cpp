/*
 * Tests the window helpers: panel text sent through the main-window face, list column widths and
 * order saved to and restored from the "Defaults" settings, and centring a form. A fake face
 * records what the helpers pass it and can claim the main window is hidden. Tests that install a
 * face clear it again at the end, so no later test is left with a pointer to a destroyed local.
 */
#include "shellbase/ShellGlobals.h"
#include "shellbase/WindowFunctions.h"

#include "platform/Settings.h"
#include "platform/ZError.h"
#include "support/TestSupport.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

namespace {

// Keeps the last panel text and interval instead of showing anything; `visible` lets a test report
// the main window as hidden.
struct FakeFace : zz::IMainWindowFace
{
    QString text;
    int interval = -1;
    bool visible = true;
    void setPanelText(const QString &t, int ms) override
    {
        text = t;
        interval = ms;
    }
    bool mainWindowVisible() const override { return visible; }
};

struct ListFixture : ::testing::Test
{
    zz::test::SandboxDir box;
    QStandardItemModel model{0, 4};
    QTreeView view;
    QHeaderView *header = nullptr;
    // The last section must not stretch, or its width would follow the view and not the sizes the
    // tests set and restore.
    void SetUp() override
    {
        view.setModel(&model);
        header = view.header();
        header->setStretchLastSection(false);
        // Each of the four columns gets a default width tag in twips: 1500, 1200, 900 and 600.
        zz::setColumnTags(header, {1500, 1200, 900, 600});
    }
};

} // namespace

// Seconds become milliseconds: 10 gives 10000, and 0 stays 0.
TEST(StatusPanel, SecondsBecomeTheClearingInterval)
{
    FakeFace face;
    zz::setMainWindowFace(&face);
    basCommon::cPanel(1, "CD Inserted!!", 10);
    EXPECT_EQ(face.text, "CD Inserted!!");
    EXPECT_EQ(face.interval, 10000);
    basCommon::cPanel(2, "stays", 0);
    EXPECT_EQ(face.interval, 0);
    zz::test::SandboxDir box; // the overflow is logged
    EXPECT_THROW(basCommon::cPanel(1, "too long", 33), zz::ZError);
    // A refused call leaves the panel as it was, so the text is still the one from the call
    // before.
    EXPECT_EQ(face.text, "stays");
    zz::setMainWindowFace(nullptr);
}

// A section sized 0 is stored with its tag (1200), not 0. Order values are 1-based visual
// positions, keyed by 1-based logical column: column 3, moved to the front, gets "1".
TEST_F(ListFixture, SavesOrderAndTagWidthOfCollapsedColumn)
{
    header->resizeSection(0, 100);
    header->resizeSection(1, 0);
    header->moveSection(2, 0); // the user dragged column 3 to the front
    basCommon::SaveListViewSettings(header, "search");
    auto &s = zz::settings();
    EXPECT_EQ(s.get("Defaults", "search_col1_width"), "1500");
    EXPECT_EQ(s.get("Defaults", "search_col2_width"), "1200"); // collapsed: its tag
    EXPECT_EQ(s.get("Defaults", "search_col3_order"), "1");
    EXPECT_EQ(s.get("Defaults", "search_col1_order"), "2");

    // A fresh view with the same tags must get back the saved order and the 100-pixel width.
    QTreeView other;
    QStandardItemModel m2(0, 4);
    other.setModel(&m2);
    zz::setColumnTags(other.header(), {1500, 1200, 900, 600});
    basCommon::RestoreListViewSettings(other.header(), "search");
    EXPECT_EQ(other.header()->visualIndex(2), 0);
    EXPECT_EQ(other.header()->visualIndex(0), 1);
    EXPECT_EQ(other.header()->visualIndex(1), 2);
    EXPECT_EQ(other.header()->sectionSize(0), 100);
}

// With nothing stored, widths come from the tags at 15 twips a pixel (1500 gives 100, 600 gives
// 40), and the order is the design order.
TEST_F(ListFixture, NothingStoredGivesTagsAndDesignOrder)
{
    basCommon::RestoreListViewSettings(header, "zipViewer");
    EXPECT_EQ(header->sectionSize(0), 100); // 1500 twips
    EXPECT_EQ(header->sectionSize(3), 40);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(header->visualIndex(i), i);
}

TEST_F(ListFixture, ANonNumericWidthStopsTheRestore)
{
    zz::settings().save("Defaults", "Browse1_col1_width", "wide");
    EXPECT_THROW(basCommon::RestoreListViewSettings(header, "Browse1"), zz::ZError);
}

TEST(CenterForm, MainWindowCentreOrScreen)
{
    FakeFace face;
    zz::setMainWindowFace(&face);
    QWidget form;
    form.resize(200, 100);
    // The centre is kept in twips: 7500 and 6000 are pixels 500 and 400.
    zz::MainWindowCenterX = 15 * 500;
    zz::MainWindowCenterY = 15 * 400;
    basCommon::CenterForm(&form);
    EXPECT_EQ(form.pos(), QPoint(500 - form.frameGeometry().width() / 2, 400 - form.frameGeometry().height() / 2));
    face.visible = false; // hidden main window: the screen's middle
    basCommon::CenterForm(&form);
    // A hidden main window means the stored centre is not used, so the form leaves the point that
    // centre gives for its 200×100 size, (400, 350).
    EXPECT_NE(form.pos(), QPoint(400, 350));
    // The globals go back to 0 so other tests start from an unset centre.
    zz::MainWindowCenterX = zz::MainWindowCenterY = 0;
    zz::setMainWindowFace(nullptr);
}
