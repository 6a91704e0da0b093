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
#include "views/ExplorerCommands.h"
#include "views/frmBrowse2.h"
#include "views/frmBrowseCD.h"
#include "views/frmZipViewer.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

using namespace zz::views;
using zz::test::FileSpec;
using zz::test::MediumSpec;

namespace {

class ExplorerWindow : public zz::test::ViewsTest
{
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // The catalogue is written through this local classData, which is gone before any window
        // opens, so each window reads only what was stored.
        classData d;
        d.SetDataName(QStringLiteral("Shelf"));
        cat = zz::test::addCategory(d, QStringLiteral("Archive"), 0);
        MediumSpec cd;
        cd.name = QStringLiteral("Disc one");
        cd.category = cat;
        // The disc's root holds root.txt and a Docs directory holds a.doc; the first test expects
        // Docs as the disc's only child node and both entries in its list, Docs first.
        cd.dirs = {{QStringLiteral("\\"), QString(), {{QStringLiteral("root.txt"), 5, 45000}}},
                   {QStringLiteral("\\"), QStringLiteral("Docs"), {{QStringLiteral("a.doc"), 9, 45000}}}};
        cdId = zz::test::addMedium(d, cd);
        MediumSpec audio;
        audio.name = QStringLiteral("Songs");
        // The second test finds this medium under the NodeAudioCd node kind, and clicking it there
        // hides list column 1.
        audio.mediaType = 105;
        audio.dirs = {{QStringLiteral("\\"), QString(), {{QStringLiteral("Track 01.cda"), 0, 45000}}}};
        audioId = zz::test::addMedium(d, audio);
    }

    // The tests keep these ids so they can find nodes by kind and id through TreeControl::find.
    int32_t cat = 0, cdId = 0, audioId = 0;
};

// Returns column c's width in pixels in the details view; the tests compare it with twipsToPixels
// of stored widths.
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
    // The test expects the refill flag to be false once the window has opened.
    EXPECT_FALSE(zz::lRefillBrowse2);
    QTreeView *tree = w.TreeView1();
    // The tree has a single top-level row named after the catalogue, and it opens selected and
    // expanded.
    ASSERT_EQ(tree->model()->rowCount(), 1);
    const QModelIndex root = tree->model()->index(0, 0);
    EXPECT_EQ(root.data().toString(), QStringLiteral("Shelf"));
    EXPECT_EQ(tree->currentIndex(), root);
    EXPECT_TRUE(tree->isExpanded(root));
    // Disc one sits inside Archive, so the root's list holds only the category and the medium that
    // has none.
    EXPECT_EQ(w.ListView1()->details()->model()->rowCount(), 2); // Archive and Songs

    TreeControl &t = w.logic().tree();
    TreeNode *disc = t.find(zz::NodeCd, cdId);
    ASSERT_TRUE(disc);
    // The category is expanded first, as a user must do to reach the disc's arrow.
    tree->expand(t.indexOf(disc->parent));
    tree->expand(t.indexOf(disc)); // the user's click on the arrow
    // Expanding the disc loads its directories as child nodes; root.txt lives in the root
    // directory, so Docs is the only child.
    EXPECT_EQ(disc->childCount(), 1);
    EXPECT_EQ(disc->firstChild()->text, QStringLiteral("Docs"));
    // Expanding also makes the disc the selected and current node, so the list shows its contents.
    EXPECT_EQ(t.selectedItem(), disc);
    EXPECT_EQ(tree->currentIndex(), t.indexOf(disc));
    const ListControl &l = w.logic().list();
    // The list shows the directory ahead of the root's files.
    ASSERT_EQ(l.count(), 2);
    EXPECT_EQ(l.row(0).text, QStringLiteral("Docs"));
    EXPECT_EQ(l.row(1).text, QStringLiteral("root.txt"));

    // Clicking a directory node lists its files.
    tree->setCurrentIndex(t.indexOf(disc->firstChild()));
    // Making a directory node current acts as a click on it, so the list now holds only a.doc.
    ASSERT_EQ(l.count(), 1);
    EXPECT_EQ(l.row(0).text, QStringLiteral("a.doc"));
}

