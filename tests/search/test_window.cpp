// The search window over a small catalogue: checks and messages, the result
// list and its keys, sorting, the commands of a row, and the report written
// into a recording preview.

#include "SearchFixture.h"
#include "search/ResultKey.h"
#include "search/SearchResultsModel.h"
#include "search/basSearch.h"
#include "search/frmSearch.h"
#include "controls/uTabStrip.h"
#include "platform/Settings.h"
#include "platform/ShownText.h"
#include "shellbase/ProgramSettings.h"
#include "services/basApiProgress.h"
#include "services/ImageSupport.h"
#include "controls/DrawSupport.h"
#include "shellbase/basLaunch.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeView>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace {

using namespace zz::search;

struct RecordingHost : ISearchHost
{
    void popupSearchMenu(const QPoint &, bool launch, bool viewZip) override
    {
        popups.push_back({launch, viewZip});
    }
    bool explorerChosen() override { return explorer; }
    bool highlightInExplorer(int32_t cat, int32_t cd, int32_t dir, int32_t file, bool refill, bool show) override
    {
        calls << QStringLiteral("explorer %1 %2 %3 %4 %5 %6").arg(cat).arg(cd).arg(dir).arg(file).arg(refill).arg(show);
        return true;
    }
    bool highlightInStandard(int32_t cd, int32_t dir, int32_t file, bool refill, bool show) override
    {
        calls << QStringLiteral("standard %1 %2 %3 %4 %5").arg(cd).arg(dir).arg(file).arg(refill).arg(show);
        return true;
    }
    void sendBehind(QWidget *) override { calls << QStringLiteral("behind"); }
    void showProperties(int16_t kind, int32_t id) override
    {
        calls << QStringLiteral("properties %1 %2").arg(kind).arg(id);
    }
    void showSearchExport(const QAbstractItemModel *m) override
    {
        calls << QStringLiteral("export %1").arg(m->rowCount());
    }
    std::vector<std::pair<bool, bool>> popups;
    QStringList calls;
    bool explorer = true;
};

struct RecordingLaunch : zz::ILaunchHost
{
    void ShowZip(int32_t id) override { zips.push_back(id); }
    bool openUrl(const QUrl &url, const std::function<void(const zz::LaunchFailure &)> &) override
    {
        opened << url;
        return true;
    }
    std::vector<int32_t> zips;
    QList<QUrl> opened;
};

// The report preview of the reports window, as the report writes into it.
struct RecordingPreview : ISearchReportPreview
{
    void PrintStart(int32_t o) override { calls << QStringLiteral("start %1").arg(o); }
    void TextOut(const QString &t, int16_t size, bool bold) override
    {
        calls << QStringLiteral("text %1 %2 [%3]").arg(size).arg(bold).arg(t);
    }
    void TableStart(int32_t rows, int32_t cols, const QString &format, const QString &header) override
    {
        calls << QStringLiteral("table %1 %2 %3 %4").arg(rows).arg(cols).arg(format, header);
    }
    void TableColWidth(int32_t c, int32_t w) override { calls << QStringLiteral("width %1 %2").arg(c).arg(w); }
    void TableCell(int32_t r, int32_t c, const QString &t) override
    {
        calls << QStringLiteral("cell %1 %2 %3").arg(r).arg(c).arg(t);
    }
    void TableEnd() override { calls << QStringLiteral("end"); }
    void PrintEnd() override { calls << QStringLiteral("print"); }
    QStringList calls;
};

class SearchWindowTest : public zz::test::SearchCatalogueTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        music = addCategory(QStringLiteral("Music"));
        rock = addCategory(QStringLiteral("Rock"), music);
        addCategory(QStringLiteral("Jazz"), music);
        addCategory(QStringLiteral("Books"));
        discA = addMedium(QStringLiteral("alpha"), rock,
                          {{QString(), QString(), {{QStringLiteral("tune.mp3"), QStringLiteral("a tune"), {}}}},
                           {QStringLiteral("docs"), QStringLiteral("\\"),
                            {{QStringLiteral("pack.ZIP"), {}, {QStringLiteral("tune inside.txt")}}}}});
        addMedium(QStringLiteral("album"), 0, {{QString(), QString(), {{QStringLiteral("tune 01.cda"), {}, {}}}}},
                  true, QStringLiteral("AAtune album|`|AM40:00"));
        zz::setLaunchHost(&launch);
        searchWindowState() = SearchWindowState();
        zz::ProgramSettings.lInteractiveSearch = false;
        window = std::make_unique<frmSearch>(&host);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        zz::setLaunchHost(nullptr);
        setReportPreview(nullptr);
        SearchCatalogueTest::TearDown();
    }

    void search(const QString &text)
    {
        window->searchField()->setText(text);
        window->btnOk_Click();
    }
    QStringList rowTexts(int column = ColFileName) const
    {
        QStringList out;
        for (int r = 0; r < window->results()->rowCount(); ++r)
            out << window->results()->row(r).texts[column];
        return out;
    }
    int rowOf(const QString &text) const { return int(rowTexts().indexOf(text)); }

    zz::test::ScriptedMsgBox boxes;
    RecordingHost host;
    RecordingLaunch launch;
    std::unique_ptr<frmSearch> window;
    int32_t music = 0, rock = 0, discA = 0;
};

// An empty text, a run with no field chosen and an unbalanced bracket are each refused with their
// own message box; after the refusals no row is listed, OK is still shown and Stop stays hidden.
TEST_F(SearchWindowTest, ChecksShowTheirMessageAndTyposSearchNothing)
{
    search(QString());
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].prompt, QStringLiteral("Nothing To Search For"));
    // All five field boxes are cleared so the "select something" check is the one that fails; CD
    // names is then turned back on so the bracket check is the next to refuse.
    for (const char *name : {"chkCDNames", "chkPathNames", "chkFileNames", "chkComments", "chkExtra"})
        window->check(QLatin1String(name))->setChecked(false);
    search(QStringLiteral("tune"));
    EXPECT_EQ(boxes.asked.back().prompt, QStringLiteral("You have to select something to search within"));
    window->check(QStringLiteral("chkCDNames"))->setChecked(true);
    // "x (tune" opens a bracket it never closes, so the message names brackets and the run adds no
    // row.
    search(QStringLiteral("x (tune"));
    EXPECT_TRUE(boxes.asked.back().prompt.contains(QLatin1String("brackets")));
    EXPECT_EQ(window->results()->rowCount(), 0);
    EXPECT_TRUE(window->button(QStringLiteral("btnOK"))->isVisibleTo(window.get()));
    EXPECT_FALSE(window->button(QStringLiteral("btnStop"))->isVisibleTo(window.get()));
}

