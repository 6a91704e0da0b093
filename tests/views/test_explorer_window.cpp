// The explorer view's window offscreen over a catalogue the test builds:
// what the user sees after opening, expanding a medium by its arrow, and
// the split and columns kept between runs.

#include "ViewsTestSupport.h"

#include "controls/SplitPanel.h"
#include "platform/NodeKeys.h"
#include "platform/OleTypes.h"
#include "platform/Settings.h"
#include "services/ImageSupport.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "store/classData.h"
#include "views/frmBrowse2.h"
#include "views/frmBrowseCD.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeView>

#include <tuple>

using namespace zz::views;
using zz::test::MediumSpec;

namespace {

class ExplorerWindow : public zz::test::ViewsTest
{
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        classData d;
        d.SetDataName(QStringLiteral("Shelf"));
        cat = zz::test::addCategory(d, QStringLiteral("Archive"), 0);
        MediumSpec cd;
        cd.name = QStringLiteral("Disc one");
        cd.category = cat;
        cd.dirs = {{QStringLiteral("\\"), QString(), {{QStringLiteral("root.txt"), 5, 45000}}},
                   {QStringLiteral("\\"), QStringLiteral("Docs"), {{QStringLiteral("a.doc"), 9, 45000}}}};
        cdId = zz::test::addMedium(d, cd);
        MediumSpec audio;
        audio.name = QStringLiteral("Songs");
        audio.mediaType = 105;
        audio.dirs = {{QStringLiteral("\\"), QString(), {{QStringLiteral("Track 01.cda"), 0, 45000}}}};
        audioId = zz::test::addMedium(d, audio);
    }

    int32_t cat = 0, cdId = 0, audioId = 0;
};

int headerWidth(frmBrowse2 &w, int c)
{
    return w.ListView1()->details()->header()->sectionSize(c);
}

} // namespace

TEST_F(ExplorerWindow, OpensOnTheRootAndLoadsAMediumWhenTheUserExpandsIt)
{
    frmBrowse2 w;
    w.resize(800, 500);
    w.show();
    EXPECT_FALSE(zz::lRefillBrowse2);
    QTreeView *tree = w.TreeView1();
    ASSERT_EQ(tree->model()->rowCount(), 1);
    const QModelIndex root = tree->model()->index(0, 0);
    EXPECT_EQ(root.data().toString(), QStringLiteral("Shelf"));
    EXPECT_EQ(tree->currentIndex(), root);
    EXPECT_TRUE(tree->isExpanded(root));
    EXPECT_EQ(w.ListView1()->details()->model()->rowCount(), 2); // Archive and Songs

    TreeControl &t = w.logic().tree();
    TreeNode *disc = t.find(zz::NodeCd, cdId);
    ASSERT_TRUE(disc);
    tree->expand(t.indexOf(disc->parent));
    tree->expand(t.indexOf(disc)); // the user's click on the arrow
    EXPECT_EQ(disc->childCount(), 1);
    EXPECT_EQ(disc->firstChild()->text, QStringLiteral("Docs"));
    EXPECT_EQ(t.selectedItem(), disc);
    EXPECT_EQ(tree->currentIndex(), t.indexOf(disc));
    const ListControl &l = w.logic().list();
    ASSERT_EQ(l.count(), 2);
    EXPECT_EQ(l.row(0).text, QStringLiteral("Docs"));
    EXPECT_EQ(l.row(1).text, QStringLiteral("root.txt"));

    // Clicking a directory node lists its files.
    tree->setCurrentIndex(t.indexOf(disc->firstChild()));
    ASSERT_EQ(l.count(), 1);
    EXPECT_EQ(l.row(0).text, QStringLiteral("a.doc"));
}

TEST_F(ExplorerWindow, SplitAndColumnsComeBackFromTheSettings)
{
    {
        frmBrowse2 w;
        EXPECT_EQ(w.SplitPanel1()->SplitPercent(), 35);
        // The defaults, widened where the first fill's dates and sizes need it.
        const int defaults[] = {1600, 1200, 2000, 600, 2000, 0, 0};
        for (int c = 0; c < 7; ++c) {
            EXPECT_EQ(w.logic().list().columns()[size_t(c)].tag, defaults[c]) << c;
            if (c == 0 || c == 4 || defaults[c] == 0)
                EXPECT_EQ(headerWidth(w, c), zz::twipsToPixels(defaults[c])) << c;
            else
                EXPECT_GE(headerWidth(w, c), zz::twipsToPixels(defaults[c])) << c;
        }
        // The user: a wider split, Notes moved first, an audio CD shown last.
        w.SplitPanel1()->setSplitPercent(50);
        QHeaderView *h = w.ListView1()->details()->header();
        h->moveSection(h->visualIndex(4), 0);
        w.logic().TreeView1_NodeClick(w.logic().tree().find(zz::NodeAudioCd, audioId));
        EXPECT_EQ(headerWidth(w, 1), 0);
        w.SaveSettings();
    }
    auto &s = zz::settings();
    EXPECT_EQ(s.get(QStringLiteral("Defaults"), QStringLiteral("browse2_split")), QStringLiteral("50"));
    EXPECT_EQ(s.get(QStringLiteral("Defaults"), QStringLiteral("Browse2_col2_width")), QStringLiteral("1200"));
    EXPECT_EQ(s.get(QStringLiteral("Defaults"), QStringLiteral("Browse2_col5_order")), QStringLiteral("1"));

    zz::lRefillBrowse2 = true;
    frmBrowse2 again;
    EXPECT_EQ(again.SplitPanel1()->SplitPercent(), 50);
    QHeaderView *h = again.ListView1()->details()->header();
    EXPECT_EQ(h->visualIndex(4), 0);
    EXPECT_EQ(headerWidth(again, 1), zz::twipsToPixels(1200));

    // A reset of the defaults narrows the columns back but keeps their order.
    h->resizeSection(0, 400);
    again.RestoreDefaults();
    EXPECT_EQ(headerWidth(again, 0), zz::twipsToPixels(1600));
    EXPECT_EQ(h->visualIndex(4), 0);
    EXPECT_EQ(again.SplitPanel1()->SplitPercent(), 35);
}

