// A view built again (after a compaction, after another window's change)
// keeps the item the user chose, by what it is: among categories, media,
// folders and files of one name, the one chosen and never the first.

#include "ViewsTestSupport.h"

#include "maintenance/BackupSupport.h"
#include "platform/NodeKeys.h"
#include "shellbase/ShellGlobals.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/basDatabase.h"
#include "store/ClassFile.h"
#include "store/classCat.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"
#include "views/ExplorerCommands.h"
#include "views/ExplorerLogic.h"
#include "views/StandardLogic.h"
#include "views/basCommonViews.h"
#include "views/frmBrowse2.h"

#include <QtWidgets/QApplication>

#include <functional>

using namespace zz::views;
using zz::test::DirSpec;
using zz::test::FileSpec;
using zz::test::MediumSpec;

namespace {

int32_t category(classData &d, const QString &name, const QString &notes)
{
    CategoryTransfer t;
    t.Name = name;
    t.Notes = notes;
    return basClasses::recCatAppend(d, t);
}

// Two categories "Box", two media "Disc" at the top and one in each box;
// the second top "Disc" holds two folders "Photos" and two files "a.txt".
// A medium removed first leaves a gap, so a compaction gives new ids.
void buildCatalogue()
{
    int32_t gone = 0;
    {
        classData d;
        d.SetDataName(QStringLiteral("Shelf"));
        MediumSpec g;
        g.name = QStringLiteral("Gone");
        g.dirs = {{QStringLiteral("\\"), QString(), {{QStringLiteral("x"), 1, 45000.0}}}};
        gone = zz::test::addMedium(d, g);
        const int32_t box1 = category(d, QStringLiteral("Box"), QStringLiteral("box 1"));
        const int32_t box2 = category(d, QStringLiteral("Box"), QStringLiteral("box 2"));
        auto disc = [&](const QString &notes, int32_t cat, std::vector<DirSpec> dirs) {
            MediumSpec m;
            m.name = QStringLiteral("Disc");
            m.notes = notes;
            m.category = cat;
            m.dirs = std::move(dirs);
            zz::test::addMedium(d, m);
        };
        auto file = [](const char *name, const QString &notes) {
            FileSpec f{QString::fromLatin1(name), 1, 45000.0};
            f.notes = notes;
            return f;
        };
        disc(QStringLiteral("disc 1"), 0,
             {{QStringLiteral("\\"), QString(), {file("a.txt", QStringLiteral("1 a"))}},
              {QStringLiteral("\\"), QStringLiteral("Photos"), {}, 11}});
        disc(QStringLiteral("disc 2"), 0,
             {{QStringLiteral("\\"), QString(),
               {file("a.txt", QStringLiteral("2 a first")), file("a.txt", QStringLiteral("2 a second"))}},
              {QStringLiteral("\\"), QStringLiteral("Photos"), {file("p.jpg", QStringLiteral("2 p first"))}, 21},
              {QStringLiteral("\\"), QStringLiteral("Photos"), {file("p.jpg", QStringLiteral("2 p second"))}, 22}});
        disc(QStringLiteral("disc in box 1"), box1, {{QStringLiteral("\\"), QString()}});
        disc(QStringLiteral("disc in box 2"), box2, {{QStringLiteral("\\"), QString()}});
    }
    zz::test::ScriptedMsgBox box;
    box.answer(zz::ResultYes);
    ASSERT_TRUE(basDatabase::CdRemove(gone, QStringLiteral("Gone")));
}

// What a record is, whatever its id: its notes, or a folder's size.
QString identity(int16_t kind, int32_t id)
{
    classData d;
    switch (kind) {
    case zz::NodeRoot:
        return QStringLiteral("root");
    case zz::NodeCategory:
        return basClasses::recCatGet(d, id).Notes;
    case zz::NodeCd:
    case zz::NodeFolder:
        return basClasses::recCdGet(d, id).Notes;
    case zz::NodeDirectory:
        return QStringLiteral("dir %1").arg(basClasses::recDirGet(d, id).Size);
    case zz::NodeFile:
        return basClasses::recFileGet(d, id).Notes;
    default:
        return QStringLiteral("kind %1").arg(kind);
    }
}

QString identity(const TreeNode *n)
{
    return n ? identity(basCommon::GetTreeNodeType(n), n->tag) : QStringLiteral("nothing");
}

QString identity(const ListControl &l, int row)
{
    return row < 0 ? QStringLiteral("nothing") : identity(basCommon::GetListItemType(l, row), l.tag(row));
}

// The child of n that is the record told by want.
TreeNode *childIs(const TreeNode *n, const QString &want)
{
    for (auto &c : n->children)
        if (!c->placeholder && identity(c.get()) == want)
            return c.get();
    return nullptr;
}

// The nodes open in the tree, by what they are.
QStringList expandedNodes(const TreeNode *n)
{
    QStringList open;
    for (auto &c : n->children) {
        if (c->placeholder)
            continue;
        if (c->expanded)
            open << identity(c.get());
        open << expandedNodes(c.get());
    }
    return open;
}

// What the list shows, row by row.
QStringList rows(const ListControl &l)
{
    QStringList shown;
    for (int i = 0; i < l.count(); ++i)
        shown << identity(l, i);
    return shown;
}

int rowIs(const ListControl &l, const QString &want)
{
    for (int i = 0; i < l.count(); ++i)
        if (identity(l, i) == want)
            return i;
    return -1;
}

// Another window renames, in place, the first category, medium, folder and
// files of each name the cases choose the second of: the second is then
// the only one of its name, and the first is the same record under
// another name.
void renameTheFirstOfEachName()
{
    const QStringList firsts = {QStringLiteral("box 1"), QStringLiteral("disc 1"), QStringLiteral("dir 21"),
                                QStringLiteral("2 a first"), QStringLiteral("2 p first")};
    std::vector<std::pair<int16_t, int32_t>> records;
    {
        classData d;
        for (classCat &c = d.GetCatFirst(); !c.isEof(); d.GetCatNext())
            records.emplace_back(zz::NodeCategory, c.GetCatId());
        std::vector<int32_t> media;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
            media.push_back(cd.GetCdId());
        for (int32_t cd : media) {
            records.emplace_back(zz::NodeCd, cd);
            std::vector<int32_t> dirs;
            for (classDir &dir = d.GetCdGoto(cd).GetDirFirst(); !dir.isEof(); d.GetCdGoto(0).GetDirNext())
                dirs.push_back(dir.GetDirId());
            for (int32_t dir : dirs) {
                records.emplace_back(zz::NodeDirectory, dir);
                classDir &at = d.GetCdGoto(cd).GetDirGoto(dir);
                for (ClassFile &f = at.GetFileFirst(); !f.isEof(); at.GetFileNext())
                    records.emplace_back(zz::NodeFile, f.GetFileId());
            }
        }
    }
    classData d;
    for (const auto &[kind, id] : records) {
        if (!firsts.contains(identity(kind, id)))
            continue;
        const QString renamed = QStringLiteral("Renamed");
        if (kind == zz::NodeCategory) {
            d.GetCatGoto(id).SetCatName(renamed, true);
        } else if (kind == zz::NodeCd) {
            d.GetCdGoto(id).SetCdName(renamed, true);
        } else if (kind == zz::NodeDirectory) {
            classDir &dir = d.GetCdGoto(0).GetDirGoto(id);
            dir.SetDirName(renamed);
            dir.RecordUpdate();
        } else {
            d.GetCdGoto(0).GetDirGoto(0).GetFileGoto(id).SetFileName(renamed, true);
        }
    }
}

// How the view is built again: the window's compaction (every record takes
// a new id), or another window's change in place (the first of each name
// renamed: nothing moves).
struct Change
{
    const char *name;
    Records records;
    std::function<void()> make;
};

// What asks the view to show the file again: the window that saw the
// change builds it again, or another route asks for a fill (the view's
// activation, a merge, a category change), which knows nothing of what
// the change was.
enum class Route { Rebuild, Fill };
const Route kRoutes[] = {Route::Rebuild, Route::Fill};

const char *routeName(Route r) { return r == Route::Rebuild ? "built again" : "filled again"; }

void showAgain(ExplorerLogic &view, Route route, Records records)
{
    if (route == Route::Rebuild) {
        view.Rebuild(records);
        return;
    }
    zz::lRefillBrowse2 = true;
    view.RefillListCds(0, 0);
}

void showAgain(StandardLogic &view, Route route, Records records)
{
    if (route == Route::Rebuild) {
        view.Rebuild(records);
        return;
    }
    zz::lRefillBrowse1 = true;
    view.RefillListCds(0);
}

void compact()
{
    bool changed = false;
    ASSERT_FALSE(zz::maint::detail::compactCatalogue(zz::CatalogPath, changed).isEmpty());
    ASSERT_FALSE(changed);
}

// The third: a rename elsewhere the view never showed, then the window's
// compaction; the chosen item is now the first of its name, which only
// the compaction's map tells. The last: two compactions, the view not
// built again between them (a window's hidden view), each of which moves
// the records.
std::vector<Change> changes()
{
    return {
        {"a compaction", Records::Moved, compact},
        {"another window's change", Records::Kept, renameTheFirstOfEachName},
        {"another window's change, then a compaction", Records::Moved,
         [] {
             renameTheFirstOfEachName();
             compact();
         }},
        {"a compaction, another window's change, a compaction", Records::Moved,
         [] {
             compact();
             renameTheFirstOfEachName();
             compact();
         }},
    };
}

// Another window's change in place after which a compaction moves every
// medium: the first category's name made longer.
void lengthenTheFirstCategoryName(int times)
{
    classData d;
    classCat &c = d.GetCatFirst();
    c.SetCatName(QStringLiteral("Box").repeated(times + 2), true);
}

class ChosenItemTest : public zz::test::ViewsTest
{
protected:
    // A catalogue of its own for each case.
    void freshCatalogue()
    {
        path = sandbox.file(QStringLiteral("Case%1.cd").arg(++m_cases));
        zz::CatalogPath = path;
        buildCatalogue();
    }

private:
    int m_cases = 0;
};

} // namespace

