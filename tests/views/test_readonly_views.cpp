// A catalogue viewed read-only in both views: browsing works, and none of the
// gestures that change it (the keys for delete, add and rename, dragging a
// medium, typing a note) does anything to the file.

#include "ViewsTestSupport.h"

#include "platform/NodeKeys.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basDatabase.h"
#include "store/classData.h"
#include "views/ExplorerCommands.h"
#include "views/ExplorerLogic.h"
#include "views/StandardLogic.h"
#include "views/frmBrowse2.h"
#include "views/frmBrowseCD.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTreeView>

using namespace zz::views;
using zz::test::MediumSpec;

namespace {

// Fixture for read-only catalogues. Each test starts from a catalogue holding one category and one
// medium with two folders. The file's write bits are removed, and its bytes and modification time
// are snapshotted. Each test must leave both exactly as they were.
class ReadOnlyViews : public zz::test::ViewsTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first, because everything below writes to its catalogue at path.
        ViewsTest::SetUp();
        {
            // The block ends classData before the flush, so the catalogue is complete when it is
            // flushed to disk.
            classData d;
            cat = zz::test::addCategory(d, QStringLiteral("Archive"), 0);
            MediumSpec cd;
            cd.name = QStringLiteral("Disc one");
            cd.category = cat;
            cd.notes = QStringLiteral("first notes");
            // The root folder holds a.txt, and a Docs folder under the root holds b.txt. This
            // gives the explorer a folder to expand and files to list.
            cd.dirs = {{QStringLiteral("\\"), QString(), {{QStringLiteral("a.txt")}}},
                       {QStringLiteral("\\"), QStringLiteral("Docs"), {{QStringLiteral("b.txt")}}}};
            cdId = zz::test::addMedium(d, cd);
        }
        // The flush happens while the file can still be written, so nothing built above is still
        // held back when the write bits go.
        zz::store::CatalogFile::flushAll();
        // Only the read bits of owner and group remain, so the file system refuses writes as well
        // as the program's own flag.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        // The snapshot is taken after the flush and the permission change, and before the flag is
        // set. expectUnchanged compares against this state.
        before = contents();
        modified = QFileInfo(path).lastModified();
        // The flag is set last, so the catalogue above was built as a writable one.
        zz::CatalogReadOnly = true;
    }
    void TearDown() override
    {
        // The flag is cleared before the base teardown, so that teardown and later tests see a
        // writable catalogue again.
        zz::CatalogReadOnly = false;
        ViewsTest::TearDown();
    }
    QByteArray contents() const
    {
        QFile f(path);
        // A file that cannot be opened reads as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void expectUnchanged()
    {
        // The flush first pushes out anything a view queued for writing. A write made despite the
        // flag therefore shows in the bytes or the timestamp.
        zz::store::CatalogFile::flushAll();
        EXPECT_EQ(contents(), before);
        EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    }

    // These are the ids of the category and medium made in SetUp. The tests use them to find their
    // nodes in the explorer's tree.
    int32_t cat = 0, cdId = 0;
    QByteArray before;
    QDateTime modified;
};

TEST_F(ReadOnlyViews, ExplorerBrowsesButItsKeysAndDragChangeNothing)
{
    // The box records every question or error the views raise; the test checks afterwards that it
    // stayed empty.
    zz::test::ScriptedMsgBox box;
    {
        frmBrowse2 w;
        w.resize(700, 400);
        w.show();
        TreeControl &t = w.logic().tree();
        TreeNode *archive = t.find(zz::NodeCategory, cat);
        ASSERT_TRUE(archive);
        TreeNode *disc = t.find(zz::NodeCd, cdId);
        ASSERT_TRUE(disc);
        // The medium's node is made visible and expanded, and its contents are listed, to show
        // browsing still works before the changing gestures are tried.
        t.ensureVisible(disc);
        w.logic().ExpandNode(disc);
        w.logic().FillList(disc);
        EXPECT_GT(w.logic().list().count(), 0);

        // Each gesture is tried on both the category node and the medium node.
        for (TreeNode *n : {archive, disc}) {
            w.TreeView1()->setCurrentIndex(t.indexOf(n));
            w.TreeView1()->setFocus();
            for (Qt::Key key : {Qt::Key_F2, Qt::Key_Delete, Qt::Key_Insert})
                QTest::keyClick(w.TreeView1(), key);
            EXPECT_FALSE(w.TreeView1()->findChild<QLineEdit *>()); // no label editor opened
        }
        EXPECT_TRUE(box.asked.empty()); // no "Remove ..." question, no error
        EXPECT_EQ(t.find(zz::NodeCd, cdId), disc);
        // MouseDown makes the medium the drag's source; OLEStartDrag returning false means no drag
        // begins.
        w.commands().TreeView1_MouseDown(disc);
        EXPECT_FALSE(w.commands().OLEStartDrag());
    }
    // This check runs after the window's scope ends, so anything written while the window closes
    // is also caught.
    expectUnchanged();
}

