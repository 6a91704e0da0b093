// The explorer view's commands over catalogues built here, with the store
// read back after each: directory removal, deleting, renaming, new
// categories, drag and drop, add and rescan through fake scan services, and
// the pop-up menus' items per kind.

#include "ViewsTestSupport.h"

#include "platform/MsgBox.h"
#include "platform/basError.h"
#include "platform/NodeKeys.h"
#include "platform/ProgramEnd.h"
#include "shellbase/PopupMenus.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "views/ExplorerCommands.h"
#include "views/ExplorerLogic.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>

#include <functional>
#include <map>

#include <cerrno>
#include <sys/uio.h>

using namespace zz::views;
using zz::test::DirSpec;
using zz::test::FileSpec;
using zz::test::MediumSpec;

namespace {

struct Ids
{
    int32_t top = 0, child = 0, grandchild = 0, empty = 0, other = 0;
    int32_t cd = 0, nested = 0, audio = 0;
    int32_t dirC = 0, dirA = 0, dirB = 0;
};

DirSpec dir(const QString &path, const QString &name, const QString &file = {})
{
    DirSpec d{path, name, {}};
    if (!file.isEmpty())
        d.files.push_back(FileSpec{file, 10, 45000.0});
    return d;
}

// Top > Child > Grandchild, an empty category, another category; a CD in
// Other whose directories are stored as root, C, A, B (shown A, B, C), a
// CD with a nested directory, and an audio CD.
Ids buildCatalogue()
{
    Ids ids;
    classData d;
    d.SetDataName(QStringLiteral("Discs"));
    ids.top = zz::test::addCategory(d, QStringLiteral("Top"), 0);
    ids.child = zz::test::addCategory(d, QStringLiteral("Child"), ids.top);
    ids.grandchild = zz::test::addCategory(d, QStringLiteral("Grandchild"), ids.child);
    ids.empty = zz::test::addCategory(d, QStringLiteral("Empty"), 0);
    ids.other = zz::test::addCategory(d, QStringLiteral("Other"), 0);

    MediumSpec cd;
    cd.name = QStringLiteral("Disc");
    cd.category = ids.other;
    cd.dirs = {dir(QStringLiteral("\\"), QString(), QStringLiteral("root.txt")),
               dir(QStringLiteral("\\"), QStringLiteral("C"), QStringLiteral("c.txt")),
               dir(QStringLiteral("\\"), QStringLiteral("A"), QStringLiteral("a.txt")),
               dir(QStringLiteral("\\"), QStringLiteral("B"), QStringLiteral("b.txt"))};
    ids.cd = zz::test::addMedium(d, cd);

    MediumSpec nested;
    nested.name = QStringLiteral("Nested");
    nested.category = ids.child;
    nested.dirs = {dir(QStringLiteral("\\"), QString()), dir(QStringLiteral("\\"), QStringLiteral("Z"), QStringLiteral("z.txt")),
                   dir(QStringLiteral("\\"), QStringLiteral("B")),
                   dir(QStringLiteral("\\B\\"), QStringLiteral("sub"), QStringLiteral("s.txt")),
                   dir(QStringLiteral("\\"), QStringLiteral("A"), QStringLiteral("a.txt"))};
    ids.nested = zz::test::addMedium(d, nested);

    MediumSpec audio;
    audio.name = QStringLiteral("Album");
    audio.mediaType = 105;
    FileSpec t1{QStringLiteral("Track 01.cda"), 0, 45003.0};
    t1.trackLength = QStringLiteral("03:25");
    audio.dirs = {{QStringLiteral("\\"), QString(), {t1}}};
    ids.audio = zz::test::addMedium(d, audio);
    return ids;
}

// The medium's directories in chain order, as full names with their files;
// a chain longer than the file could hold means a loop.
std::vector<std::pair<QString, QStringList>> chain(int32_t cdId)
{
    std::vector<std::pair<QString, QStringList>> out;
    classData d;
    classCd &cd = d.GetCdGoto(cdId);
    int steps = 0;
    for (classDir *dr = &cd.GetDirFirst(); !cd.GetDirEof(); dr = &cd.GetDirNext()) {
        if (++steps > 50)
            ADD_FAILURE() << "the directory chain loops";
        if (steps > 50)
            break;
        QStringList files;
        for (ClassFile *f = &dr->GetFileFirst(); !dr->GetFileEof(); f = &dr->GetFileNext())
            files << f->GetFileName();
        out.emplace_back(dr->GetDirFullName(), files);
    }
    return out;
}

QStringList chainNames(int32_t cdId)
{
    QStringList names;
    for (const auto &[n, files] : chain(cdId))
        names << n;
    return names;
}

QByteArray fileHash(const QString &path)
{
    zz::store::CatalogFile::flushAll();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class FakeMenus : public zz::IPopupMenus
{
public:
    FakeMenus() { zz::setPopupMenus(this); }
    ~FakeMenus() override { zz::setPopupMenus(nullptr); }
    void setItemVisible(const QString &item, bool visible) override { visibleItems[item] = visible; }
    void popupMenu(const QString &menu, const QPoint &) override { shown << menu; }
    void setItemEnabled(const QString &, bool) override {}
    void setItemChecked(const QString &, bool) override {}
    bool itemChecked(const QString &) const override { return false; }
    std::map<QString, bool> visibleItems;
    QStringList shown;
};

class ExplorerCommandsTest : public zz::test::ViewsTest
{
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ids = buildCatalogue();
        logic.RefillListCds(0, 0);
        commands.hooks.selectedRow = [this] { return row; };
        commands.hooks.editTreeLabel = [this](TreeNode *n) { editedNode = n; };
        commands.hooks.editListLabel = [this](int r) { editedRow = r; };
        zz::lRefillBrowse1 = false;
    }
    void TearDown() override
    {
        zz::views::explorerServices() = {};
        ViewsTest::TearDown();
    }
    TreeNode *node(int16_t kind, int32_t id) { return logic.tree().find(kind, id); }
    void select(TreeNode *n)
    {
        logic.TreeView1_NodeClick(n);
        logic.tree().setSelected(n);
        logic.ListFocused = 0;
    }
    // Selects the list row with that tag and kind.
    void selectRow(int16_t kind, int32_t tag)
    {
        row = -1;
        for (int i = 0; i < logic.list().count(); ++i)
            if (logic.list().row(i).kind == kind && logic.list().row(i).tag == tag)
                row = i;
        ASSERT_GE(row, 0);
        logic.ListFocused = 1;
    }
    std::vector<int32_t> mediaIds()
    {
        std::vector<int32_t> out;
        classData d;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
            out.push_back(cd.GetCdId());
        return out;
    }
    // A press on the node and the drag begun from it, as the mouse makes them.
    void drag(TreeNode *n)
    {
        commands.TreeView1_MouseDown(n);
        ASSERT_TRUE(commands.OLEStartDrag());
    }
    int32_t parentOf(int32_t catId)
    {
        classData d;
        return d.GetCatGoto(catId).GetCatParentId();
    }

    Ids ids;
    ExplorerLogic logic;
    ExplorerCommands commands{logic};
    int row = -1;
    TreeNode *editedNode = nullptr;
    int editedRow = -1;
};

TEST_F(ExplorerCommandsTest, RemovingADirectoryUnlinksExactlyItsRunFromTheStoredChain)
{
    zz::test::ScriptedMsgBox box;
    box.answer(zz::ResultYes);
    TreeNode *cd = node(zz::NodeCd, ids.cd);
    select(cd);
    // Sorted in the tree as A, B, C; stored as root, C, A, B.
    ASSERT_EQ(cd->childCount(), 3);
    EXPECT_EQ(cd->child(0)->text, QStringLiteral("A"));
    TreeNode *b = cd->child(1);
    ASSERT_EQ(b->text, QStringLiteral("B"));
    select(b);
    commands.TreeDelete();

    const auto after = chain(ids.cd);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].second, QStringList{QStringLiteral("root.txt")});
    EXPECT_EQ(after[1], std::make_pair(QStringLiteral("C"), QStringList{QStringLiteral("c.txt")}));
    EXPECT_EQ(after[2], std::make_pair(QStringLiteral("A"), QStringList{QStringLiteral("a.txt")}));
    EXPECT_EQ(cd->childCount(), 2);
    EXPECT_TRUE(zz::lRefillBrowse1);
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Remove The Directory [B]"));
    EXPECT_EQ(box.asked[0].checkCaption, QStringLiteral("Don't display this prompt again"));
}