TEST_F(SearchWindowTest, RunListsRowsWithKeysSizesAndDates)
{
    // With chkZip on, entries inside zip files are searched too; the sorted-list test searches
    // "tune" without it and gets no "tune inside.txt" row.
    window->check(QStringLiteral("chkZip"))->setChecked(true);
    search(QStringLiteral("tune"));
    // Rows come in the order they are found: alpha's root file, then the zip entry under docs,
    // then the album medium (its own name holds "tune") and its track.
    EXPECT_EQ(rowTexts(), (QStringList {"tune.mp3", "tune inside.txt", "album", "tune 01.cda"}));
    EXPECT_TRUE(window->resultList()->isVisible());
    const ResultRow &zipRow = window->results()->row(1);
    ResultLocation loc;
    ASSERT_TRUE(parseResultRowKey(zipRow.key, loc));
    // Four backslashes means five parts, T, C, D, F and Z, the form the key test parses as a zip
    // entry.
    EXPECT_EQ(zipRow.key.count(u'\\'), 4);
    EXPECT_EQ(loc.kind, KindZipEntry);
    EXPECT_EQ(loc.catId, rock);
    EXPECT_EQ(loc.cdId, discA);
    // The F part of a zip entry's key is the zip file's own id, fileIds[1] for pack.ZIP; the entry
    // itself sits in the Z part.
    EXPECT_EQ(loc.fileId, fileIds[1]);
    // The audio CD: no category, its playing time as its size, no sort date.
    const ResultRow &audio = window->results()->row(2);
    // The key begins with T:0 because the album medium has no category.
    EXPECT_TRUE(audio.key.startsWith(QLatin1String("T:0\\C:")));
    EXPECT_EQ(audio.texts[ColSize], QStringLiteral("40:00 Min"));
    EXPECT_EQ(audio.texts[ColDate], QStringLiteral("..."));
    EXPECT_TRUE(audio.texts[ColInternalDate].isEmpty());
    // The size is grouped with a comma and padded with spaces to 16 characters, here 11 spaces
    // before "1,234".
    EXPECT_EQ(window->results()->row(0).texts[ColSize], QStringLiteral("           1,234"));
    // The hidden sort date always has 14 characters, and the header-click test relies on a plain
    // text sort of it giving date order.
    EXPECT_EQ(window->results()->row(0).texts[ColInternalDate].size(), 14);
    EXPECT_TRUE(window->button(QStringLiteral("btnPreview"))->isEnabled());
}

// The status bar is told of every record walked, in batches rather than
// file by file (a bar set per file costs more than the search).
TEST_F(SearchWindowTest, ProgressComesInBatchesThatCountEveryRecord)
{
    // Bar registers itself on construction and unregisters in its destructor, so no dangling
    // pointer is left behind. steps counts every unit reported, one by one or in batches; nexts
    // counts only the one-by-one calls.
    struct Bar : zz::IStatusProgress
    {
        Bar() { zz::setStatusProgress(this); }
        ~Bar() override { zz::setStatusProgress(nullptr); }
        void ProgressShow(int32_t) override { steps = nexts = 0; }
        void ProgressNext() override
        {
            ++steps;
            ++nexts;
        }
        void ProgressAdvance(int32_t n) override { steps += n; }
        void ProgressLoop() override {}
        void ProgressHide() override {}
        int steps = 0, nexts = 0;
    } bar;
    window->check(QStringLiteral("chkZip"))->setChecked(true);
    search(QStringLiteral("tune"));
    // Four units in total, with nexts at zero, means every record was reported through
    // ProgressAdvance.
    EXPECT_EQ(bar.steps, 4); // three files and a zip entry
    EXPECT_EQ(bar.nexts, 0);
}

TEST_F(SearchWindowTest, ListFollowsTheNewestHitUntilTheUserTakesIt)
{
    search(QStringLiteral("tune"));
    const int last = window->results()->rowCount() - 1;
    // The list follows the hits as they arrive, so once the run ends the current row is the last
    // one found.
    EXPECT_EQ(window->resultList()->currentIndex().row(), last);
    EXPECT_TRUE(searchWindowState().FollowHits);
    // A press in the list stops the following; the next run starts it again.
    window->ListView1_MouseDown(Qt::LeftButton, QPoint());
    EXPECT_FALSE(searchWindowState().FollowHits);
    EXPECT_TRUE(host.popups.empty());
    // ProgramSettings is global, so interactive mode is switched off again at the end. In that
    // mode a new run turns FollowHits back on and clears FirstHitPending.
    zz::ProgramSettings.lInteractiveSearch = true;
    search(QStringLiteral("docs"));
    EXPECT_TRUE(searchWindowState().FollowHits);
    EXPECT_FALSE(searchWindowState().FirstHitPending);
    EXPECT_TRUE(window->resultList()->isVisible());
    zz::ProgramSettings.lInteractiveSearch = false;
}

TEST_F(SearchWindowTest, KeysOfEveryRowKindParse)
{
    struct Row
    {
        QString key;
        ResultLocation loc;
    } rows[] = {
        {resultRowKey(0, 7, 0, 0, 0), {0, 7, 0, 0, 0, 2}},
        {resultRowKey(3, 7, 9, 0, 0), {3, 7, 9, 0, 0, 5}},
        {resultRowKey(3, 7, 9, 11, 0), {3, 7, 9, 11, 0, 6}},
        {QStringLiteral("T:3\\C:7\\D:9\\F:11\\Z:13"), {3, 7, 9, 11, 13, KindZipEntry}},
        {QStringLiteral("T:12x\\C:7"), {12, 7, 0, 0, 0, 2}},
    };
    for (const Row &r : rows) {
        ResultLocation loc;
        ASSERT_TRUE(parseResultRowKey(r.key, loc)) << r.key.toStdString();
        EXPECT_EQ(std::tie(loc.catId, loc.cdId, loc.dirId, loc.fileId, loc.zipId, loc.kind),
                  std::tie(r.loc.catId, r.loc.cdId, r.loc.dirId, r.loc.fileId, r.loc.zipId, r.loc.kind))
            << r.key.toStdString();
    }
    ResultLocation untouched;
    // A sixth part with an unknown letter Q makes the whole key fail to parse.
    EXPECT_FALSE(parseResultRowKey(QStringLiteral("T:1\\C:2\\D:3\\F:4\\Z:5\\Q:6"), untouched));
}

TEST_F(SearchWindowTest, CommandsOfAZipEntryRowActOnItsZipFile)
{
    window->check(QStringLiteral("chkZip"))->setChecked(true);
    search(QStringLiteral("tune"));
    // First a file row, so a stale location would show.
    window->selectRow(rowOf(QStringLiteral("tune.mp3")));
    window->ListView1_MouseDown(Qt::RightButton, QPoint());
    window->selectRow(rowOf(QStringLiteral("tune inside.txt")));
    window->ListView1_MouseDown(Qt::RightButton, QPoint());
    ASSERT_EQ(host.popups.size(), 2u);
    // A plain file row offers launch but not view-zip; a zip entry row offers view-zip but not
    // launch.
    EXPECT_EQ(host.popups[0], std::make_pair(true, false));
    EXPECT_EQ(host.popups[1], std::make_pair(false, true));
    window->popSearchViewZip_Click();
    window->popSearchLaunch_Click();
    // On a zip entry row, view-zip and launch both go to ShowZip with the zip file's id,
    // fileIds[1], and not the entry's.
    EXPECT_EQ(launch.zips, (std::vector<int32_t> {fileIds[1], fileIds[1]}));
    window->popSearchProperties_Click();
    window->popSearchSyncDefault_Click();
    window->popSearchSyncTraditional_Click();
    const SearchWindowState &s = searchWindowState();
    // The calls come in click order. Properties use kind -1 and the hit's zip id. The explorer
    // sync gets category, medium, folder and zip file with refill and show off, then asks to go
    // behind. The traditional sync gets medium, folder and file with both flags on.
    EXPECT_EQ(host.calls, (QStringList {QStringLiteral("properties -1 %1").arg(s.HitZipId),
                                        QStringLiteral("explorer %1 %2 %3 %4 0 0").arg(rock).arg(discA).arg(dirIds[1]).arg(fileIds[1]),
                                        QStringLiteral("behind"),
                                        QStringLiteral("standard %1 %2 %3 1 1").arg(discA).arg(dirIds[1]).arg(fileIds[1])}));
    EXPECT_GT(s.HitZipId, 0);
}