TEST_F(ReadOnlyViews, StandardViewShowsNotesThatCannotBeEdited)
{
    zz::test::ScriptedMsgBox box;
    {
        // The flag makes the following RefillListCds rebuild the media list.
        zz::lRefillBrowse1 = true;
        frmBrowseCD w;
        w.logic().RefillListCds(0);
        ASSERT_EQ(w.logic().list().count(), 1);
        w.logic().ListView1_Click(0);
        EXPECT_EQ(w.fldNotes()->toPlainText(), QStringLiteral("first notes"));
        EXPECT_TRUE(w.fldNotes()->isReadOnly());
        w.fldNotes()->setPlainText(QStringLiteral("typed")); // as if typed
        // With no pending change, none of the later flush, Delete key or node click has notes to
        // write.
        EXPECT_FALSE(w.logic().NotesChanged);
        w.logic().FlushNotes();
        QTest::keyClick(w.ListView1(), Qt::Key_Delete);
        w.logic().TreeView1_NodeClick(w.logic().tree().firstNode());
    }
    EXPECT_TRUE(box.asked.empty());
    expectUnchanged();
}

// Notes typed in a writable catalogue must still reach that catalogue after the same view switches
// to the read-only one.
TEST_F(ReadOnlyViews, NotesTypedBeforeAReadOnlyCatalogueOpensAreStillWritten)
{
    zz::test::ScriptedMsgBox box;
    const QString other = sandbox.file(QStringLiteral("Other.cd"));
    // A second, writable catalogue in the sandbox becomes current, and its single medium takes the
    // notes.
    zz::CatalogReadOnly = false;
    zz::CatalogPath = other;
    int32_t otherCd = 0;
    {
        classData d;
        MediumSpec cd;
        cd.name = QStringLiteral("Other disc");
        cd.dirs = {{QStringLiteral("\\"), QString()}};
        otherCd = zz::test::addMedium(d, cd);
    }
    {
        zz::lRefillBrowse1 = true;
        frmBrowseCD w;
        w.logic().RefillListCds(0);
        w.logic().ListView1_Click(0);
        w.fldNotes()->setPlainText(QStringLiteral("typed in the other one"));
        // setPlainText marks the notes as changed, the same as typing would.
        ASSERT_TRUE(w.logic().NotesChanged);
        // The read-only catalogue opens in the same view.
        zz::CatalogPath = path;
        zz::CatalogReadOnly = true;
        zz::lRefillBrowse1 = true;
        // This refill runs with the note still pending; the test expects it to leave the read-only
        // flag and path as set.
        w.logic().RefillListCds(0);
        EXPECT_TRUE(zz::CatalogReadOnly);
        EXPECT_EQ(zz::CatalogPath, path);
    }
    EXPECT_TRUE(box.asked.empty());
    // The path and flag point at the other catalogue only while its stored notes are read. They
    // are then put back so expectUnchanged checks the read-only file.
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath = other;
    zz::CatalogReadOnly = false;
    EXPECT_EQ(basDatabase::cmdGetCdInfo(otherCd).Notes, QStringLiteral("typed in the other one"));
    zz::CatalogPath = path;
    zz::CatalogReadOnly = true;
    expectUnchanged();
}

} // namespace