TEST_F(ExplorerCommandsTest, RemovingADirectoryTakesItsSubdirectoriesAndKeepsTheRest)
{
    // First the middle run (B and B\sub), then the first directory, then
    // the last: the chain stays linked each time.
    struct Case
    {
        QString remove;
        QStringList left;
    } cases[] = {
        {QStringLiteral("B"), {QString(), QStringLiteral("Z"), QStringLiteral("A")}},
        {QStringLiteral("Z"), {QString(), QStringLiteral("A")}},
        {QStringLiteral("A"), {QString()}},
    };
    basCommon::SetSwitchInReg(QStringLiteral("ConfirmRemoveDirectory"), true);
    TreeNode *m = node(zz::NodeCd, ids.nested);
    select(m);
    for (const Case &c : cases) {
        TreeNode *d = nullptr;
        for (auto &ch : m->children)
            if (ch->text == c.remove)
                d = ch.get();
        ASSERT_TRUE(d) << c.remove.toStdString();
        commands.RemoveTreeNodeDir(d);
        EXPECT_EQ(chainNames(ids.nested), c.left) << c.remove.toStdString();
    }
    EXPECT_EQ(m->childCount(), 0);
}

// The medium and the directories above keep counts of what lies below them;
// a removed directory or file leaves them, so the properties count what is
// left.
TEST_F(ExplorerCommandsTest, RemovingADirectoryOrAFileLowersTheStoredCounts)
{
    basCommon::SetSwitchInReg(QStringLiteral("ConfirmRemoveDirectory"), true);
    basCommon::SetSwitchInReg(QStringLiteral("ConfirmRemoveFile"), true);
    // Nested: root > Z (z.txt), B > sub (s.txt), A (a.txt), counted as a scan counts.
    std::map<QString, int32_t> dirIds;
    {
        classData d;
        classCd &cd = d.GetCdGoto(ids.nested);
        for (classDir *dr = &cd.GetDirFirst(); !cd.GetDirEof(); dr = &cd.GetDirNext())
            dirIds[dr->GetDirName()] = dr->GetDirId();
        d.GetCdGoto(ids.nested).GetDirGoto(dirIds[QString()]).updateDirSize(0, 4, 3, 0);
        d.GetCdGoto(ids.nested).GetDirGoto(dirIds[QStringLiteral("B")]).updateDirSize(0, 1, 1, 0);
    }
    struct Counts
    {
        int32_t subdirs, files, rootDirs, rootFiles;
    };
    auto counts = [&] {
        classData d;
        const CdTransfer cd = basClasses::recCdGet(d, ids.nested);
        const DirTransfer root = basClasses::recDirGet(d, dirIds[QString()]);
        return Counts{cd.NumOfSubdirs, cd.NumOfFiles, root.CountOfDirs, root.CountOfFiles};
    };
    ASSERT_EQ(counts().subdirs, 4);
    ASSERT_EQ(counts().files, 3);

    TreeNode *m = node(zz::NodeCd, ids.nested);
    select(m);
    TreeNode *b = nullptr, *a = nullptr;
    for (auto &ch : m->children) {
        if (ch->text == QStringLiteral("B"))
            b = ch.get();
        if (ch->text == QStringLiteral("A"))
            a = ch.get();
    }
    ASSERT_TRUE(b && a);
    commands.RemoveTreeNodeDir(b);
    Counts c = counts();
    EXPECT_EQ(c.subdirs, 2);
    EXPECT_EQ(c.files, 2);
    EXPECT_EQ(c.rootDirs, 2);
    EXPECT_EQ(c.rootFiles, 2);

    select(a);
    int32_t fileId = 0;
    for (int i = 0; i < logic.list().count(); ++i)
        if (logic.list().row(i).text == QStringLiteral("a.txt"))
            fileId = logic.list().row(i).tag;
    ASSERT_GT(fileId, 0);
    selectRow(zz::NodeFile, fileId);
    commands.ListDelete();
    c = counts();
    EXPECT_EQ(c.subdirs, 2);
    EXPECT_EQ(c.files, 1);
    EXPECT_EQ(c.rootFiles, 1);
    classData d;
    const DirTransfer dirA = basClasses::recDirGet(d, dirIds[QStringLiteral("A")]);
    EXPECT_EQ(dirA.CountOfFiles, 0);
    EXPECT_EQ(dirA.CountOfFilesDirect, 0);
}

