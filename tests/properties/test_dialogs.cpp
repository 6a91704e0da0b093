// The dialogs driven as a user would: the properties dialog, the category
// dialog and its field, the icon library dialog and the icon chooser.

#include "CatalogFixture.h"
#include "support/GuiTestSupport.h"

#include "platform/IniFile.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "platform/MsgBox.h"
#include "scan/ScanServices.h"
#include "platform/Settings.h"
#include "properties/CategoryEdits.h"
#include "properties/frmCategorySelect.h"
#include "properties/frmIconSelect.h"
#include "properties/frmProperties.h"
#include "store/StoreHost.h"
#include "properties/uComboCategory.h"
#include "properties/uIconSelect.h"
#include "controls/uTabStrip.h"
#include "platform/OleTypes.h"
#include "platform/ProgramEnd.h"
#include "services/ModalRunner.h"
#include "store/basDatabase.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

using namespace zz::props;
using zz::test::CatalogFixture;

namespace {

// Drives the properties, category and icon dialogs through ScopedModalDriver callbacks that act on
// the dialog once it is open, then checks what ShowProperties, SelectCategory, ShowCategory and
// SelectIcon return and what reached the catalogue, the settings file or the message box. Writes
// are observed through an IPropertiesWriter installed with frmProperties::setWriter, and every
// test that installs one puts nullptr back before it ends. Process-wide switches the tests flip,
// such as CatalogReadOnly, setProgramEnding, setErrorWording and setExitFunction, are reset in the
// same test. ScriptedMsgBox records each prompt so tests can count and compare them.
class CountingWriter : public IPropertiesWriter
{
public:
    // Total of calls to all six update methods, whatever the record kind; tests compare it with
    // the number of edits that should have been confirmed.
    int writes = 0;
    void UpdateDataInfo(const QString &, const QString &, const QString &, const QString &, const QString &) override
    {
        ++writes;
    }
    void UpdateCatInfo(int32_t, const QString &, const QString &, const QString &, const QString &) override
    {
        ++writes;
    }
    void UpdateCdInfo(int32_t, const QString &, const QString &, const QString &, const QString &) override
    {
        ++writes;
    }
    void UpdateDirInfo(int32_t, const QString &, const QString &) override { ++writes; }
    void UpdateFileInfo(int32_t, const QString &, const QString &, const QString &) override { ++writes; }
    void UpdateZipFileNotes(int32_t, const QString &) override { ++writes; }
};

// Casts the running dialog to the form the test expects; dynamic_cast on a reference throws
// std::bad_cast when another dialog is up, so the wrong form fails at once instead of being driven
// blindly.
template <class T> T &as(QDialog &d) { return dynamic_cast<T &>(d); }

} // namespace

// Every kind is opened and confirmed with no edit, and none may report a change. Of the four edit
// blocks that follow, only the frame close writes, so exactly one write is counted at the end.
TEST_F(CatalogFixture, PropertiesDialogOkWithoutEditsWritesNothing)
{
    CountingWriter spy;
    frmProperties::setWriter(&spy);
    // Kind codes as ShowProperties takes them, each paired with a fixture record; kind 6 covers a
    // plain file, an mp3 and a track, and kind -1 a zip entry.
    const std::pair<int16_t, int32_t> items[] = {{0, 0}, {1, music}, {2, dataCd}, {4, audioCd}, {5, dirId},
                                                 {6, plainFile}, {6, mp3}, {6, track}, {-1, zipEntry}};
    for (const auto &[kind, id] : items) {
        // The driver lives for one loop pass, so each ShowProperties call gets its own callback.
        zz::ScopedModalDriver driver([](QDialog &d) { as<frmProperties>(d).btnOK_Click(); });
        // Streaming kind labels a failure with the kind that reported a change.
        EXPECT_FALSE(frmProperties::ShowProperties(kind, id)) << kind;
    }
    // Closing from the frame after an edit writes like OK.
    {
        zz::ScopedModalDriver driver([](QDialog &d) {
            as<frmProperties>(d).fldNotes()->setPlainText("new notes");
            // reject() stands for the frame's close box; after an unsaved edit the form treats it
            // as OK, so this is the single write the final count expects.
            d.reject();
        });
        EXPECT_TRUE(frmProperties::ShowProperties(2, dataCd));
    }
    // Cancel after an edit writes nothing.
    {
        zz::ScopedModalDriver driver([](QDialog &d) {
            as<frmProperties>(d).fldNotes()->setPlainText("other notes");
            as<frmProperties>(d).btnCancel_Click();
        });
        EXPECT_FALSE(frmProperties::ShowProperties(2, dataCd));
    }
    // Escape is Cancel.
    {
        zz::ScopedModalDriver driver([](QDialog &d) {
            as<frmProperties>(d).fldNotes()->setPlainText("escaped notes");
            // A real key event goes through the dialog's own key handling, so the Escape binding
            // is what is checked rather than a direct call to btnCancel_Click.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &esc);
        });
        EXPECT_FALSE(frmProperties::ShowProperties(2, dataCd));
    }
    // Closed by the end of the program (a logout) after an edit: no one
    // confirmed it, so it answers as Cancel.
    {
        // Makes the close below count as one forced by the end of the program; it is turned off
        // right after so the rest of the fixture closes normally.
        zz::setProgramEnding();
        zz::ScopedModalDriver driver([](QDialog &d) {
            as<frmProperties>(d).fldNotes()->setPlainText("notes of an ending");
            // close() sends a close event rather than calling reject(), which is the path an end
            // of the program takes.
            d.close();
        });
        EXPECT_FALSE(frmProperties::ShowProperties(2, dataCd));
        zz::setProgramEnding(false);
    }
    // Only the frame close after an edit reached the writer.
    EXPECT_EQ(spy.writes, 1);
    frmProperties::setWriter(nullptr);
}