TEST_F(SearchWindowTest, DoubleClickOpensFilesAndZipFilesOnly)
{
    window->check(QStringLiteral("chkZip"))->setChecked(true);
    // "*" matches every name, so the folder "docs" and the zip entry are listed next to the files.
    search(QStringLiteral("*"));
    window->selectRow(rowOf(QStringLiteral("docs")));
    window->ListView1_DblClick();
    window->selectRow(rowOf(QStringLiteral("tune inside.txt")));
    window->ListView1_DblClick();
    // Double-clicking a folder row or a zip entry row opens nothing: no zip viewer and no url.
    EXPECT_TRUE(launch.zips.empty());
    EXPECT_TRUE(launch.opened.isEmpty());
    // A zip file (capital extension) goes to the zip viewer when its
    // contents were read; they were.
    window->selectRow(rowOf(QStringLiteral("pack.ZIP")));
    window->ListView1_DblClick();
    EXPECT_EQ(launch.zips, std::vector<int32_t> {fileIds[1]});
    window->ListView1_MouseDown(Qt::RightButton, QPoint());
    // A right press on that zip file row offers both launch and view-zip.
    EXPECT_EQ(host.popups.back(), std::make_pair(true, true));
}

TEST_F(SearchWindowTest, HeaderClicksSortByTextAndDateByItsHiddenColumn)
{
    search(QStringLiteral("*"));
    // Clicking the date column sorts ascending by the hidden ColInternalDate. The audio CD, shown
    // as "..." with an empty sort date, comes first.
    window->ListView1_ColumnClick(ColDate);
    EXPECT_EQ(window->results()->sortedColumn(), int(ColDate));
    // Rows without a date ("...") come first in ascending order.
    EXPECT_EQ(rowTexts(ColDate).first(), QStringLiteral("..."));
    QStringList sortDates = rowTexts(ColInternalDate);
    EXPECT_TRUE(std::is_sorted(sortDates.begin(), sortDates.end()));
    EXPECT_EQ(window->resultList()->header()->sortIndicatorSection(), int(ColDate));
    // A second click on the same column turns the order to descending; clicking another column
    // starts again at ascending.
    window->ListView1_ColumnClick(ColDate);
    sortDates = rowTexts(ColInternalDate);
    EXPECT_TRUE(std::is_sorted(sortDates.rbegin(), sortDates.rend()));
    EXPECT_EQ(window->results()->sortOrder(), Qt::DescendingOrder);
    window->ListView1_ColumnClick(ColFileName);
    EXPECT_EQ(window->results()->sortOrder(), Qt::AscendingOrder);
    const QStringList names = rowTexts();
    // Names are compared without regard to case.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; }));
    // A later run keeps the sort.
    search(QStringLiteral("tune or docs"));
    // The new run's hits are placed by the kept name sort: " " sorts before ".", so "tune 01.cda"
    // comes before "tune.mp3".
    EXPECT_EQ(rowTexts(), (QStringList {"album", "docs", "tune 01.cda", "tune.mp3"}));
}

// In a sorted list the newest hit is followed where the sort put it, and a
// header click keeps the row the user chose chosen, so its commands act on it.
TEST_F(SearchWindowTest, ASortedListFollowsTheNewestHitAndKeepsTheChosenRow)
{
    // The sort is chosen on an empty list before the run, and the run's rows are placed by it as
    // they arrive.
    window->ListView1_ColumnClick(ColFileName);
    search(QStringLiteral("tune")); // found as tune.mp3, album, tune 01.cda
    ASSERT_EQ(rowTexts(), (QStringList {"album", "tune 01.cda", "tune.mp3"}));
    // The last hit found, "tune 01.cda", is followed to its sorted place at row 1 rather than to
    // the last row.
    EXPECT_EQ(window->resultList()->currentIndex().row(), rowOf(QStringLiteral("tune 01.cda")));

    window->selectRow(rowOf(QStringLiteral("tune.mp3")));
    // Going descending moves the chosen "tune.mp3" from row 2 to row 0. It stays current and
    // selected, so extractListItemInfo reads its id, fileIds[0].
    window->ListView1_ColumnClick(ColFileName); // descending
    ASSERT_EQ(rowTexts(), (QStringList {"tune.mp3", "tune 01.cda", "album"}));
    const QModelIndex current = window->resultList()->currentIndex();
    EXPECT_EQ(current.row(), rowOf(QStringLiteral("tune.mp3")));
    EXPECT_TRUE(window->resultList()->selectionModel()->isRowSelected(current.row(), {}));
    window->extractListItemInfo();
    EXPECT_EQ(searchWindowState().HitFileId, fileIds[0]);
}

// A header click carries the chosen row to its new place, and the list
// follows it there: the row the user chose stays in sight.
TEST_F(SearchWindowTest, AHeaderClickKeepsTheChosenRowInSight)
{
    // (i*17)%60 visits every number from 0 to 59 once, because 17 and 60 share no factor: i=1
    // gives many0017 and i=4 gives many0008. The names therefore arrive scrambled.
    const int n = 60;
    std::vector<zz::test::FixtureFile> files;
    for (int i = 0; i < n; ++i)
        files.push_back({QStringLiteral("many%1").arg((i * 17) % n, 4, 10, QLatin1Char('0')), {}, {}});
    addMedium(QStringLiteral("crowded"), 0, {{QString(), QString(), files}});
    // 60 rows against a height of 400 means the list must scroll to reach some rows.
    window->resize(700, 400);
    window->ListView1_ColumnClick(ColFileName);
    search(QStringLiteral("many*"));
    ASSERT_EQ(window->results()->rowCount(), n);
    QTreeView *list = window->resultList();
    const QString chosen = QStringLiteral("many0048");
    // many0048 is row 48 in ascending order and row 11 in descending order, so every click moves
    // it far from where the view last showed it.
    window->selectRow(rowOf(chosen));
    list->scrollTo(list->currentIndex());
    for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
        window->ListView1_ColumnClick(ColFileName);
        ASSERT_EQ(window->results()->sortOrder(), order);
        const QModelIndex current = list->currentIndex();
        EXPECT_EQ(window->results()->row(current.row()).texts[ColFileName], chosen);
        const QRect row = list->visualRect(current);
        // A valid rectangle lying inside the viewport means the chosen row is on screen after each
        // re-sort.
        EXPECT_TRUE(row.isValid() && list->viewport()->rect().contains(row)) << "row " << current.row();
    }
}