// The explorer: a node chosen in the tree, or a row of the list the tree
// shows for it, is the one chosen after the rebuild; the list shows that
// node's contents, and no node is open that the user had not opened, nor
// shut that was open.
TEST_F(ChosenItemTest, TheExplorerKeepsTheChosenNodeAndRowOfSameNamedItems)
{
    struct Case
    {
        QStringList path; // identities from the root's child down
        QString row;      // the list's row chosen, empty: the tree has the focus
        bool collapsed = false; // the chosen node shut by the user
        QStringList opened;     // nodes under the root opened first, off the path
    };
    const std::vector<Case> cases = {
        {{}, {}, true},
        {{QStringLiteral("disc 2")}, {}, true},
        {{QStringLiteral("disc 2"), QStringLiteral("dir 22")}, {}, true},
        {{QStringLiteral("box 2")}, {}},
        {{QStringLiteral("disc 2")}, {}},
        {{QStringLiteral("box 2"), QStringLiteral("disc in box 2")}, {}},
        {{QStringLiteral("disc 2"), QStringLiteral("dir 22")}, {}},
        {{QStringLiteral("disc 1"), QStringLiteral("dir 11")}, {}},
        {{}, QStringLiteral("disc 2")},
        {{}, QStringLiteral("box 2")},
        {{QStringLiteral("disc 2")}, QStringLiteral("2 a second")},
        {{QStringLiteral("disc 2")}, QStringLiteral("dir 22")},
        {{QStringLiteral("disc 2"), QStringLiteral("dir 22")}, QStringLiteral("2 p second")},
        {{QStringLiteral("disc 2"), QStringLiteral("dir 22")},
         {},
         false,
         {QStringLiteral("disc 1"), QStringLiteral("box 1")}},
        {{QStringLiteral("box 2")}, QStringLiteral("disc in box 2"), false, {QStringLiteral("disc 1")}},
    };
    for (const Route route : kRoutes) {
    for (const Change &change : changes()) {
        for (const Case &c : cases) {
            const QString what = QStringLiteral("%1, %2, %3 / %4")
                                     .arg(QLatin1String(change.name), QLatin1String(routeName(route)),
                                          c.path.join('/'), c.row);
            SCOPED_TRACE(what.toStdString());
            freshCatalogue();
            ExplorerLogic view;
            int listRow = -1;
            bool treeFocused = false;
            view.hooks.showRow = [&](int r) { listRow = r; };
            view.hooks.selectedRow = [&] { return listRow; };
            view.hooks.focusTree = [&] { treeFocused = true; };
            zz::lRefillBrowse2 = true;
            view.RefillListCds(0, 0);
            for (const QString &o : c.opened) {
                TreeNode *n = childIs(view.tree().firstNode(), o);
                ASSERT_TRUE(n) << o.toStdString();
                view.TreeView1_Expand(n);
            }
            TreeNode *at = view.tree().firstNode();
            for (const QString &step : c.path) {
                // The user opens a node to see its children.
                if (!at->expanded)
                    view.TreeView1_Expand(at);
                at = childIs(at, step);
                ASSERT_TRUE(at) << step.toStdString();
                view.TreeView1_NodeClick(at);
            }
            if (c.collapsed) {
                view.TreeView1_Expand(at);
                view.TreeView1_Collapse(at);
            }
            if (!c.row.isEmpty()) {
                listRow = rowIs(view.list(), c.row);
                ASSERT_GE(listRow, 0);
                view.ListView1_GotFocus();
            }
            const QString node = identity(view.tree().selectedItem());
            QStringList open = expandedNodes(view.tree().invisibleRoot());
            open.sort();
            QStringList listed = rows(view.list());
            listed.sort();
            listRow = c.row.isEmpty() ? -1 : listRow;

            change.make();
            showAgain(view, route, change.records);

            EXPECT_EQ(identity(view.tree().selectedItem()).toStdString(), node.toStdString());
            // Open as they were, in whatever order a renamed one takes.
            QStringList openAfter = expandedNodes(view.tree().invisibleRoot());
            openAfter.sort();
            EXPECT_EQ(openAfter.join(u',').toStdString(), open.join(u',').toStdString());
            // Its rows, in whatever order a renamed one takes.
            QStringList after = rows(view.list());
            after.sort();
            EXPECT_EQ(after.join(u',').toStdString(), listed.join(u',').toStdString());
            if (!c.row.isEmpty()) {
                EXPECT_EQ(identity(view.list(), listRow).toStdString(), c.row.toStdString());
                EXPECT_EQ(view.ListFocused, 1);
                EXPECT_FALSE(treeFocused);
            }
        }
    }
    }
}

