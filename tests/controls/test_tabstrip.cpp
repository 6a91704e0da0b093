// Tab strip: records, selection, keys, geometry, hot tracking, persistence.
#include "controls/DrawSupport.h"
#include "controls/SavedProperties.h"
#include "controls/TabStripModel.h"
#include "controls/uTabStrip.h"
#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "platform/Settings.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace zz;
using PA = TabStripModel::PageAction;

namespace
{

// Gives three 60-wide tabs keyed tab1 to tab3. Two captions carry access keys (g and a); Filters
// has none. Pages are optional.
TabStripModel threeTabs(QWidget *p1 = nullptr, QWidget *p2 = nullptr, QWidget *p3 = nullptr)
{
    TabStripModel m;
    m.AddTab(60, "tab1", "&General", {}, p1);
    m.AddTab(60, "tab2", "Filters", {}, p2);
    m.AddTab(60, "tab3", "&Advanced", {}, p3);
    return m;
}

void sendKey(QWidget *w, Qt::Key key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void sendMouse(QWidget *w, QEvent::Type type, QPointF pos)
{
    // A press holds the left button; any other type holds none.
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton,
        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

// AddTab returns the 1-based index and names an empty caption Tab<n>. The access key list is
// rebuilt on each add, lower-cased, from the letter after an ampersand.
TEST(TabStripModel, AddTabNamesEmptyCaptionsAndRebuildsAccessKeys)
{
    TabStripModel m;
    m.AddTab(60, {}, {}, {}, nullptr);
    m.AddTab(60, {}, {}, {}, nullptr);
    EXPECT_EQ(m.AddTab(60, {}, {}, {}, nullptr), 3);
    EXPECT_EQ(m.tab(3).TabCaption, "Tab3");
    EXPECT_EQ(m.AccessKeyList(), "");
    m.AddTab(70, "k", "&Go", {}, nullptr);
    EXPECT_EQ(m.AccessKeyList(), "g");
}

TEST(TabStripModel, ClearReusesRecordsAndDeleteKeepsTheLastTab)
{
    QWidget a, b;
    TabStripModel m = threeTabs(&a, &b);
    // Clear sets the count to 0 but keeps records. The next AddTab calls overwrite record 1's
    // width and page, and rename record 2 with no page.
    m.Clear();
    EXPECT_EQ(m.NumberOfTabs(), 0);
    m.AddTab(80, "x1", "One", {}, &b);
    m.AddTab(90, "x2", {}, {}, nullptr);
    EXPECT_EQ(m.recordCount(), 3); // records above the new index were released
    EXPECT_EQ(m.tab(1).TabWidth, 80);
    EXPECT_EQ(m.tab(1).TabPage(), &b);
    EXPECT_EQ(m.tab(2).TabCaption, "Tab2");
    EXPECT_EQ(m.tab(2).TabPage(), nullptr);
    // Indexes past NumberOfTabs throw even though a record exists there.
    EXPECT_THROW(m.tab(3), zz::ZError);

    TabStripModel one;
    one.AddTab(60, {}, {}, {}, nullptr);
    // Deleting the only tab leaves it in place.
    one.DeleteTab();
    EXPECT_EQ(one.NumberOfTabs(), 1);
}

TEST(TabStripModel, SelectionByIndexAndKey)
{
    QWidget p1, p3;
    TabStripModel m = threeTabs(&p1, nullptr, &p3);
    int32_t prev = -1;
    // Each PageAction is a tab index and whether its page shows. Every other tab that has a page
    // is hidden first, then the selected tab's page is shown. Tabs without a page are never
    // listed.
    EXPECT_EQ(m.selectByIndex(3, prev), (std::vector<PA> { { 1, false }, { 3, false }, { 3, true } }));
    EXPECT_EQ(prev, 0);
    // Selecting the current tab again still reports, with itself as previous.
    m.selectByIndex(3, prev);
    EXPECT_EQ(prev, 3);
    // A tab without a page: the other pages hide, nothing shows.
    EXPECT_EQ(m.selectByIndex(2, prev), (std::vector<PA> { { 1, false }, { 3, false } }));
    // Out of range: every page hidden, the field keeps the value until painted.
    EXPECT_EQ(m.selectByIndex(0, prev), (std::vector<PA> { { 1, false }, { 3, false } }));
    // Out of range leaves SelectedTab at 0 until layout, which brings it to 1.
    EXPECT_EQ(m.SelectedTab(), 0);
    m.layout(200, 100);
    EXPECT_EQ(m.SelectedTab(), 1);

    // Keys match regardless of case, and an unknown key selects 0.
    EXPECT_EQ(m.selectByKey("TAB3", prev), (std::vector<PA> { { 1, false }, { 3, true } }));
    EXPECT_EQ(m.SelectedTab(), 3);
    EXPECT_EQ(m.SelectedKey(), "tab3");
    m.selectByKey("nope", prev);
    EXPECT_EQ(m.SelectedTab(), 0);
}

TEST(TabStripModel, ArrowKeysStopAtTheEnds)
{
    TabStripModel m = threeTabs();
    int32_t prev;
    m.selectByIndex(3, prev);
    // keyTarget stops at the ends. From tab 3, codes 39 and 40 stay on 3 and 37 gives 2. From tab
    // 1, 38 stays on 1. Code 65 gives 0, meaning no move.
    EXPECT_EQ(m.keyTarget(39), 3);
    EXPECT_EQ(m.keyTarget(40), 3);
    EXPECT_EQ(m.keyTarget(37), 2);
    m.selectByIndex(1, prev);
    EXPECT_EQ(m.keyTarget(38), 1);
    EXPECT_EQ(m.keyTarget(65), 0);
    // Access keys are matched in lower case; 'f' finds nothing because Filters has no ampersand.
    EXPECT_EQ(m.GetTabAccessKey('a'), 3);
    EXPECT_EQ(m.GetTabAccessKey('g'), 1);
    EXPECT_EQ(m.GetTabAccessKey('f'), 0);
}

TEST(TabStripModel, LayoutRectanglesAndPageArea)
{
    TabStripModel none;
    // With no tabs, the page area still starts below the 22 px tab row.
    none.layout(60, 50);
    EXPECT_EQ(none.ClientRect(), (TabRect { 0, 22, 60, 50 }));

    TabStripModel m = threeTabs();
    int32_t prev;
    m.selectByIndex(2, prev);
    m.layout(300, 100);
    // Tab i starts at 2 + 62 * (i - 1), is 60 wide and spans y 2..22. A selected tab grows by 2 px
    // on every side: tab 2's 64..124 becomes 62..126 and 0..24.
    EXPECT_EQ(m.TabRects(1), (TabRect { 2, 2, 62, 22 }));
    EXPECT_EQ(m.TabRects(2), (TabRect { 62, 0, 126, 24 })); // grown: selected
    EXPECT_EQ(m.TabRects(3), (TabRect { 126, 2, 186, 22 }));
    m.selectByIndex(1, prev);
    m.layout(300, 100);
    EXPECT_EQ(m.TabRects(1), (TabRect { 0, 0, 64, 24 }));

    // The client values are in twips at 15 per pixel: left 5 px = 75, top 22 + 5 = 27 px = 405,
    // width 60 - 10 = 50 px = 750, height 50 - 22 - 10 = 18 px = 270.
    m.BorderGap = 5;
    EXPECT_EQ(m.ClientLeft(), 75);
    EXPECT_EQ(m.ClientTop(), 405);
    EXPECT_EQ(m.ClientWidth(60), 750);
    EXPECT_EQ(m.ClientHeight(50), 270);
}

TEST(TabStripModel, CaptionStartsAfterTheIcon)
{
    TabStripModel m = threeTabs();
    int32_t prev;
    m.selectByIndex(1, prev);
    m.layout(300, 100);
    // The caption starts 8 px into the tab, and an icon's width is added before it: 8 + 16 = 24.
    // The icon sits 4 px in from the tab's left edge.
    auto plain = m.captionPlace(2, 40, 13, 0);
    EXPECT_EQ(plain.text.left - m.TabRects(2).left, 8);
    EXPECT_EQ(plain.text.top, 2 + 4); // (22 - 13) / 2 = 4.5 rounds to 4
    auto withIcon = m.captionPlace(2, 40, 13, 16);
    EXPECT_EQ(withIcon.text.left - m.TabRects(2).left, 24);
    EXPECT_EQ(withIcon.iconX, m.TabRects(2).left + 4);
    EXPECT_EQ(withIcon.iconY, 4);
    // 4.5 rounds down and 5.5 rounds up, so vertical centring rounds half to even.
    EXPECT_EQ(m.captionPlace(1, 40, 11, 0).text.top, 0 + 6); // 5.5 rounds to 6
}

TEST(TabStripModel, HotTracking)
{
    TabStripModel m = threeTabs();
    int32_t prev;
    m.selectByIndex(1, prev);
    m.layout(300, 100);
    // repaint is set only when the hot tab changes. The gap between tabs keeps the previous hot
    // tab, the page area clears it once, and leaving the control also reports mouseOut.
    auto r = m.mouseMove(true, 80, 10); // over tab 2
    EXPECT_TRUE(r.mouseIn && r.repaint);
    EXPECT_EQ(m.HotTab, 2);
    r = m.mouseMove(true, 80, 12); // same tab: nothing new
    EXPECT_FALSE(r.repaint);
    r = m.mouseMove(true, 125, 10); // gap between tabs 2 and 3
    EXPECT_FALSE(r.repaint);
    EXPECT_EQ(m.HotTab, 2);
    r = m.mouseMove(true, 100, 60); // page area: one repaint
    EXPECT_TRUE(r.repaint);
    EXPECT_EQ(m.HotTab, 0);
    r = m.mouseMove(true, 100, 70);
    EXPECT_FALSE(r.repaint);
    r = m.mouseMove(false, 400, 70);
    EXPECT_TRUE(r.mouseOut && r.repaint);
    // pressHits lists the tabs under a point, with each tab's right edge excluded.
    EXPECT_EQ(m.pressHits(130, 5), (std::vector<int32_t> { 3 }));
    EXPECT_TRUE(m.pressHits(186, 5).empty()); // right edge is outside
}

TEST(uTabStrip, NewStripHasOneTab)
{
    uTabStrip s;
    EXPECT_EQ(s.NumberOfTabs(), 1);
    EXPECT_EQ(s.TabCaption(1), "Tab1");
    EXPECT_EQ(s.TabWidth(1), 60);
    EXPECT_EQ(s.ForeColor(), int32_t(0x80000012u));
}

TEST(uTabStrip, HostFillShowsPagesAndRaisesClick)
{
    QWidget host;
    uTabStrip s(&host);
    s.resize(300, 200);
    auto *p1 = new QWidget(&host);
    auto *p2 = new QWidget(&host);
    // The default first tab is cleared so only the two tabs with host pages remain.
    s.Clear();
    s.AddTab(60, "tab1", "&General", {}, p1, false);
    s.AddTab(60, "tab2", "&Filters", {}, p2, false);
    std::vector<int> clicks;
    QObject::connect(&s, &uTabStrip::Click, [&](int prev) { clicks.push_back(prev); });
    // Reading SelectedTab must not emit Click.
    s.SelectedTab(); // read only
    s.setSelectedTab(1);
    // DrawTab moves the pages under the strip and fits them to the page area: x from 2, y from 24,
    // with width w - 4 and height h - 26.
    s.DrawTab();
    EXPECT_EQ(p1->parentWidget(), &s);
    EXPECT_EQ(p1->geometry(), QRect(2, 24, 296, 174));
    EXPECT_FALSE(p1->isHidden());
    EXPECT_TRUE(p2->isHidden());

    s.setSelectedKey("TAB2");
    EXPECT_TRUE(p1->isHidden());
    EXPECT_FALSE(p2->isHidden());

    sendKey(&s, Qt::Key_Right); // already last: selected again
    EXPECT_EQ(s.SelectedTab(), 2);
    s.AccessKeyPress('G');
    EXPECT_EQ(s.SelectedTab(), 1);
    // Click carries the previous tab: 0 from the first selection, 1 from the key, and 2 from both
    // the arrow at the end and the access key.
    EXPECT_EQ(clicks, (std::vector<int> { 0, 1, 2, 2 }));

    // x = 80 falls within tab 2's span of 64..124.
    sendMouse(&s, QEvent::MouseButtonPress, QPointF(80, 10));
    EXPECT_EQ(s.SelectedTab(), 2);

    host.show(); // resize events reach shown widgets
    s.resize(400, 300);
    EXPECT_EQ(p2->geometry(), QRect(2, 24, 396, 274));
}

// The caption pixel that stands out most from the ground, as the strip drew
// it: how readable the caption is.
double captionContrast(const uTabStrip &s, int32_t tab, const QColor &ground)
{
    // Finds the caption's rectangle again from the font metrics and scans the drawn surface,
    // clipped to the image. The best ratio starts at 1, the lowest possible, so an empty rectangle
    // gives 1.
    const QFontMetrics fm(s.font());
    const QString caption = s.TabCaption(tab);
    const TabRect r = s.model().captionPlace(tab, fm.horizontalAdvance(caption), fm.height(), 0).text;
    const QImage img = s.surface().toImage();
    double best = 1;
    for (int y = std::max(0, r.top); y < std::min(img.height(), r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(img.width(), r.right); ++x)
            best = std::max(best, contrastRatio(img.pixelColor(x, y), ground));
    return best;
}

// Each caption reads on its ground, whatever the desktop's palette: the
// selected tab's dark blue gives way on a dark theme, and keeps its colour
// where it reads.
TEST(uTabStrip, CaptionsReadOnLightAndDarkGrounds)
{
    const QColor darkGround(53, 53, 53), lightGround(240, 240, 224);
    QPalette dark;
    dark.setColor(QPalette::WindowText, QColor(238, 238, 236));
    dark.setColor(QPalette::ButtonText, QColor(238, 238, 236));
    dark.setColor(QPalette::Text, QColor(238, 238, 236));
    QPalette light;
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::ButtonText, Qt::black);
    light.setColor(QPalette::Text, Qt::black);
    const struct {
        const char *what;
        QColor ground;
        QPalette palette;
        bool keepsActiveColour;
    } cases[] = {
        { "dark theme", darkGround, dark, false },
        { "light theme", lightGround, light, true },
        // A strip given a dark ground on a light desktop: not the palette's
        // black either.
        { "dark strip, light desktop", darkGround, light, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        uTabStrip s;
        s.setPalette(c.palette);
        s.resize(300, 80);
        s.Clear();
        s.AddTab(80, "tab1", "Search", {}, nullptr, false);
        s.AddTab(80, "tab2", "Options", {}, nullptr, false);
        // The back colour, not the palette, sets the ground behind the tabs, which is how the
        // third case gets a dark strip on a light desktop.
        s.setBackColor(int32_t(colorToOle(c.ground)));
        s.setSelectedTab(1);
        s.DrawTab();
        EXPECT_GE(captionContrast(s, 1, c.ground), 4.5) << "selected tab";
        EXPECT_GE(captionContrast(s, 2, c.ground), 4.5) << "other tab";
        // readableOn returns the colour unchanged when it reads on the ground, so equality tells
        // whether ForeColorActive is kept.
        EXPECT_EQ(readableOn(oleToColor(uint32_t(s.ForeColorActive())), c.ground, c.palette)
                == oleToColor(uint32_t(s.ForeColorActive())),
            c.keepsActiveColour);
    }
}

TEST(uTabStrip, PropertiesRoundTripThroughSettings)
{
    zz::test::SandboxDir sandbox;
    uTabStrip a;
    a.Clear();
    a.AddTab(70, "tab1", "&Scan", {}, nullptr, false);
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    // The icon is saved with the tab and comes back with its 16 by 16 size, while a tab without
    // one reads back a null icon.
    a.AddTab(80, "tab2", "&Options", icon, nullptr, false);
    a.setBorderGap(5);
    a.WriteProperties("frmTest.uTabStrip1");
    // With TabWidth2 removed, that width reads back as 0 rather than as the default of 60.
    zz::settings().remove("frmTest.uTabStrip1", "TabWidth2");

    uTabStrip b;
    b.ReadProperties("frmTest.uTabStrip1");
    EXPECT_EQ(b.NumberOfTabs(), 2);
    EXPECT_EQ(b.BorderGap(), 5);
    EXPECT_EQ(b.TabHeight(), 22);
    EXPECT_EQ(b.TabWidth(1), 70);
    EXPECT_EQ(b.TabWidth(2), 0); // missing width reads as 0
    EXPECT_EQ(b.TabCaption(2), "&Options");
    EXPECT_EQ(b.model().tab(2).TabKey(), "tab2");
    EXPECT_EQ(b.TabIcon(2).size(), QSize(16, 16));
    EXPECT_TRUE(b.TabIcon(1).isNull());
    EXPECT_EQ(b.AccessKeyList(), "so");

    uTabStrip c;
    // An absent key gives tab height 25 and no tabs, unlike the one default tab of a new strip.
    c.ReadProperties("frmTest.absent");
    EXPECT_EQ(c.TabHeight(), 25);
    EXPECT_EQ(c.BackColor(), int32_t(zz::rgbOle(240, 240, 224)));
    EXPECT_EQ(c.NumberOfTabs(), 0);
}

TEST(uTabStrip, BadIndexIsLoggedUnderThePropertyAndReachesTheHost)
{
    test::SandboxDir sandbox;
    uTabStrip strip;
    // Bad indexes are logged under the property name with GET or LET, and are still thrown to the
    // caller.
    EXPECT_THROW(strip.setTabWidth(5, 80), ZError);
    EXPECT_THROW(strip.TabCaption(9), ZError);
    QFile f(errorLogPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral(" | uTabStrip.TabWidth(LET) | ")));
    EXPECT_TRUE(log.contains(QStringLiteral(" | uTabStrip.TabCaption(GET) | ")));
}