TEST_F(SearchWindowTest, CategoryListNestsAndChoosesTheScope)
{
    QStringList items;
    for (int i = 0; i < window->categoryList()->count(); ++i)
        items << window->categoryList()->itemText(i);
    // Sub-categories right under their parent, siblings by key.
    EXPECT_EQ(items, (QStringList {"All", "  Music", "    Rock", "    Jazz", "  Books"}));
    // Choosing Music also takes in Rock, so alpha's tune.mp3 is found. The album medium has no
    // category, so it is left out. Parameters hold the category name without its indent.
    window->SetStartupCategory(music);
    EXPECT_EQ(window->categoryList()->currentText(), QStringLiteral("  Music"));
    search(QStringLiteral("tune"));
    EXPECT_EQ(rowTexts(), QStringList {"tune.mp3"});
    EXPECT_EQ(basSearch::parameters().Category, QStringLiteral("Music"));
}

TEST_F(SearchWindowTest, LabelsToggleTheirBoxes)
{
    QCheckBox *zip = window->check(QStringLiteral("chkZip"));
    QLabel *label = nullptr;
    for (QLabel *l : window->findChildren<QLabel *>())
        if (l->text() == QLatin1String("Search Within Zip Files"))
            label = l;
    ASSERT_TRUE(label);
    // A single press, sent straight to the label, toggles the box; no release follows.
    auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &press);
    };
    click();
    EXPECT_TRUE(zip->isChecked());
    click();
    EXPECT_FALSE(zip->isChecked());
}

// The criteria's captions stand on the tab strip's face, not on the
// window's background picture: they read there under a dark desktop as
// under a light one, with the picture or without it.
TEST_F(SearchWindowTest, CriteriaCaptionsReadOnTheTabStripWhateverThePalette)
{
    // The palette and BackgroundList are global, so both are saved here and set back after the
    // loop, together with the tile.
    const QPalette saved = QApplication::palette();
    auto &ps = zz::ProgramSettings;
    const bool savedList = ps.BackgroundList;
    // The ground colour is used for Base, Window and Button, and the text colour for their text
    // roles, so the captions cannot borrow a contrasting role.
    auto palette = [](QColor ground, QColor text) {
        QPalette p = QApplication::style()->standardPalette();
        for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
            p.setColor(role, ground);
        for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            p.setColor(role, text);
        return p;
    };
    QImage lightTile(8, 8, QImage::Format_RGB32);
    lightTile.fill(QColor(235, 230, 215));
    const struct {
        const char *name;
        QPalette desktop;
        QImage tile;
    } cases[] = {
        {"dark desktop, light picture", palette(QColor(0x32, 0x32, 0x32), QColor(0xee, 0xee, 0xec)), lightTile},
        {"dark desktop, no picture", palette(QColor(0x32, 0x32, 0x32), QColor(0xee, 0xee, 0xec)), QImage()},
        {"light desktop, light picture", palette(QColor(0xef, 0xef, 0xef), Qt::black), lightTile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.desktop);
        // The tile is replaced before NewBackTileDC runs, so the rebuilt background is drawn from
        // this case's picture.
        frmResources::picBackTile() = c.tile;
        basImageSupport::NewBackTileDC();
        ps.BackgroundList = true;
        // A window built inside the loop is shown with this case's palette and tile;
        // RefillBackgrounds runs before the capture.
        frmSearch w(&host);
        w.show();
        w.RefillBackgrounds();
        const QImage shot = w.grab().toImage();
        for (const char *name : {"Label1", "Label2", "lblZip"}) {
            SCOPED_TRACE(name);
            auto *label = w.findChild<QLabel *>(QLatin1String(name));
            ASSERT_TRUE(label);
            const QRect r(label->mapTo(&w, QPoint(0, 0)), label->size());
            // The ground is the colour most of the caption's box shows; the
            // ink the pixel that stands out most from it.
            std::map<QRgb, int> counts;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    ++counts[shot.pixel(x, y)];
            const QColor ground = QColor::fromRgb(
                std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) { return a.second < b.second; })
                    ->first);
            // best starts at 1, a ratio of no contrast at all, so a caption box of one flat colour
            // stays at 1 and fails the 4.5 check.
            double best = 1;
            for (const auto &[rgb, n] : counts)
                best = std::max(best, zz::contrastRatio(QColor::fromRgb(rgb), ground));
            EXPECT_GE(best, 4.5);
        }
    }
    QApplication::setPalette(saved);
    ps.BackgroundList = savedList;
    frmResources::picBackTile() = QImage();
    basImageSupport::NewBackTileDC();
}

TEST_F(SearchWindowTest, ReportWritesTitleCriteriaAndTheRowsInListOrder)
{
    RecordingPreview preview;
    setReportPreview(&preview);
    // With no rows, Preview and Export each show their own message and write nothing to the
    // preview.
    window->btnPreview_Click();
    EXPECT_EQ(boxes.asked.back().prompt, QStringLiteral("Nothing to Print!!"));
    window->btnExport_Click();
    EXPECT_EQ(boxes.asked.back().prompt, QStringLiteral("Nothing to Export!!"));
    EXPECT_TRUE(preview.calls.isEmpty());

    search(QStringLiteral("tune or docs"));
    // Two clicks give a descending name sort, and the report writes its rows in that order:
    // tune.mp3 first and album last.
    window->ListView1_ColumnClick(ColFileName);
    window->ListView1_ColumnClick(ColFileName); // descending
    window->btnPreview_Click();
    // The report opens with the title in bold at size 14 and the criteria, where "tune or docs" is
    // shown as its regular expression. It then writes a table of 4 rows and 3 columns whose widths
    // repeat the format, with cells numbered from 1 for both row and column.
    const QStringList expected {
        "start 1",
        "text 10 0 []",
        "text 14 1 [Zozivo Search Report]",
        "text 10 0 []",
        R"(text 10 0 [Search For : (\btune\b)|(\bdocs\b)])",
        "text 10 0 [Search Within : All]",
        "text 10 0 []",
        "text 10 0 []",
        "table 4 3 ^3000|^2000|^7900 Item|Cd or Folder|Path",
        "width 1 3000",
        "width 2 2000",
        "width 3 7900",
        "cell 1 1 tune.mp3",
        "cell 1 2 alpha",
        // Paths where they lie: the media were scanned at /media/<name>.
        "cell 1 3 /media/alpha",
        "cell 2 1 tune 01.cda",
        "cell 2 2 album",
        "cell 2 3 /media/album",
        "cell 3 1 docs",
        "cell 3 2 alpha",
        "cell 3 3 /media/alpha",
        "cell 4 1 album",
        "cell 4 2 ALBUM",
        "cell 4 3 /media/album",
        "end",
        "print",
    };
    EXPECT_EQ(preview.calls, expected);
    // The search window and its results stay for another print or export.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->results()->rowCount(), 4);
    window->btnExport_Click();
    // The export is handed the model with all four rows.
    EXPECT_EQ(host.calls.back(), QStringLiteral("export 4"));
}

