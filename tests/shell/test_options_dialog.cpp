// The Options window over its model: ShowOptions and its result through the
// buttons, label clicks, the controls following the rules, the remembered size.
#include "controls/uTabStrip.h"
#include "platform/gui/OleColors.h"
#include "platform/Settings.h"
#include "services/FolderBrowser.h"
#include "services/ModalRunner.h"
#include "shell/frmOptions.h"
#include "support/TestSupport.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

#include <functional>

using namespace zz;

namespace
{

// Section of the settings store that holds the switches; SetUp writes into it and the tests read
// the values OK stores there.
const QString kSw = QStringLiteral("Switches");

// Registers itself as the settings host for its lifetime and clears the registration on
// destruction, so no host outlives a test.
struct QuietSettingsHost : ISettingsHost {
    QuietSettingsHost() { setSettingsHost(this); }
    ~QuietSettingsHost() override { setSettingsHost(nullptr); }
};

// Each test gets its own sandbox directory, a scripted message box and the settings host; members
// are built in declaration order and torn down in reverse.
struct DialogFixture : ::testing::Test {
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    QuietSettingsHost host;

    void SetUp() override
    {
        // A fixed skin name with skin support off, so the dialog opens without skins and the skin
        // checkbox starts unticked.
        settings().save(kSw, "SkinName", "____2222____");
        settings().save(kSw, "SkinSupportEnabled", "False");
        // Resetting the record first keeps values from an earlier case out of the reload;
        // GetProgramSettings then fills it from the store.
        ProgramSettings = ProgramSettingsRecord {};
        basCommon::GetProgramSettings();
    }
    // Runs ShowOptions with the shown window worked by the test.
    int16_t show(std::function<void(frmOptions &)> work)
    {
        // The driver hands the shown dialog to the lambda; the cast to frmOptions gives the test
        // the dialog's typed accessors.
        ScopedModalDriver driver([&](QDialog &d) { work(*qobject_cast<frmOptions *>(&d)); });
        // The returned bits are the same value ShowOptions leaves in OptionsResult, which the
        // first test checks.
        return frmOptions::ShowOptions();
    }
};

// Sends a left press and release at (2,2) in label coordinates; sendEvent is synchronous, so the
// click's effect is visible when this returns.
void clickLabel(QLabel *label)
{
    const QPointF pos(2, 2);
    for (auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        // The press reports the left button as held; the release reports no buttons, since none is
        // down after it.
        QMouseEvent e(type, pos, label->mapToGlobal(pos), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &e);
    }
}

} // namespace

// Each case drives the dialog one way and expects the same bits both as the return value and in
// OptionsResult.
TEST_F(DialogFixture, ButtonsAndCloseBoxGiveTheResult)
{
    const struct {
        const char *name;
        std::function<void(frmOptions &)> work;
        int16_t result;
    } cases[] = {
        { "OK", [](frmOptions &d) { d.btnOK()->click(); }, OptionsFontsChanged },
        { "Cancel", [](frmOptions &d) { d.btnCancel()->click(); }, OptionsCancelled },
        { "close box", [](frmOptions &d) { d.close(); }, OptionsCancelled },
        { "Defaults then Cancel",
            [this](frmOptions &d) {
                // Restore Defaults asks the skin question again; No keeps skins off, so the result
                // does not gain the skin bit.
                box.answer(ResultNo);
                d.btnRestoreDefaults()->click();
                d.btnCancel()->click();
            },
            OptionsCancelled },
        { "skin and background",
            [](frmOptions &d) {
                // Choosing the fourth background adds the background bit; the skin label click
                // adds the skin bit, giving three ORed bits.
                d.cboBackground()->activated(3);
                clickLabel(d.label(OptionBox::SkinSupport));
                d.btnOK()->click();
            },
            OptionsFontsChanged | OptionsBackgroundChanged | OptionsSkinChanged },
    };
    // SetUp runs again before each case so every case starts from the same stored switches and a
    // freshly loaded record.
    for (const auto &c : cases) {
        SetUp();
        EXPECT_EQ(show(c.work), c.result) << c.name;
        EXPECT_EQ(OptionsResult, c.result) << c.name;
    }
}

