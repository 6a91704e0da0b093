// The keyed tree and the loading of a medium's directories into it.

#include "ViewsTestSupport.h"

#include "platform/NodeKeys.h"
#include "platform/ZError.h"
#include "store/StoreHost.h"
#include "store/classData.h"
#include "views/ExplorerLogic.h"
#include "views/TreeControl.h"
#include "views/basCommonViews.h"
#include "views/basTreeFunctions.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

using namespace zz::views;
using zz::test::DirSpec;
using zz::test::MediumSpec;

namespace {

// A medium with a nameless root, three levels, "a b" beside "a_b" (whose key
// forms coincide), each with a child, and a folder name holding ":".
MediumSpec awkwardMedium()
{
    MediumSpec m;
    m.name = QStringLiteral("Awkward");
    m.dirs = {
        {QStringLiteral("\\"), QString()},
        {QStringLiteral("\\"), QStringLiteral("Photos")},
        {QStringLiteral("\\Photos\\"), QStringLiteral("2004")},
        {QStringLiteral("\\Photos\\2004\\"), QStringLiteral("Jan")},
        {QStringLiteral("\\"), QStringLiteral("a b")},
        {QStringLiteral("\\a b\\"), QStringLiteral("inner space")},
        {QStringLiteral("\\"), QStringLiteral("a_b")},
        {QStringLiteral("\\a_b\\"), QStringLiteral("inner underscore")},
        {QStringLiteral("\\"), QStringLiteral("C:17 x:y")},
    };
    return m;
}

QStringList childTexts(const TreeNode *n)
{
    QStringList out;
    for (auto &c : n->children)
        out << c->text;
    return out;
}

const TreeNode *childNamed(const TreeNode *n, const QString &text)
{
    for (auto &c : n->children)
        if (c->text == text)
            return c.get();
    return nullptr;
}

class TreeLoading : public zz::test::ViewsTest
{
};

} // namespace

TEST_F(TreeLoading, LoadCdKeysEveryLevelAndKeepsCollidingNamesApart)
{
    int32_t cdId = 0;
    {
        classData d;
        cdId = zz::test::addMedium(d, awkwardMedium());
    }
    TreeControl tree;
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TreeNode *root = tree.add(nullptr, QStringLiteral("R:"), QStringLiteral("Catalogue"), {}, zz::NodeRoot, 0);
    const QString mk = QStringLiteral("R:\\C:%1").arg(cdId);
    TreeNode *medium = tree.add(root, mk, QStringLiteral("Awkward"), {}, zz::NodeCd, cdId);
    medium->sorted = true;
    tree.addPlaceholder(medium);

    basTreeFunctions::LoadCd(tree, medium);

    EXPECT_EQ(tree.selectedItem(), medium); // removing the placeholder selects the medium
    EXPECT_EQ(childTexts(medium),
              (QStringList{QStringLiteral("a b"), QStringLiteral("a_b"), QStringLiteral("C:17 x:y"),
                           QStringLiteral("Photos")}));
    const TreeNode *photos = childNamed(medium, QStringLiteral("Photos"));
    ASSERT_TRUE(photos);
    EXPECT_EQ(photos->key, mk + QStringLiteral("\\D:/Photos"));
    const TreeNode *y2004 = childNamed(photos, QStringLiteral("2004"));
    ASSERT_TRUE(y2004);
    EXPECT_EQ(y2004->key, mk + QStringLiteral("\\D:/Photos/2004"));
    const TreeNode *jan = childNamed(y2004, QStringLiteral("Jan"));
    ASSERT_TRUE(jan);
    EXPECT_EQ(jan->key, mk + QStringLiteral("\\D:/Photos/2004/Jan"));
    EXPECT_EQ(jan->hasForeColor, true);

    // Same key text, both shown, each with its own child.
    const TreeNode *space = childNamed(medium, QStringLiteral("a b"));
    const TreeNode *under = childNamed(medium, QStringLiteral("a_b"));
    ASSERT_TRUE(space && under);
    EXPECT_EQ(space->key, under->key);
    EXPECT_EQ(childTexts(space), QStringList{QStringLiteral("inner space")});
    EXPECT_EQ(childTexts(under), QStringList{QStringLiteral("inner underscore")});
    EXPECT_EQ(space->firstChild()->key, mk + QStringLiteral("\\D:/a_b/inner_space"));
    EXPECT_EQ(under->firstChild()->key, mk + QStringLiteral("\\D:/a_b/inner_underscore"));
    EXPECT_EQ(tree.item(mk + QStringLiteral("\\D:/Photos/2004/Jan")), jan);
    EXPECT_EQ(tree.find(zz::NodeDirectory, under->tag), under);

    // A name with ":" stays a directory, and does not pass for a medium id.
    const TreeNode *colon = childNamed(medium, QStringLiteral("C:17 x:y"));
    ASSERT_TRUE(colon);
    EXPECT_EQ(basCommon::GetTreeNodeType(colon), zz::NodeDirectory);
    EXPECT_EQ(ExplorerLogic::GetCdNumberFromPath(colon->key), cdId);

    // Loaded: a second call reads nothing and changes nothing.
    const int before = tree.count();
    zz::CatalogPath = sandbox.file(QStringLiteral("missing.cd"));
    basTreeFunctions::LoadCd(tree, medium);
    EXPECT_EQ(tree.count(), before);
}