TEST_F(ExplorerCommandsTest, DeletingMediaAndCategoriesAsksAndRefusesAsTheRulesSay)
{
    zz::test::ScriptedMsgBox box;
    // A category with a subcategory: refused, from the tree and the list.
    select(node(zz::NodeCategory, ids.top));
    commands.TreeDelete();
    select(node(zz::NodeRoot, 0));
    selectRow(zz::NodeCategory, ids.top);
    commands.ListDelete();
    // A category holding a medium: refused.
    select(node(zz::NodeCategory, ids.other));
    commands.TreeDelete();
    ASSERT_EQ(box.asked.size(), 3u);
    for (const auto &q : box.asked)
        EXPECT_EQ(q.prompt, QStringLiteral("Cannot delete category because it contains children!! remove all "
                                           "children and try again"));
    EXPECT_EQ(parentOf(ids.child), ids.top);

    // The root: refused.
    select(node(zz::NodeRoot, 0));
    commands.TreeDelete();
    EXPECT_EQ(box.asked.back().prompt,
              QStringLiteral("You can only delete either a Category or a Folder Container"));

    // An empty category: No keeps it, Yes deletes it.
    box.answer(zz::ResultNo);
    select(node(zz::NodeCategory, ids.empty));
    commands.TreeDelete();
    EXPECT_EQ(box.asked.back().prompt, QStringLiteral("Remove category\r\n[Empty]"));
    EXPECT_TRUE(node(zz::NodeCategory, ids.empty));
    box.answer(zz::ResultYes);
    commands.TreeDelete();
    EXPECT_FALSE(node(zz::NodeCategory, ids.empty));
    {
        classData d;
        bool found = false;
        for (classCat &c = d.GetCatFirst(); !c.isEof(); d.GetCatNext())
            found = found || c.GetCatId() == ids.empty;
        EXPECT_FALSE(found);
    }
    EXPECT_FALSE(zz::lRefillBrowse1);

    // A medium from the list: asked, removed, the same tree node stays selected.
    select(node(zz::NodeCategory, ids.other));
    selectRow(zz::NodeCd, ids.cd);
    box.answer(zz::ResultYes);
    box.answer(zz::ResultOk);
    TreeNode *other = node(zz::NodeCategory, ids.other);
    commands.ListDelete();
    EXPECT_EQ(mediaIds(), (std::vector<int32_t>{ids.nested, ids.audio}));
    EXPECT_FALSE(node(zz::NodeCd, ids.cd));
    EXPECT_EQ(logic.tree().selectedItem(), other);
    EXPECT_EQ(logic.list().count(), 0);
    EXPECT_TRUE(zz::lRefillBrowse1);

    // A medium from the tree, answered No: nothing changes.
    box.answer(zz::ResultNo);
    select(node(zz::NodeAudioCd, ids.audio));
    commands.TreeDelete();
    EXPECT_EQ(mediaIds().size(), 2u);
}

TEST_F(ExplorerCommandsTest, ATickedBoxStopsTheFileQuestionEvenAfterNo)
{
    zz::test::ScriptedMsgBox box;
    TreeNode *cd = node(zz::NodeCd, ids.cd);
    select(cd);
    auto fileRow = [&] {
        for (int i = 0; i < logic.list().count(); ++i)
            if (logic.list().row(i).kind == zz::NodeFile)
                return i;
        return -1;
    };
    row = fileRow();
    ASSERT_GE(row, 0);
    logic.ListFocused = 1;
    box.answerChecked(zz::ResultNo, true);
    commands.MainMenu_CdDelete();
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Remove The File [root.txt]"));
    EXPECT_EQ(chain(ids.cd)[0].second, QStringList{QStringLiteral("root.txt")});
    EXPECT_TRUE(basCommon::GetSwitchFromReg(QStringLiteral("ConfirmRemoveFile"), false));

    commands.MainMenu_CdDelete();
    EXPECT_EQ(box.asked.size(), 1u);
    EXPECT_TRUE(chain(ids.cd)[0].second.isEmpty());
    EXPECT_EQ(fileRow(), -1);
    EXPECT_TRUE(zz::lRefillBrowse1);
}

// The end of the program (a signal, the close during a scan) closes the box
// the user had ticked but not answered: the tick is not stored, and the
// next removal asks again.
TEST_F(ExplorerCommandsTest, ATickedBoxTheEndClosedStoresNothing)
{
    zz::test::ScriptedMsgBox box;
    TreeNode *cd = node(zz::NodeCd, ids.cd);
    select(cd);
    const struct
    {
        const char *name;
        const char *switchName;
        std::function<void()> remove;
    } questions[] = {
        {"a directory from the tree", "ConfirmRemoveDirectory",
         [&] {
             select(cd->child(0));
             logic.ListFocused = 0;
             commands.MainMenu_CdDelete();
         }},
        {"a file from the list", "ConfirmRemoveFile",
         [&] {
             select(cd);
             row = -1;
             for (int i = 0; i < logic.list().count(); ++i)
                 if (logic.list().row(i).kind == zz::NodeFile)
                     row = i;
             ASSERT_GE(row, 0);
             logic.ListFocused = 1;
             commands.MainMenu_CdDelete();
         }},
    };
    for (const auto &q : questions) {
        SCOPED_TRACE(q.name);
        const auto before = chain(ids.cd);
        zz::setProgramEnding();
        box.answerChecked(zz::ResultNo, true);
        q.remove();
        zz::setProgramEnding(false);
        EXPECT_EQ(box.asked.size(), 1u);
        EXPECT_FALSE(basCommon::GetSwitchFromReg(QString::fromLatin1(q.switchName), false));
        EXPECT_EQ(chain(ids.cd), before);
        box.asked.clear();
    }
}

