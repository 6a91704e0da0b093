// The explorer's tree and list without their widgets: the rebuild, the
// contents of each kind of node, the audio CD's columns, the text sort.

#include "ViewsTestSupport.h"

#include "platform/NodeKeys.h"
#include "platform/ShownText.h"
#include "shellbase/CommandState.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/basCommonText.h"
#include "store/basClasses.h"
#include "store/StoreHost.h"
#include "store/classData.h"
#include "views/ExplorerLogic.h"
#include "views/basTreeFunctions.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtTest/QAbstractItemModelTester>

using namespace zz::views;
using zz::test::DirSpec;
using zz::test::FileSpec;
using zz::test::MediumSpec;

namespace {

struct Ids
{
    int32_t music = 0, rock = 0, empty = 0;
    int32_t cd = 0, audio = 0, folder = 0, loose = 0;
};

// Music > Rock (nested categories), an empty category, a data CD in Rock, an
// audio CD in Music, a folder medium and a CD without a category.
Ids buildCatalogue()
{
    Ids ids;
    classData d;
    d.SetDataName(QStringLiteral("My discs"));
    ids.music = zz::test::addCategory(d, QStringLiteral("Music"), 0);
    ids.rock = zz::test::addCategory(d, QStringLiteral("Rock"), ids.music);
    ids.empty = zz::test::addCategory(d, QStringLiteral("Empty"), 0);

    MediumSpec cd;
    cd.name = QStringLiteral("Backup 2004");
    cd.category = ids.rock;
    cd.totalSize = 123456;
    cd.dirs = {{QStringLiteral("\\"), QString(),
                {{QStringLiteral("readme.txt"), 1500, 45000.25, 32, QStringLiteral("two\r\nlines")},
                 {QStringLiteral("big.iso"), 2000000, 45001.0},
                 {QStringLiteral("tiny.dat"), 7, 45002.0}}},
               {QStringLiteral("\\"), QStringLiteral("Photos"), {{QStringLiteral("a.jpg"), 10, 45000.5}}, 10, 45000.5},
               {QStringLiteral("\\Photos\\"), QStringLiteral("2004")}};
    ids.cd = zz::test::addMedium(d, cd);

    MediumSpec audio;
    audio.name = QStringLiteral("Album");
    audio.category = ids.music;
    audio.mediaType = 105;
    FileSpec t1{QStringLiteral("Track 01.cda"), 0, 45003.0};
    t1.trackLength = QStringLiteral("03:25");
    FileSpec t2{QStringLiteral("Track 02.cda"), 0, 45003.0};
    t2.trackLength = QStringLiteral("04:10");
    audio.dirs = {{QStringLiteral("\\"), QString(), {t1, t2}}};
    ids.audio = zz::test::addMedium(d, audio);

    MediumSpec folder;
    folder.name = QStringLiteral("Home folder");
    folder.mediaType = 3;
    folder.dirs = {{QStringLiteral("\\"), QString(), {{QStringLiteral("notes.txt"), 3, 45004.0}}}};
    ids.folder = zz::test::addMedium(d, folder);

    MediumSpec loose;
    loose.name = QStringLiteral("Empty disc");
    loose.dirs = {{QStringLiteral("\\"), QString()}};
    ids.loose = zz::test::addMedium(d, loose);
    return ids;
}

QStringList column(const ListControl &list, int c)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.cellText(i, c);
    return out;
}

class ExplorerLogicTest : public zz::test::ViewsTest
{
};

} // namespace