// A row chosen that is gone after the rebuild is not replaced by another
// of its name: the choice goes to the tree's node, which has the focus.
TEST_F(ChosenItemTest, TheExplorerChoosesNoOtherRowWhenTheChosenOneIsGone)
{
    freshCatalogue();
    ExplorerLogic view;
    int listRow = -1, shown = 0;
    bool treeFocused = false;
    view.hooks.showRow = [&](int r) {
        listRow = r;
        ++shown;
    };
    view.hooks.selectedRow = [&] { return listRow; };
    view.hooks.focusTree = [&] { treeFocused = true; };
    view.RefillListCds(0, 0);
    listRow = rowIs(view.list(), QStringLiteral("disc 2"));
    ASSERT_GE(listRow, 0);
    const int32_t id = view.list().tag(listRow);
    view.ListView1_GotFocus();
    {
        zz::test::ScriptedMsgBox box;
        box.answer(zz::ResultYes);
        ASSERT_TRUE(basDatabase::CdRemove(id, QStringLiteral("Disc")));
    }
    shown = 0;
    view.Rebuild(Records::Kept);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(view.ListFocused, 0);
    EXPECT_TRUE(treeFocused);
    EXPECT_EQ(identity(view.tree().selectedItem()).toStdString(), "root");
}

// The standard view: the medium chosen in the list and the folder or file
// chosen in its tree; the details panel shows the item the user clicked
// (the medium, not the folder its tree selected by itself), and no node is
// open that the user had not opened, nor shut that was open; a medium gone
// leaves none chosen, and a command on it says so instead of acting on the
// first of its name.
TEST_F(ChosenItemTest, TheStandardViewKeepsTheChosenMediumAndNodeOrChoosesNone)
{
    struct Case
    {
        QString medium;
        QStringList path; // identities below the medium's top node
        bool collapsed = false; // the node clicked last shut by the user
        QStringList opened;     // nodes below the top opened first, off the path
    };
    const std::vector<Case> cases = {
        {QStringLiteral("disc 2"), {}},
        {QStringLiteral("disc 2"), {QStringLiteral("dir 22")}, true},
        {QStringLiteral("disc in box 2"), {}},
        {QStringLiteral("disc 2"), {QStringLiteral("dir 22")}},
        {QStringLiteral("disc 2"), {QStringLiteral("dir 22"), QStringLiteral("2 p second")}},
        {QStringLiteral("disc 2"), {QStringLiteral("2 a second")}},
        {QStringLiteral("disc 1"), {QStringLiteral("dir 11")}},
        {QStringLiteral("disc 2"),
         {QStringLiteral("dir 22"), QStringLiteral("2 p second")},
         false,
         {QStringLiteral("dir 21")}},
    };
    for (const Route route : kRoutes) {
    for (const Change &change : changes()) {
        for (const Case &c : cases) {
            SCOPED_TRACE((QLatin1String(change.name) + QStringLiteral(", ") + QLatin1String(routeName(route))
                          + QStringLiteral(", ") + c.medium + '/' + c.path.join('/'))
                             .toStdString());
            freshCatalogue();
            StandardLogic view;
            zz::lRefillBrowse1 = true;
            view.RefillListCds(0);
            const int row = rowIs(view.list(), c.medium);
            ASSERT_GE(row, 0);
            view.ListView1_Click(row);
            for (const QString &o : c.opened) {
                TreeNode *n = childIs(view.tree().firstNode(), o);
                ASSERT_TRUE(n) << o.toStdString();
                view.ExpandNode(n);
                view.tree().setExpanded(n, true);
            }
            TreeNode *at = view.tree().firstNode();
            for (const QString &step : c.path) {
                view.ExpandNode(at);
                at = childIs(at, step);
                ASSERT_TRUE(at) << step.toStdString();
                view.TreeView1_NodeClick(at);
            }
            if (c.collapsed)
                view.tree().setExpanded(at, false);
            const QString node = identity(view.tree().selectedItem());
            const QString shown = identity(view.details.kind, view.details.notesId);
            ASSERT_EQ(shown.toStdString(), (c.path.isEmpty() ? c.medium : c.path.back()).toStdString());
            const QStringList open = expandedNodes(view.tree().invisibleRoot());

            change.make();
            showAgain(view, route, change.records);

            EXPECT_EQ(identity(view.list(), view.selectedRow()).toStdString(), c.medium.toStdString());
            EXPECT_EQ(identity(view.tree().selectedItem()).toStdString(), node.toStdString());
            EXPECT_EQ(identity(view.details.kind, view.details.notesId).toStdString(), shown.toStdString());
            EXPECT_EQ(expandedNodes(view.tree().invisibleRoot()).join(u',').toStdString(),
                      open.join(u',').toStdString());
        }
    }
    }

    // Another window removes the medium chosen.
    freshCatalogue();
    StandardLogic view;
    zz::lRefillBrowse1 = true;
    view.RefillListCds(0);
    const int row = rowIs(view.list(), QStringLiteral("disc 2"));
    view.ListView1_Click(row);
    zz::test::ScriptedMsgBox box;
    box.answer(zz::ResultYes);
    ASSERT_TRUE(basDatabase::CdRemove(view.list().tag(row), QStringLiteral("Disc")));
    view.Rebuild(Records::Kept);
    EXPECT_EQ(view.selectedRow(), -1);
    EXPECT_EQ(view.tree().firstNode(), nullptr);
    const size_t asked = box.asked.size();
    view.MainMenu_CdDelete();
    ASSERT_EQ(box.asked.size(), asked + 1);
    EXPECT_EQ(box.asked.back().prompt, QStringLiteral("No CD or folder is chosen: click one in the list first."));
    EXPECT_GE(rowIs(view.list(), QStringLiteral("disc 1")), 0);
}