TEST_F(SearchWindowTest, MenusKeepTheirLettersInsideTheMainWindow)
{
    // The window as the program shows it: a child of the main window, whose
    // menus "&File" and "&CD" share Alt+F and Alt+C with "Search &For",
    // "Search &Category" and "&Close".
    QMainWindow main;
    // The main window's &File and &CD take the same Alt letters as captions in the search form.
    QMenu *file = main.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New"));
    QMenu *cd = main.menuBar()->addMenu(QStringLiteral("&CD"));
    cd->addAction(QStringLiteral("&Add"));
    // The MDI area and subwindow belong to main. form is deleted by hand at the end, before main
    // goes out of scope.
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    auto *form = new frmSearch(&host);
    area->addSubWindow(form)->show();
    main.resize(900, 700);
    main.show();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // The fixture's own window is hidden so it cannot take the key presses.
    window->hide();
    const struct
    {
        QMenu *menu;
        Qt::Key key;
    } presses[] = {{file, Qt::Key_F}, {file, Qt::Key_F}, {cd, Qt::Key_C}, {cd, Qt::Key_C}};
    for (const auto &p : presses) {
        // Focus is put back inside the form before every press. The Alt key must then open the
        // main window's menu instead of moving focus to Search For or the category list, and
        // without sending the window behind.
        form->check(QStringLiteral("chkZip"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), p.key, Qt::AltModifier);
        EXPECT_TRUE(p.menu->isVisible()) << char(p.key);
        EXPECT_FALSE(form->searchField()->hasFocus());
        EXPECT_FALSE(form->categoryList()->hasFocus());
        EXPECT_EQ(host.calls.count(QStringLiteral("behind")), 0);
        p.menu->hide();
        // Clearing the bar's active action makes the next press start with no menu open.
        main.menuBar()->setActiveAction(nullptr);
    }
    delete form;
}

// A catalogue cut short: the window says it is damaged and what to do, and
// the rows found before the damage stay listed.
TEST_F(SearchWindowTest, ADamagedCatalogueIsReportedAndTheRowsFoundStay)
{
    // 300 files with a note each make the last medium large, so cutting 4096 bytes off the end of
    // the catalogue falls among its records while the earlier media still read.
    std::vector<zz::test::FixtureFile> files;
    for (int i = 0; i < 300; ++i)
        files.push_back({QStringLiteral("tune late %1.ogg").arg(i), QStringLiteral("a note to take room"), {}});
    addMedium(QStringLiteral("last"), 0, {{QString(), QString(), files}});
    QFile file(zz::CatalogPath);
    // QFile::resize shrinks the catalogue file in place; it returns false if the cut failed.
    ASSERT_TRUE(file.resize(file.size() - 4096));

    search(QStringLiteral("tune"));
    // Exactly one message appears: it says the catalogue is damaged and points to File > Open. The
    // rows found before the damage stay, and OK is shown again.
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_TRUE(boxes.asked[0].prompt.startsWith(QLatin1String("The catalog is damaged")));
    EXPECT_TRUE(boxes.asked[0].prompt.contains(QLatin1String("File > Open")));
    EXPECT_EQ(rowTexts().mid(0, 3), (QStringList {"tune.mp3", "album", "tune 01.cda"}));
    EXPECT_TRUE(window->resultList()->isVisible());
    EXPECT_TRUE(window->button(QStringLiteral("btnOK"))->isVisibleTo(window.get()));
}

TEST_F(SearchWindowTest, ARunningSearchShowsHowToStopIt)
{
    QLabel *hint = window->findChild<QLabel *>(QStringLiteral("lblStopHint"));
    ASSERT_TRUE(hint);
    EXPECT_FALSE(hint->isVisible());
    // ControlStatus(false) puts the window in the running state, which shows the Stop button and
    // the hint; ControlStatus(true) hides the hint again.
    window->ControlStatus(false);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().contains(QLatin1String("Stop")));
    EXPECT_TRUE(window->button(QStringLiteral("btnStop"))->isVisible());
    window->ControlStatus(true);
    EXPECT_FALSE(hint->isVisible());
}

// A larger font or a roomier style never cuts a caption: the button column
// and the tabs grow from their designed sizes, the fields stand clear of
// their labels, and the buttons do not run into one another.
TEST_F(SearchWindowTest, CaptionsFitAtLargerFonts)
{
    // 0 keeps the window's own font, while 14 and 20 set point sizes. The window grows by the same
    // number of pixels.
    for (const int points : {0, 14, 20}) {
        SCOPED_TRACE(points);
        QFont f = window->font();
        if (points)
            f.setPointSize(points);
        window->setFont(f);
        // The tabs are set again after every font change, and their widths are then checked
        // against the new font metrics.
        window->SetTabs(QStringLiteral("Search"), QStringLiteral("Options"));
        window->resize(760 + points, 480);
        QCoreApplication::processEvents();

        std::vector<QPushButton *> column;
        for (const char *name : {"btnOK", "btnCancel", "btnPreview", "btnExport"}) {
            QPushButton *b = window->button(QLatin1String(name));
            // The '&' marks a mnemonic and is not drawn, so it is removed before measuring; 8
            // pixels are left as margin.
            const QString caption = QString(b->text()).remove(u'&');
            const QFontMetrics fm(b->font());
            EXPECT_GE(b->width(), fm.horizontalAdvance(caption) + 8) << name;
            EXPECT_GE(b->width(), 90) << name;
            EXPECT_GE(b->height(), fm.height()) << name;
            // All four buttons match btnOK's width, so they form one column.
            EXPECT_EQ(b->width(), window->button(QStringLiteral("btnOK"))->width()) << name;
            column.push_back(b);
        }
        // geometry().bottom() is top plus height minus one, so buttons may touch but not overlap.
        for (size_t i = 1; i < column.size(); ++i)
            EXPECT_LE(column[i - 1]->geometry().bottom(), column[i]->geometry().top()) << i;
        EXPECT_LE(window->button(QStringLiteral("btnExport"))->geometry().right(), window->width());

        const auto *strip = window->findChild<zz::uTabStrip *>(QStringLiteral("uTabStrip1"));
        ASSERT_TRUE(strip);
        const QFontMetrics tabs(strip->font());
        // Tabs are numbered from 1 up to NumberOfTabs.
        for (int32_t t = 1; t <= strip->NumberOfTabs(); ++t)
            EXPECT_GE(strip->TabWidth(t), tabs.horizontalAdvance(strip->TabCaption(t)) + 8) << t;

        for (const char *name : {"Label1", "Label2"}) {
            const QLabel *l = window->findChild<QLabel *>(QLatin1String(name));
            ASSERT_TRUE(l);
            // The end of each label's drawn caption must lie left of the search field.
            EXPECT_LT(l->x() + l->fontMetrics().horizontalAdvance(QString(l->text()).remove(u'&')),
                      window->searchField()->x())
                << name;
        }
    }
}