TEST_F(ExplorerWindow, SplitAndColumnsComeBackFromTheSettings)
{
    {
        frmBrowse2 w;
        // 35 is the split percentage when nothing has been saved.
        EXPECT_EQ(w.SplitPanel1()->SplitPercent(), 35);
        // The defaults, widened where the first fill's dates and sizes need it.
        const int defaults[] = {1600, 1200, 2000, 600, 2000, 0, 0};
        for (int c = 0; c < 7; ++c) {
            // Each column's tag holds its width in twips, and it stays at the default even where
            // the header was widened.
            EXPECT_EQ(w.logic().list().columns()[size_t(c)].tag, defaults[c]) << c;
            // Columns 0 and 4, and the zero-width ones, keep exactly their default width; the
            // others may come out wider.
            if (c == 0 || c == 4 || defaults[c] == 0)
                EXPECT_EQ(headerWidth(w, c), zz::twipsToPixels(defaults[c])) << c;
            else
                EXPECT_GE(headerWidth(w, c), zz::twipsToPixels(defaults[c])) << c;
        }
        // The user: a wider split, Notes moved first, an audio CD shown last.
        w.SplitPanel1()->setSplitPercent(50);
        QHeaderView *h = w.ListView1()->details()->header();
        // Column 4 is Notes, per the comment above; it moves to visual position 0.
        h->moveSection(h->visualIndex(4), 0);
        // Clicking the audio-CD node hides column 1, so its header width becomes 0.
        w.logic().TreeView1_NodeClick(w.logic().tree().find(zz::NodeAudioCd, audioId));
        EXPECT_EQ(headerWidth(w, 1), 0);
        w.SaveSettings();
    }
    auto &s = zz::settings();
    EXPECT_EQ(s.get(QStringLiteral("Defaults"), QStringLiteral("browse2_split")), QStringLiteral("50"));
    // The keys count columns from 1, so col2 is column 1; its saved width is the 1200 default, not
    // the 0 it had while hidden.
    EXPECT_EQ(s.get(QStringLiteral("Defaults"), QStringLiteral("Browse2_col2_width")), QStringLiteral("1200"));
    // col5 is column 4, and order 1 is the first place it was moved to.
    EXPECT_EQ(s.get(QStringLiteral("Defaults"), QStringLiteral("Browse2_col5_order")), QStringLiteral("1"));

    // The flag is set again before the second window opens, as happens after a window has been
    // closed.
    zz::lRefillBrowse2 = true;
    frmBrowse2 again;
    EXPECT_EQ(again.SplitPanel1()->SplitPercent(), 50);
    QHeaderView *h = again.ListView1()->details()->header();
    EXPECT_EQ(h->visualIndex(4), 0);
    // Column 1 comes back at exactly the saved 1200 twips.
    EXPECT_EQ(headerWidth(again, 1), zz::twipsToPixels(1200));

    // A reset of the defaults narrows the columns back but keeps their order.
    h->resizeSection(0, 400);
    // Column 0 was shrunk to 400 pixels first so that the reset visibly restores its 1600 twips.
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
    // The tile and the two settings are shared by the whole process; the tile is cleared at the
    // end so later tests do not inherit it.
    frmResources::picBackTile() = tile;
    zz::ProgramSettings.BackgroundList = true;
    zz::ProgramSettings.CurrentBackground = 1;
    QWidget *viewport = w.ListView1()->details()->viewport();
    // Changing the settings alone does not repaint the list, so it has no texture yet.
    ASSERT_NE(viewport->palette().brush(QPalette::Base).style(), Qt::TexturePattern);
    // Resizing is the signal the split emits while it is dragged.
    emit w.SplitPanel1()->Resizing();
    EXPECT_EQ(viewport->palette().brush(QPalette::Base).style(), Qt::TexturePattern);
    frmResources::picBackTile() = QImage();
}

// After a fill the list's columns show their texts whole while the pane has
// room; a narrow pane never cuts sizes, dates or attributes.
TEST_F(ExplorerWindow, ListColumnsFitTheirContents)
{
    {
        // The rename happens in its own scope so the windows read the longer name from the
        // catalogue.
        classData d;
        d.GetCatGoto(cat).SetCatName(QStringLiteral("A category whose name is longer than the column was"), true);
    }
    // The same check runs in a pane wide enough for every column and in a narrow one.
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
            // Wide, columns 0 to 4 must each be at least their size hint. At 380 pixels only
            // columns 1 to 3 must be, the sizes, dates and attributes of the comment above.
            const bool whole = width > 1000 || c == 1 || c == 2 || c == 3;
            if (whole) {
                EXPECT_GE(h->sectionSize(c), static_cast<QAbstractItemView *>(list)->sizeHintForColumn(c))
                    << width << " column " << c;
            }
        }
        // Column 5 has a zero default width, and a fill must not open it.
        EXPECT_EQ(h->sectionSize(5), 0) << "hidden columns stay hidden";
    }
}

