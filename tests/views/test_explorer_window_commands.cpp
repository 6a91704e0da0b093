// The explorer view's input offscreen: F2 and typing rename a category in
// the catalogue, a right click selects the node or row under the pointer and
// pops up its menu, Delete asks before removing.

#include "ViewsTestSupport.h"

#include "platform/MsgBox.h"
#include "platform/NodeKeys.h"
#include "shellbase/PopupMenus.h"
#include "store/classData.h"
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

} // namespace