// A view filled and not built again since (a window's hidden view), while
// the shown one follows each compaction: whatever the number of
// compactions, no map is kept but one from the ids the hidden view holds;
// built again, it keeps the medium chosen, and that map goes.
TEST_F(ChosenItemTest, AViewNotBuiltAgainKeepsOneMapHoweverManyCompactionsCame)
{
    using zz::store::RecordMoves;
    freshCatalogue();
    StandardLogic hidden;
    zz::lRefillBrowse1 = true;
    hidden.RefillListCds(0);
    const int row = rowIs(hidden.list(), QStringLiteral("disc 2"));
    ASSERT_GE(row, 0);
    hidden.ListView1_Click(row);
    const int32_t filledAs = hidden.list().tag(row);
    // Joined where the hidden view was filled: it sees what the view holds.
    std::shared_ptr<zz::store::MovesLink> alongside = zz::store::movesFromNowOn(zz::CatalogPath);
    std::vector<std::weak_ptr<const RecordMoves>> made;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        lengthenTheFirstCategoryName(i);
        {
            // The shown view, which follows this compaction.
            const std::shared_ptr<zz::store::MovesLink> shown = zz::store::movesFromNowOn(zz::CatalogPath);
            ASSERT_NO_FATAL_FAILURE(compact());
            made.push_back(zz::store::movesSince(shown).moves);
        }
        const std::shared_ptr<const RecordMoves> held = zz::store::movesSince(alongside).moves;
        ASSERT_TRUE(held);
        for (const auto &m : made)
            EXPECT_TRUE(m.expired() || m.lock() == held) << "a map kept that no view needs";
    }
    std::weak_ptr<const RecordMoves> held = zz::store::movesSince(alongside).moves;
    const int32_t now = held.lock()->to(RecordMoves::Medium, filledAs);
    EXPECT_NE(now, 0);
    EXPECT_NE(now, filledAs) << "the compactions left the medium where it was";
    alongside.reset();

    hidden.Rebuild(Records::Moved);
    EXPECT_EQ(identity(hidden.list(), hidden.selectedRow()).toStdString(), "disc 2");
    EXPECT_EQ(hidden.list().tag(hidden.selectedRow()), now);
    EXPECT_TRUE(held.expired()) << "the map outlived the last view that needed it";
}