// After a run the result columns show their texts whole, up to a maximum;
// a width the user saved or dragged stays as it is.
TEST_F(SearchWindowTest, ResultColumnsFitTheirNamesUnlessTheUserSizedThem)
{
    const QString names[] = {QStringLiteral("Sommerurlaub_Gärtnerei_Übersicht_2019.jpg"),
                             QStringLiteral("Kyōto Café Quarterly Report (final).odt"),
                             QStringLiteral("short.txt")};
    std::vector<zz::test::FixtureFile> files;
    for (const QString &n : names)
        files.push_back({n, {}, {}});
    // The path is "\Backups\" followed by 30 x's, a separator and 60 y's, about 100 characters,
    // well past the column's maximum.
    const QString longPath = QStringLiteral("\\Backups\\") + QString(30, u'x') + QStringLiteral("\\")
        + QString(60, u'y');
    addMedium(QStringLiteral("Holiday Photos and Documents"), 0, {{QStringLiteral("docs"), longPath, files}});

    // 1500 twips make 100 pixels, 15 twips to a pixel; the saved 1800 twips are therefore expected
    // as 120 pixels.
    constexpr int kDefault = 100; // 1500 twips
    const struct
    {
        const char *what;
        QString savedWidth;  // twips in the settings, or empty
        int draggedWidth;    // set by hand before the run, or 0
        int expectedName;    // -1: fitted to the names
    } cases[] = {
        {"fresh", {}, 0, -1},
        {"saved in the settings", QStringLiteral("1800"), 0, 120},
        {"dragged by the user", {}, 130, 130},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no saved width, and the width is removed again after the loop so
        // later tests do not read it.
        zz::settings().remove(QStringLiteral("Defaults"), QStringLiteral("search_col1_width"));
        if (!c.savedWidth.isEmpty())
            zz::settings().save(QStringLiteral("Defaults"), QStringLiteral("search_col1_width"), c.savedWidth);
        // A new window per case: the saved width is read when the window is made, and the saved
        // case expects it to hold.
        window = std::make_unique<frmSearch>(&host);
        window->show();
        QHeaderView *h = window->resultList()->header();
        if (c.draggedWidth)
            h->resizeSection(ColFileName, c.draggedWidth);
        search(QStringLiteral("*.*"));
        ASSERT_GE(window->results()->rowCount(), int(std::size(names)));

        const QFontMetrics fm(window->resultList()->font());
        int widest = 0;
        for (const QString &n : names)
            widest = std::max(widest, fm.horizontalAdvance(n));
        if (c.expectedName < 0)
            EXPECT_GE(h->sectionSize(ColFileName), widest);
        else
            EXPECT_EQ(h->sectionSize(ColFileName), c.expectedName);
        // The medium's name and the dates are short: whole, never narrower
        // than designed.
        EXPECT_GE(h->sectionSize(ColCdName), fm.horizontalAdvance(QStringLiteral("Holiday Photos and Documents")));
        EXPECT_GE(h->sectionSize(ColDate), fm.horizontalAdvance(window->results()->row(0).texts[ColDate]));
        EXPECT_GE(h->sectionSize(ColNotes), kDefault);
        // The long path stops at the maximum rather than hiding the rest.
        EXPECT_GT(h->sectionSize(ColPath), kDefault);
        // The path column is capped at 60 average characters plus 8 pixels, yet stays wider than
        // its designed 100.
        EXPECT_LE(h->sectionSize(ColPath), fm.averageCharWidth() * 60 + 8);
        // The sort-date column stays hidden while the others are fitted.
        EXPECT_TRUE(h->isSectionHidden(ColInternalDate));
    }
    zz::settings().remove(QStringLiteral("Defaults"), QStringLiteral("search_col1_width"));
}

// The search window over names of many scripts, with notes, extra texts and
// dates at the edges of a zone's hours.
class SearchWindowWordsTest : public zz::test::SearchCatalogueTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        std::vector<zz::test::FixtureFile> files;
        for (const QString &n : kFiles) {
            zz::test::FixtureFile f{n, {}, {}};
            // kNoted gets the note "memo" and a time inside the hour Berlin skips; kTagged gets an
            // extra text and a time from 1893.
            if (n == kNoted) {
                f.notes = QStringLiteral("memo");
                f.date = oleDate(QDate(2021, 3, 28), QTime(2, 30)); // Berlin skips 02:00 to 03:00
            }
            if (n == kTagged) {
                f.extra = QStringLiteral("T1tagged");
                f.date = oleDate(QDate(1893, 4, 1), QTime(0, 3)); // Berlin's local mean time ends at 00:00
            }
            if (n == kUntagged)
                f.extra = QStringLiteral("AAalbum only"); // no part of the six a search reads
            files.push_back(f);
        }
        addMedium(QStringLiteral("words"), 0,
                  {{QString(), QString(), files},
                   {QStringLiteral("docs"), QStringLiteral("\\"), {{QStringLiteral("caf.txt"), {}, {}}}}});
        searchWindowState() = SearchWindowState();
        zz::ProgramSettings.lInteractiveSearch = false;
        window = std::make_unique<frmSearch>(&host);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        SearchCatalogueTest::TearDown();
    }

    // Counts whole days from 1899-12-30 and adds the elapsed fraction of the day: 1899-12-31 at
    // 12:00 gives 1.5.
    static double oleDate(const QDate &d, const QTime &t)
    {
        return double(QDate(1899, 12, 30).daysTo(d)) + t.msecsSinceStartOfDay() / 86400000.0;
    }

    // N: medium and file names, F: file names, P: paths, C: notes, E: extra.
    QStringList found(const QString &text, const char *fields)
    {
        const std::string f(fields);
        const struct
        {
            const char *box;
            bool on;
        } boxes[] = {{"chkCDNames", f.find('N') != std::string::npos},
                     {"chkFileNames", f.find_first_of("NF") != std::string::npos},
                     {"chkPathNames", f.find('P') != std::string::npos},
                     {"chkComments", f.find('C') != std::string::npos},
                     {"chkExtra", f.find('E') != std::string::npos}};
        for (const auto &b : boxes)
            window->check(QLatin1String(b.box))->setChecked(b.on);
        window->searchField()->setText(text);
        window->btnOk_Click();
        QStringList names;
        for (int r = 0; r < window->results()->rowCount(); ++r)
            names << window->results()->row(r).texts[ColFileName];
        names.sort();
        return names;
    }

    const QString kNoted = QStringLiteral("a_b.txt");
    const QString kTagged = QStringLiteral("don't stop.mp3");
    const QString kUntagged = QStringLiteral("rock ’n’ roll.mp3");
    // The precomposed "é" in the search text would not equal this file's two code points.
    const QString kCafe = QStringLiteral("cafe\u0301 menu.txt"); // "é" as "e" and a combining accent
    // Three emoji joined by zero-width joiners, read as a single family sign.
    const QString kFamily = QStringLiteral("👨\u200D👩\u200D👧 photo.jpg");
    const QStringList kFiles = {QStringLiteral("किताब.txt"),      QStringLiteral("كِتَاب.txt"),
                                kCafe,                             QStringLiteral("😀 grin.txt"),
                                QStringLiteral("€ rates.txt"),     QStringLiteral("🇫🇷 trip.jpg"),
                                kFamily,                           QStringLiteral("日本語ファイル.txt"),
                                QStringLiteral("ภาษาไทย.txt"),     QStringLiteral("Résumé 2021.pdf"),
                                QStringLiteral("Αθήνα.jpg"),       QStringLiteral("Москва 2021.jpg"),
                                QStringLiteral("東京 旅行.jpg"),   QStringLiteral("हिन्दी.txt"),
                                QStringLiteral("تقرير ٢٠٢١.pdf"), kNoted,
                                kTagged,                           kUntagged};

    zz::test::ScriptedMsgBox boxes;
    RecordingHost host;
    std::unique_ptr<frmSearch> window;
};