TEST_F(ExplorerLogicTest, RebuildShowsCategoriesMediaAndPlaceholdersAndClearsTheFlag)
{
    const Ids ids = buildCatalogue();
    ExplorerLogic view;
    QAbstractItemModelTester tester(&view.tree(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    zz::lRefillBrowse2 = true;
    view.RefillListCds(0, 0);
    EXPECT_FALSE(zz::lRefillBrowse2);
    EXPECT_EQ(zz::currentCommandState(), zz::StateBrowsing);

    TreeControl &t = view.tree();
    TreeNode *root = t.firstNode();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text, QStringLiteral("My discs"));
    EXPECT_EQ(t.selectedItem(), root);
    const QString rockKey = QStringLiteral("R:\\T:%1\\T:%2").arg(ids.music).arg(ids.rock);
    ASSERT_TRUE(t.item(rockKey));
    TreeNode *cd = t.find(zz::NodeCd, ids.cd);
    ASSERT_TRUE(cd);
    EXPECT_EQ(cd->key, rockKey + QStringLiteral("\\C:%1").arg(ids.cd));
    EXPECT_TRUE(cd->firstChild() && cd->firstChild()->placeholder);
    EXPECT_EQ(cd->firstChild()->key, cd->key + QStringLiteral("..."));
    // A CD-ROM without directories has nothing to open; a folder always
    // gets the placeholder.
    EXPECT_EQ(t.find(zz::NodeCd, ids.loose)->childCount(), 0);
    EXPECT_EQ(t.find(zz::NodeFolder, ids.folder)->childCount(), 1);
    EXPECT_EQ(t.find(zz::NodeAudioCd, ids.audio)->key,
              QStringLiteral("R:\\T:%1\\A:%2").arg(ids.music).arg(ids.audio));

    // Root list: top-level categories and the media without one.
    EXPECT_EQ(column(view.list(), 0),
              (QStringList{QStringLiteral("Empty"), QStringLiteral("Empty disc"), QStringLiteral("Home folder"),
                           QStringLiteral("Music")}));

    // Nothing changed: a second call rebuilds nothing.
    TreeNode *before = t.firstNode();
    view.RefillListCds(0, 0);
    EXPECT_EQ(t.firstNode(), before);
}

TEST_F(ExplorerLogicTest, ListColumnsPerKindAndTheAudioCdsHiddenColumns)
{
    const Ids ids = buildCatalogue();
    ExplorerLogic view;
    view.RefillListCds(0, 0);
    TreeControl &t = view.tree();
    ListControl &l = view.list();

    // Music: its subcategory and its audio CD.
    view.TreeView1_NodeClick(t.find(zz::NodeCategory, ids.music));
    ASSERT_EQ(l.count(), 2);
    const int audioRow = l.findKey(t.find(zz::NodeAudioCd, ids.audio)->key);
    const int rockRow = 1 - audioRow;
    EXPECT_EQ(l.cellText(rockRow, ListControl::ColSize), QStringLiteral("Category"));
    EXPECT_EQ(l.cellText(rockRow, ListControl::ColAttr), QStringLiteral("Category"));
    EXPECT_EQ(l.cellText(rockRow, ListControl::ColNotes), QStringLiteral("Rock notes"));
    EXPECT_EQ(l.cellText(rockRow, ListControl::ColDateSorting), QStringLiteral(" "));
    EXPECT_EQ(l.cellText(audioRow, ListControl::ColSize), QStringLiteral("Audio CD"));
    EXPECT_EQ(l.cellText(audioRow, ListControl::ColAttr), QStringLiteral("CD"));

    // The CD: its directory and the files of its root, in the name order
    // the Name header marks.
    TreeNode *cd = t.find(zz::NodeCd, ids.cd);
    view.TreeView1_NodeClick(cd);
    EXPECT_FALSE(basTreeFunctions::isNotLoaded(cd));
    EXPECT_EQ(column(l, 0), (QStringList{QStringLiteral("big.iso"), QStringLiteral("Photos"),
                                         QStringLiteral("readme.txt"), QStringLiteral("tiny.dat")}));
    EXPECT_EQ(l.headerIconColumn(), 0);
    EXPECT_EQ(l.headerIcon(), QStringLiteral("ascending"));
    const int photos = 1;
    EXPECT_EQ(l.rowKey(photos), cd->key + QStringLiteral("\\D:/Photos"));
    ASSERT_TRUE(t.item(l.rowKey(photos)));
    EXPECT_EQ(l.cellText(photos, ListControl::ColTreeNodeIndex), QString::number(t.item(l.rowKey(photos))->index));
    const int readme = l.findKey(QStringLiteral("F:%1").arg(l.row(2).tag));
    EXPECT_EQ(readme, 2);
    EXPECT_EQ(l.cellText(readme, ListControl::ColSize), QStringLiteral("           1,500"));
    EXPECT_EQ(l.cellText(readme, ListControl::ColNotes),
              QStringLiteral("two") + QChar(zz::kLineBreakMark) + QStringLiteral("lines"));
    EXPECT_EQ(l.cellText(readme, ListControl::ColTreeNodeIndex), QStringLiteral("-1"));
    EXPECT_EQ(l.cellText(readme, ListControl::ColDateSorting), QStringLiteral("20230315060000"));

    // Audio CD: Size and Attr hidden, Date captioned "Length", tracks listed.
    view.list().columns()[1].width = 1500; // the user widened Size
    view.TreeView1_NodeClick(t.find(zz::NodeAudioCd, ids.audio));
    EXPECT_EQ(l.columns()[1].width, 0);
    EXPECT_EQ(l.columns()[3].width, 0);
    EXPECT_EQ(l.columns()[2].caption, QStringLiteral("Length"));
    EXPECT_EQ(column(l, ListControl::ColDate), (QStringList{QStringLiteral("03:25"), QStringLiteral("04:10")}));
    EXPECT_EQ(column(l, ListControl::ColSize),
              (QStringList{QStringLiteral("Audio Track"), QStringLiteral("Audio Track")}));

    // The next fill gives them their widths back.
    view.TreeView1_NodeClick(t.firstNode());
    EXPECT_EQ(l.columns()[1].width, 1500);
    EXPECT_EQ(l.columns()[3].width, 600);
    EXPECT_EQ(l.columns()[2].caption, QStringLiteral("Date"));
}

TEST_F(ExplorerLogicTest, ColumnClicksSortByTextOrder)
{
    const Ids ids = buildCatalogue();
    ExplorerLogic view;
    view.RefillListCds(0, 0);
    ListControl &l = view.list();
    view.TreeView1_NodeClick(view.tree().find(zz::NodeCd, ids.cd));

    // Size: padded sizes by value (the directory's 10 bytes among them).
    view.ListView1_ColumnClick(2);
    EXPECT_EQ(column(l, 0), (QStringList{QStringLiteral("tiny.dat"), QStringLiteral("Photos"),
                                         QStringLiteral("readme.txt"), QStringLiteral("big.iso")}));
    view.ListView1_ColumnClick(2);
    EXPECT_EQ(l.sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(l.row(0).text, QStringLiteral("big.iso"));
    EXPECT_EQ(l.headerIcon(), QStringLiteral("descending"));
    EXPECT_EQ(l.headerIconColumn(), 1);

    // Date sorts through the hidden column; the Date header carries the icon.
    view.ListView1_ColumnClick(3);
    EXPECT_EQ(l.sortKey(), ListControl::ColDateSorting);
    EXPECT_EQ(l.headerIconColumn(), 2);
    EXPECT_EQ(column(l, 0), (QStringList{QStringLiteral("readme.txt"), QStringLiteral("Photos"),
                                         QStringLiteral("big.iso"), QStringLiteral("tiny.dat")}));

    // Rows without a date (" ") come first; words after sizes.
    view.TreeView1_NodeClick(view.tree().find(zz::NodeCategory, ids.music));
    EXPECT_EQ(l.row(0).text, QStringLiteral("Rock"));
    view.TreeView1_NodeClick(view.tree().firstNode());
    view.ListView1_ColumnClick(2);
    view.ListView1_ColumnClick(2);
    view.ListView1_ColumnClick(2); // ascending again
    EXPECT_EQ(column(l, ListControl::ColSize).last(), QStringLiteral("Category"));
    EXPECT_TRUE(column(l, ListControl::ColSize).first().startsWith(QLatin1Char(' ')));
}

TEST_F(ExplorerLogicTest, AddingAMediumFindsItsCategoryAfterTheCategoryMoved)
{
    const Ids ids = buildCatalogue();
    ExplorerLogic view;
    view.RefillListCds(0, 0);
    TreeControl &t = view.tree();
    // The Rock node is moved under the root (as a drag would) and re-keyed;
    // the catalogue still says it lies in Music.
    TreeNode *rock = t.find(zz::NodeCategory, ids.rock);
    t.setParent(rock, t.firstNode());
    t.setKey(rock, QStringLiteral("R:\\T:%1").arg(ids.rock));

    int32_t newId = 0;
    {
        classData d;
        MediumSpec m;
        m.name = QStringLiteral("New disc");
        m.category = ids.rock;
        m.dirs = {{QStringLiteral("\\"), QString()}, {QStringLiteral("\\"), QStringLiteral("Docs")}};
        newId = zz::test::addMedium(d, m);
    }
    view.AddCdToTree(newId);
    TreeNode *added = t.find(zz::NodeCd, newId);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->parent, rock);
    EXPECT_EQ(t.selectedItem(), added);
    EXPECT_EQ(added->childCount(), 1); // loaded, no placeholder
    EXPECT_EQ(view.getNodeKey(newId), rock->key);
}

// A category made after the tree was built (the scan dialog makes one), then
// a medium scanned into it: the category's node, and any parent the tree
// lacks, is added with the medium.
TEST_F(ExplorerLogicTest, AddingAMediumIntoACategoryMadeSinceTheRebuildAddsTheCategory)
{
    const Ids ids = buildCatalogue();
    ExplorerLogic view;
    view.RefillListCds(0, 0);
    int32_t live = 0, jazz = 0, newId = 0;
    {
        classData d;
        jazz = zz::test::addCategory(d, QStringLiteral("Jazz"), ids.music);
        live = zz::test::addCategory(d, QStringLiteral("Live"), jazz);
        MediumSpec m;
        m.name = QStringLiteral("Concert");
        m.category = live;
        m.dirs = {{QStringLiteral("\\"), QString()}};
        newId = zz::test::addMedium(d, m);
    }
    TreeControl &t = view.tree();
    ASSERT_FALSE(t.find(zz::NodeCategory, live));
    view.AddCdToTree(newId);
    TreeNode *added = t.find(zz::NodeCd, newId);
    ASSERT_TRUE(added);
    ASSERT_TRUE(added->parent);
    EXPECT_EQ(added->parent->tag, live);
    EXPECT_EQ(added->parent->text, QStringLiteral("Live"));
    ASSERT_TRUE(added->parent->parent);
    EXPECT_EQ(added->parent->parent->tag, jazz);
    EXPECT_EQ(added->parent->parent->parent, t.find(zz::NodeCategory, ids.music));
    EXPECT_EQ(t.selectedItem(), added);
}

TEST_F(ExplorerLogicTest, AnUnopenableCatalogueLeavesTheFlagSet)
{
    zz::CatalogPath = sandbox.file(QStringLiteral("not-a-catalogue.cd"));
    {
        QFile f(zz::CatalogPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("garbage, not a catalogue at all");
    }
    zz::test::ScriptedMsgBox box;
    ExplorerLogic view;
    bool hidden = false;
    view.hooks.hideViews = [&] { hidden = true; };
    zz::lRefillBrowse2 = true;
    view.RefillListCds(0, 0);
    EXPECT_TRUE(zz::lRefillBrowse2);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(zz::currentCommandState(), zz::StateNoCatalog);
    // Said once in a plain box, in the store's words.
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt,
              QStringLiteral("The catalog file %1 is damaged: it ends inside its header").arg(zz::CatalogPath))
        << box.asked[0].prompt.toStdString();
}

TEST_F(ExplorerLogicTest, HighlightShowsADirectoryAndAFileOfAMedium)
{
    const Ids ids = buildCatalogue();
    ExplorerLogic view;
    view.RefillListCds(0, 0);
    int32_t dirId = 0, fileId = 0;
    {
        classData d;
        for (classDir &dir = d.GetCdGoto(ids.cd).GetDirFirst(); !dir.isEof(); dir.MoveNext())
            if (dir.GetDirName() == QLatin1String("Photos")) {
                dirId = dir.GetDirId();
                fileId = dir.GetFileFirst().GetFileId();
            }
    }
    int shown = -1;
    view.hooks.showRow = [&](int row) { shown = row; };
    view.HighlightTreeNode(ids.rock, ids.cd, dirId, fileId);
    ASSERT_TRUE(view.tree().selectedItem());
    EXPECT_EQ(view.tree().selectedItem()->tag, dirId);
    ASSERT_GE(shown, 0);
    EXPECT_EQ(view.list().row(shown).tag, fileId);
    EXPECT_EQ(view.ListFocused, 1);

    // A medium alone (as "View Existing" of the scan dialog asks): the list
    // shows that medium's contents, not what it showed before.
    view.HighlightTreeNode(ids.music, ids.audio, 0, 0);
    ASSERT_TRUE(view.tree().selectedItem());
    EXPECT_EQ(view.tree().selectedItem()->tag, ids.audio);
    EXPECT_EQ(column(view.list(), ListControl::ColName),
              (QStringList{QStringLiteral("Track 01.cda"), QStringLiteral("Track 02.cda")}));

    // A medium that is not in that category: a message, no change.
    zz::test::ScriptedMsgBox box;
    TreeNode *selected = view.tree().selectedItem();
    view.HighlightTreeNode(ids.music, ids.cd, 0, 0);
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(view.tree().selectedItem(), selected);
}

// The list lets events in once it is filled; an activation of the view then
// (Form_Activate refills) or another window's change (a rebuild) clears
// nothing under the fill that is running: the tree is reset only after it
// ended, and once, when a refill was still wanted.
TEST_F(ExplorerLogicTest, ARefillAskedDuringAFillWaitsUntilTheFillEnded)
{
    const Ids ids = buildCatalogue();
    const struct
    {
        const char *name;
        bool activation;      // else a rebuild
        bool outerIsRefill;   // the running fill is the whole view's, else a click on a medium
        int resetsAfter;      // the tree's resets once the outer fill ended
    } cases[] = {
        {"an activation during the view's own refill", true, true, 0},
        {"an activation during a click's fill", true, false, 1},
        {"a rebuild during a click's fill", false, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExplorerLogic view;
        zz::lRefillBrowse2 = true;
        view.RefillListCds(0, 0);
        TreeNode *cd = view.tree().find(zz::NodeCd, ids.cd);
        ASSERT_TRUE(cd);
        int resets = 0, resetsInside = 0;
        bool inside = false, asked = false;
        QObject::connect(&view.tree(), &QAbstractItemModel::modelAboutToBeReset, [&] {
            ++resets;
            if (inside)
                ++resetsInside;
        });
        view.hooks.listFilled = [&] {
            if (asked)
                return;
            asked = true;
            inside = true;
            if (c.activation) {
                zz::lRefillBrowse2 = true;
                view.RefillListCds(0, 0);
            } else {
                // Another window's change in place: every id still names
                // its record.
                view.Rebuild(Records::Kept);
            }
            inside = false;
        };
        if (c.outerIsRefill) {
            zz::lRefillBrowse2 = true;
            view.RefillListCds(0, 0);
        } else {
            view.TreeView1_NodeClick(cd);
            // The clicked medium's list is whole, from nodes still there.
            EXPECT_EQ(view.tree().selectedItem(), cd);
            EXPECT_EQ(column(view.list(), 0),
                      (QStringList{QStringLiteral("big.iso"), QStringLiteral("Photos"), QStringLiteral("readme.txt"),
                                   QStringLiteral("tiny.dat")}));
        }
        ASSERT_TRUE(asked);
        EXPECT_EQ(resetsInside, 0);
        resets = 0;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(resets, c.resetsAfter);
        EXPECT_FALSE(zz::lRefillBrowse2);
        if (!c.activation) {
            // The rebuild keeps the user's place.
            ASSERT_TRUE(view.tree().selectedItem());
            EXPECT_EQ(view.tree().selectedItem()->text, QStringLiteral("Backup 2004"));
        }
    }
}