// With CatalogReadOnly set, each kind still opens, but OK is disabled and the notes are read only,
// and even an OK forced through after typing writes nothing and reports no change.
TEST_F(CatalogFixture, PropertiesOfACatalogueViewedReadOnlyOnlyShow)
{
    CountingWriter spy;
    frmProperties::setWriter(&spy);
    zz::CatalogReadOnly = true;
    for (const auto &[kind, id] : {std::pair<int16_t, int32_t>{0, 0}, {1, music}, {2, dataCd}, {6, mp3}}) {
        bool okEnabled = true, notesEditable = true;
        zz::ScopedModalDriver driver([&](QDialog &d) {
            auto &p = as<frmProperties>(d);
            // The OK button is found by its caption, since the form exposes no accessor for it.
            for (QPushButton *b : p.findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("OK"))
                    okEnabled = b->isEnabled();
            notesEditable = !p.fldNotes()->isReadOnly();
            p.fldNotes()->setPlainText("typed anyway");
            p.fldName()->setText("renamed anyway");
            p.btnOK_Click(); // as a click that got through, or a close from the frame
        });
        EXPECT_FALSE(frmProperties::ShowProperties(kind, id)) << kind;
        EXPECT_FALSE(okEnabled) << kind;
        EXPECT_FALSE(notesEditable) << kind;
    }
    // Cleared before the final count so the other tests of the fixture edit normally.
    zz::CatalogReadOnly = false;
    EXPECT_EQ(spy.writes, 0);
    frmProperties::setWriter(nullptr);
}

// A larger desktop font never cuts the dialog's captions: the tabs and the
// buttons grow from their designed sizes to what their captions need.
TEST_F(CatalogFixture, PropertiesCaptionsFitALargerFont)
{
    // Each font size applies only for one pass of the loop, and the same fitting rules must hold
    // at both sizes.
    for (const int points : { 0, 16 }) {
        const zz::test::ScopedAppFontSize font(points);
        for (const auto &[kind, id] :
            { std::pair<int16_t, int32_t> { 1, music }, { 2, dataCd }, { 6, mp3 } }) {
            SCOPED_TRACE(QStringLiteral("%1 pt, kind %2").arg(points).arg(kind).toStdString());
            zz::ScopedModalDriver driver([&](QDialog &d) {
                auto *strip = d.findChild<zz::uTabStrip *>();
                ASSERT_TRUE(strip);
                const QFontMetrics tabs(strip->font());
                // Tabs are numbered from 1 through NumberOfTabs; each must be at least its
                // caption's advance plus an 8-pixel margin.
                for (int32_t t = 1; t <= strip->NumberOfTabs(); ++t)
                    EXPECT_GE(strip->TabWidth(t), tabs.horizontalAdvance(strip->TabCaption(t)) + 8)
                        << strip->TabCaption(t).toStdString();
                for (QPushButton *b : d.findChildren<QPushButton *>()) {
                    if (b->text() != QStringLiteral("OK") && b->text() != QStringLiteral("Cancel"))
                        continue;
                    EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 8)
                        << b->text().toStdString();
                    // Besides fitting its caption, OK and Cancel each keep at least 735 twips of
                    // width, converted to pixels for the current screen.
                    EXPECT_GE(b->width(), zz::twipsToPixels(735));
                }
                // Cancel closes without writing; the return value of ShowProperties is not the
                // point here, so it is not checked.
                as<frmProperties>(d).btnCancel_Click();
            });
            frmProperties::ShowProperties(kind, id);
        }
    }
}