// Lists drawn over the background picture keep text that can be read, under a
// dark desktop palette (light text) as under a light one.
TEST_F(ExplorerWindow, ListTextStaysReadableOverTheBackgroundWhateverThePalette)
{
    // The application palette and these settings are global, so they are saved here and restored
    // after the loop.
    const QPalette saved = QApplication::palette();
    auto &ps = zz::ProgramSettings;
    const auto savedSettings = std::tuple(ps.CurrentBackground, ps.BackgroundList);
    auto filled = [](QColor c) {
        QImage i(8, 8, QImage::Format_RGB32);
        i.fill(c);
        return i;
    };
    // Sets the background and text roles of the style's standard palette, giving a desktop with
    // chosen colours.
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
        // Called after every tile change, including the clearing at the end of the test.
        basImageSupport::NewBackTileDC();
        ps.CurrentBackground = 1;
        ps.BackgroundList = true;
        // The gray level of the solid tile. For the light picture qGray gives (235·11 + 230·16 +
        // 215·5)/32 = 229, while the dark desktop's 0xeeeeec text gives 237; the list must move
        // its text at least 96 away from that.
        const int ground = qGray(c.tile.pixel(0, 0));
        frmBrowse2 explorer;
        frmBrowseCD standard;
        explorer.RefillBackgrounds();
        standard.RefillBackgrounds();
        // Both views of the explorer list and the standard view's list are checked.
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
    // Restores the globals so that later tests see the palette, settings and tile they started
    // with.
    QApplication::setPalette(saved);
    std::tie(ps.CurrentBackground, ps.BackgroundList) = savedSettings;
    frmResources::picBackTile() = QImage();
    basImageSupport::NewBackTileDC();
}