TEST_F(SearchWindowWordsTest, WordsFieldsAndMissingTermsAsTheUserMeansThem)
{
    QStringList every = kFiles;
    // Alongside the files, a names search also finds the medium "words", the folder "docs" and
    // "caf.txt"; the root folder has no name to match.
    every << QStringLiteral("words") << QStringLiteral("docs") << QStringLiteral("caf.txt"); // the root has no name
    every.sort();
    const auto invalid = [](const char *why) {
        return QStringLiteral("The search text is not a valid expression (%1). Nothing was searched.")
            .arg(QLatin1String(why));
    };
    const QString missingOr = invalid("OR needs a term on each side");
    const QString missingAnd = invalid("AND needs a term on each side");
    const QString emptyBrackets = invalid("brackets around no term");
    // Each row gives a text, the fields to search, the names expected, and the refusal message,
    // left empty when the text is accepted. "x" matches no name here, so "term or x" finds what
    // the term alone finds.
    const struct
    {
        QString text;
        const char *fields;
        QStringList found;
        QString refusal;
    } rows[] = {
        // A mark belongs to the letter before it: no word begins after one
        // nor ends before one.
        {QStringLiteral("ताब or x"), "F", {}, {}},
        {QStringLiteral("किताब or x"), "F", {QStringLiteral("किताब.txt")}, {}},
        {QStringLiteral("تَاب or x"), "F", {}, {}},
        {QStringLiteral("كِتَاب or x"), "F", {QStringLiteral("كِتَاب.txt")}, {}},
        {QStringLiteral("cafe or x"), "F", {}, {}},
        {QStringLiteral("cafe\u0301 or x"), "F", {kCafe}, {}},
        {QStringLiteral("हिन्दी or x"), "F", {QStringLiteral("हिन्दी.txt")}, {}},
        {QStringLiteral("हिन्द or x"), "F", {}, {}},
        // A term with an edge of no word character stands beside a blank.
        {QStringLiteral("😀 and grin"), "F", {QStringLiteral("😀 grin.txt")}, {}},
        {QStringLiteral("€ and rates"), "F", {QStringLiteral("€ rates.txt")}, {}},
        {QStringLiteral("🇫🇷 and trip"), "F", {QStringLiteral("🇫🇷 trip.jpg")}, {}},
        {QStringLiteral("👨\u200D👩\u200D👧 and photo"), "F", {kFamily}, {}},
        {QStringLiteral("’n’ or x"), "F", {kUntagged}, {}},
        // Scripts written without blanks need no boundary between letters.
        {QStringLiteral("日本語 or x"), "F", {QStringLiteral("日本語ファイル.txt")}, {}},
        {QStringLiteral("ไทย or x"), "F", {QStringLiteral("ภาษาไทย.txt")}, {}},
        {QStringLiteral("東京 or x"), "F", {QStringLiteral("東京 旅行.jpg")}, {}},
        {QStringLiteral("旅行 and 東京"), "F", {QStringLiteral("東京 旅行.jpg")}, {}},
        // Words of other scripts, digits, "_" and apostrophes as ever.
        {QStringLiteral("résumé or x"), "F", {QStringLiteral("Résumé 2021.pdf")}, {}},
        {QStringLiteral("sum* or x"), "F", {}, {}},
        {QStringLiteral("αθήνα or x"), "F", {QStringLiteral("Αθήνα.jpg")}, {}},
        {QStringLiteral("θήν or x"), "F", {}, {}},
        {QStringLiteral("москва and 2021"), "F", {QStringLiteral("Москва 2021.jpg")}, {}},
        {QStringLiteral("москв or x"), "F", {}, {}},
        {QStringLiteral("٢٠٢١ or x"), "F", {QStringLiteral("تقرير ٢٠٢١.pdf")}, {}},
        {QStringLiteral("٢٠ or x"), "F", {}, {}},
        {QStringLiteral("2021 or x"), "F", {QStringLiteral("Résumé 2021.pdf"), QStringLiteral("Москва 2021.jpg")},
         {}},
        {QStringLiteral("a_b or x"), "F", {kNoted}, {}},
        {QStringLiteral("b or x"), "F", {}, {}},
        {QStringLiteral("don or x"), "F", {kTagged}, {}},
        {QStringLiteral("don't or x"), "F", {kTagged}, {}},
        {QStringLiteral("on't or x"), "F", {}, {}},
        // "*": every name, else every field that holds something.
        {QStringLiteral("*"), "N", every, {}},
        {QStringLiteral("**"), "C", {kNoted}, {}},
        {QStringLiteral("*"), "E", {kTagged}, {}},
        {QStringLiteral("*"), "P", {QStringLiteral("words")}, {}},
        {QStringLiteral("* or x"), "E", {kTagged}, {}},
        {QStringLiteral("* and memo"), "C", {kNoted}, {}},
        // A missing term is refused, not read as "every text".
        {QStringLiteral("caf or"), "N", {}, missingOr},
        {QStringLiteral("caf or "), "N", {}, missingOr},
        {QStringLiteral(" or caf"), "N", {}, missingOr},
        {QStringLiteral("or caf*"), "N", {}, missingOr},
        {QStringLiteral("caf or or docs"), "N", {}, missingOr},
        {QStringLiteral("caf and and docs"), "N", {}, missingAnd},
        {QStringLiteral(" and "), "N", {}, missingAnd},
        {QStringLiteral("caf* AND"), "N", {}, missingAnd},
        {QStringLiteral("()"), "N", {}, emptyBrackets},
        {QStringLiteral("caf or ()"), "N", {}, emptyBrackets},
        {QStringLiteral("(())"), "N", {}, emptyBrackets},
        // A word alone is a text to find (there is no NOT).
        {QStringLiteral("or"), "N", {QStringLiteral("words")}, {}},
        {QStringLiteral("not"), "N", {}, {}},
    };
    // Every row must add exactly one message when a refusal is expected and none otherwise; the
    // prompt is compared only if a message came.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text.toStdString() + " in " + r.fields);
        const size_t asked = boxes.asked.size();
        QStringList expected = r.found;
        expected.sort();
        EXPECT_EQ(found(r.text, r.fields), expected);
        EXPECT_EQ(boxes.asked.size(), asked + (r.refusal.isEmpty() ? 0 : 1));
        if (!r.refusal.isEmpty() && boxes.asked.size() > asked) {
            EXPECT_EQ(boxes.asked.back().prompt, r.refusal);
        }
    }
}