// A track's number and time are shown read only, and confirming them unchanged reports no change.
// An mp3 title typed and confirmed is stored inside the file record's Extra field, read back with
// GetExtraPart.
TEST_F(CatalogFixture, PropertiesDialogShowsTrackFieldsReadOnlyAndSavesTitle)
{
    {
        zz::ScopedModalDriver driver([](QDialog &d) {
            auto &p = as<frmProperties>(d);
            EXPECT_EQ(p.fldTrackNumber()->text(), "1");
            EXPECT_TRUE(p.fldTrackNumber()->isReadOnly());
            EXPECT_TRUE(p.fldTrackTime()->isReadOnly());
            p.btnOK_Click();
        });
        EXPECT_FALSE(frmProperties::ShowProperties(6, track));
    }
    zz::ScopedModalDriver driver([](QDialog &d) {
        as<frmProperties>(d).fldMp3Title()->setText("Fresh");
        as<frmProperties>(d).btnOK_Click();
    });
    EXPECT_TRUE(frmProperties::ShowProperties(6, mp3));
    EXPECT_EQ(basCommon::GetExtraPart(basDatabase::cmdGetFileInfo(mp3).Extra, epMp3Title), "Fresh");
    // The size chosen comes back next time.
    EXPECT_FALSE(zz::settings().get("Defaults", "properties_width").isEmpty());
}

// SelectCategory answers the chosen id: 0 for the root it opens on, and -1 for either Cancel or
// the close box. The last driver stays in scope for uComboCategory::cmdBrowse_Click below, which
// opens the same picker and gets Jazz.
TEST_F(CatalogFixture, CategoryPickerAnswersRootCancelAndChoice)
{
    {
        zz::ScopedModalDriver driver([](QDialog &d) { as<frmCategorySelect>(d).btnOK_Click(); });
        EXPECT_EQ(frmCategorySelect::SelectCategory(jazz), 0); // opens on the root
    }
    {
        zz::ScopedModalDriver driver([](QDialog &d) { as<frmCategorySelect>(d).btnCancel_Click(); });
        EXPECT_EQ(frmCategorySelect::SelectCategory(jazz), -1);
    }
    {
        zz::ScopedModalDriver driver([](QDialog &d) { d.reject(); }); // the close box
        EXPECT_EQ(frmCategorySelect::SelectCategory(jazz), -1);
    }
    const int32_t jazzId = jazz;
    // jazz is copied into a local so the lambda captures a plain value and needs no this.
    zz::ScopedModalDriver driver([jazzId](QDialog &d) {
        auto &c = as<frmCategorySelect>(d);
        c.tree()->setCurrentItem(c.findNode(jazzId));
        c.btnOK_Click();
    });
    uComboCategory field;
    int changes = 0;
    QObject::connect(&field, &uComboCategory::Changed, [&] { ++changes; });
    field.setCategoryId(0);
    EXPECT_EQ(field.Caption(), "My Discs");
    field.cmdBrowse_Click();
    EXPECT_EQ(field.CategoryId(), jazz);
    EXPECT_EQ(field.Caption(), "Jazz");
    // One emission from setCategoryId(0) and one from the choice made through the browse button.
    EXPECT_EQ(changes, 2);
    // Its look passes straight to the text field.
    EXPECT_EQ(field.FontName(), "Arial");
    EXPECT_EQ(field.FontSize(), 8);
    // FontSize follows the font set here; setFontName then replaces only the family, which is why
    // the size stays 11.
    field.setFont(QFont("DejaVu Sans", 11));
    field.setFontName("Courier");
    EXPECT_EQ(field.FontName(), "Courier");
    EXPECT_EQ(field.FontSize(), 11);
    field.setAlignment(1);
    EXPECT_EQ(field.Alignment(), 1);
}