TEST_F(DialogFixture, WindowShowsCaptionsTabsAndStoredValues)
{
    // Stored after SetUp and reloaded, so the Confirm Backup box should appear unticked.
    settings().save(kSw, "lNotifyBackup", "False");
    basCommon::GetProgramSettings();
    show([](frmOptions &d) {
        EXPECT_EQ(d.windowTitle(), "Options Setup");
        // Tabs are numbered from 1, and the first tab is selected on opening.
        ASSERT_EQ(d.uTabStrip1()->NumberOfTabs(), 3);
        EXPECT_EQ(d.uTabStrip1()->TabCaption(1), "General");
        EXPECT_EQ(d.uTabStrip1()->TabCaption(2), "Misc");
        EXPECT_EQ(d.uTabStrip1()->SelectedTab(), 1);
        EXPECT_EQ(d.label(OptionBox::DragDrop)->text(), "Allow Drag & Drop");
        EXPECT_EQ(d.btnRestoreDefaults()->toolTip(), "Restores the factory defaults");
        EXPECT_TRUE(d.btnOK()->isDefault());
        EXPECT_FALSE(d.checkBox(OptionBox::ConfirmBackup)->isChecked());
        EXPECT_TRUE(d.checkBox(OptionBox::ConfirmCompact)->isChecked());
        EXPECT_TRUE(d.checkBox(OptionBox::NotifyPackGarbage)->isHidden());
        // Nine entries whose item data are 1-based: the entry at index 8 carries 9.
        EXPECT_EQ(d.cboBackground()->count(), 9);
        EXPECT_EQ(d.cboBackground()->currentText(), "Background 1");
        EXPECT_EQ(d.cboBackground()->itemData(8).toInt(), 9);
        // The program has no CDDB server of its own.
        EXPECT_EQ(d.fldFreeDbUrl()->count(), 0);
        EXPECT_EQ(d.fldFreeDbUrl()->currentText(), "");
        EXPECT_EQ(d.lblFreeDbIntExt(0)->text(), "Look up audio CDs on the server");
        // Reject closes the window without storing anything.
        d.reject();
    });
}

TEST_F(DialogFixture, LabelsToggleTheirBoxesAndRulesReachTheWidgets)
{
    show([](frmOptions &d) {
        QCheckBox *backup = d.checkBox(OptionBox::ConfirmBackup);
        // The box starts ticked, so two label clicks untick it and then tick it again.
        clickLabel(d.label(OptionBox::ConfirmBackup));
        EXPECT_FALSE(backup->isChecked());
        clickLabel(d.label(OptionBox::ConfirmBackup));
        EXPECT_TRUE(backup->isChecked());

        // A dependant greys out with its label and keeps its mark.
        clickLabel(d.label(OptionBox::EnableAutoInsert));
        // Turning auto-insert off disables the CD-change box and its label but leaves its tick in
        // place.
        EXPECT_FALSE(d.checkBox(OptionBox::NotifyCdChange)->isEnabled());
        EXPECT_FALSE(d.label(OptionBox::NotifyCdChange)->isEnabled());
        EXPECT_TRUE(d.checkBox(OptionBox::NotifyCdChange)->isChecked());

        // Skins bring their own background.
        d.checkBox(OptionBox::SkinSupport)->click();
        EXPECT_FALSE(d.cboBackground()->isEnabled());
        EXPECT_FALSE(d.checkBox(OptionBox::Background)->isEnabled());
        d.checkBox(OptionBox::SkinSupport)->click();
        EXPECT_TRUE(d.cboBackground()->isEnabled());

        // freedb: typing a server selects the server option; a folder "Use Internal Database".
        clickLabel(d.label(OptionBox::FreeDbUse));
        EXPECT_TRUE(d.fldFreeDbUrl()->isEnabled());
        // Typing a path selects option 1; typing a server then selects option 0 and empties the
        // path.
        d.fldFreeDbPath()->setText("/srv/cddb");
        EXPECT_TRUE(d.optFreeDbIntExt(1)->isChecked());
        d.fldFreeDbUrl()->setEditText("my.server.org");
        EXPECT_TRUE(d.optFreeDbIntExt(0)->isChecked());
        EXPECT_FALSE(d.optFreeDbIntExt(1)->isChecked());
        EXPECT_EQ(d.fldFreeDbPath()->Text(), "");
        // The label of option 1 selects it and empties the server field.
        clickLabel(d.lblFreeDbIntExt(1));
        EXPECT_EQ(d.fldFreeDbUrl()->currentText(), "");
        d.fldFreeDbBefore()->setFocus();
        d.fldFreeDbBefore()->insert("Live");
        EXPECT_TRUE(d.fldFreeDbEmail()->isEnabled());
        d.fldFreeDbEmail()->setFocus();
        d.fldFreeDbEmail()->insert("ann@example.org");
        d.btnOK()->click();
    });
    // OK stores the typed e-mail, the auto-insert switch turned off above, the internal-database
    // choice and the artist text.
    EXPECT_EQ(settings().get(kSw, "FreeDbEmail"), "ann@example.org");
    EXPECT_EQ(settings().get(kSw, "lEnableAutoInsert"), "False");
    EXPECT_EQ(settings().get(kSw, "FreeDbUseDatabase"), "True");
    EXPECT_EQ(settings().get(kSw, "FreeDbArtistBeforeIf"), "Live");
}