// The explorer's window, its list focused on the second "Disc" row: after
// a compaction the row is chosen again in the widget, and CD > Delete
// removes that medium, not the first of its name, nor does nothing.
TEST_F(ChosenItemTest, TheExplorerWindowDeletesTheRowChosenBeforeACompaction)
{
    freshCatalogue();
    frmBrowse2 w;
    w.resize(700, 400);
    w.show();
    const int at = rowIs(w.logic().list(), QStringLiteral("disc 2"));
    ASSERT_GE(at, 0);
    // The list has the focus, as the user's click on it gives it.
    QApplication::setActiveWindow(&w);
    w.ListView1()->current()->setFocus();
    QCoreApplication::processEvents();
    w.ListView1()->selectRow(at);
    ASSERT_EQ(w.logic().ListFocused, 1);
    ASSERT_EQ(w.selectedRow(), at);

    bool changed = false;
    ASSERT_FALSE(zz::maint::detail::compactCatalogue(zz::CatalogPath, changed).isEmpty());
    w.logic().Rebuild(Records::Moved);
    ASSERT_GE(w.selectedRow(), 0);
    EXPECT_EQ(identity(w.logic().list(), w.selectedRow()).toStdString(), "disc 2");

    zz::test::ScriptedMsgBox box;
    box.answer(zz::ResultYes);
    box.answer(zz::ResultOk);
    w.MainMenu_CdDelete();
    ASSERT_FALSE(box.asked.empty());
    EXPECT_TRUE(box.asked.front().prompt.startsWith(QLatin1String("Remove Cd")))
        << box.asked.front().prompt.toStdString();
    QStringList left;
    {
        classData d;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
            left << identity(zz::NodeCd, cd.GetCdId());
    }
    EXPECT_EQ(left.join(u',').toStdString(), "disc 1,disc in box 1,disc in box 2");
}