// CategoryEdits consults the catalogue before changing it. removeRefusal returns a message naming
// the category in brackets for any category that still holds something, and an empty string when
// removal may go ahead; a rename to blanks only is refused.
TEST_F(CatalogFixture, CategoryEditsAskTheCatalogue)
{
    zz::test::ScriptedMsgBox box;
    // Music holds Jazz, Work holds a medium, Jazz holds a medium: none may go.
    for (int32_t id : {music, work, jazz})
        EXPECT_TRUE(CategoryEdits::removeRefusal(id, "x").startsWith("Cannot delete category [x]")) << id;
    // add makes a child of work, named New Category as the checks below show, which holds nothing
    // and so may be removed.
    const int32_t empty = CategoryEdits::add(work);
    EXPECT_EQ(CategoryEdits::removeRefusal(empty, "New Category"), "");
    EXPECT_FALSE(CategoryEdits::rename(empty, "   "));
    EXPECT_EQ(basClasses::GetCatName(empty), "New Category");
    EXPECT_TRUE(CategoryEdits::rename(empty, "Archive"));

    // A drop onto its own descendant is refused before anything is written.
    const QByteArray before = bytes();
    // Copied into locals so the lambda captures values, not the fixture.
    const int32_t musicId = music, jazzId = jazz;
    zz::ScopedModalDriver driver([&](QDialog &d) {
        auto &c = as<frmCategorySelect>(d);
        // Music onto Jazz, its own child, and Music onto itself; each is refused with a prompt,
        // which is why two prompts are recorded.
        c.dropNode(c.findNode(musicId), c.findNode(jazzId));
        c.dropNode(c.findNode(musicId), c.findNode(musicId));
        c.btnOK_Click();
    });
    // OK answers true; the byte comparison below is what shows that the refused drops wrote
    // nothing.
    EXPECT_TRUE(frmCategorySelect::ShowCategory());
    const QByteArray after = bytes();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.mid(50), before.mid(50)); // all but the last-opened stamp
    ASSERT_EQ(box.asked.size(), 2u);
    EXPECT_EQ(box.asked[0].prompt, "A node can't be made a child of its own children.");

    // Onto the root: a top-level category.
    EXPECT_TRUE(CategoryEdits::move(jazz, 0));
    // A move to id 0 leaves the category with ParentId 0, at the top level.
    EXPECT_EQ(basDatabase::cmdGetCatInfo(jazz).ParentId, 0);
}

// With the box answering Yes, removing the framed icon deletes it from the library and records it
// in the ini file, and SelectIcon then answers the key now next to it, i_0006, although the dialog
// was closed without a choice.
TEST_F(CatalogFixture, IconDialogRemovesAndAnswersTheNeighbour)
{
    zz::test::ScriptedMsgBox box;
    // The scripted box answers Yes to the confirmation that btnRemove_Click raises.
    box.answer(zz::ResultYes);
    zz::ScopedModalDriver driver([](QDialog &d) {
        auto &dlg = as<frmIconSelect>(d);
        EXPECT_EQ(dlg.currentKey(), "i_0005");
        dlg.btnRemove_Click();
        d.reject(); // closed without a choice
    });
    EXPECT_EQ(frmIconSelect::SelectIcon("i_0005", QString()), "i_0006");
    EXPECT_FALSE(iconLibrary().IconKeyExists("i_0005"));
    zz::IniFile ini(sandbox.file("Zozivo.ini"));
    ini.load();
    // The removal is recorded as the number without its i_ prefix, under a four-digit Remove
    // counter.
    EXPECT_EQ(ini.value("Icons", "Remove0001"), "0005");

    // The chooser steps round the library and takes the dialog's answer.
    uIconSelect chooser;
    chooser.setIconKey("i_0001");
    // Previous from the first key wraps to the last one, key(count()), and Next wraps back to the
    // first.
    chooser.imgPrev_Click();
    EXPECT_EQ(chooser.IconKey(), iconLibrary().key(iconLibrary().count()));
    chooser.imgNext_Click();
    EXPECT_EQ(chooser.IconKey(), "i_0001");
    // This driver stays in scope for both fldIcon_Click calls; once change is disabled, the second
    // call opens nothing and the key stays i_0100.
    zz::ScopedModalDriver pick([](QDialog &d) {
        as<frmIconSelect>(d).highlight("i_0100");
        as<frmIconSelect>(d).btnOk_Click();
    });
    chooser.fldIcon_Click();
    EXPECT_EQ(chooser.IconKey(), "i_0100");
    chooser.setEnableChange(false);
    chooser.fldIcon_Click(); // nothing opens
    EXPECT_EQ(chooser.IconKey(), "i_0100");
}