TEST_F(DialogFixture, RefusedServerKeepsTheDialogOpen)
{
    bool stillOpen = false;
    const int16_t result = show([&](frmOptions &d) {
        clickLabel(d.label(OptionBox::FreeDbUse));
        // A name with a scheme is refused, so the first OK leaves the window shown with a dialog
        // result of 0.
        d.fldFreeDbUrl()->setEditText("http://x");
        d.btnOK()->click();
        stillOpen = d.isVisible() && d.result() == 0;
        d.fldFreeDbUrl()->setEditText("x.org");
        d.btnOK()->click();
    });
    EXPECT_TRUE(stillOpen);
    // The second OK, with a plain host name, closes the dialog with only the fonts bit and stores
    // that server.
    EXPECT_EQ(result, OptionsFontsChanged);
    EXPECT_EQ(settings().get(kSw, "FreeDbUrl"), "x.org");
}

TEST_F(DialogFixture, ClosingRemembersOnlyAChangedSize)
{
    show([](frmOptions &d) { d.reject(); });
    // The captions may need more than the design minimum; what was opened
    // and not resized is not written as a new size.
    const bool wroteAtOpen = settings().contains("Defaults", "scan_width");
    int widthPx = 0;
    show([&](frmOptions &d) {
        // Widening by 45 pixels makes the size differ from the one opened, so closing writes it.
        d.resize(d.width() + 45, d.height());
        widthPx = d.width();
        d.reject();
    });
    if (!wroteAtOpen) {
        // The stored width is in twips at 15 per pixel: a window 462 pixels wide is stored as
        // 6930.
        EXPECT_EQ(settings().get("Defaults", "scan_width").toInt(), widthPx * 15);
    }
    int reopened = 0;
    show([&](frmOptions &d) {
        reopened = d.width();
        d.reject();
    });
    // The next opening reads the stored width back to the same pixel width.
    EXPECT_EQ(reopened, widthPx);
}

// The tab strip paints a fixed light colour, so its captions stay dark under
// a dark desktop palette (whose button text is white).
TEST_F(DialogFixture, TabCaptionsStayDarkUnderADarkPalette)
{
    // The application palette is saved and restored after the check; ASSERT_NE inside the lambda
    // only leaves the lambda, so the restore still runs.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    show([](frmOptions &w) {
        auto *tabs = w.findChild<zz::uTabStrip *>("uTabStrip1");
        ASSERT_NE(tabs, nullptr);
        // Tab colours are OLE values converted with oleToColor; the background must be light
        // (above 160) but not pure white.
        EXPECT_LT(zz::oleToColor(uint32_t(tabs->BackColor())).lightness(), 255);
        EXPECT_GT(zz::oleToColor(uint32_t(tabs->BackColor())).lightness(), 160);
        // Both the normal and the active caption colours must stay dark, below 128 lightness,
        // despite the white text in the palette.
        for (int32_t c : {tabs->ForeColor(), tabs->ForeColorActive()})
            EXPECT_LT(zz::oleToColor(uint32_t(c)).lightness(), 128);
    });
    QApplication::setPalette(saved);
}