namespace {

// The media the catalogue holds, by what they are, in its order.
QString mediaLeft()
{
    QStringList left;
    classData d;
    for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
        left << identity(zz::NodeCd, cd.GetCdId());
    return left.join(u',');
}

} // namespace

// A Delete held at the gate (another command under way) while the user
// clicks another "Disc", and the view maybe built again meanwhile: once let
// through it asks about the one given, naming which of its name it is, and
// removes that one; one gone meanwhile is removed by nothing, and told.
TEST_F(ChosenItemTest, AHeldDeleteActsOnTheMediumGivenOrSaysItIsGone)
{
    enum class Meanwhile { Click, Compaction, Removed };
    const struct
    {
        const char *what;
        bool onList;
        Meanwhile meanwhile;
        const char *left;
    } cases[] = {
        {"tree, another clicked", false, Meanwhile::Click, "disc 1,disc in box 1,disc in box 2"},
        {"list, another clicked", true, Meanwhile::Click, "disc 1,disc in box 1,disc in box 2"},
        {"tree, compacted", false, Meanwhile::Compaction, "disc 1,disc in box 1,disc in box 2"},
        {"list, compacted", true, Meanwhile::Compaction, "disc 1,disc in box 1,disc in box 2"},
        {"tree, removed elsewhere", false, Meanwhile::Removed, "disc 1,disc in box 1,disc in box 2"},
        {"list, removed elsewhere", true, Meanwhile::Removed, "disc 1,disc in box 1,disc in box 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshCatalogue();
        ExplorerLogic view;
        ExplorerCommands commands(view);
        int listRow = -1;
        view.hooks.showRow = [&](int r) { listRow = r; };
        view.hooks.selectedRow = [&] { return listRow; };
        commands.hooks.selectedRow = [&] { return listRow; };
        commands.hooks.selectRow = [&](int r) { listRow = r; };
        zz::lRefillBrowse2 = true;
        view.RefillListCds(0, 0);
        TreeNode *root = view.tree().firstNode();
        TreeNode *second = childIs(root, QStringLiteral("disc 2"));
        ASSERT_TRUE(second);
        if (c.onList) {
            view.TreeView1_NodeClick(root);
            listRow = rowIs(view.list(), QStringLiteral("disc 2"));
            ASSERT_GE(listRow, 0);
            view.ListView1_GotFocus();
        } else {
            view.TreeView1_NodeClick(second);
        }
        const int32_t id = second->tag;
        zz::test::ScriptedMsgBox box;
        {
            zz::test::BusyGate gate;
            if (c.onList)
                commands.ListView1_KeyDown(Qt::Key_Delete);
            else
                commands.TreeView1_KeyDown(Qt::Key_Delete);
            ASSERT_EQ(gate.held.size(), 1u);

            // The user looks at the first "Disc" meanwhile.
            TreeNode *first = childIs(view.tree().firstNode(), QStringLiteral("disc 1"));
            if (c.onList) {
                listRow = rowIs(view.list(), QStringLiteral("disc 1"));
            } else {
                view.TreeView1_NodeClick(first);
                view.TreeView1_GotFocus();
            }
            if (c.meanwhile == Meanwhile::Compaction) {
                bool changed = false;
                ASSERT_FALSE(zz::maint::detail::compactCatalogue(zz::CatalogPath, changed).isEmpty());
                view.Rebuild(Records::Moved);
            } else if (c.meanwhile == Meanwhile::Removed) {
                box.answer(zz::ResultYes);
                ASSERT_TRUE(basDatabase::CdRemove(id, QStringLiteral("Disc")));
                box.asked.clear();
            }
            box.answer(zz::ResultYes);
            box.answer(zz::ResultOk);
            gate.held.front().second();
        }
        ASSERT_FALSE(box.asked.empty());
        if (c.meanwhile == Meanwhile::Removed) {
            EXPECT_EQ(box.asked.size(), 1u);
            EXPECT_TRUE(box.asked.front().prompt.contains(QLatin1String("no longer in the catalog")))
                << box.asked.front().prompt.toStdString();
        } else {
            EXPECT_TRUE(box.asked.front().prompt.startsWith(QLatin1String("Remove Cd\r\n[Disc]")))
                << box.asked.front().prompt.toStdString();
            // The second of the four media of that name in the file.
            EXPECT_TRUE(box.asked.front().prompt.contains(QLatin1String("2 of the 4 of this name")))
                << box.asked.front().prompt.toStdString();
        }
        EXPECT_EQ(mediaLeft().toStdString(), c.left);
    }
}

// The standard view's Delete key on its list, held while another medium
// is clicked: it removes the medium given.
TEST_F(ChosenItemTest, AHeldDeleteInTheStandardViewRemovesTheMediumGiven)
{
    freshCatalogue();
    StandardLogic view;
    zz::lRefillBrowse1 = true;
    view.RefillListCds(0);
    view.ListView1_Click(rowIs(view.list(), QStringLiteral("disc 2")));
    zz::test::ScriptedMsgBox box;
    {
        zz::test::BusyGate gate;
        view.ListView1_KeyDown(46);
        ASSERT_EQ(gate.held.size(), 1u);
        view.ListView1_Click(rowIs(view.list(), QStringLiteral("disc in box 1")));
        box.answer(zz::ResultYes);
        box.answer(zz::ResultOk);
        gate.held.front().second();
    }
    ASSERT_FALSE(box.asked.empty());
    EXPECT_TRUE(box.asked.front().prompt.contains(QLatin1String("2 of the 4 of this name")))
        << box.asked.front().prompt.toStdString();
    EXPECT_EQ(mediaLeft().toStdString(), "disc 1,disc in box 1,disc in box 2");
}

// A folder or a file whose name another beside it shares: the question to
// remove it says which of them it is.
TEST_F(ChosenItemTest, TheRemovalQuestionSaysWhichOfTheSameNamedItemsItIs)
{
    const struct
    {
        const char *what;
        QStringList path;   // identities from the root's child down
        QString row;        // the list's row, empty: the tree's node
        const char *asks;
    } cases[] = {
        {"a folder in the tree",
         {QStringLiteral("disc 2"), QStringLiteral("dir 22")},
         {},
         "Remove The Directory [Photos]"},
        {"a folder in the list",
         {QStringLiteral("disc 2")},
         QStringLiteral("dir 22"),
         "Remove The Directory [Photos]"},
        {"a file in the list",
         {QStringLiteral("disc 2")},
         QStringLiteral("2 a second"),
         "Remove The File [a.txt]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshCatalogue();
        ExplorerLogic view;
        ExplorerCommands commands(view);
        int listRow = -1;
        view.hooks.showRow = [&](int r) { listRow = r; };
        view.hooks.selectedRow = [&] { return listRow; };
        commands.hooks.selectedRow = [&] { return listRow; };
        zz::lRefillBrowse2 = true;
        view.RefillListCds(0, 0);
        TreeNode *at = view.tree().firstNode();
        for (const QString &step : c.path) {
            if (!at->expanded)
                view.TreeView1_Expand(at);
            at = childIs(at, step);
            ASSERT_TRUE(at) << step.toStdString();
            view.TreeView1_NodeClick(at);
        }
        if (!c.row.isEmpty()) {
            listRow = rowIs(view.list(), c.row);
            ASSERT_GE(listRow, 0);
            view.ListView1_GotFocus();
        }
        zz::test::ScriptedMsgBox box;
        box.answer(zz::ResultNo);
        commands.MainMenu_CdDelete();
        ASSERT_EQ(box.asked.size(), 1u);
        const QString prompt = box.asked.front().prompt;
        EXPECT_TRUE(prompt.startsWith(QLatin1String(c.asks))) << prompt.toStdString();
        EXPECT_TRUE(prompt.contains(QLatin1String("of the 2 of this name here"))) << prompt.toStdString();
    }
}