TEST_F(ExplorerCommandsTest, RenameRulesAndWhatTheEditWrites)
{
    zz::test::ScriptedMsgBox box;
    const QString refused
        = QStringLiteral("You can only edit container names, cd names, folder names or the data name");
    TreeNode *cd = node(zz::NodeCd, ids.cd);
    select(cd);
    select(cd->child(0));
    commands.popMenuTreeRename();
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, refused);
    EXPECT_FALSE(editedNode);

    // Directory and file rows of a data CD are refused; a track is not.
    select(cd);
    selectRow(zz::NodeDirectory, cd->child(0)->tag);
    commands.popMenuListRename();
    for (int i = 0; i < logic.list().count(); ++i)
        if (logic.list().row(i).kind == zz::NodeFile)
            row = i;
    commands.popMenuListRename();
    EXPECT_EQ(box.asked.size(), 3u);
    EXPECT_EQ(editedRow, -1);
    select(node(zz::NodeAudioCd, ids.audio));
    row = 0;
    logic.ListFocused = 1;
    commands.popMenuListRename();
    EXPECT_EQ(editedRow, 0);
    const int32_t track = logic.list().row(0).tag;
    commands.ListView1_AfterLabelEdit(0, QStringLiteral("Intro"));
    {
        classData d;
        EXPECT_EQ(basClasses::recFileGet(d, track).Name, QStringLiteral("Intro"));
    }

    // Root, category and medium in the tree.
    zz::lRefillBrowse1 = false;
    select(node(zz::NodeRoot, 0));
    commands.popMenuTreeRename();
    EXPECT_EQ(editedNode, node(zz::NodeRoot, 0));
    commands.TreeView1_AfterLabelEdit(editedNode, QStringLiteral("All discs"));
    EXPECT_FALSE(zz::lRefillBrowse1);
    commands.TreeView1_AfterLabelEdit(node(zz::NodeCategory, ids.top), QStringLiteral("Renamed"));
    commands.TreeView1_AfterLabelEdit(cd, QStringLiteral("Disc 2"));
    EXPECT_TRUE(zz::lRefillBrowse1);
    classData d;
    EXPECT_EQ(d.GetDataName(), QStringLiteral("All discs"));
    EXPECT_EQ(d.GetCatGoto(ids.top).GetCatName(), QStringLiteral("Renamed"));
    EXPECT_EQ(d.GetCdGoto(ids.cd).GetCdName(), QStringLiteral("Disc 2"));
    EXPECT_EQ(cd->text, QStringLiteral("Disc 2"));
}