// A list opens in the order its header shows, and a sort keeps the row the
// user chose chosen, current and in sight, so a command after the sort acts
// on that row, not on the one that now stands where it stood. The files (and
// media, and a zip's entries) are stored in an order that is not their names'.
TEST_F(ExplorerWindow, ASortKeepsTheChosenRowAndCommandsActOnIt)
{
    const int n = 60;
    // 17 and 60 share no factor, so i from 0 to 59 gives every number below 60 once, in scrambled
    // order: 0, 17, 34, 51, 8. The four-digit zero padding makes name order match number order.
    auto storedName = [](int i) { return QStringLiteral("file%1").arg((i * 17) % 60, 4, 10, QLatin1Char('0')); };
    int32_t manyId = 0, zipId = 0;
    {
        classData d;
        MediumSpec many;
        many.name = QStringLiteral("Many files");
        many.dirs = {{QStringLiteral("\\"), QString(), {}}};
        for (int i = 0; i < n; ++i)
            many.dirs[0].files.push_back({storedName(i), double(i), 45000.0 + i});
        manyId = zz::test::addMedium(d, many);
        for (int i = 0; i < 40; ++i) {
            MediumSpec disc;
            // Likewise 7 and 40 share no factor, so Disc 00 to Disc 39 each appear once, out of
            // order.
            disc.name = QStringLiteral("Disc %1").arg((i * 7) % 40, 2, 10, QLatin1Char('0'));
            zz::test::addMedium(d, disc);
        }
        MediumSpec packed;
        packed.name = QStringLiteral("Packed");
        FileSpec zip{QStringLiteral("pack.zip"), 500};
        for (int i = 0; i < n; ++i)
            zip.zipEntries.emplace_back(QString(), storedName(i));
        packed.dirs = {{QStringLiteral("\\"), QString(), {zip}}};
        const int32_t packedId = zz::test::addMedium(d, packed);
        // The zip's id is that of pack.zip, the first file in the first directory of the Packed
        // medium.
        zipId = d.GetCdGoto(packedId).GetDirFirst().GetFileFirst().GetFileId();
    }
    auto clickHeader = [](QTreeView *list, int column) {
        QHeaderView *h = list->header();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 8, h->height() / 2));
    };
    auto clickRow = [](QTreeView *list, int row) {
        const QModelIndex i = list->model()->index(row, 0);
        // Scrolling first makes the row's visual rectangle lie on screen, so the click hits it.
        list->scrollTo(i);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(i).center());
    };
    auto names = [](const QAbstractItemModel *m) {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    };
    auto byName = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    // True only when the current row's whole rectangle lies inside the viewport.
    auto currentInSight = [](QTreeView *list) {
        const QRect row = list->visualRect(list->currentIndex());
        return row.isValid() && list->viewport()->rect().contains(row);
    };
    // It stands at row 48 ascending and row 11 descending, so every sort moves it, and at 400
    // pixels high it must be scrolled to.
    const QString chosen = QStringLiteral("file0048");

    {
        SCOPED_TRACE("explorer view");
        std::vector<std::pair<int16_t, int32_t>> properties;
        // Records every properties request the explorer makes, by kind and id, instead of opening
        // a dialog.
        explorerServices().showProperties = [&](int16_t kind, int32_t id) {
            properties.emplace_back(kind, id);
            return false;
        };
        frmBrowse2 w;
        w.resize(800, 400);
        w.show();
        TreeControl &t = w.logic().tree();
        TreeNode *medium = t.find(zz::NodeCd, manyId);
        ASSERT_TRUE(medium);
        // Making the medium current fills the list with its 60 files.
        w.TreeView1()->setCurrentIndex(t.indexOf(medium));
        QTreeView *list = w.ListView1()->details();
        ASSERT_EQ(list->model()->rowCount(), n);
        QHeaderView *h = list->header();
        ASSERT_TRUE(h->isSortIndicatorShown());
        EXPECT_EQ(h->sortIndicatorSection(), 0);
        EXPECT_EQ(h->sortIndicatorOrder(), Qt::AscendingOrder);
        QStringList shown = names(list->model());
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), byName)) << shown.join(u' ').toStdString();

        const int at = int(shown.indexOf(chosen));
        // The file id is taken before any sort, so later checks prove the command follows the file
        // and not its old row position.
        const int32_t fileId = w.logic().list().row(at).tag;
        clickRow(list, at);
        w.logic().ListFocused = 1; // as the list's focus gives it
        // The first header click sorts column 0 descending; the second sorts it ascending again.
        for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
            clickHeader(list, 0);
            EXPECT_EQ(h->sortIndicatorOrder(), order);
            shown = names(list->model());
            if (order == Qt::DescendingOrder) {
                EXPECT_NE(shown.indexOf(chosen), at) << "the sort moved nothing";
            }
            ASSERT_GE(w.selectedRow(), 0);
            EXPECT_EQ(shown[w.selectedRow()], chosen);
            EXPECT_EQ(list->currentIndex().data().toString(), chosen);
            EXPECT_TRUE(currentInSight(list));
            // The properties command must report the chosen file, not whichever file now stands at
            // its old row.
            w.popMenuListProperties();
            ASSERT_FALSE(properties.empty());
            EXPECT_EQ(properties.back(), std::make_pair(int16_t(zz::NodeFile), fileId));
        }
        // The hook captures the local vector by reference, so it is cleared before that vector
        // goes out of scope.
        explorerServices() = {};
    }
    {
        SCOPED_TRACE("standard view");
        std::vector<int32_t> properties;
        // The refill flag is set before the standard view is built, as the explorer test above
        // does for its own flag.
        zz::lRefillBrowse1 = true;
        frmBrowseCD w;
        w.resize(800, 400);
        // The hook is installed before show so it is in place before the window opens.
        w.logic().hooks.showProperties = [&](int16_t, int32_t id, bool &) { properties.push_back(id); };
        w.show();
        // Lists the media, including the 40 discs added out of name order.
        w.logic().RefillListCds(0);
        QTreeView *list = w.ListView1();
        QStringList shown = names(list->model());
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), byName)) << shown.join(u' ').toStdString();
        const int at = int(shown.indexOf(QStringLiteral("Disc 07")));
        ASSERT_GE(at, 0) << shown.join(u',').toStdString();
        const int32_t cdId = w.logic().list().row(at).tag;
        clickRow(list, at);
        // Two header clicks, each followed by the same checks; the chosen disc must stay selected,
        // current and in sight whatever the order.
        for (int k = 0; k < 2; ++k) {
            clickHeader(list, 0);
            shown = names(list->model());
            ASSERT_GE(w.logic().selectedRow(), 0);
            EXPECT_EQ(shown[w.logic().selectedRow()], QStringLiteral("Disc 07"));
            EXPECT_EQ(list->currentIndex().data().toString(), QStringLiteral("Disc 07"));
            EXPECT_TRUE(currentInSight(list));
            w.logic().PropertiesListItem();
            ASSERT_FALSE(properties.empty());
            EXPECT_EQ(properties.back(), cdId);
        }
    }
    {
        SCOPED_TRACE("zip viewer");
        // The zip viewer opens on pack.zip's 60 entries, stored in the same scrambled order.
        frmZipViewer w(zipId);
        w.resize(800, 400);
        w.show();
        QTreeView *list = w.ListView1();
        ASSERT_EQ(list->model()->rowCount(), n);
        // After this one click the entries must be in ascending name order before a row is chosen.
        clickHeader(list, 0);
        QStringList shown = names(list->model());
        ASSERT_TRUE(std::is_sorted(shown.begin(), shown.end(), byName)) << shown.join(u' ').toStdString();
        clickRow(list, int(shown.indexOf(chosen)));
        // The next two clicks sort descending and then ascending, and the chosen entry must stay
        // current and visible each time.
        for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
            clickHeader(list, 0);
            EXPECT_EQ(list->header()->sortIndicatorOrder(), order);
            EXPECT_EQ(list->currentIndex().data().toString(), chosen);
            EXPECT_TRUE(currentInSight(list));
        }
    }
}
