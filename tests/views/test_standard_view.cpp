// The standard view: its media list, a medium's tree, the details panel and
// the notes the user types there; and the zip viewer's folders and entries.

#include "ViewsTestSupport.h"

#include "platform/MsgBox.h"
#include "platform/NodeKeys.h"
#include "platform/OleTypes.h"
#include "platform/Settings.h"
#include "platform/ShownText.h"
#include "services/ImageSupport.h"
#include "shellbase/CommandState.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/basCommonText.h"
#include "store/CatalogFile.h"
#include "store/ExtraParts.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/basDatabase.h"
#include "store/classData.h"
#include "views/StandardLogic.h"
#include "views/ZipViewerLogic.h"
#include "views/frmBrowse2.h"
#include "views/frmBrowseCD.h"
#include "views/frmZipViewer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTreeView>

using namespace zz::views;
using zz::test::DirSpec;
using zz::test::FileSpec;
using zz::test::MediumSpec;

namespace {

// Holds the ids buildCatalogue returns, so tests can find each medium's row and nodes.
struct Ids
{
    int32_t music = 0, beta = 0, alpha = 0, gamma = 0;
};

// "Beta": a data CD in category "Music" with a folder tree; "Alpha": an audio
// CD without category, two-line notes; "Gamma": a folder with files in its
// root only.
Ids buildCatalogue()
{
    // One classData serves the whole build, and every medium below is added through it.
    classData d;
    Ids ids;
    ids.music = zz::test::addCategory(d, QStringLiteral("Music"), 0);
    MediumSpec beta;
    beta.name = QStringLiteral("Beta");
    beta.category = ids.music;
    beta.totalSize = 123456;
    beta.label = QStringLiteral("BETA_DISC");
    // The folders "a b" and "a_b" differ in a single character. "_" lies between "Z" and "a" in
    // ASCII, while " " comes before both. Each has a child, so a tree test can check that neither
    // folder absorbs the other's content.
    beta.dirs = {
        {QStringLiteral("\\"), QString(), {{QStringLiteral("readme.txt"), 10, 45000, 32, QStringLiteral("root file")}}},
        {QStringLiteral("\\"), QStringLiteral("Photos"), {{QStringLiteral("a.jpg"), 2048, 45001.25, 33}}, 2048, 45002},
        {QStringLiteral("\\Photos\\"), QStringLiteral("2004")},
        {QStringLiteral("\\"), QStringLiteral("a b"), {{QStringLiteral("space.txt"), 1}}},
        {QStringLiteral("\\a b\\"), QStringLiteral("inner space")},
        {QStringLiteral("\\"), QStringLiteral("a_b"), {{QStringLiteral("under.txt"), 1}}},
        {QStringLiteral("\\a_b\\"), QStringLiteral("inner underscore")},
    };
    ids.beta = zz::test::addMedium(d, beta);

    MediumSpec alpha;
    alpha.name = QStringLiteral("Alpha");
    alpha.mediaType = 105;
    alpha.notes = QStringLiteral("line one\r\nline two");
    // These extra parts feed the audio details: 42:10 shows as "42:10 minutes" with the caption
    // Time, 1999 as Year, and The Band in the attribute field.
    basCommon::PutExtraPart(alpha.extra, epAudioTotalTime, QStringLiteral("42:10"));
    basCommon::PutExtraPart(alpha.extra, epAudioYear, QStringLiteral("1999"));
    basCommon::PutExtraPart(alpha.extra, epAudioArtist, QStringLiteral("The Band"));
    // The sixth field, "3:45", is the track's length. It appears in the tree as "Track01.cda
    // [3:45]" and in the details as "3:45 minutes".
    FileSpec track{QStringLiteral("Track01.cda"), 0, 0, 32, {}, QStringLiteral("3:45")};
    basCommon::PutExtraPart(track.extra, epTrackNumber, QStringLiteral("1"));
    alpha.dirs = {{QStringLiteral("\\"), QString(), {track}}};
    ids.alpha = zz::test::addMedium(d, alpha);

    MediumSpec gamma;
    gamma.name = QStringLiteral("Gamma");
    gamma.mediaType = 3;
    FileSpec zip{QStringLiteral("pack.zip"), 500};
    // The folders "a", "A", "ab" and "a\\b" are neighbours by case, by prefix and by nesting. The
    // zip viewer's filter must list for "a" only mid.txt.
    zip.zipEntries = {{QString(), QStringLiteral("top.txt")},
                      {QStringLiteral("a\\b"), QStringLiteral("deep.txt")},
                      {QStringLiteral("a"), QStringLiteral("mid.txt")},
                      {QStringLiteral("A"), QStringLiteral("upper.txt")},
                      {QStringLiteral("ab"), QStringLiteral("other.txt")}};
    gamma.dirs = {{QStringLiteral("\\"), QString(), {zip, {QStringLiteral("z.txt"), 5}}}};
    ids.gamma = zz::test::addMedium(d, gamma);
    return ids;
}

// Searches the list row by row for the tag equal to cdId. It returns -1 when no row matches, which
// tests use to show a medium was removed.
int rowOf(StandardLogic &v, int32_t cdId)
{
    for (int i = 0; i < v.list().count(); ++i)
        if (v.list().row(i).tag == cdId)
            return i;
    return -1;
}

// Looks only at direct children, by their shown text, and returns the first match or nullptr.
const TreeNode *childNamed(const TreeNode *n, const QString &text)
{
    for (auto &c : n->children)
        if (c->text == text)
            return c.get();
    return nullptr;
}

// Fixture for the standard view. It writes the three-media catalogue to disk and raises the refill
// flag, so the first RefillListCds in each test rebuilds from the file.
class StandardView : public zz::test::ViewsTest
{
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ids = buildCatalogue();
        zz::store::CatalogFile::flushAll();
        zz::lRefillBrowse1 = true;
    }
    Ids ids;
};

} // namespace