// A name typed over a category's or a medium's row is stored, shown by its
// tree node too, and tells the other views to refill.
TEST_F(ExplorerCommandsTest, ANameTypedOverAListRowIsStoredAndShownInTheTree)
{
    const struct
    {
        const char *what;
        int16_t shownKind;
        int32_t Ids::*shown; // nullptr: the root
        int16_t kind;
        int32_t Ids::*id;
        QString name;
        std::function<QString(classData &, const Ids &)> stored;
    } cases[] = {
        {"category", zz::NodeRoot, nullptr, zz::NodeCategory, &Ids::empty, QStringLiteral("Spare"),
         [](classData &d, const Ids &i) { return d.GetCatGoto(i.empty).GetCatName(); }},
        {"medium", zz::NodeCategory, &Ids::other, zz::NodeCd, &Ids::cd, QStringLiteral("Disc 2"),
         [](classData &d, const Ids &i) { return d.GetCdGoto(i.cd).GetCdName(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zz::lRefillBrowse1 = false;
        select(node(c.shownKind, c.shown ? ids.*c.shown : 0));
        selectRow(c.kind, ids.*c.id);
        commands.ListView1_AfterLabelEdit(row, c.name);
        EXPECT_EQ(logic.list().row(row).text, c.name);
        EXPECT_EQ(node(c.kind, ids.*c.id)->text, c.name);
        EXPECT_TRUE(zz::lRefillBrowse1);
        classData d;
        EXPECT_EQ(c.stored(d, ids), c.name);
    }
}

// An empty category removed from the list: asked by name; Yes takes it from
// the store, the tree and the list.
TEST_F(ExplorerCommandsTest, AnEmptyCategoryRemovedFromTheListGoesFromStoreTreeAndList)
{
    zz::test::ScriptedMsgBox box;
    select(node(zz::NodeRoot, 0));
    selectRow(zz::NodeCategory, ids.empty);
    box.answer(zz::ResultNo);
    commands.ListDelete();
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Remove category\r\n[Empty]"));
    EXPECT_TRUE(node(zz::NodeCategory, ids.empty));

    box.answer(zz::ResultYes);
    commands.ListDelete();
    EXPECT_FALSE(node(zz::NodeCategory, ids.empty));
    for (int i = 0; i < logic.list().count(); ++i)
        EXPECT_FALSE(logic.list().row(i).kind == zz::NodeCategory && logic.list().row(i).tag == ids.empty);
    classData d;
    for (classCat &cat = d.GetCatFirst(); !cat.isEof(); d.GetCatNext())
        EXPECT_NE(cat.GetCatId(), ids.empty);
}

TEST_F(ExplorerCommandsTest, ANewCategoryIsStoredShownBoldAndInLabelEditing)
{
    TreeNode *top = node(zz::NodeCategory, ids.top);
    select(top);
    ASSERT_GT(logic.list().count(), 0);
    commands.CategoryAdd();
    TreeNode *n = logic.tree().selectedItem();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->parent, top);
    EXPECT_EQ(n->text, QStringLiteral("New Category"));
    EXPECT_EQ(n->image, QStringLiteral("i_0006"));
    EXPECT_TRUE(n->bold);
    EXPECT_EQ(n->key, top->key + QStringLiteral("\\T:") + QString::number(n->tag));
    EXPECT_EQ(editedNode, n);
    // The list follows the selection to the new, empty category.
    EXPECT_EQ(logic.list().count(), 0);
    classData d;
    const CategoryTransfer c = basClasses::recCatGet(d, n->tag);
    EXPECT_EQ(c.Name, QStringLiteral("New Category"));
    EXPECT_EQ(c.ParentId, ids.top);
    EXPECT_EQ(c.IconKey, QStringLiteral("i_0006"));

    // Insert adds below the root or a category only.
    select(node(zz::NodeCd, ids.cd));
    EXPECT_TRUE(commands.TreeView1_KeyDown(Qt::Key_Insert));
    EXPECT_EQ(logic.tree().selectedItem(), node(zz::NodeCd, ids.cd));
}

TEST_F(ExplorerCommandsTest, DroppingACategoryOnItselfOrBelowItIsRefusedAndWritesNothing)
{
    zz::test::ScriptedMsgBox box;
    TreeNode *top = node(zz::NodeCategory, ids.top);
    const QByteArray before = fileHash(path);
    for (TreeNode *target : {top, node(zz::NodeCategory, ids.grandchild)}) {
        commands.TreeView1_MouseDown(top);
        ASSERT_TRUE(commands.OLEStartDrag());
        commands.TreeView1_OLEDragDrop(target);
    }
    ASSERT_EQ(box.asked.size(), 2u);
    EXPECT_EQ(box.asked[1].prompt, QStringLiteral("A node can't be made a child of its own children."));
    EXPECT_EQ(fileHash(path), before);
    EXPECT_EQ(top->parent, node(zz::NodeRoot, 0));
    EXPECT_FALSE(logic.NodeMoving);

    // The store refuses the loop by itself too.
    classData d;
    EXPECT_THROW(d.GetCatGoto(ids.top).SetCatParentId(ids.grandchild, true), zz::ZError);
    EXPECT_EQ(parentOf(ids.top), 0);
}

TEST_F(ExplorerCommandsTest, DroppingMovesCategoriesAndMediaAndAddsLandInTheMovedCategory)
{
    zz::test::ScriptedMsgBox box;
    TreeNode *child = node(zz::NodeCategory, ids.child);
    TreeNode *other = node(zz::NodeCategory, ids.other);
    // Child (with Grandchild and a medium) under Other.
    drag(child);
    commands.TreeView1_OLEDragDrop(other);
    EXPECT_EQ(parentOf(ids.child), ids.other);
    EXPECT_EQ(child->parent, other);
    EXPECT_EQ(child->key, other->key + QStringLiteral("\\T:") + QString::number(ids.child));
    EXPECT_TRUE(node(zz::NodeCategory, ids.grandchild)->key.startsWith(child->key + QStringLiteral("\\")));
    EXPECT_EQ(logic.tree().selectedItem(), other);
    EXPECT_TRUE(zz::lRefillBrowse1);

    // A medium row dropped on a category row of the same list.
    select(node(zz::NodeRoot, 0));
    TreeNode *audio = node(zz::NodeAudioCd, ids.audio);
    selectRow(zz::NodeAudioCd, ids.audio);
    commands.ListView1_MouseDown(row);
    ASSERT_EQ(commands.pressed(), (ExplorerCommands::DragSource{zz::NodeAudioCd, ids.audio}));
    ASSERT_TRUE(commands.OLEStartDrag());
    int emptyRow = -1;
    for (int i = 0; i < logic.list().count(); ++i)
        if (logic.list().row(i).tag == ids.empty && logic.list().row(i).kind == zz::NodeCategory)
            emptyRow = i;
    commands.ListView1_OLEDragDrop(emptyRow);
    {
        classData d;
        EXPECT_EQ(d.GetCdGoto(ids.audio).GetCdCategory(), ids.empty);
    }
    EXPECT_EQ(audio->parent, node(zz::NodeCategory, ids.empty));
    EXPECT_EQ(logic.list().findKey(audio->key), -1);

    // Back to the top level by a drop on the root.
    drag(child);
    commands.TreeView1_OLEDragDrop(node(zz::NodeRoot, 0));
    EXPECT_EQ(parentOf(ids.child), 0);

    // Drops on a medium or a directory: refused with the message.
    drag(child);
    commands.TreeView1_OLEDragDrop(node(zz::NodeCd, ids.cd));
    EXPECT_EQ(box.asked.back().prompt, QStringLiteral("You can only move a CD or folder between categories"));
    EXPECT_EQ(parentOf(ids.child), 0);

    // A medium added to the moved category hangs under its node.
    drag(child);
    commands.TreeView1_OLEDragDrop(other);
    select(child);
    int32_t added = 0;
    auto &s = explorerServices();
    s.scanCd = [&](int32_t cdId, int32_t cat, const QString &) {
        EXPECT_EQ(cdId, 0);
        EXPECT_EQ(cat, ids.child);
        return false;
    };
    s.runScan = [&] {
        classData d;
        MediumSpec m;
        m.name = QStringLiteral("Fresh");
        m.category = ids.child;
        m.dirs = {dir(QStringLiteral("\\"), QString()), dir(QStringLiteral("\\"), QStringLiteral("Docs"))};
        added = zz::test::addMedium(d, m);
        return added;
    };
    commands.MainMenu_CdAdd(false);
    TreeNode *fresh = node(zz::NodeCd, added);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->parent, child);
    EXPECT_EQ(child->parent, other);
    EXPECT_EQ(fresh->childCount(), 1);
    EXPECT_EQ(logic.tree().selectedItem(), fresh);
}

TEST_F(ExplorerCommandsTest, DraggingADirectoryOrAFileIsRefusedAtTheStart)
{
    zz::test::ScriptedMsgBox box;
    TreeNode *cd = node(zz::NodeCd, ids.cd);
    select(cd);
    commands.TreeView1_MouseDown(cd->child(0));
    EXPECT_FALSE(commands.OLEStartDrag());
    // A press on a file row forgets the earlier source.
    commands.TreeView1_MouseDown(cd);
    for (int i = 0; i < logic.list().count(); ++i)
        if (logic.list().row(i).kind == zz::NodeFile)
            commands.ListView1_MouseDown(i);
    EXPECT_FALSE(commands.pressed());
    EXPECT_FALSE(commands.OLEStartDrag());
    ASSERT_EQ(box.asked.size(), 2u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Drag & Drop is only avaiable for the containers, and not the "
                                                  "individual files or directories"));
}