// Keys handed in by the scan are reduced to plain names: a name that climbs out with .. keeps only
// its base name as f_disc.ico, while a name with nothing left and a built-in i_ key are both
// ignored, so exactly one icon is added.
TEST_F(CatalogFixture, AutorunIconsJoinTheLibraryUnderPlainNames)
{
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    zz::scan::IScanIconLibrary &scanIcons = zz::scan::iconLibrary();
    // The scan stores its icons in the sandbox's icons folder.
    EXPECT_EQ(scanIcons.iconsFolder(), sandbox.file("icons"));
    const int before = iconLibrary().count();
    scanIcons.addIcon("f_..\\..\\disc.ico", picture);
    EXPECT_TRUE(scanIcons.IconKeyExists("f_disc.ico"));
    scanIcons.addIcon("f_..", picture); // nothing usable is left of the name
    scanIcons.addIcon("i_0001", picture); // built-in keys are not the scan's
    EXPECT_EQ(iconLibrary().count(), before + 1);
}

// A write that fails is no change. One refused (a full disk, a catalogue
// renamed or overwritten by another program) is told plainly and leaves the
// dialog open with what the user typed; a fault of the program is an error
// to send, and the dialog closes.
TEST_F(CatalogFixture, FailedWriteIsNotReportedAsAChange)
{
    // Throws the case's ZError from UpdateCdInfo, the update that a notes edit on the medium
    // opened below reaches.
    class FailingWriter : public IPropertiesWriter
    {
    public:
        explicit FailingWriter(zz::ZError e) : error(std::move(e)) {}
        void UpdateCdInfo(int32_t, const QString &, const QString &, const QString &, const QString &) override
        {
            throw error;
        }
        zz::ZError error;
    };
    // refusal tells which outcome a case expects: the dialog stays open with the typed text and
    // shows a General prompt carrying the error's description, or it closes after a Custom prompt.
    const struct
    {
        const char *name;
        zz::ZError error;
        bool refusal;
    } cases[] = {
        {"a full disk", zz::ZError(61, "Disk full", "basDatabase.UpdateCdInfo"), true},
        {"renamed by another program",
         zz::ZError(75, "renamed", "CatalogFile.write", 123, {QStringLiteral("/d/c.cd"), QStringLiteral("/d/r.cd")}),
         true},
        {"a fault of the program", zz::ZError(75, "Lost its place", "basDatabase.UpdateCdInfo"), false},
    };
    // The window's test of refusals: anything the store names a case of.
    zz::setErrorWording(nullptr, [](const zz::ZError &e) { return e.reason() != 0; });
    // Exit codes are collected instead of ending the process; a failed write must never end the
    // program, so the list has to stay empty.
    std::vector<int> exits;
    zz::setExitFunction([&](int code) { exits.push_back(code); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh box for each case, so asked holds only that case's prompts.
        zz::test::ScriptedMsgBox box; // answers the error prompt
        FailingWriter failing(c.error);
        frmProperties::setWriter(&failing);
        QString notesAfter;
        bool openAfter = false;
        zz::ScopedModalDriver driver([&](QDialog &d) {
            as<frmProperties>(d).fldNotes()->setPlainText("will not fit");
            as<frmProperties>(d).btnOK_Click();
            // Still visible with result() 0 means the failed OK left the dialog open.
            openAfter = d.isVisible() && d.result() == 0;
            notesAfter = as<frmProperties>(d).fldNotes()->toPlainText();
            // Cancel closes a dialog that is still open so that ShowProperties can return.
            if (d.isVisible())
                as<frmProperties>(d).btnCancel_Click();
        });
        // In every case a failed write is not reported as a change.
        EXPECT_FALSE(frmProperties::ShowProperties(2, dataCd));
        ASSERT_FALSE(box.asked.empty());
        if (c.refusal) {
            EXPECT_TRUE(openAfter);
            EXPECT_EQ(notesAfter, QStringLiteral("will not fit"));
            ASSERT_EQ(box.asked.size(), 1u);
            EXPECT_EQ(box.asked[0].kind, zz::MsgBoxRequest::General);
            EXPECT_EQ(box.asked[0].prompt, c.error.description());
        } else {
            EXPECT_FALSE(openAfter);
            EXPECT_EQ(box.asked[0].kind, zz::MsgBoxRequest::Custom);
        }
        frmProperties::setWriter(nullptr);
    }
    EXPECT_TRUE(exits.empty());
    zz::setExitFunction({});
    zz::setErrorWording(nullptr);
}

// importFiles with the drop flag imports the .ico files under lowercase f_ keys and names each
// other file in one prompt, with the path after a CR LF.
TEST_F(CatalogFixture, DroppedFilesImportIconsAndNameTheRest)
{
    zz::test::ScriptedMsgBox box;
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(sandbox.file("One.ico"), "ICO"));
    ASSERT_TRUE(img.save(sandbox.file("two.ico"), "ICO"));
    QFile text(sandbox.file("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("x");
    text.close();
    const int before = iconLibrary().count();
    const QStringList dropped{sandbox.file("One.ico"), sandbox.file("notes.txt"), sandbox.file("two.ico")};
    zz::ScopedModalDriver driver([&](QDialog &d) {
        as<frmIconSelect>(d).importFiles(dropped, true);
        // The grid already shows both new icons while the dialog is still open.
        EXPECT_EQ(as<frmIconSelect>(d).grid()->count(), before + 2);
        d.reject();
    });
    // Rejected while its key still exists, SelectIcon answers an empty string.
    EXPECT_EQ(frmIconSelect::SelectIcon("i_0001", "Close"), "");
    // Imported icons are appended after the previous last position, in the order they were
    // dropped.
    EXPECT_EQ(iconLibrary().key(before + 1), "f_one.ico");
    EXPECT_EQ(iconLibrary().key(before + 2), "f_two.ico");
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, "Only Icon Files Can Be Dropped On This Form\r\n" + sandbox.file("notes.txt"));
}

// A key the library does not hold frames no row, yet OK hands it back unchanged. A double-click on
// grid row 99 picks i_0100, because rows count from 0 while library positions count from 1.
TEST_F(CatalogFixture, IconDialogKeepsAKeyItDoesNotHold)
{
    zz::ScopedModalDriver driver([](QDialog &d) {
        EXPECT_EQ(as<frmIconSelect>(d).grid()->currentRow(), -1); // nothing framed
        as<frmIconSelect>(d).btnOk_Click();
    });
    EXPECT_EQ(frmIconSelect::SelectIcon("f_gone.ico", QString()), "f_gone.ico");
    zz::ScopedModalDriver dbl([](QDialog &d) {
        auto &dlg = as<frmIconSelect>(d);
        // Emitting the signal directly stands for a double-click, with no mouse event involved.
        emit dlg.grid()->itemDoubleClicked(dlg.grid()->item(99));
    });
    EXPECT_EQ(frmIconSelect::SelectIcon("i_0001", QString()), "i_0100");
}

// A name stored with the fullwidth reverse solidus U+FF3C is shown with an ordinary backslash in
// both the name field and the title. Confirming without an edit writes nothing and leaves the
// stored character in place.
TEST_F(CatalogFixture, PropertiesShowAStoredBackslashAndWriteTheNameBackUnchanged)
{
    const QString stored = QString("a") + QChar(0xFF3C) + "b.txt";
    // Written straight through basDatabase before the spy is installed, so it does not count as a
    // write.
    basDatabase::UpdateFileInfo(plainFile, stored, QString(), QString());
    CountingWriter spy;
    frmProperties::setWriter(&spy);
    QString shownName, shownTitle;
    {
        zz::ScopedModalDriver driver([&](QDialog &d) {
            shownName = as<frmProperties>(d).fldName()->text();
            shownTitle = d.windowTitle();
            as<frmProperties>(d).btnOK_Click();
        });
        EXPECT_FALSE(frmProperties::ShowProperties(6, plainFile));
    }
    EXPECT_EQ(shownName, "a\\b.txt");
    EXPECT_TRUE(shownTitle.endsWith("a\\b.txt")) << shownTitle.toStdString();
    // Displaying the converted name does not count as an edit.
    EXPECT_EQ(spy.writes, 0);
    EXPECT_EQ(basDatabase::cmdGetFileInfo(plainFile).Name, stored);
    frmProperties::setWriter(nullptr);
}