// A folder name holding "\\" gives the same full name as a folder two
// levels down; the first keeps it, and children of that name go below it.
TEST_F(TreeLoading, LoadCdGivesAFullNameToTheFirstFolderThatHasIt)
{
    MediumSpec m;
    m.name = QStringLiteral("Slashes");
    m.dirs = {
        {QStringLiteral("\\"), QString()},
        {QStringLiteral("\\"), QStringLiteral("x")},
        {QStringLiteral("\\x\\"), QStringLiteral("a\\b")},
        {QStringLiteral("\\x\\"), QStringLiteral("a")},
        {QStringLiteral("\\x\\a\\"), QStringLiteral("b")},
        {QStringLiteral("\\x\\a\\b\\"), QStringLiteral("c")},
        {QStringLiteral("\\x\\a\\"), QStringLiteral("d")},
    };
    int32_t cdId = 0;
    {
        classData d;
        cdId = zz::test::addMedium(d, m);
    }
    TreeControl tree;
    TreeNode *medium = tree.add(nullptr, QStringLiteral("R:\\C:%1").arg(cdId), QStringLiteral("m"), {},
                                zz::NodeCd, cdId);
    basTreeFunctions::LoadCd(tree, medium);
    const TreeNode *x = childNamed(medium, QStringLiteral("x"));
    ASSERT_TRUE(x);
    const TreeNode *slashed = childNamed(x, QStringLiteral("a\\b"));
    const TreeNode *a = childNamed(x, QStringLiteral("a"));
    ASSERT_TRUE(slashed && a);
    EXPECT_EQ(childTexts(slashed), QStringList{QStringLiteral("c")});
    EXPECT_EQ(childTexts(a), (QStringList{QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_EQ(slashed->key, medium->key + QStringLiteral("\\D:/x/a/b"));
    EXPECT_EQ(slashed->firstChild()->key, medium->key + QStringLiteral("\\D:/x/a/b/c"));
    EXPECT_EQ(childNamed(a, QStringLiteral("d"))->key, medium->key + QStringLiteral("\\D:/x/a/d"));
}

TEST_F(TreeLoading, LoadCdOnANodeWithoutChildrenLoadsAndSelectsNothing)
{
    int32_t cdId = 0;
    {
        classData d;
        cdId = zz::test::addMedium(d, awkwardMedium());
    }
    TreeControl tree;
    TreeNode *medium = tree.add(nullptr, QStringLiteral("R:\\C:%1").arg(cdId), QStringLiteral("m"), {},
                                zz::NodeCd, cdId);
    basTreeFunctions::LoadCd(tree, medium);
    EXPECT_EQ(medium->childCount(), 4);
    EXPECT_EQ(tree.selectedItem(), nullptr);
}

TEST_F(TreeLoading, LoadNodeProcessFillsTheWorkTreeWithPlainKeys)
{
    int32_t cdId = 0, folderId = 0;
    {
        classData d;
        cdId = zz::test::addMedium(d, awkwardMedium());
        // A folder medium whose first record carries the folder's name.
        MediumSpec f;
        f.name = QStringLiteral("Trip folder");
        f.mediaType = 3;
        f.dirs = {{QString(), QStringLiteral("Trip")}, {QStringLiteral("\\Trip\\"), QStringLiteral("Day1")}};
        folderId = zz::test::addMedium(d, f);
    }
    struct Case
    {
        int32_t id;
        QString child;       // a node expected directly below the work root
        QString grandChild;  // and one below it
        QString grandKey;
    };
    const Case cases[] = {
        {cdId, QStringLiteral("Photos"), QStringLiteral("2004"), QStringLiteral("D:PrintRoot\\/Photos/2004")},
        {folderId, QStringLiteral("Trip"), QStringLiteral("Day1"), QStringLiteral("D:PrintRoot\\/Trip/Day1")},
    };
    for (const Case &c : cases) {
        TreeControl tree;
        TreeNode *root = tree.add(nullptr, QStringLiteral("D:PrintRoot"), QString());
        basTreeFunctions::LoadNodeProcess(tree, root, c.id, true, true, true);
        const TreeNode *child = childNamed(root, c.child);
        ASSERT_TRUE(child) << c.child.toStdString();
        const TreeNode *grand = childNamed(child, c.grandChild);
        ASSERT_TRUE(grand);
        EXPECT_EQ(grand->key, c.grandKey);
        EXPECT_EQ(grand->kind, zz::NodeDirectory);
        classData d;
        EXPECT_EQ(root->text, d.GetCdGoto(c.id).GetCdName(false));
        EXPECT_EQ(root->tag, d.GetCdGoto(c.id).GetDirFirst().GetDirId());
    }
}

TEST_F(TreeLoading, CdNumberFromKeyParts)
{
    const struct
    {
        const char *key;
        int32_t id;
    } cases[] = {
        {"R:\\T:4\\C:17\\D:/Photos", 17},
        {"R:\\c:5", 5},
        {"R:\\A:9", 9},
        {"R:\\T:3\\L:12\\D:/x", 0},
        {"R:\\L:12\\D:/C:99", 0}, // a folder named "C:99" inside a folder medium
        {"R:\\T:3", 0},
        {"R:", 0},
        {"R:\\C:x1", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExplorerLogic::GetCdNumberFromPath(QString::fromLatin1(c.key)), c.id) << c.key;
}

TEST(TreeControlTest, SortedChildrenReparentingAndItsRefusal)
{
    TreeControl tree;
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TreeNode *root = tree.add(nullptr, QStringLiteral("R:"), QStringLiteral("root"), {}, zz::NodeRoot, 0);
    root->sorted = true;
    TreeNode *b = tree.add(root, QStringLiteral("R:\\T:2"), QStringLiteral("beta"), {}, zz::NodeCategory, 2);
    TreeNode *a = tree.add(root, QStringLiteral("R:\\T:1"), QStringLiteral("Alpha"), {}, zz::NodeCategory, 1);
    b->sorted = true;
    TreeNode *cd = tree.add(b, QStringLiteral("R:\\T:2\\C:7"), QStringLiteral("disc"), {}, zz::NodeCd, 7);
    EXPECT_EQ(childTexts(root), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")}));

    // Moving a category below its own medium is refused.
    try {
        tree.setParent(b, cd);
        FAIL() << "no error";
    } catch (const zz::ZError &e) {
        EXPECT_EQ(e.number(), 35614);
    }
    // The medium moves to the other category and is still found by id,
    // also after its key is rewritten.
    tree.setParent(cd, a);
    tree.setKey(cd, QStringLiteral("R:\\T:1\\C:7"));
    EXPECT_EQ(tree.find(zz::NodeCd, 7), cd);
    EXPECT_EQ(cd->parent, a);
    EXPECT_EQ(tree.item(QStringLiteral("R:\\T:1\\C:7")), cd);
    EXPECT_EQ(tree.item(QStringLiteral("R:\\T:2\\C:7")), nullptr);

    tree.setSelected(cd);
    EXPECT_TRUE(basCommon::SelectParentNode(tree));
    EXPECT_EQ(tree.selectedItem(), a);
    EXPECT_TRUE(basCommon::SelectParentNode(tree));
    EXPECT_FALSE(basCommon::SelectParentNode(tree)); // the root has no parent to go to

    EXPECT_THROW(tree.add(QStringLiteral("R:\\T:99"), QStringLiteral("x"), QStringLiteral("x")), zz::ZError);
}

// A key made from the parent's when asked has the value a held one would,
// at any depth, and keeps it when the text, parent or parent's key it is
// made from changes.
TEST(TreeControlTest, MadeKeysKeepTheirValuesThroughRenameMoveAndReKey)
{
    TreeControl tree;
    TreeNode *top = tree.add(nullptr, QStringLiteral("D:"), QStringLiteral("top"), {}, zz::NodeDirectory, 1);
    TreeNode *a = tree.addPathChild(top, QStringLiteral("a b\\c"), {}, zz::NodeDirectory, 2);
    TreeNode *b = tree.addPathChild(a, QStringLiteral("x"), {}, zz::NodeDirectory, 3);
    TreeNode *held = tree.addPlaceholder(b);
    TreeNode *sibling = tree.addPathChild(a, QStringLiteral("y z"), {}, zz::NodeDirectory, 5);
    TreeNode *below = tree.addPathChild(sibling, QStringLiteral("w"), {}, zz::NodeDirectory, 6);
    EXPECT_EQ(a->key, QStringLiteral("D:/a_b/c"));
    EXPECT_EQ(held->key, QStringLiteral("D:/a_b/c/x..."));
    EXPECT_TRUE(basTreeFunctions::isNotLoaded(b));
    EXPECT_EQ(tree.item(QStringLiteral("D:/a_b/c/x")), b);
    EXPECT_EQ(tree.item(QStringLiteral("D:/a_b/c/x...")), nullptr); // placeholders are not indexed

    tree.setText(b, QStringLiteral("renamed"));
    EXPECT_EQ(b->key, QStringLiteral("D:/a_b/c/x"));
    EXPECT_EQ(held->key, QStringLiteral("D:/a_b/c/x..."));
    tree.setKey(a, QStringLiteral("K"));
    EXPECT_EQ(b->key, QStringLiteral("D:/a_b/c/x"));
    EXPECT_EQ(tree.item(QStringLiteral("D:/a_b/c/x")), b);
    EXPECT_EQ(tree.item(QStringLiteral("K")), a);
    EXPECT_EQ(sibling->key, QStringLiteral("D:/a_b/c/y_z"));
    EXPECT_EQ(below->key, QStringLiteral("D:/a_b/c/y_z/w"));
    TreeNode *c = tree.addPathChild(a, QStringLiteral("n"), {}, zz::NodeDirectory, 4);
    EXPECT_EQ(c->key, QStringLiteral("K/n"));
    tree.setParent(c, top);
    EXPECT_EQ(c->key, QStringLiteral("K/n"));
    EXPECT_EQ(tree.item(QStringLiteral("K/n")), c);

    // Deeper than the made key's first run of levels.
    TreeNode *deep = top;
    QString want = QStringLiteral("D:");
    for (int i = 0; i < 100; ++i) {
        deep = tree.addPathChild(deep, QString::number(i % 10), {}, zz::NodeDirectory, 100 + i);
        want += u'/' + QString::number(i % 10);
    }
    EXPECT_EQ(deep->key, want);
    EXPECT_EQ(tree.addPlaceholder(deep)->key, want + QStringLiteral("..."));
    EXPECT_EQ(tree.item(want), deep);
}

// A bulk change ends however its scope is left: an error in the middle of a
// rebuild gives one reset and leaves the tree signalling node by node again.
TEST(TreeControlTest, BulkScopeEndsItsResetWhenLeftByAnError)
{
    TreeControl tree;
    TreeNode *top = tree.add(nullptr, QStringLiteral("D:"), QStringLiteral("top"), {}, zz::NodeDirectory, 1);
    QSignalSpy begun(&tree, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy ended(&tree, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    try {
        const TreeControl::Bulk bulk(tree);
        tree.add(top, QStringLiteral("D:/a"), QStringLiteral("a"), {}, zz::NodeDirectory, 2);
        throw zz::ZError(35601, QStringLiteral("Element not found"));
    } catch (const zz::ZError &) {
    }
    EXPECT_EQ(begun.count(), 1);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    tree.add(top, QStringLiteral("D:/b"), QStringLiteral("b"), {}, zz::NodeDirectory, 3);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(top->childCount(), 2);
}

// Keys are indexed on the first look-up; what a look-up finds is what
// indexing every node as it was added would give, through removals and
// re-keying in between.
TEST(TreeControlTest, KeyLookUpsFindWhatIndexingEachAddedNodeWouldGive)
{
    TreeControl tree;
    const QString k = QStringLiteral("D:/a_b"), k2 = QStringLiteral("D:/c");
    TreeNode *top = tree.add(nullptr, QStringLiteral("D:"), QStringLiteral("top"), {}, zz::NodeDirectory, 1);
    tree.beginBulk();
    TreeNode *a = tree.add(top, k, QStringLiteral("a b"), {}, zz::NodeDirectory, 2);
    TreeNode *b = tree.add(top, k, QStringLiteral("a_b"), {}, zz::NodeDirectory, 3);
    TreeNode *c = tree.add(top, k2, QStringLiteral("c"), {}, zz::NodeDirectory, 4);
    TreeNode *held = tree.addPlaceholder(c);
    tree.endBulk();
    // The first node with a key keeps it; removing it leaves the key to no
    // one, not to the later node that shares it.
    tree.remove(held);
    tree.remove(a);
    EXPECT_EQ(tree.item(k), nullptr);
    EXPECT_EQ(tree.item(k2), c);
    EXPECT_EQ(tree.find(zz::NodeDirectory, 3), b);
    // A node added later takes the free key; a node re-keyed onto a taken
    // key is not found by it, nor by its old one.
    TreeNode *d = tree.add(top, k, QStringLiteral("d"), {}, zz::NodeDirectory, 5);
    tree.setKey(c, k);
    EXPECT_EQ(tree.item(k), d);
    EXPECT_EQ(tree.item(k2), nullptr);
    EXPECT_EQ(tree.item(QStringLiteral("D:")), top);
    // Nodes added after a look-up are found too, and clearing forgets all.
    TreeNode *e = tree.add(top, QStringLiteral("D:/e"), QStringLiteral("e"), {}, zz::NodeDirectory, 6);
    EXPECT_EQ(tree.item(QStringLiteral("D:/e")), e);
    tree.clear();
    EXPECT_EQ(tree.item(k), nullptr);
    EXPECT_EQ(tree.count(), 0);
    EXPECT_EQ(tree.nodeByIndex(1), nullptr);
}

// Nodes live in blocks the control keeps: a node stays where it was made
// while thousands more are added, a removed subtree's room goes to new
// nodes, and a cleared tree fills again from nothing.
TEST(TreeControlTest, NodesStayWholeThroughGrowthRemovalAndRefill)
{
    TreeControl tree;
    for (int round = 0; round < 2; ++round) {
        TreeNode *top = tree.add(nullptr, QStringLiteral("D:"), QStringLiteral("top"), {}, zz::NodeDirectory, 1);
        std::vector<TreeNode *> made;
        for (int i = 0; i < 5000; ++i) {
            TreeNode *parent = i < 10 ? top : made[size_t(i % 10)];
            made.push_back(tree.add(parent, QStringLiteral("D:/%1").arg(i), QString::number(i), {},
                                    zz::NodeDirectory, i + 2));
        }
        tree.remove(made[3]); // with its 499 children
        std::vector<TreeNode *> later;
        for (int i = 0; i < 600; ++i)
            later.push_back(tree.add(top, QStringLiteral("E:/%1").arg(i), QStringLiteral("e%1").arg(i), {},
                                     zz::NodeDirectory, 10000 + i));
        EXPECT_EQ(tree.count(), 1 + 5000 - 500 + 600);
        for (int i = 0; i < 5000; ++i) {
            if (i % 10 == 3) {
                EXPECT_EQ(tree.find(zz::NodeDirectory, i + 2), nullptr);
                continue;
            }
            const TreeNode *n = made[size_t(i)];
            ASSERT_EQ(tree.find(zz::NodeDirectory, i + 2), n);
            EXPECT_EQ(n->text, QString::number(i));
            EXPECT_EQ(n->key, QStringLiteral("D:/%1").arg(i));
            EXPECT_EQ(n->parent, i < 10 ? top : made[size_t(i % 10)]);
        }
        for (int i = 0; i < 600; ++i) {
            EXPECT_EQ(later[size_t(i)]->text, QStringLiteral("e%1").arg(i));
            EXPECT_EQ(later[size_t(i)]->parent, top);
        }
        EXPECT_EQ(top->childCount(), 9 + 600);
        tree.clear();
        EXPECT_EQ(tree.count(), 0);
        EXPECT_EQ(tree.firstNode(), nullptr);
    }
}