// A drop moves only inside a drag this view began: a press alone, a drop
// after the drag was given up and a second drop of one drag move nothing,
// and nothing is written.
TEST_F(ExplorerCommandsTest, ADropOutsideADragOfThisViewMovesNothing)
{
    zz::test::ScriptedMsgBox box;
    TreeNode *disc = node(zz::NodeCd, ids.cd);
    TreeNode *empty = node(zz::NodeCategory, ids.empty);
    const QByteArray before = fileHash(path);
    const std::function<void()> ways[] = {
        [&] { commands.TreeView1_MouseDown(disc); },
        [&] {
            drag(disc);
            commands.OLECompleteDrag();
        },
        [&] {
            drag(disc);
            commands.TreeView1_OLEDragDrop(node(zz::NodeCd, ids.nested)); // refused in words, and over
        },
    };
    for (const auto &way : ways) {
        way();
        commands.TreeView1_OLEDragDrop(empty);
        commands.ListView1_OLEDragDrop(-1);
        EXPECT_FALSE(commands.dragging());
    }
    EXPECT_EQ(fileHash(path), before);
    EXPECT_EQ(node(zz::NodeCd, ids.cd)->parent, node(zz::NodeCategory, ids.other));
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("You can only move a CD or folder between categories"));
}

// The tree built anew while a drag lasts (another window's change, a
// compaction) frees every node: the drop finds the dragged item by its
// record in the new tree and moves that one; an item deleted meanwhile is
// moved nowhere.
TEST_F(ExplorerCommandsTest, ADragsItemIsFoundByItsRecordInTheTreeBuiltAnew)
{
    zz::test::ScriptedMsgBox box;
    drag(node(zz::NodeCd, ids.cd));
    logic.Rebuild(Records::Kept);
    TreeNode *empty = node(zz::NodeCategory, ids.empty);
    ASSERT_TRUE(empty);
    commands.TreeView1_OLEDragDrop(empty);
    {
        classData d;
        EXPECT_EQ(d.GetCdGoto(ids.cd).GetCdCategory(), ids.empty);
    }
    ASSERT_TRUE(node(zz::NodeCd, ids.cd));
    EXPECT_EQ(node(zz::NodeCd, ids.cd)->parent, node(zz::NodeCategory, ids.empty));

    TreeNode *album = node(zz::NodeAudioCd, ids.audio);
    drag(album);
    select(album);
    box.answer(zz::ResultYes);
    commands.MainMenu_CdDelete();
    ASSERT_FALSE(node(zz::NodeAudioCd, ids.audio));
    logic.Rebuild(Records::Kept);
    const QByteArray before = fileHash(path);
    const size_t asked = box.asked.size();
    commands.TreeView1_OLEDragDrop(node(zz::NodeCategory, ids.empty));
    EXPECT_EQ(fileHash(path), before);
    EXPECT_EQ(box.asked.size(), asked);
    EXPECT_FALSE(commands.dragging());
}

TEST_F(ExplorerCommandsTest, RescanReplacesTheNodeUnderItsNewKeyAndCategory)
{
    zz::test::ScriptedMsgBox box;
    auto &s = explorerServices();
    int32_t replaced = 0;
    s.scanCd = [&](int32_t cdId, int32_t cat, const QString &) {
        EXPECT_EQ(cdId, ids.cd);
        EXPECT_EQ(cat, 0);
        return false;
    };
    s.runScan = [&] {
        classData d;
        MediumSpec m;
        m.name = QStringLiteral("Disc again");
        m.category = ids.top;
        m.dirs = {dir(QStringLiteral("\\"), QString()), dir(QStringLiteral("\\"), QStringLiteral("New"))};
        replaced = zz::test::addMedium(d, m);
        d.GetCdDelete(ids.cd);
        return replaced;
    };
    // A category is refused.
    select(node(zz::NodeCategory, ids.top));
    commands.MainMenu_CdRescan();
    EXPECT_EQ(box.asked.back().prompt, QStringLiteral("You can only rescan a cd or a folder from this option"));
    EXPECT_EQ(replaced, 0);

    // From the list row of the medium.
    select(node(zz::NodeCategory, ids.other));
    selectRow(zz::NodeCd, ids.cd);
    commands.MainMenu_CdRescan();
    ASSERT_GT(replaced, 0);
    EXPECT_FALSE(node(zz::NodeCd, ids.cd));
    TreeNode *n = node(zz::NodeCd, replaced);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->parent, node(zz::NodeCategory, ids.top));
    EXPECT_EQ(n->key, n->parent->key + QStringLiteral("\\C:") + QString::number(replaced));
    EXPECT_EQ(n->text, QStringLiteral("Disc again"));
    ASSERT_EQ(n->childCount(), 1);
    EXPECT_EQ(n->child(0)->text, QStringLiteral("New"));
    EXPECT_EQ(logic.tree().selectedItem(), n);
    EXPECT_TRUE(zz::lRefillBrowse1);

    // A cancelled dialog changes nothing.
    zz::lRefillBrowse1 = false;
    s.scanCd = [](int32_t, int32_t, const QString &) { return true; };
    select(n);
    commands.MainMenu_CdRescan();
    EXPECT_EQ(node(zz::NodeCd, replaced), n);
    EXPECT_FALSE(zz::lRefillBrowse1);
}

