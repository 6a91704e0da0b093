// The explorer view's input offscreen: F2 and typing rename a category in
// the catalogue, a right click selects the node or row under the pointer and
// pops up its menu, Delete asks before removing.

#include "ViewsTestSupport.h"

#include "platform/MsgBox.h"
#include "platform/NodeKeys.h"
#include "shellbase/PopupMenus.h"
#include "shellbase/ShellGlobals.h"
#include "store/classData.h"
#include "views/ExplorerCommands.h"
#include "views/ExplorerLogic.h"
#include "views/frmBrowse2.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QTreeView>

using namespace zz::views;
using zz::test::MediumSpec;

namespace {

class Menus : public zz::IPopupMenus
{
public:
    Menus() { zz::setPopupMenus(this); }
    ~Menus() override { zz::setPopupMenus(nullptr); }
    void setItemVisible(const QString &item, bool visible) override
    {
        if (visible)
            shownItems << item;
    }
    void popupMenu(const QString &menu, const QPoint &) override { menus << menu; }
    void setItemEnabled(const QString &, bool) override {}
    void setItemChecked(const QString &, bool) override {}
    bool itemChecked(const QString &) const override { return false; }
    QStringList shownItems, menus;
};

class ExplorerWindowCommands : public zz::test::ViewsTest
{
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        classData d;
        cat = zz::test::addCategory(d, QStringLiteral("Archive"), 0);
        MediumSpec cd;
        cd.name = QStringLiteral("Disc one");
        cd.category = cat;
        cd.dirs = {{QStringLiteral("\\"), QString()}, {QStringLiteral("\\"), QStringLiteral("Docs")}};
        cdId = zz::test::addMedium(d, cd);
    }

    void selectNode(frmBrowse2 &w, TreeNode *n)
    {
        w.TreeView1()->setCurrentIndex(w.logic().tree().indexOf(n));
        w.TreeView1()->setFocus();
    }

    int32_t cat = 0, cdId = 0;
};

TEST_F(ExplorerWindowCommands, F2AndTypingRenamesTheCategory)
{
    frmBrowse2 w;
    w.resize(700, 400);
    w.show();
    TreeNode *archive = w.logic().tree().find(zz::NodeCategory, cat);
    selectNode(w, archive);
    QTest::keyClick(w.TreeView1(), Qt::Key_F2);
    auto *editor = w.TreeView1()->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Old photos"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor commits through a queued call
    classData d;
    EXPECT_EQ(d.GetCatGoto(cat).GetCatName(), QStringLiteral("Old photos"));
    EXPECT_EQ(archive->text, QStringLiteral("Old photos"));
}

// Under a dark theme the tree's text turns black over a light picture
// behind its items; the label editor is a field of its own, with the
// theme's light text on its dark field, never black on near-black.
TEST_F(ExplorerWindowCommands, TheLabelEditorKeepsTheThemesFieldColoursWhateverTheTreesText)
{
    const QPalette kept = QApplication::palette();
    QPalette dark = kept;
    dark.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    {
        frmBrowse2 w;
        w.resize(700, 400);
        w.show();
        // As the tree keeps its text readable over a light picture.
        QPalette overPicture = w.TreeView1()->palette();
        overPicture.setColor(QPalette::Text, Qt::black);
        overPicture.setColor(QPalette::WindowText, Qt::black);
        w.TreeView1()->setPalette(overPicture);
        selectNode(w, w.logic().tree().find(zz::NodeCategory, cat));
        QTest::keyClick(w.TreeView1(), Qt::Key_F2);
        auto *editor = w.TreeView1()->findChild<QLineEdit *>();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->palette().color(QPalette::Text), dark.color(QPalette::Text));
        EXPECT_EQ(editor->palette().color(QPalette::Base), dark.color(QPalette::Base));
        QTest::keyClick(editor, Qt::Key_Escape);
    }
    QApplication::setPalette(kept);
}