// Dragging the split puts the background picture under the list again, as a
// resize of the window does.
TEST_F(ExplorerWindow, MovingTheSplitRefillsTheListBackground)
{
    frmBrowse2 w;
    w.resize(700, 400);
    w.show();
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(Qt::red);
    frmResources::picBackTile() = tile;
    zz::ProgramSettings.BackgroundList = true;
    zz::ProgramSettings.CurrentBackground = 1;
    QWidget *viewport = w.ListView1()->details()->viewport();
    ASSERT_NE(viewport->palette().brush(QPalette::Base).style(), Qt::TexturePattern);
    emit w.SplitPanel1()->Resizing();
    EXPECT_EQ(viewport->palette().brush(QPalette::Base).style(), Qt::TexturePattern);
    frmResources::picBackTile() = QImage();
}

// After a fill the list's columns show their texts whole while the pane has
// room; a narrow pane never cuts sizes, dates or attributes.
TEST_F(ExplorerWindow, ListColumnsFitTheirContents)
{
    {
        classData d;
        d.GetCatGoto(cat).SetCatName(QStringLiteral("A category whose name is longer than the column was"), true);
    }
    for (const int width : {1500, 380}) {
        frmBrowse2 w;
        w.resize(width, 400);
        w.show();
        zz::lRefillBrowse2 = true;
        w.RefillListCds(0, 0);
        QTreeView *list = w.ListView1()->details();
        ASSERT_GT(w.logic().list().count(), 0);
        QHeaderView *h = list->header();
        for (int c = 0; c < 5; ++c) {
            const bool whole = width > 1000 || c == 1 || c == 2 || c == 3;
            if (whole) {
                EXPECT_GE(h->sectionSize(c), static_cast<QAbstractItemView *>(list)->sizeHintForColumn(c))
                    << width << " column " << c;
            }
        }
        EXPECT_EQ(h->sectionSize(5), 0) << "hidden columns stay hidden";
    }
}

// Lists drawn over the background picture keep text that can be read, under a
// dark desktop palette (light text) as under a light one.
TEST_F(ExplorerWindow, ListTextStaysReadableOverTheBackgroundWhateverThePalette)
{
    const QPalette saved = QApplication::palette();
    auto &ps = zz::ProgramSettings;
    const auto savedSettings = std::tuple(ps.CurrentBackground, ps.BackgroundList);
    auto filled = [](QColor c) {
        QImage i(8, 8, QImage::Format_RGB32);
        i.fill(c);
        return i;
    };
    auto palette = [](QColor base, QColor text) {
        QPalette p = QApplication::style()->standardPalette();
        for (auto role : {QPalette::Base, QPalette::Window})
            p.setColor(role, base);
        for (auto role : {QPalette::Text, QPalette::WindowText})
            p.setColor(role, text);
        return p;
    };
    const struct {
        const char *name;
        QPalette desktop;
        QImage tile;
    } cases[] = {
        {"dark desktop, light picture", palette(QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec)),
         filled(QColor(235, 230, 215))},
        {"dark desktop, dark picture", palette(QColor(0x2b, 0x2b, 0x2b), Qt::white), filled(QColor(30, 30, 60))},
        {"light desktop, light picture", palette(Qt::white, Qt::black), filled(QColor(235, 230, 215))},
        {"light desktop, dark picture", palette(Qt::white, Qt::black), filled(QColor(30, 30, 60))},
    };
    for (const auto &c : cases) {
        QApplication::setPalette(c.desktop);
        frmResources::picBackTile() = c.tile;
        basImageSupport::NewBackTileDC();
        ps.CurrentBackground = 1;
        ps.BackgroundList = true;
        const int ground = qGray(c.tile.pixel(0, 0));
        frmBrowse2 explorer;
        frmBrowseCD standard;
        explorer.RefillBackgrounds();
        standard.RefillBackgrounds();
        for (QAbstractItemView *v : std::initializer_list<QAbstractItemView *>{
                 explorer.ListView1()->details(), explorer.ListView1()->icons(), standard.ListView1()}) {
            const int text = qGray(v->palette().color(QPalette::Text).rgb());
            EXPECT_GE(std::abs(text - ground), 96) << c.name << " " << v->objectName().toStdString();
        }
        // Without the picture the list is the palette's own again.
        ps.CurrentBackground = 0;
        explorer.RefillBackgrounds();
        standard.RefillBackgrounds();
        EXPECT_EQ(standard.ListView1()->palette().color(QPalette::Text), c.desktop.color(QPalette::Text)) << c.name;
        EXPECT_EQ(explorer.ListView1()->details()->palette().color(QPalette::Text),
                  c.desktop.color(QPalette::Text))
            << c.name;
    }
    QApplication::setPalette(saved);
    std::tie(ps.CurrentBackground, ps.BackgroundList) = savedSettings;
    frmResources::picBackTile() = QImage();
    basImageSupport::NewBackTileDC();
}