TEST_F(ExplorerCommandsTest, AddTakesTheCategoryFromTheSelection)
{
    std::vector<int32_t> asked;
    explorerServices().scanCdNoScan = [&](int32_t, int32_t cat) {
        asked.push_back(cat);
        return 0;
    };
    TreeNode *cd = node(zz::NodeCd, ids.cd);
    select(cd);
    commands.MainMenu_CdAdd(true); // a medium: its category
    select(cd->child(0));
    commands.MainMenu_CdAdd(true); // a directory: its medium's category
    select(node(zz::NodeRoot, 0));
    selectRow(zz::NodeCategory, ids.empty);
    commands.MainMenu_CdAdd(true); // a category row of the focused list
    selectRow(zz::NodeAudioCd, ids.audio);
    commands.MainMenu_CdAdd(true); // a medium row: the tree's node (the root)
    EXPECT_EQ(asked, (std::vector<int32_t>{ids.other, ids.other, ids.empty, 0}));
    EXPECT_FALSE(zz::lRefillBrowse1);
}

TEST_F(ExplorerCommandsTest, PropertiesUpdateTheNodeOrRowWhenSomethingChanged)
{
    std::vector<std::pair<int16_t, int32_t>> shown;
    bool changed = false;
    explorerServices().showProperties = [&](int16_t kind, int32_t id) {
        shown.emplace_back(kind, id);
        if (changed) {
            classData d;
            d.GetCdGoto(ids.cd).SetCdName(QStringLiteral("Edited"), true);
        }
        return changed;
    };
    TreeNode *cd = node(zz::NodeCd, ids.cd);
    select(cd);
    commands.PropertiesMainMenu();
    EXPECT_EQ(cd->text, QStringLiteral("Disc"));
    EXPECT_FALSE(zz::lRefillBrowse1);
    changed = true;
    select(node(zz::NodeCategory, ids.other));
    selectRow(zz::NodeCd, ids.cd);
    commands.PropertiesMainMenu();
    EXPECT_EQ(logic.list().row(row).text, QStringLiteral("Edited"));
    EXPECT_EQ(cd->text, QStringLiteral("Edited"));
    EXPECT_TRUE(zz::lRefillBrowse1);
    EXPECT_EQ(shown, (std::vector<std::pair<int16_t, int32_t>>{{zz::NodeCd, ids.cd}, {zz::NodeCd, ids.cd}}));
}

TEST(ExplorerPopupMenus, ItemsShownPerKind)
{
    // Launch, Add Cd or Folder, separator, Add Category, Remove, Rename,
    // Properties, separator, Search.
    const std::map<int16_t, std::vector<bool>> table = {
        {zz::NodeRoot, {false, true, true, true, false, false, true, true, true}},
        {zz::NodeCategory, {false, true, true, true, true, true, true, true, true}},
        {zz::NodeCd, {false, false, false, false, true, true, true, true, true}},
        {zz::NodeFolder, {false, false, false, false, true, true, true, true, true}},
        {zz::NodeAudioCd, {false, false, false, false, true, true, true, true, true}},
        {zz::NodeDirectory, {false, false, false, false, false, false, true, true, true}},
        {zz::NodeFile, {true, false, true, false, false, false, true, true, true}},
    };
    for (bool list : {false, true}) {
        for (const auto &[kind, shown] : table) {
            const auto v = ExplorerCommands::popupVisibility(list, kind);
            ASSERT_EQ(v.size(), shown.size());
            for (size_t i = 0; i < v.size(); ++i)
                EXPECT_EQ(v[i].second, shown[i]) << "kind " << kind << " item " << v[i].first.toStdString();
        }
    }
    EXPECT_EQ(ExplorerCommands::popupVisibility(false, 0).front().first, QStringLiteral("popExpLaunch"));
    EXPECT_EQ(ExplorerCommands::popupVisibility(true, 0).back().first, QStringLiteral("popExpListSearch"));
    EXPECT_TRUE(ExplorerCommands::popupVisibility(true, 7).empty());
}

TEST_F(ExplorerCommandsTest, ThePopupIsForTheSelectedItemAndNoneForAnEmptyList)
{
    FakeMenus menus;
    select(node(zz::NodeCd, ids.cd));
    commands.showPopupMenu(false, {});
    EXPECT_EQ(menus.shown, QStringList{QStringLiteral("mnuPopExpTree")});
    EXPECT_FALSE(menus.visibleItems.at(QStringLiteral("popExpCatAdd")));
    EXPECT_TRUE(menus.visibleItems.at(QStringLiteral("popExpCatRemove")));
    row = -1;
    commands.showPopupMenu(true, {});
    EXPECT_EQ(menus.shown.size(), 1);
}

// With the list focused and no row of it chosen (after a compaction built
// the view again, or a list with no rows), CD > Delete, Properties and
// Rename say that nothing is chosen, and act on nothing: no medium goes,
// no dialog opens, no label is edited, nothing is logged.
TEST_F(ExplorerCommandsTest, AListCommandWithNoRowChosenSaysSoAndDoesNothing)
{
    zz::test::ScriptedMsgBox box;
    int propertiesShown = 0;
    explorerServices().showProperties = [&](int16_t, int32_t) {
        ++propertiesShown;
        return false;
    };
    const QString nothingChosen = QStringLiteral("Nothing is chosen in the list: click one of its rows first.");
    const struct
    {
        const char *what;
        std::function<void()> command;
    } commandsRun[] = {
        {"CD > Delete", [&] { commands.MainMenu_CdDelete(); }},
        {"the list's Delete", [&] { commands.popMenuListDelete(); }},
        {"CD > Properties", [&] { commands.PropertiesMainMenu(); }},
        {"CD > Edit", [&] { commands.MainMenu_CdEdit(); }},
        {"the list's Rename", [&] { commands.popMenuListRename(); }},
    };
    // Rows but none chosen; then a category whose list is empty.
    for (const int32_t category : {ids.other, ids.empty}) {
        select(node(zz::NodeCategory, category));
        ASSERT_EQ(logic.list().count() > 0, category == ids.other);
        row = -1;
        logic.ListFocused = 1;
        for (const auto &c : commandsRun) {
            SCOPED_TRACE(c.what);
            const size_t before = box.asked.size();
            c.command();
            ASSERT_EQ(box.asked.size(), before + 1);
            EXPECT_EQ(box.asked.back().prompt, nothingChosen);
            EXPECT_EQ(box.asked.back().style & 0xF, zz::OkOnly);
        }
    }
    EXPECT_EQ(propertiesShown, 0);
    EXPECT_EQ(editedRow, -1);
    EXPECT_EQ(mediaIds(), (std::vector<int32_t>{ids.cd, ids.nested, ids.audio}));
    EXPECT_TRUE(node(zz::NodeCategory, ids.empty));
    EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
}