TEST_F(ExplorerWindowCommands, RightClickSelectsWhatIsUnderThePointerAndShowsItsMenu)
{
    Menus menus;
    zz::test::ScriptedMsgBox box;
    frmBrowse2 w;
    w.resize(700, 400);
    w.show();
    TreeControl &t = w.logic().tree();
    TreeNode *disc = t.find(zz::NodeCd, cdId);
    t.ensureVisible(disc);
    selectNode(w, disc);
    ASSERT_EQ(t.selectedItem(), disc);
    const QRect rootRect = w.TreeView1()->visualRect(t.indexOf(t.firstNode()));
    QTest::mouseClick(w.TreeView1()->viewport(), Qt::RightButton, {}, rootRect.center());
    EXPECT_EQ(t.selectedItem(), t.firstNode());
    EXPECT_EQ(menus.menus, QStringList{QStringLiteral("mnuPopExpTree")});
    EXPECT_TRUE(menus.shownItems.contains(QStringLiteral("popExpCatAdd")));
    EXPECT_FALSE(menus.shownItems.contains(QStringLiteral("popExpCatRemove")));
    EXPECT_TRUE(box.asked.empty());

    // In the list: the root lists its one category; no row is selected yet.
    ASSERT_EQ(w.logic().list().count(), 1);
    ASSERT_LT(w.selectedRow(), 0);
    menus.shownItems.clear();
    QTreeView *list = w.ListView1()->details();
    const QRect rowRect = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rowRect.center());
    EXPECT_EQ(w.selectedRow(), 0);
    EXPECT_EQ(menus.menus, (QStringList{QStringLiteral("mnuPopExpTree"), QStringLiteral("mnuPopExpList")}));
    EXPECT_TRUE(menus.shownItems.contains(QStringLiteral("popExpListCatRemove")));
    EXPECT_TRUE(box.asked.empty());

    selectNode(w, disc);
    box.answer(zz::ResultNo);
    QTest::keyClick(w.TreeView1(), Qt::Key_Delete);
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Remove Cd\r\n[Disc one]"));
    EXPECT_EQ(t.find(zz::NodeCd, cdId), disc);
}

// A drag of the view's kind that this view did not start (another window's
// or another program's, which Qt gives no source) is not taken where it
// enters and moves nothing where it is dropped, whatever medium was last
// pressed in this view.
TEST_F(ExplorerWindowCommands, ADragFromAnotherProgramIsNotTakenAndMovesNothing)
{
    zz::test::ScriptedMsgBox box;
    frmBrowse2 w;
    w.resize(700, 400);
    w.show();
    TreeControl &t = w.logic().tree();
    TreeNode *disc = t.find(zz::NodeCd, cdId);
    t.ensureVisible(disc);
    QWidget *viewport = w.TreeView1()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, w.TreeView1()->visualRect(t.indexOf(disc)).center());
    ASSERT_EQ(t.selectedItem(), disc);
    const QPoint onRoot = w.TreeView1()->visualRect(t.indexOf(t.firstNode())).center();
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-zozivo-explorer-node"), QByteArray());
    QDragEnterEvent enter(onRoot, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(onRoot), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    EXPECT_FALSE(drop.isAccepted());
    classData d;
    EXPECT_EQ(d.GetCdGoto(cdId).GetCdCategory(), cat);
    EXPECT_EQ(t.find(zz::NodeCd, cdId)->parent, t.find(zz::NodeCategory, cat));
    EXPECT_TRUE(box.asked.empty());
}

// In the list, icon and small-icon modes the selected row is known as in
// the details mode: F2 on a row is refused at once, a right click shows the
// row's menu.
TEST_F(ExplorerWindowCommands, TheListModesKnowTheSelectedRow)
{
    Menus menus;
    zz::test::ScriptedMsgBox box;
    frmBrowse2 w;
    w.resize(700, 400);
    w.show();
    selectNode(w, w.logic().tree().find(zz::NodeCd, cdId));
    ASSERT_EQ(w.logic().list().count(), 1); // the Docs folder
    for (const int mode : {0, 1, 2}) {
        w.ListView1()->setView(mode);
        QAbstractItemView *icons = w.ListView1()->icons();
        const QModelIndex docs = icons->model()->index(0, 0);
        QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, icons->visualRect(docs).center());
        ASSERT_EQ(w.selectedRow(), 0) << mode;
        box.asked.clear();
        QTest::keyClick(icons, Qt::Key_F2);
        ASSERT_EQ(box.asked.size(), 1u) << mode;
        EXPECT_EQ(box.asked[0].prompt,
                  QStringLiteral("You can only edit container names, cd names, folder names or the data name"));
        menus.menus.clear();
        QTest::mouseClick(icons->viewport(), Qt::RightButton, {}, icons->visualRect(docs).center());
        EXPECT_EQ(menus.menus, QStringList{QStringLiteral("mnuPopExpList")}) << mode;
        icons->clearSelection();
    }
}