TEST_F(StandardView, MediaListColumnsRowsAndSorting)
{
    StandardLogic v;
    // The tester checks the model's consistency on every change the refill makes and fails the
    // test through QtTest.
    QAbstractItemModelTester tester(&v.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    v.RefillListCds(0);
    // The refill clears the flag it acted on, so a second call without the flag leaves the list
    // alone, as the end of this test shows.
    EXPECT_FALSE(zz::lRefillBrowse1);
    ASSERT_EQ(v.list().count(), 3);
    ASSERT_EQ(v.list().columnCount(), 10);
    const QStringList captions = {"CD Title", "Notes", "Scan Date", "Total Size", "Free Space",
                                  "System Label", "Category", "Base Path", "Media Type", "Internal Date"};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(v.list().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), captions[c]);
    // Base Path, Media Type and Internal Date (indices 7 to 9) start at zero width. They stay in
    // the model for sorting but are not seen.
    for (int c = 7; c < 10; ++c)
        EXPECT_EQ(v.list().columns()[size_t(c)].width, 0) << c;

    // Sorted by title at load; the first row's medium is in the tree.
    EXPECT_EQ(v.list().cellText(0, 0), "Alpha");
    // Alpha comes before Beta by title, and the row loaded first is also the medium whose tree is
    // shown.
    EXPECT_EQ(v.list().cellText(1, 0), "Beta");
    EXPECT_EQ(v.selectedCdId(), ids.alpha);
    EXPECT_EQ(v.tree().firstNode()->text, "Alpha");

    const int a = rowOf(v, ids.alpha), b = rowOf(v, ids.beta);
    struct Case
    {
        int row, column;
        QString text;
    } cases[] = {
        {a, StandardLogic::ColTotalSize, "   "},
        {a, StandardLogic::ColFreeSpace, "   "},
        {a, StandardLogic::ColCategory, " "},
        {a, StandardLogic::ColNotes,
         QStringLiteral("line one") + QChar(zz::kLineBreakMark) + QStringLiteral("line two")},
        {a, StandardLogic::ColMediaType, "5"},
        {b, StandardLogic::ColCategory, "Music"},
        {b, StandardLogic::ColTotalSize, basCommon::formatSize(123456)},
        {b, StandardLogic::ColInternalDate, "20230315"},
        {b, StandardLogic::ColBasePath, "/media/cdrom"},
        {b, StandardLogic::ColLabel, "BETA_DISC"},
        {a, StandardLogic::ColLabel, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(v.list().cellText(c.row, c.column), c.text) << c.row << "," << c.column;
    // The key's prefix depends on the medium's kind ("A:" for audio Alpha, "C:" for Beta),
    // followed by the id in decimal.
    EXPECT_EQ(v.list().rowKey(a), "A:" + QString::number(ids.alpha));
    EXPECT_EQ(v.list().rowKey(b), "C:" + QString::number(ids.beta));
    // Found by those keys and no others: prefix and number as written.
    EXPECT_EQ(v.list().findKey("A:" + QString::number(ids.alpha)), a);
    EXPECT_EQ(v.list().findKey("C:" + QString::number(ids.beta)), b);
    // findKey compares whole strings. The wrong prefix, a leading zero, a plus sign, a space on
    // either side, the bare prefix and the empty text all miss.
    for (const QString &other : {"C:" + QString::number(ids.alpha), "L:" + QString::number(ids.beta),
                                 "C:0" + QString::number(ids.beta), "C:+" + QString::number(ids.beta),
                                 " C:" + QString::number(ids.beta), "C:" + QString::number(ids.beta) + " ",
                                 QStringLiteral("C:"), QString()})
        EXPECT_EQ(v.list().findKey(other), -1) << other.toStdString();

    // A refreshed audio row shows its sizes.
    v.RefreshListRow();
    // After RefreshListRow, the audio row shows formatSize(0) where the load had left blanks.
    EXPECT_EQ(v.list().cellText(rowOf(v, ids.alpha), StandardLogic::ColTotalSize), basCommon::formatSize(0));

    // "Scan Date" sorts through the hidden date; again reverses; another
    // column starts ascending.
    v.ListView1_ColumnClick(3);
    EXPECT_EQ(v.list().sortKey(), StandardLogic::ColInternalDate);
    EXPECT_EQ(v.list().headerIconColumn(), 2);
    EXPECT_EQ(v.list().headerIcon(), "ascending");
    v.ListView1_ColumnClick(3);
    EXPECT_EQ(v.list().headerIcon(), "descending");
    v.ListView1_ColumnClick(1);
    EXPECT_EQ(v.list().sortKey(), 0);
    EXPECT_EQ(v.list().headerIcon(), "ascending");
    // A second click on Title reverses the order, so Gamma comes first. The chosen medium stays
    // Alpha even though its row moved.
    v.ListView1_ColumnClick(1);
    EXPECT_EQ(v.list().cellText(0, 0), "Gamma");
    EXPECT_EQ(v.selectedCdId(), ids.alpha) << "the selection follows its medium";

    // With the flag clear nothing is rebuilt.
    v.list().row(0).text = QStringLiteral("untouched");
    v.RefillListCds(0);
    EXPECT_EQ(v.list().cellText(0, 0), "untouched");
}

TEST_F(StandardView, EmptyCatalogueGivesEmptyListAndTree)
{
    // The good catalogue is flushed before the path moves, so nothing pending lands in the new
    // file.
    zz::store::CatalogFile::flushAll();
    // The catalogue path names a file that was never written.
    zz::CatalogPath = sandbox.file(QStringLiteral("Empty.cd"));
    zz::lRefillBrowse1 = true;
    StandardLogic v;
    v.RefillListCds(0);
    EXPECT_EQ(v.list().count(), 0);
    EXPECT_EQ(v.tree().count(), 0);
}

// A refill takes the catalogue's font; a catalogue that cannot be read
// empties the list, hides the views, tells the menus and says why in a
// plain box, fonts untouched.
TEST_F(StandardView, AnUnreadableCatalogueEmptiesTheListAndHidesTheViews)
{
    StandardLogic v;
    int fontResets = 0;
    bool hidden = false;
    // The hooks count font resets and note whether the views were hidden; the first, good refill
    // resets fonts once and hides nothing.
    v.hooks.resetFonts = [&] { ++fontResets; };
    v.hooks.hideViews = [&] { hidden = true; };
    v.RefillListCds(0);
    EXPECT_EQ(v.list().count(), 3);
    EXPECT_EQ(fontResets, 1);
    EXPECT_FALSE(hidden);

    zz::store::CatalogFile::flushAll();
    zz::CatalogPath = sandbox.file(QStringLiteral("not-a-catalogue.cd"));
    {
        QFile f(zz::CatalogPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("garbage, not a catalogue at all");
    }
    // The box is made only after the good refill, so it records just the error from the damaged
    // file.
    zz::test::ScriptedMsgBox box;
    zz::lRefillBrowse1 = true;
    v.RefillListCds(0);
    EXPECT_EQ(v.list().count(), 0);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(fontResets, 1);
    // The command state goes to StateNoCatalog, so the menus treat the program as having no
    // catalogue open.
    EXPECT_EQ(zz::currentCommandState(), zz::StateNoCatalog);
    // Said once in a plain box, in the store's words.
    ASSERT_EQ(box.asked.size(), 1u);
    // The prompt names the damaged file's path and the place the read stopped.
    EXPECT_EQ(box.asked[0].prompt,
              QStringLiteral("The catalog file %1 is damaged: it ends inside its header").arg(zz::CatalogPath))
        << box.asked[0].prompt.toStdString();
}

TEST_F(StandardView, MediumTreeLoadsDirectoriesAndFilesOnOpening)
{
    StandardLogic v;
    QAbstractItemModelTester tester(&v.tree(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    v.RefillListCds(0);
    // Clicking Beta's row loads its tree, with the medium as the bold top node.
    v.ListView1_Click(rowOf(v, ids.beta));
    const TreeNode *top = v.tree().firstNode();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->text, "Beta");
    EXPECT_TRUE(top->bold);
    // The root's files at once; a folder's behind its placeholder.
    ASSERT_TRUE(childNamed(top, "readme.txt"));
    const TreeNode *photos = childNamed(top, "Photos");
    ASSERT_TRUE(photos);
    EXPECT_TRUE(childNamed(photos, "2004"));
    // The "..." child is the placeholder for Photos' files, which are not loaded yet; the 2004
    // subfolder is already there.
    EXPECT_TRUE(childNamed(photos, "..."));
    EXPECT_EQ(v.tree().selectedItem(), photos) << "the second node is selected";

    // "a b" and "a_b" both appear, each with its own child.
    const TreeNode *space = childNamed(top, "a b");
    const TreeNode *under = childNamed(top, "a_b");
    ASSERT_TRUE(space);
    ASSERT_TRUE(under);
    EXPECT_TRUE(childNamed(space, "inner space"));
    EXPECT_TRUE(childNamed(under, "inner underscore"));

    // Expanding twice adds the files once.
    TreeNode *p = const_cast<TreeNode *>(photos);
    // The second ExpandNode must find the files already loaded: Photos then holds exactly one
    // file, a.jpg, and the placeholder is gone.
    v.ExpandNode(p);
    v.ExpandNode(p);
    int files = 0;
    for (auto &c : p->children)
        files += c->kind == zz::NodeFile ? 1 : 0;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(childNamed(p, "..."));
    // A click on a folder that was never expanded also loads its files.
    v.TreeView1_NodeClick(const_cast<TreeNode *>(under));
    EXPECT_TRUE(childNamed(under, "under.txt"));

    // An audio CD's track reads "name  [len]".
    v.ListView1_Click(rowOf(v, ids.alpha));
    ASSERT_TRUE(v.tree().firstNode());
    // The track's length follows its name after two spaces, in brackets.
    EXPECT_TRUE(childNamed(v.tree().firstNode(), "Track01.cda  [3:45]"));
    EXPECT_EQ(v.tree().selectedItem()->text, "Track01.cda  [3:45]") << "the first file is selected";
}

TEST_F(StandardView, DetailsPanelPerKind)
{
    StandardLogic v;
    v.RefillListCds(0);
    // addMedium returns only the medium's id, so the folder, file and track ids are read back from
    // the store.
    int32_t photosDir = 0, jpg = 0, track = 0;
    {
        classData d;
        // This walks Beta's folders until Photos and takes that folder's first file, a.jpg.
        for (classDir &dir = d.GetCdGoto(ids.beta).GetDirFirst(); !d.GetCdGoto(ids.beta).GetDirEof(); dir.MoveNext())
            if (dir.GetDirName() == "Photos") {
                photosDir = dir.GetDirId();
                jpg = dir.GetFileFirst().GetFileId();
                break;
            }
        track = d.GetCdGoto(ids.alpha).GetDirFirst().GetFileFirst().GetFileId();
    }
    struct Case
    {
        int32_t selectCd;
        int16_t kind;
        int32_t id;
        QString name, size, date, attr, sizeCaption, dateCaption;
    } cases[] = {
        {ids.beta, zz::NodeCd, ids.beta, "Beta", "123,456", ListControl::generalDate(45000.5),
         basCommon::FormatAttr(0), "Size", "Date"},
        {ids.alpha, zz::NodeAudioCd, ids.alpha, "Alpha", "42:10 minutes", "1999", "The Band", "Time", "Year"},
        {ids.beta, zz::NodeDirectory, photosDir, "Photos", "2,048", ListControl::generalDate(45002),
         basCommon::FormatAttr(16), "Size", "Date"},
        {ids.beta, zz::NodeFile, jpg, "a.jpg", "2,048", ListControl::generalDate(45001.25),
         basCommon::FormatAttr(33), "Size", "Date"},
        // A track keeps the attribute text shown before it.
        {ids.alpha, zz::NodeFile, track, "Track01.cda", "3:45 minutes", "1", "kept", "Time", "#"},
    };
    for (const Case &c : cases) {
        v.ListView1_Click(rowOf(v, c.selectCd));
        // attr is preset to "kept" before each case. Every kind overwrites it except the track,
        // whose expected attribute is "kept".
        v.details.attr = QStringLiteral("kept");
        v.ShowNodeContents(c.kind, c.id);
        const auto &d = v.details;
        EXPECT_EQ(d.name, c.name) << c.kind;
        // Group separators are removed on both sides, so "123,456" and a locale's "123.456" both
        // compare as "123456".
        EXPECT_EQ(QString(d.size).remove(QLocale::system().groupSeparator()), QString(c.size).remove(',')) << c.kind;
        EXPECT_EQ(d.date, c.date) << c.kind;
        EXPECT_EQ(d.attr, c.attr) << c.kind;
        EXPECT_EQ(d.sizeCaption, c.sizeCaption) << c.kind;
        EXPECT_EQ(d.dateCaption, c.dateCaption) << c.kind;
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.notesId, c.id);
        // Showing a node loads its notes without marking them as changed.
        EXPECT_FALSE(v.NotesChanged);
    }
}

namespace {
// Reads a node's stored notes from the given catalogue. It first flushes what views wrote, points
// the global path there, and restores the path afterwards.
QString storedNotes(const QString &catalogue, int16_t kind, int32_t id)
{
    zz::store::CatalogFile::flushAll();
    const QString saved = zz::CatalogPath;
    zz::CatalogPath = catalogue;
    QString notes;
    // File and directory kinds read their own records; every other kind, data or audio medium,
    // reads the medium's record.
    if (kind == zz::NodeFile)
        notes = basDatabase::cmdGetFileInfo(id).Notes;
    else if (kind == zz::NodeDirectory)
        notes = basDatabase::cmdGetDirInfo(id).Notes;
    else
        notes = basDatabase::cmdGetCdInfo(id).Notes;
    zz::CatalogPath = saved;
    return notes;
}
} // namespace

TEST_F(StandardView, NotesAreWrittenBackOnEveryEventThatWouldLoseThem)
{
    // Each case names an event and performs it on the window. The owner is passed so the "window
    // closed" case can destroy the window.
    struct Case
    {
        const char *event;
        std::function<void(frmBrowseCD &, std::unique_ptr<frmBrowseCD> &)> happen;
    } cases[] = {
        {"another row chosen", [&](frmBrowseCD &w, auto &) { w.logic().ListView1_Click(rowOf(w.logic(), ids.gamma)); }},
        {"a tree node clicked",
         [&](frmBrowseCD &w, auto &) { w.logic().TreeView1_NodeClick(w.logic().tree().firstNode()); }},
        {"focus leaves the notes", [&](frmBrowseCD &w, auto &) {
             QFocusEvent out(QEvent::FocusOut);
             QCoreApplication::sendEvent(w.fldNotes(), &out);
         }},
        {"window closed", [&](frmBrowseCD &, auto &owner) { owner.reset(); }},
        {"program exit (settings saved)", [&](frmBrowseCD &w, auto &) { w.SaveSettings(); }},
        {"catalogue switched", [&](frmBrowseCD &w, auto &) {
             zz::store::CatalogFile::flushAll();
             zz::CatalogPath = sandbox.file(QStringLiteral("Other.cd"));
             zz::lRefillBrowse1 = true;
             w.logic().RefillListCds(0);
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case starts a fresh window on the original catalogue. n makes each note differ from
        // the one the previous case stored.
        zz::CatalogPath = path;
        zz::lRefillBrowse1 = true;
        auto owner = std::make_unique<frmBrowseCD>();
        frmBrowseCD &w = *owner;
        w.logic().RefillListCds(0);
        w.logic().ListView1_Click(rowOf(w.logic(), ids.beta));
        const QString note = QStringLiteral("typed %1\nsecond line").arg(++n);
        w.fldNotes()->setPlainText(note);
        ASSERT_TRUE(w.logic().NotesChanged) << c.event;
        const int row = rowOf(w.logic(), ids.beta);
        c.happen(w, owner);
        EXPECT_EQ(storedNotes(path, zz::NodeCd, ids.beta), note) << c.event;
        // A window that is still alive and still on the same catalogue must clear its flag and
        // show the note in the list's one-line form.
        if (owner && zz::CatalogPath == path) {
            EXPECT_FALSE(w.logic().NotesChanged) << c.event;
            EXPECT_EQ(w.logic().list().cellText(row, StandardLogic::ColNotes), zz::shownOneLine(note)) << c.event;
        }
    }
    zz::CatalogPath = path;
}

TEST_F(StandardView, UnchangedNotesWriteNothingAndFileNotesLeaveTheListAlone)
{
    StandardLogic v;
    v.RefillListCds(0);
    v.ListView1_Click(rowOf(v, ids.beta));
    const TreeNode *readme = childNamed(v.tree().firstNode(), "readme.txt");
    ASSERT_TRUE(readme);
    // Clicking readme.txt loads the file's notes into the panel. Flushing them unchanged leaves
    // "root file" stored.
    v.TreeView1_NodeClick(const_cast<TreeNode *>(readme));
    EXPECT_EQ(v.details.notes, "root file");
    v.FlushNotes();
    EXPECT_EQ(storedNotes(path, zz::NodeFile, readme->tag), "root file");
    const QString listNotes = v.list().cellText(rowOf(v, ids.beta), StandardLogic::ColNotes);
    // A note on a file is written to that file only; the medium's row keeps its Notes cell, which
    // shows the medium's notes.
    v.fldNotes_Change(QStringLiteral("file note"));
    v.FlushNotes();
    EXPECT_EQ(storedNotes(path, zz::NodeFile, readme->tag), "file note");
    EXPECT_EQ(v.list().cellText(rowOf(v, ids.beta), StandardLogic::ColNotes), listNotes);
}

TEST_F(StandardView, CommandsSetTheRefillFlags)
{
    // The expected flags per command: an add or delete marks both views for a refill, a rescan
    // only the explorer.
    struct Case
    {
        const char *command;
        bool refill1, refill2;
    } cases[] = {{"add", true, true}, {"delete", true, true}, {"rescan", false, true}};
    for (const Case &c : cases) {
        zz::lRefillBrowse1 = true;
        StandardLogic v;
        v.RefillListCds(0);
        v.ListView1_Click(rowOf(v, ids.gamma));
        int32_t made = 0;
        // The hook makes a new medium, and for a non-zero cdId, as a rescan passes, deletes that
        // medium. A rescanned medium therefore comes back under a new id in made.
        v.hooks.scanMedium = [&](int32_t cdId, int32_t, bool, const QString &) {
            classData d;
            MediumSpec m;
            m.name = cdId ? QStringLiteral("Gamma rescanned") : QStringLiteral("Added");
            m.mediaType = 3;
            m.dirs = {{QStringLiteral("\\"), QString(), {{QStringLiteral("new.txt"), 1}}}};
            made = zz::test::addMedium(d, m);
            if (cdId)
                d.GetCdDelete(cdId);
            return made;
        };
        // Both flags are cleared after setup, so only the command under test can raise them.
        zz::lRefillBrowse1 = false;
        zz::lRefillBrowse2 = false;
        const QString cmd = QString::fromLatin1(c.command);
        zz::test::ScriptedMsgBox box;
        if (cmd == "add") {
            v.MainMenu_CdAdd(false);
            EXPECT_EQ(v.selectedCdId(), made);
            // RefillListCds cleared the flag after its rebuild; what matters
            // is that the explorer is marked and this list has the medium.
            EXPECT_TRUE(zz::lRefillBrowse2);
            EXPECT_GE(rowOf(v, made), 0);
            continue;
        }
        if (cmd == "delete") {
            // These answers are queued: Yes for the confirmation, then Ok for the message that
            // follows the removal.
            box.answer(zz::ResultYes);
            box.answer(zz::ResultOk);
            const int before = v.list().count();
            v.MainMenu_CdDelete();
            EXPECT_EQ(v.list().count(), before - 1);
            EXPECT_EQ(v.tree().count(), 0);
            EXPECT_EQ(v.details.notesId, 0);
            // Gamma's id is zeroed now; the block below makes a new, empty Gamma for the rescan
            // case.
            ids.gamma = 0;
        } else {
            v.MainMenu_CdRescan();
            EXPECT_EQ(v.selectedCdId(), made);
            EXPECT_EQ(v.list().cellText(v.selectedRow(), 0), "Gamma rescanned");
            EXPECT_EQ(v.tree().firstNode()->text, "Gamma rescanned");
            ids.gamma = made;
        }
        EXPECT_EQ(zz::lRefillBrowse1, c.refill1) << c.command;
        EXPECT_EQ(zz::lRefillBrowse2, c.refill2) << c.command;
        if (cmd == "delete") {
            // Put a Gamma back for the rescan case.
            classData d;
            MediumSpec m;
            m.name = QStringLiteral("Gamma");
            m.mediaType = 3;
            ids.gamma = zz::test::addMedium(d, m);
        }
    }
}

TEST_F(StandardView, HighlightAndTreeKeys)
{
    StandardLogic v;
    v.RefillListCds(0);
    int32_t photosDir = 0;
    {
        classData d;
        for (classDir &dir = d.GetCdGoto(ids.beta).GetDirFirst(); !d.GetCdGoto(ids.beta).GetDirEof(); dir.MoveNext())
            if (dir.GetDirName() == "Photos")
                photosDir = dir.GetDirId();
    }
    // Highlighting opens Beta's tree, selects Photos and loads its files.
    v.HighlightTreeNode(ids.beta, photosDir, 0);
    ASSERT_TRUE(v.tree().selectedItem());
    EXPECT_EQ(v.tree().selectedItem()->tag, photosDir);
    EXPECT_TRUE(childNamed(v.tree().selectedItem(), "a.jpg"));

    zz::test::ScriptedMsgBox box;
    const TreeNode *top = v.tree().firstNode();
    // For an id with no medium, the view asks once and keeps the medium it was showing.
    v.HighlightTreeNode(99999, 0, 0);
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(v.tree().firstNode(), top) << "the tree keeps its medium";

    v.tree().setSelected(v.tree().firstNode());
    // Key code 46 on the top node brings a second question and removes nothing: Beta stays the top
    // node.
    v.TreeView1_KeyDown(46);
    EXPECT_EQ(box.asked.size(), 2u);
    EXPECT_EQ(v.tree().firstNode()->text, "Beta");

    // Properties of the top node are the medium's.
    std::vector<std::pair<int16_t, int32_t>> opened;
    v.hooks.showProperties = [&](int16_t kind, int32_t id, bool &) { opened.push_back({kind, id}); };
    // FocusedPane 1 is the value a tree click sets. With it, Properties opens the tree's selected
    // node, here the medium itself.
    v.FocusedPane = 1;
    v.PropertiesMainMenu();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, zz::NodeCd);
    EXPECT_EQ(opened[0].second, ids.beta);
}

// The view's keys and double click pass the main window's one gate: while
// another command is under way they wait there (for no longer than the view
// lives) and ask nothing; a note typed meanwhile is refused, not written then
// or later, as that command may take away what it was typed for.
TEST_F(StandardView, KeysDoubleClickAndNotesPassTheOneGate)
{
    zz::test::ScriptedMsgBox box;
    StandardLogic v;
    v.RefillListCds(0);
    v.ListView1_Click(rowOf(v, ids.beta));
    // The stored notes are read before the gate, to compare after the gate is gone.
    const QString stored = storedNotes(path, zz::NodeCd, ids.beta);
    zz::store::CatalogFile::flushAll();
    {
        zz::test::BusyGate gate;
        v.ListView1_KeyDown(46);
        v.tree().setSelected(v.tree().firstNode());
        v.TreeView1_KeyDown(46);
        v.TreeView1_KeyDown(121);
        v.TreeView1_DblClick();
        v.fldNotes_Change(QStringLiteral("typed meanwhile"));
        v.FlushNotes();
        // Four actions are held (the list key, two tree keys and the double click), all with this
        // view as their context. The typed note is the single refusal.
        EXPECT_EQ(gate.held.size(), 4u);
        for (const auto &[context, command] : gate.held)
            EXPECT_EQ(context, &v);
        EXPECT_EQ(gate.refused, 1);
        EXPECT_FALSE(v.NotesChanged);
    }
    EXPECT_TRUE(box.asked.empty());
    // A flush after the gate is gone still writes nothing, because the refusal dropped the note.
    v.FlushNotes();
    EXPECT_EQ(storedNotes(path, zz::NodeCd, ids.beta), stored);
}

// A command given while another runs and while nothing is chosen (the
// medium chosen was just removed) acts, when it runs, on nothing: a medium
// clicked meanwhile is neither removed nor asked about, and the user is told
// nothing is chosen. Given by the Delete key of the list and by a menu
// (which asks the view what to keep).
TEST_F(StandardView, AHeldCommandGivenWithNothingChosenActsOnNothing)
{
    const struct
    {
        const char *how;
        bool byMenu;
        int32_t removed; // the medium removed first, which leaves nothing chosen
    } cases[] = {{"the Delete key", false, ids.alpha}, {"CD > Delete", true, ids.gamma}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        StandardLogic v;
        zz::lRefillBrowse1 = true;
        v.RefillListCds(0);
        zz::test::ScriptedMsgBox box;
        v.ListView1_Click(rowOf(v, c.removed));
        box.answer(zz::ResultYes);
        box.answer(zz::ResultOk);
        v.MainMenu_CdDelete();
        ASSERT_LT(rowOf(v, c.removed), 0);
        ASSERT_EQ(v.selectedCdId(), 0);
        // The record is cleared and fresh answers are queued, so only what the held command asks
        // is counted.
        box.asked.clear();
        box.answer(zz::ResultYes);
        box.answer(zz::ResultOk);
        {
            zz::test::BusyGate gate;
            std::function<bool()> keep;
            if (c.byMenu) {
                // The menu path takes the view's keep test while nothing is chosen, and consults
                // it only after Beta has been clicked.
                keep = v.keepChosen();
            } else {
                v.ListView1_KeyDown(46);
                ASSERT_EQ(gate.held.size(), 1u);
            }
            v.ListView1_Click(rowOf(v, ids.beta));
            ASSERT_EQ(v.selectedCdId(), ids.beta);
            if (c.byMenu) {
                if (keep())
                    v.MainMenu_CdDelete();
            } else {
                // The held key command runs only after the click on Beta.
                gate.held.front().second();
            }
        }
        // One message is expected, the one saying nothing is chosen; the queued Yes and Ok are
        // left unused.
        ASSERT_EQ(box.asked.size(), 1u);
        EXPECT_TRUE(box.asked.front().prompt.contains(QLatin1String("No CD or folder is chosen")))
            << box.asked.front().prompt.toStdString();
        EXPECT_GE(rowOf(v, ids.beta), 0);
        classData d;
        EXPECT_EQ(d.GetCdGoto(ids.beta).GetCdName(), QStringLiteral("Beta"));
        // What was clicked stays chosen.
        EXPECT_EQ(v.selectedCdId(), ids.beta);
    }
}

// ---- zip viewer -----------------------------------------------------------

namespace {
// Walks Gamma's files to find pack.zip, returning its id, or 0 when it is not found.
int32_t zipFileId(int32_t cdId)
{
    classData d;
    for (ClassFile &f = d.GetCdGoto(cdId).GetDirFirst().GetFileFirst(); !d.GetCdGoto(cdId).GetDirGoto(0).GetFileEof();
         f.MoveNext())
        if (f.GetFileName() == "pack.zip")
            return f.GetFileId();
    return 0;
}

// The names are sorted so the comparison does not depend on the list's own order.
QStringList rowNames(ListControl &l)
{
    QStringList out;
    for (int i = 0; i < l.count(); ++i)
        out << l.cellText(i, 0);
    out.sort();
    return out;
}
} // namespace

TEST_F(StandardView, ZipViewerFoldersAndExactFolderFilter)
{
    ZipViewerLogic z;
    QAbstractItemModelTester tester(&z.tree(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    z.FileId = zipFileId(ids.gamma);
    ASSERT_GT(z.FileId, 0);
    z.RefillTree();
    EXPECT_EQ(z.fileName, "pack.zip");
    // Tree keys are "Root" plus each folder path, so "a" and "A" become separate nodes.
    EXPECT_TRUE(z.NodeExists("Root\\a\\b"));
    EXPECT_TRUE(z.NodeExists("Root\\A"));
    EXPECT_TRUE(z.NodeExists("Root\\ab"));
    ASSERT_TRUE(z.tree().selectedItem());
    EXPECT_EQ(z.tree().selectedItem()->key, "Root") << "the archive opens on its root";
    // The viewer opens on the archive's root, which lists only top.txt.
    EXPECT_EQ(rowNames(z.list()), QStringList{"top.txt"});

    struct Case
    {
        QString key;
        QStringList names;
    } cases[] = {
        {"Root\\a", {"mid.txt"}},
        {"Root\\a\\b", {"deep.txt"}},
        {"Root\\A", {"upper.txt"}},
        {"Root", {"top.txt"}},
    };
    for (const Case &c : cases) {
        z.TreeView1_NodeClick(z.tree().item(c.key));
        EXPECT_EQ(rowNames(z.list()), c.names) << c.key.toStdString();
    }
    z.TreeView1_NodeClick(z.tree().item("Root\\a\\b"));
    EXPECT_EQ(z.list().cellText(0, 1), "100");
    EXPECT_EQ(z.list().cellText(0, 5), "20230315");
    // Backspace moves up one folder, from "Root\\a\\b" to "Root\\a", and returns true.
    EXPECT_TRUE(z.ListView1_Backspace());
    EXPECT_EQ(z.tree().selectedItem()->key, "Root\\a");

    // As in the media list, clicks count from 1. Click 4 sorts on the hidden column 5 and puts the
    // arrow on index 3.
    z.ListView1_ColumnClick(4);
    EXPECT_EQ(z.list().sortKey(), 5);
    z.ListView1_ColumnClick(4);
    EXPECT_EQ(z.list().headerIcon(), "descending");
    EXPECT_EQ(z.list().headerIconColumn(), 3);
}

TEST_F(StandardView, ZipViewerListIsNotEditableAndKeepsItsSize)
{
    // The viewer opens on pack.zip's id.
    frmZipViewer w(zipFileId(ids.gamma));
    EXPECT_EQ(w.ListView1()->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QModelIndex i = w.ListView1()->model()->index(0, 0);
    EXPECT_FALSE(w.ListView1()->model()->flags(i) & Qt::ItemIsEditable);
    // It opens big enough for its folders and every column of its list.
    EXPECT_GE(w.width(), zz::twipsToPixels(13000));
    EXPECT_GE(w.height(), zz::twipsToPixels(6500));
    QHeaderView *h = w.ListView1()->header();
    for (int c = 0; c < 4; ++c)
        EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c)) << c;
    w.resize(zz::twipsToPixels(13000), zz::twipsToPixels(6500));
    // The stored width is set after the resize, and SaveSettings must leave it at 5000.
    zz::settings().saveInt(QStringLiteral("Defaults"), QStringLiteral("zipViewer_width"), 5000);
    w.SaveSettings();
    EXPECT_EQ(zz::settings().getInt(QStringLiteral("Defaults"), QStringLiteral("zipViewer_width"), 0), 5000);
}

// The zip viewer draws its entries on the background picture: their text
// stays readable there under a dark desktop palette (light text) as under a
// light one, and takes the palette's own colour without a picture.
TEST_F(StandardView, ZipViewerTextStaysReadableOnItsBackground)
{
    // The palette, the background choice and the tile are saved here and restored after the loop,
    // so later tests see the desktop as it was.
    const QPalette saved = QApplication::palette();
    auto &ps = zz::ProgramSettings;
    const int savedBackground = ps.CurrentBackground;
    auto filled = [](QColor c) {
        QImage i(8, 8, QImage::Format_RGB32);
        i.fill(c);
        return i;
    };
    auto palette = [](QColor ground, QColor text) {
        QPalette p = QApplication::style()->standardPalette();
        for (auto role : {QPalette::Base, QPalette::Window})
            p.setColor(role, ground);
        for (auto role : {QPalette::Text, QPalette::WindowText})
            p.setColor(role, text);
        return p;
    };
    const QPalette dark = palette(QColor(0x2d, 0x2d, 0x2d), QColor(0xee, 0xee, 0xec));
    const QPalette light = palette(Qt::white, Qt::black);
    const struct
    {
        const char *name;
        QPalette desktop;
        QImage tile;
    } cases[] = {
        {"dark desktop, light picture", dark, filled(QColor(235, 230, 215))},
        {"dark desktop, dark picture", dark, filled(QColor(30, 30, 60))},
        {"light desktop, light picture", light, filled(QColor(235, 230, 215))},
        {"light desktop, dark picture", light, filled(QColor(30, 30, 60))},
    };
    for (const auto &c : cases) {
        QApplication::setPalette(c.desktop);
        // The back tile's drawing surface is rebuilt after the picture is replaced, so the viewer
        // draws the new tile.
        frmResources::picBackTile() = c.tile;
        basImageSupport::NewBackTileDC();
        // The viewer is built once with the background picture (1) and once without it (0).
        for (const int background : {1, 0}) {
            ps.CurrentBackground = background;
            frmZipViewer w(zipFileId(ids.gamma));
            w.show();
            QCoreApplication::processEvents();
            QTreeView *list = w.ListView1();
            ASSERT_GT(list->model()->rowCount(), 0) << c.name;
            const QColor text = list->palette().color(QPalette::Text);
            if (background) {
                // qGray is (11r+16g+5b)/32. For the light tile (235,230,215) it gives 229, so the
                // text's grey must be 133 or less; for the dark tile (30,30,60) it gives 34, so
                // the text's grey must be 130 or more.
                const int ground = qGray(c.tile.pixel(0, 0));
                EXPECT_GE(std::abs(qGray(text.rgb()) - ground), 96) << c.name;
            } else {
                EXPECT_EQ(text, c.desktop.color(QPalette::Text)) << c.name << ", no picture";
            }
            w.close();
        }
    }
    QApplication::setPalette(saved);
    ps.CurrentBackground = savedBackground;
    frmResources::picBackTile() = QImage();
    basImageSupport::NewBackTileDC();
}

TEST_F(StandardView, WindowShowsTheChosenRowAndNodeInTheDetailsPanel)
{
    frmBrowseCD w;
    w.resize(900, 600);
    w.logic().RefillListCds(0);
    // After the refill, the panel already shows the first row, Alpha.
    EXPECT_EQ(w.fldName()->text(), "Alpha");
    // The rebuild shows its first medium as a data CD, whatever its kind.
    EXPECT_EQ(w.Label2()->text(), "Size");
    // The user picks Beta in the list.
    const QModelIndex beta = w.ListView1()->model()->index(rowOf(w.logic(), ids.beta), 0);
    // Beta is chosen through the selection model, the way a user's click would choose it, and both
    // the panel and the tree follow.
    w.ListView1()->selectionModel()->setCurrentIndex(beta, QItemSelectionModel::ClearAndSelect
                                                               | QItemSelectionModel::Rows);
    EXPECT_EQ(w.fldName()->text(), "Beta");
    EXPECT_EQ(w.logic().tree().firstNode()->text, "Beta");
    // A click on the node the load made current shows that node.
    TreeNode *current = w.logic().tree().selectedItem();
    ASSERT_TRUE(current);
    emit w.TreeView1()->clicked(w.logic().tree().indexOf(current));
    EXPECT_EQ(w.fldName()->text(), current->text);
    // Delete on the tree only explains where to remove things.
    zz::test::ScriptedMsgBox box;
    // A Delete key press sent to the tree brings exactly one message.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(w.TreeView1(), &del);
    EXPECT_EQ(box.asked.size(), 1u);
}

// The windows' widgets take the catalogue's font family and keep their own
// size and style (the name field stays bold); with no family set they keep
// what they have.
TEST_F(StandardView, WindowsTakeTheCatalogueFontFamilyAndKeepTheirStyle)
{
    // The global font name is saved here and put back at the end.
    const QString saved = zz::UiFontName;
    const QString face = QStringLiteral("Zozivo Test Face");
    frmBrowseCD standard;
    frmZipViewer zip(zipFileId(ids.gamma));
    const QFont name = standard.fldName()->font();
    const QFont zipTree = zip.TreeView1()->font();

    // With no family set, ResetFonts leaves every font exactly as it was.
    zz::UiFontName.clear();
    standard.ResetFonts();
    zip.ResetFonts();
    EXPECT_EQ(standard.fldName()->font(), name);
    EXPECT_EQ(zip.TreeView1()->font(), zipTree);

    zz::UiFontName = face;
    standard.ResetFonts();
    zip.ResetFonts();
    for (QWidget *w : {static_cast<QWidget *>(standard.TreeView1()), static_cast<QWidget *>(standard.ListView1()),
                       static_cast<QWidget *>(standard.fldName()), static_cast<QWidget *>(zip.TreeView1()),
                       static_cast<QWidget *>(zip.ListView1())})
        EXPECT_EQ(w->font().family(), face) << w->objectName().toStdString();
    // The family changes, but the name field stays bold and both widgets keep their point size.
    EXPECT_TRUE(standard.fldName()->font().bold());
    EXPECT_EQ(standard.fldName()->font().pointSizeF(), name.pointSizeF());
    EXPECT_EQ(zip.TreeView1()->font().pointSizeF(), zipTree.pointSizeF());
    zz::UiFontName = saved;
}

// The three windows' lists behave alike: whole rows, one at a time, never
// edited in place; columns that move, resize, shrink to nothing and answer
// a click.
TEST_F(StandardView, TheWindowsListsAreSetUpAlike)
{
    // The explorer's list is checked through its details() view; the other windows expose their
    // lists directly.
    frmBrowse2 explorer;
    frmBrowseCD standard;
    frmZipViewer zip(zipFileId(ids.gamma));
    const struct
    {
        const char *window;
        QTreeView *list;
    } cases[] = {{"explorer", explorer.ListView1()->details()},
                 {"standard", standard.ListView1()},
                 {"zip viewer", zip.ListView1()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        EXPECT_TRUE(qobject_cast<ListControl *>(c.list->model()));
        EXPECT_FALSE(c.list->rootIsDecorated());
        EXPECT_FALSE(c.list->itemsExpandable());
        EXPECT_TRUE(c.list->uniformRowHeights());
        EXPECT_TRUE(c.list->allColumnsShowFocus());
        EXPECT_EQ(c.list->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(c.list->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(c.list->editTriggers(), QAbstractItemView::NoEditTriggers);
        const QHeaderView *h = c.list->header();
        EXPECT_TRUE(h->sectionsMovable());
        EXPECT_EQ(h->minimumSectionSize(), 0);
        EXPECT_FALSE(h->stretchLastSection());
        EXPECT_TRUE(h->sectionsClickable());
        // Every column can be resized by the user, including the last, which is not stretched.
        for (int col = 0; col < h->count(); ++col)
            EXPECT_EQ(h->sectionResizeMode(col), QHeaderView::Interactive) << col;
    }
}

// The tree widget and its model stay in step both ways: a node the user
// collapses stays collapsed when the model is reset (as a load under another
// node does), and the expanded ones open again.
TEST_F(StandardView, ACollapsedNodeStaysCollapsedAcrossAReset)
{
    frmBrowseCD w;
    w.resize(900, 600);
    w.logic().RefillListCds(0);
    TreeNode *top = w.logic().tree().firstNode();
    ASSERT_TRUE(top);
    ASSERT_FALSE(top->children.empty());
    QTreeView *view = w.TreeView1();
    // Expanding and collapsing in the view set the node's expanded flag in the model.
    view->expand(w.logic().tree().indexOf(top));
    EXPECT_TRUE(top->expanded);
    view->collapse(w.logic().tree().indexOf(top));
    EXPECT_FALSE(top->expanded);
    // An empty bulk section resets the model. The view must restore each node's state from the
    // expanded flag.
    w.logic().tree().beginBulk();
    w.logic().tree().endBulk();
    EXPECT_FALSE(view->isExpanded(w.logic().tree().indexOf(top)));
    view->expand(w.logic().tree().indexOf(top));
    w.logic().tree().beginBulk();
    w.logic().tree().endBulk();
    EXPECT_TRUE(view->isExpanded(w.logic().tree().indexOf(top)));
}

// A refill copies each medium's texts into the strings its row kept from the
// fill before: the rows show what the store holds now, longer or shorter
// than before, as a list filled afresh shows it, and a text shared with
// someone else keeps its value.
TEST_F(StandardView, RefilledRowsShowWhatTheStoreHolds)
{
    // Flattens every cell row by row, so two lists can be compared whole.
    auto cells = [](StandardLogic &l) {
        QStringList out;
        for (int i = 0; i < l.list().count(); ++i)
            for (int c = 0; c < l.list().columnCount(); ++c)
                out << l.list().cellText(i, c);
        return out;
    };
    StandardLogic v;
    v.RefillListCds(0);
    const int b = rowOf(v, ids.beta);
    // This copy of Beta's title is taken before the refill rewrites the row's string. It must
    // still read "Beta" afterwards.
    const QString heldTitle = v.list().row(b).text;
    {
        classData d;
        classCd &beta = d.GetCdGoto(ids.beta);
        beta.SetCdName(QStringLiteral("Beta, renamed to a much longer title"), false);
        beta.SetCdLabel(QStringLiteral("B"));
        beta.SetCdNotes(QStringLiteral("now with notes\r\nover two lines"), false);
        beta.setCdCategory(0, false);
        beta.SetCdBasepath(QStringLiteral("/mnt/other"));
        beta.RecordUpdate();
        classCd &alpha = d.GetCdGoto(ids.alpha);
        alpha.SetCdNotes(QString(), false);
        alpha.setCdCategory(ids.music, false);
        alpha.SetCdBasepath(QStringLiteral("/media/cdrom"));
        alpha.SetCdName(QStringLiteral("Al"), true);
    }
    // The changes are flushed and the flag is raised, so the refill reads them from the file.
    zz::store::CatalogFile::flushAll();
    zz::lRefillBrowse1 = true;
    v.RefillListCds(0);
    EXPECT_EQ(heldTitle, "Beta");
    zz::lRefillBrowse1 = true;
    StandardLogic fresh;
    fresh.RefillListCds(0);
    // The refilled list must equal, cell for cell, a list filled afresh from the same store.
    EXPECT_EQ(cells(v), cells(fresh));

    // Each row against the store's own texts; the store's views of them
    // against its strings.
    classData d;
    // The buffer holds the text views the store returns, which are compared to its string getters.
    zz::store::TextBuffer buffer;
    using Text = classCd::Text;
    for (int i = 0; i < v.list().count(); ++i) {
        classCd &cd = d.GetCdGoto(v.list().row(i).tag);
        EXPECT_EQ(v.list().cellText(i, StandardLogic::ColTitle), cd.GetCdName(false));
        EXPECT_EQ(v.list().cellText(i, StandardLogic::ColNotes), zz::shownOneLine(cd.GetCdNotes()));
        EXPECT_EQ(v.list().cellText(i, StandardLogic::ColLabel), cd.GetCdLabel());
        EXPECT_EQ(v.list().cellText(i, StandardLogic::ColBasePath), cd.GetCdBasepath());
        EXPECT_EQ(cd.GetCdTextView(Text::Name, buffer).toString(), cd.GetCdName(false));
        EXPECT_EQ(cd.GetCdTextView(Text::Notes, buffer).toString(), cd.GetCdNotes());
        EXPECT_EQ(cd.GetCdTextView(Text::Label, buffer).toString(), cd.GetCdLabel());
        EXPECT_EQ(cd.GetCdTextView(Text::BasePath, buffer).toString(), cd.GetCdBasepath());
    }
    EXPECT_EQ(v.list().cellText(rowOf(v, ids.beta), StandardLogic::ColLabel), "B");
    EXPECT_EQ(v.list().cellText(rowOf(v, ids.alpha), StandardLogic::ColTitle), "Al");
    EXPECT_EQ(v.list().cellText(rowOf(v, ids.alpha), StandardLogic::ColCategory), "Music");
    // A medium without a category shows a single space.
    EXPECT_EQ(v.list().cellText(rowOf(v, ids.beta), StandardLogic::ColCategory), " ");
    EXPECT_EQ(v.list().cellText(rowOf(v, ids.beta), StandardLogic::ColBasePath), "/mnt/other");
    EXPECT_EQ(v.list().cellText(rowOf(v, ids.alpha), StandardLogic::ColBasePath), "/media/cdrom");
}

// A medium added from the standard view is the one selected, and the details
// panel shows it: a note typed there lands on the new medium, also on the
// second add in a row, never on the medium shown before.
TEST_F(StandardView, AnAddedMediumIsShownInTheDetailsAndKeepsTheNoteTyped)
{
    StandardLogic v;
    v.RefillListCds(0);
    int32_t made = 0;
    int round = 0;
    // Each round the hook adds "Zeta" plus the round number and records its id in made.
    v.hooks.scanMedium = [&](int32_t, int32_t, bool, const QString &) {
        classData d;
        MediumSpec m;
        m.name = QStringLiteral("Zeta %1").arg(round);
        m.mediaType = 3;
        m.dirs = {{QStringLiteral("\\"), QString(), {{QStringLiteral("z.txt"), 1}}}};
        made = zz::test::addMedium(d, m);
        return made;
    };
    QString alphaNotes;
    {
        classData d;
        // Alpha's notes are read first, to show the typed notes never reach it.
        alphaNotes = basClasses::recCdGet(d, ids.alpha).Notes;
    }
    // The second round adds while the first new medium is shown, so the note must move to the
    // newer one.
    for (round = 0; round < 2; ++round) {
        v.MainMenu_CdAdd(false);
        ASSERT_EQ(v.selectedCdId(), made);
        EXPECT_EQ(v.details.notesId, made) << round;
        EXPECT_EQ(v.details.name, QStringLiteral("Zeta %1").arg(round));
        v.fldNotes_Change(QStringLiteral("typed %1").arg(round));
        v.FlushNotes();
        classData d;
        EXPECT_EQ(basClasses::recCdGet(d, made).Notes, QStringLiteral("typed %1").arg(round));
        EXPECT_EQ(basClasses::recCdGet(d, ids.alpha).Notes, alphaNotes);
    }
}

namespace {
// Right-clicks at the centre of the item's visual rectangle.
void rightClick(QAbstractItemView *view, const QModelIndex &at)
{
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->visualRect(at).center());
}
} // namespace

// The right button on the media list and on the medium's tree selects what
// is under the pointer, as a click does, and pops up the main window's menu
// for it; nothing while a medium's tree is loading.
TEST_F(StandardView, RightClickSelectsTheRowOrNodeAndShowsItsMenu)
{
    // Records the names of the popup menus shown.
    zz::test::RecordingPopupMenus menus;
    zz::test::ScriptedMsgBox box;
    frmBrowseCD w;
    w.resize(900, 600);
    w.show();
    w.logic().RefillListCds(0);
    // The refill chose the first row, Alpha, so Beta is not yet chosen.
    ASSERT_NE(w.logic().selectedCdId(), ids.beta);
    rightClick(w.ListView1(), w.ListView1()->model()->index(rowOf(w.logic(), ids.beta), 0));
    EXPECT_EQ(w.logic().selectedCdId(), ids.beta);
    EXPECT_EQ(w.ListView1()->currentIndex().row(), rowOf(w.logic(), ids.beta));
    EXPECT_EQ(w.fldName()->text(), "Beta");
    EXPECT_EQ(w.logic().tree().firstNode()->text, "Beta");
    EXPECT_EQ(menus.shown, QStringList{"popCdMenu"});

    TreeControl &t = w.logic().tree();
    TreeNode *top = t.firstNode();
    ASSERT_NE(t.selectedItem(), top);
    rightClick(w.TreeView1(), t.indexOf(top));
    EXPECT_EQ(t.selectedItem(), top);
    // A right click on the tree makes it the focused pane, 1.
    EXPECT_EQ(w.logic().FocusedPane, 1);
    EXPECT_EQ(menus.shown, (QStringList{"popCdMenu", "popBrowse1Menu"}));

    // While Busy is set, a right click changes neither the choice nor the menus.
    w.logic().Busy = true;
    rightClick(w.ListView1(), w.ListView1()->model()->index(rowOf(w.logic(), ids.gamma), 0));
    EXPECT_EQ(w.logic().selectedCdId(), ids.beta);
    EXPECT_EQ(menus.shown.size(), 2);
    w.logic().Busy = false;
    EXPECT_TRUE(box.asked.empty());
}

// A name holding a line break shows the whole name with a mark for the
// break in the list, the tree and the details panel; the stored name stays.
// Notes of several lines show their breaks with the same mark in the lists'
// Notes column, whatever breaks they were typed with.
TEST_F(StandardView, NamesAndNotesWithALineBreakShowAMarkForTheBreak)
{
    {
        classData d;
        // The name is stored with a real line feed.
        d.GetCdGoto(ids.beta).SetCdName(QStringLiteral("Two\nlines"), true);
    }
    frmBrowseCD w;
    w.resize(900, 600);
    w.logic().RefillListCds(0);
    const QString shown = QStringLiteral("Two") + QChar(zz::kLineBreakMark) + QStringLiteral("lines");
    const QModelIndex cell = w.ListView1()->model()->index(rowOf(w.logic(), ids.beta), 0);
    EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), shown);
    w.ListView1()->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect
                                                               | QItemSelectionModel::Rows);
    EXPECT_EQ(w.fldName()->text(), shown);
    EXPECT_EQ(w.fldName()->textFormat(), Qt::PlainText);
    const TreeControl &t = w.logic().tree();
    EXPECT_EQ(t.indexOf(t.firstNode()).data(Qt::DisplayRole).toString(), shown);
    // The display role shows the mark, while the edit role and cellText give the stored name
    // unchanged.
    EXPECT_EQ(t.indexOf(t.firstNode()).data(Qt::EditRole).toString(), QStringLiteral("Two\nlines"));
    EXPECT_EQ(w.logic().list().cellText(cell.row(), 0), QStringLiteral("Two\nlines"));

    const QString mark(QChar(zz::kLineBreakMark));
    const struct
    {
        QString typed, shown;
    } notes[] = {
        {QStringLiteral("first\nsecond"), QStringLiteral("first") + mark + QStringLiteral("second")},
        {QStringLiteral("first\r\nsecond\rthird"),
         QStringLiteral("first") + mark + QStringLiteral("second") + mark + QStringLiteral("third")},
        {QStringLiteral("one line"), QStringLiteral("one line")},
    };
    for (const auto &n : notes) {
        // The notes are stored directly, then the list is rebuilt. CR, LF and CRLF all become one
        // mark each.
        basDatabase::UpdateCdNotes(ids.beta, n.typed);
        zz::lRefillBrowse1 = true;
        w.logic().RefillListCds(0);
        const QModelIndex shownNotes
            = w.ListView1()->model()->index(rowOf(w.logic(), ids.beta), StandardLogic::ColNotes);
        EXPECT_EQ(shownNotes.data(Qt::DisplayRole).toString(), n.shown) << n.typed.toStdString();
    }
}

// A rebuilt media list shows each text whole while the pane has room; in a
// narrow pane dates and sizes still show whole.
TEST_F(StandardView, ColumnsFitTheirContentsAndNeverCutDatesOrSizes)
{
    {
        classData d;
        d.GetCdGoto(ids.beta).SetCdName(QStringLiteral("A medium whose name is longer than its column was"), true);
    }
    // The list is built at a wide width and at a narrow one.
    for (const int width : {1400, 420}) {
        zz::lRefillBrowse1 = true;
        frmBrowseCD w;
        w.resize(width, 600);
        w.show();
        w.logic().RefillListCds(0);
        QTreeView *list = w.ListView1();
        QHeaderView *h = list->header();
        for (int c = 0; c < h->count(); ++c) {
            // Hidden columns have zero width and are skipped.
            if (h->sectionSize(c) == 0)
                continue;
            // At 420 pixels, only Scan Date and the two size columns must reach their size hint.
            const bool whole = width > 1000 || c == StandardLogic::ColScanDate || c == StandardLogic::ColTotalSize
                || c == StandardLogic::ColFreeSpace;
            if (whole) {
                EXPECT_GE(h->sectionSize(c), static_cast<QAbstractItemView *>(list)->sizeHintForColumn(c))
                    << width << " column " << c;
            }
        }
        EXPECT_EQ(h->sectionSize(StandardLogic::ColBasePath), 0) << "hidden columns stay hidden";
    }
}

TEST_F(StandardView, DetailsPanelShowsStoredNamesAsTheUserKnowsThem)
{
    frmBrowseCD w;
    // A stored U+FF3C shows as a backslash in the name field, as the first case expects.
    const QChar fw(0xFF3C);
    const struct {
        QString stored, shown;
    } cases[] = {
        { QString("a") + fw + "b", "a\\b" },
        { "one\ntwo", QString("one") + QChar(zz::kLineBreakMark) + "two" },
        { "Alpha", "Alpha" },
    };
    for (const auto &c : cases) {
        w.logic().details.name = c.stored;
        // The hook is called directly, so the field shows exactly the stored name set just before.
        w.logic().hooks.detailsShown();
        EXPECT_EQ(w.fldName()->text(), c.shown) << c.stored.toStdString();
    }
}