TEST_F(ExplorerCommandsTest, EnterAndBackspaceMoveThroughTheTree)
{
    select(node(zz::NodeRoot, 0));
    selectRow(zz::NodeCategory, ids.top);
    EXPECT_TRUE(commands.ListView1_KeyPress(Qt::Key_Return));
    EXPECT_EQ(logic.tree().selectedItem(), node(zz::NodeCategory, ids.top));
    EXPECT_EQ(logic.list().count(), 1); // Child
    EXPECT_TRUE(commands.ListView1_KeyPress(Qt::Key_Backspace));
    EXPECT_EQ(logic.tree().selectedItem(), node(zz::NodeRoot, 0));
    EXPECT_TRUE(commands.ListView1_KeyPress(Qt::Key_Backspace));
    EXPECT_EQ(logic.tree().selectedItem(), node(zz::NodeRoot, 0));
}

} // namespace

TEST_F(ExplorerCommandsTest, AnEditTheDiskHasNoRoomForIsReportedAndNeverWrittenLater)
{
    // A rename and a move of a medium: each reaches the write-error rule
    // and leaves the catalogue as it was, also once the file is let go.
    struct Host : zz::store::IStoreHost
    {
        int diskFull = 0;
        void handleWriteError(const QString &, const zz::ZError &e) override
        {
            diskFull += e.number() == zz::err::DiskFull ? 1 : 0;
        }
    } host;
    zz::store::setHost(&host);
    // The opening's own write goes through; the edit's writes find no room.
    static int writes = 0;
    writes = 0;
    zz::store::CatalogFile::setWriteCall([](int fd, const iovec *iov, int count, off_t offset) -> ssize_t {
        if (++writes > 1) {
            errno = ENOSPC;
            return -1;
        }
        return ::pwritev(fd, iov, count, offset);
    });
    TreeNode *cd = node(zz::NodeCd, ids.cd);
    commands.TreeView1_AfterLabelEdit(cd, QStringLiteral("Disc 2"));
    const int afterRename = host.diskFull;
    writes = 0;
    zz::test::ScriptedMsgBox box;
    drag(cd);
    commands.TreeView1_OLEDragDrop(node(zz::NodeCategory, ids.empty));
    zz::store::CatalogFile::flushAll();
    zz::store::CatalogFile::setWriteCall(nullptr);
    zz::store::setHost(nullptr);
    EXPECT_EQ(afterRename, 1);
    EXPECT_EQ(host.diskFull, 2);
    classData d;
    EXPECT_EQ(d.GetCdGoto(ids.cd).GetCdName(), QStringLiteral("Disc"));
    EXPECT_EQ(d.GetCdGoto(ids.cd).GetCdCategory(), ids.other);
}

// Every key, double click, drag, drop and typed label of the view passes
// the one gate: while another command is under way none of them writes,
// asks or starts an edit. The keys and the double click wait there (for no
// longer than the view lives); a drag, a drop and a typed label, which name
// nodes that may be gone by then, are refused. A held key, let through,
// acts as the key did.
TEST_F(ExplorerCommandsTest, EveryKeyDoubleClickDragAndTypedLabelPassesTheOneGate)
{
    zz::test::ScriptedMsgBox box;
    const QByteArray before = fileHash(path);
    zz::test::BusyGate gate;
    TreeNode *album = node(zz::NodeAudioCd, ids.audio);
    select(node(zz::NodeRoot, 0));
    for (const int key : {Qt::Key_Delete, Qt::Key_Insert, Qt::Key_F2, Qt::Key_F10})
        EXPECT_TRUE(commands.TreeView1_KeyDown(key)) << key;
    selectRow(zz::NodeAudioCd, ids.audio);
    for (const int key : {Qt::Key_Delete, Qt::Key_F2, Qt::Key_F10})
        EXPECT_TRUE(commands.ListView1_KeyDown(key)) << key;
    EXPECT_TRUE(commands.ListView1_KeyPress(Qt::Key_Return));
    commands.ListView1_DblClick();
    commands.TreeView1_MouseDown(node(zz::NodeCategory, ids.child));
    EXPECT_FALSE(commands.OLEStartDrag());
    commands.TreeView1_OLEDragDrop(node(zz::NodeCategory, ids.other));
    commands.ListView1_OLEDragDrop(row);
    commands.TreeView1_AfterLabelEdit(album, QStringLiteral("Renamed"));
    commands.ListView1_AfterLabelEdit(row, QStringLiteral("Renamed"));

    EXPECT_EQ(gate.held.size(), 9u);
    for (const auto &[context, command] : gate.held)
        EXPECT_EQ(context, &logic);
    EXPECT_EQ(gate.refused, 5);
    EXPECT_TRUE(box.asked.empty());
    EXPECT_FALSE(editedNode);
    EXPECT_EQ(editedRow, -1);
    EXPECT_EQ(album->text, QStringLiteral("Album"));
    EXPECT_EQ(logic.list().row(row).text, QStringLiteral("Album"));
    EXPECT_EQ(parentOf(ids.child), ids.top);
    EXPECT_EQ(fileHash(path), before);

    // The list's Delete, once the gate lets it through, asks about the
    // medium chosen as the key did.
    box.answer(zz::ResultNo);
    gate.held[4].second();
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_TRUE(box.asked[0].prompt.startsWith(QStringLiteral("Remove Cd"))) << box.asked[0].prompt.toStdString();
    EXPECT_EQ(fileHash(path), before);
}