// The keys that open and close the tree's nodes (the keypad's "*", "+" and
// "-", the arrows) leave chosen the node the tree shows chosen, whatever
// nodes they open below it: Delete, F2 and F10 then act on that node, never
// on a folder the keys opened on the way.
TEST_F(ExplorerWindowCommands, KeysThatOpenNodesLeaveTheShownNodeChosenForTheCommands)
{
    zz::test::ScriptedMsgBox box;
    std::vector<std::pair<int16_t, int32_t>> properties;
    zz::views::explorerServices().showProperties = [&](int16_t kind, int32_t id) {
        properties.emplace_back(kind, id);
        return false;
    };
    int32_t deepId = 0;
    {
        classData d;
        MediumSpec deep;
        deep.name = QStringLiteral("Deep");
        deep.category = cat;
        deep.dirs = {{QStringLiteral("\\"), QString()},
                     {QStringLiteral("\\"), QStringLiteral("inner1")},
                     {QStringLiteral("\\inner1\\"), QStringLiteral("inner2")},
                     {QStringLiteral("\\inner1\\inner2\\"), QStringLiteral("inner3")}};
        deepId = zz::test::addMedium(d, deep);
    }
    const struct
    {
        const char *name;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        const char *chosen; // the node the tree shows chosen afterwards
        const char *removal;
    } cases[] = {
        {"keypad *", {{Qt::Key_Asterisk, Qt::KeypadModifier}}, "Deep", "Remove Cd\r\n[Deep]"},
        {"keypad + then *", {{Qt::Key_Plus, Qt::KeypadModifier}, {Qt::Key_Asterisk, Qt::KeypadModifier}}, "Deep",
         "Remove Cd\r\n[Deep]"},
        {"keypad + then -", {{Qt::Key_Plus, Qt::KeypadModifier}, {Qt::Key_Minus, Qt::KeypadModifier}}, "Deep",
         "Remove Cd\r\n[Deep]"},
        {"right twice", {{Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Right, Qt::NoModifier}}, "inner1",
         "Remove The Directory [inner1]"},
        {"right twice, keypad *", {{Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Right, Qt::NoModifier},
                                   {Qt::Key_Asterisk, Qt::KeypadModifier}},
         "inner1", "Remove The Directory [inner1]"},
        {"keypad *, down, left", {{Qt::Key_Asterisk, Qt::KeypadModifier}, {Qt::Key_Down, Qt::NoModifier},
                                  {Qt::Key_Left, Qt::NoModifier}},
         "Deep", "Remove Cd\r\n[Deep]"},
        {"right, keypad *, left", {{Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Asterisk, Qt::KeypadModifier},
                                   {Qt::Key_Left, Qt::NoModifier}},
         "Deep", "Remove Cd\r\n[Deep]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zz::lRefillBrowse2 = true; // a view opened anew
        frmBrowse2 w;
        w.resize(700, 400);
        w.show();
        TreeControl &t = w.logic().tree();
        QTreeView *view = w.TreeView1();
        TreeNode *deep = t.find(zz::NodeCd, deepId);
        ASSERT_TRUE(deep);
        t.ensureVisible(deep);
        selectNode(w, deep);
        ASSERT_EQ(t.selectedItem(), deep);
        for (const auto &[key, modifiers] : c.keys)
            QTest::keyClick(view, Qt::Key(key), modifiers);
        // The node the tree shows chosen (current and highlighted) is the
        // one the commands know as chosen.
        TreeNode *shown = t.nodeOf(view->currentIndex());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text.toStdString(), c.chosen);
        EXPECT_EQ(t.selectedItem(), shown);
        EXPECT_TRUE(view->selectionModel()->isSelected(view->currentIndex()));
        box.answer(zz::ResultNo);
        QTest::keyClick(view, Qt::Key_Delete);
        ASSERT_EQ(box.asked.size(), 1u);
        EXPECT_EQ(box.asked[0].prompt.toStdString(), c.removal);
        box.asked.clear();
        properties.clear();
        QTest::keyClick(view, Qt::Key_F10);
        ASSERT_EQ(properties.size(), 1u);
        EXPECT_EQ(properties[0].second, shown->tag);
        // F2: a medium's name is edited in place, a folder's is refused.
        QTest::keyClick(view, Qt::Key_F2);
        if (shown->kind == zz::NodeDirectory) {
            ASSERT_EQ(box.asked.size(), 1u);
            EXPECT_EQ(box.asked[0].prompt,
                      QStringLiteral("You can only edit container names, cd names, folder names or the data name"));
            box.asked.clear();
        } else {
            auto *editor = view->viewport()->findChild<QLineEdit *>();
            ASSERT_TRUE(editor);
            EXPECT_EQ(editor->text().toStdString(), c.chosen);
            QTest::keyClick(editor, Qt::Key_Escape);
            EXPECT_TRUE(box.asked.empty());
        }
    }
    zz::views::explorerServices().showProperties = nullptr;
}

} // namespace