// A catalogue made in one zone, read in another that skips a stored time:
// the list and what the exports write show the time as stored.
TEST_F(SearchWindowWordsTest, ATimeTheZoneSkipsShowsAsStored)
{
    // ZoneScope holds the time zone for the lambda's run. Each file's shown date and written date
    // are collected under its name.
    auto dates = [&](const char *zone) {
        const zz::test::ZoneScope z(zone);
        found(QStringLiteral("*"), "F");
        std::map<QString, std::pair<QString, QString>> out;
        const SearchResultsModel &m = *window->results();
        for (int r = 0; r < m.rowCount(); ++r)
            out[m.row(r).texts[ColFileName]] = {m.data(m.index(r, ColDate), Qt::DisplayRole).toString(),
                                                m.data(m.index(r, ColDate), WrittenTextRole).toString()};
        return out;
    };
    const auto stored = dates("UTC");
    const auto berlin = dates("Europe/Berlin");
    // The 18 names of kFiles plus caf.txt; a file-names search lists no media or folders.
    ASSERT_EQ(stored.size(), size_t(kFiles.size() + 1));
    for (const auto &[name, texts] : stored) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(texts.first.isEmpty());
        // Exports write the same text the list shows, Berlin shows exactly what UTC shows, and the
        // two edge dates differ from each other.
        EXPECT_EQ(texts.second, texts.first);
        EXPECT_EQ(berlin.at(name), texts);
    }
    EXPECT_NE(stored.at(kNoted).first, stored.at(kTagged).first);
}

} // namespace

TEST(SearchResults, ListShowsPathsWithSlashesAndKeepsTheStoredTexts)
{
    // A "\" inside a stored name is kept as U+FF3C; the list and the exports show it as "\".
    const QChar fw(0xFF3C);
    const QString mark{QChar(zz::kLineBreakMark)};
    // The list marks a line break; an export writes the real name.
    const struct {
        QString storedPath, shownPath, writtenPath, storedName, shownName, writtenName;
        // "\a", U+FF3C, "b\c" shows as "/a\b/c": each stored "\" separator becomes "/", and the
        // U+FF3C becomes a "\" inside the name.
        int32_t dirId;
    } cases[] = {
        { "\\usr\\share\\man\\man2", "/usr/share/man/man2", "/usr/share/man/man2", "fchmodat.2.gz",
          "fchmodat.2.gz", "fchmodat.2.gz", 1 },
        { QString("\\a") + fw + "b\\c", "/a\\b/c", "/a\\b/c", QString("x") + fw + "y", "x\\y", "x\\y", 1 },
        { "\\a\\two\nlines", "/a/two" + mark + "lines", "/a/two\nlines", "say \"hi\"\r\nagain",
          "say \"hi\"" + mark + "again", "say \"hi\"\r\nagain", 1 },
        { "/media/cdrom", "/media/cdrom", "/media/cdrom", "Disc", "Disc", "Disc", 0 },
        { "/media/two\nlines", "/media/two" + mark + "lines", "/media/two\nlines", "", "", "", 0 },
    };
    SearchResultsModel model;
    std::vector<ResultRow> rows;
    for (const auto &c : cases) {
        SearchHit h;
        h.rowText = c.storedName;
        h.cdName = c.storedName;
        h.path = c.storedPath;
        h.dirId = c.dirId;
        // A medium's row is its base path; the others lie below the root here.
        if (c.dirId == 0)
            h.place = zz::MediumPlace(c.storedPath, QString());
        // makeRow builds each row from a moved-in hit, and appendRows then adds all five rows at
        // once.
        rows.push_back(SearchResultsModel::makeRow(std::move(h)));
    }
    model.appendRows(std::move(rows));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(model.data(model.index(i, ColPath), Qt::DisplayRole).toString(), c.shownPath);
        EXPECT_EQ(model.data(model.index(i, ColFileName), Qt::DisplayRole).toString(), c.shownName);
        EXPECT_EQ(model.data(model.index(i, ColCdName), Qt::DisplayRole).toString(), c.shownName);
        EXPECT_EQ(model.data(model.index(i, ColPath), WrittenTextRole).toString(), c.writtenPath);
        EXPECT_EQ(model.data(model.index(i, ColFileName), WrittenTextRole).toString(), c.writtenName);
        EXPECT_EQ(model.data(model.index(i, ColCdName), WrittenTextRole).toString(), c.writtenName);
        // Reports, exports and lookups read the row's stored texts.
        EXPECT_EQ(model.row(i).texts[ColPath], c.storedPath);
    }
}

// The list sorts by the text a column shows, not by the stored one: a
// medium's paths lie under its base path, "\" separates stored parts and a
// "\" inside a name is stored as U+FF3C. Rows that arrive into a sorted list
// take their place by the same text.
TEST(SearchResults, SortByPathOrNameFollowsTheShownText)
{
    const QString fw(QChar(0xFF3C));
    const struct {
        QString base; // empty: stored paths run from "/"
        QString storedPath, storedName;
    } rows[] = {
        { "/zz", "\\a", "xa" },
        { "/aa", "\\b", "x" + fw + "y" },
        { "", "\\m" + fw + "x", "x_y" },
        { "", "\\m_x", "Xb" },
        { "", "\\m\\y", "x y" },
    };
    auto make = [&](size_t from, size_t to) {
        std::vector<ResultRow> made;
        for (size_t i = from; i < to; ++i) {
            SearchHit h;
            h.rowText = rows[i].storedName;
            h.cdName = rows[i].storedName;
            h.path = rows[i].storedPath;
            h.dirId = 1;
            if (!rows[i].base.isEmpty())
                h.place = zz::MediumPlace(rows[i].base, QString());
            made.push_back(SearchResultsModel::makeRow(std::move(h)));
        }
        return made;
    };
    const struct {
        int column;
        QStringList ascending;
    } sorts[] = {
        { ColPath, { "/aa/b", "/m/y", "/m\\x", "/m_x", "/zz/a" } },
        { ColFileName, { "x y", "x\\y", "x_y", "xa", "Xb" } },
        { ColCdName, { "x y", "x\\y", "x_y", "xa", "Xb" } },
    };
    for (const auto &s : sorts) {
        for (const Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder }) {
            SCOPED_TRACE(testing::Message() << "column " << s.column << " order " << order);
            QStringList expected = s.ascending;
            if (order == Qt::DescendingOrder)
                std::reverse(expected.begin(), expected.end());
            auto shown = [&](const SearchResultsModel &m) {
                QStringList texts;
                for (int r = 0; r < m.rowCount(); ++r)
                    texts << m.data(m.index(r, s.column), Qt::DisplayRole).toString();
                return texts;
            };
            // One model gets every row and is then sorted; the other is sorted after two rows, and
            // the remaining three arrive in two further batches.
            SearchResultsModel all;
            all.appendRows(make(0, std::size(rows)));
            all.sortRows(s.column, order);
            EXPECT_EQ(shown(all), expected);
            // Sorted first, then the rest of the hits arrive.
            SearchResultsModel batches;
            batches.appendRows(make(0, 2));
            batches.sortRows(s.column, order);
            batches.appendRows(make(2, 3));
            batches.appendRows(make(3, std::size(rows)));
            // Rows arriving in a sorted model must each take their sorted place, so both models
            // end in the same order.
            EXPECT_EQ(shown(batches), expected);
        }
    }
}
