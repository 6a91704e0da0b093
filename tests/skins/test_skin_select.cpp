// "Select Skin": preview on the dialog's own frame, OK and Cancel results.

#include "support/TestSupport.h"

#include "services/ModalRunner.h"
#include "services/ServiceHooks.h"
#include "shellbase/ProgramSettings.h"
#include "skins/frmSkinSelect.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Every test starts with the second built-in skin as current and none loaded. Message boxes go to
// the scripted box rather than blocking.
struct SkinSelect : ::testing::Test {
    zz::test::SandboxDir dir;
    zz::test::ScriptedMsgBox box;
    void SetUp() override
    {
        zz::ProgramSettings.SkinName = QStringLiteral("____2222____");
        zz::ProgramSettings.SkinLoaded = false;
    }
};

// Gives null when no row has exactly this text. Callers pass the result straight to
// setCurrentItem.
QTreeWidgetItem *rowNamed(frmSkinSelect &d, const QString &name)
{
    const auto found = d.ListView1->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

TEST_F(SkinSelect, OpensOnTheCurrentSkinAndReturnsTheChosenFileName)
{
    QString name = QStringLiteral("____2222____");
    bool enabled = true;
    bool sawPreview = false;
    // The driver runs this lambda on the dialog once it is shown modally. The test takes over from
    // the user there, and the click ends the modal run.
    zz::ScopedModalDriver driver([&](QDialog &dialog) {
        auto &d = static_cast<frmSkinSelect &>(dialog);
        QTreeWidgetItem *current = d.ListView1->currentItem();
        ASSERT_NE(current, nullptr);
        // The dialog opens on the row whose file is the name passed in, with that skin already
        // previewed on the dialog's own frame.
        EXPECT_EQ(current->text(0), QStringLiteral("Zozivo Mac Gray"));
        // This is stored rather than checked here so that the check, made after SelectSkin
        // returns, sees what the dialog showed on opening.
        sawPreview = d.previewSkin().attached() && d.previewKey() == QStringLiteral("____2222____");
        d.ListView1->setCurrentItem(rowNamed(d, QStringLiteral("Zozivo Sky Blue")));
        // Choosing another row switches the preview at once, before OK.
        EXPECT_EQ(d.previewKey(), QStringLiteral("____1111____"));
        d.btnOk->click();
    });
    EXPECT_TRUE(frmSkinSelect::SelectSkin(name, enabled));
    EXPECT_TRUE(sawPreview);
    // OK gives true and writes the chosen row's file key back into name. The enable flag stays as
    // it was.
    EXPECT_EQ(name, QStringLiteral("____1111____"));
    EXPECT_TRUE(enabled);
}

TEST_F(SkinSelect, UncheckingGivesThePlainFrameAndCancelChangesNothing)
{
    QString name = QStringLiteral("____2222____");
    bool enabled = true;
    zz::ScopedModalDriver driver([&](QDialog &dialog) {
        auto &d = static_cast<frmSkinSelect &>(dialog);
        // A click on the label toggles the box. Unticked, the preview frame is removed and the
        // list disabled, and the dialog gets back a normal window frame.
        d.lblEnableSkin_Click();
        EXPECT_FALSE(d.chkEnableSkin->isChecked());
        EXPECT_FALSE(d.previewSkin().attached());
        EXPECT_FALSE(d.ListView1->isEnabled());
        EXPECT_FALSE(d.windowFlags() & Qt::FramelessWindowHint);
        d.lblEnableSkin_Click();
        EXPECT_TRUE(d.previewSkin().attached());
        d.btnCancel->click();
    });
    // Cancel gives false and writes neither output, even after the box was toggled twice.
    EXPECT_FALSE(frmSkinSelect::SelectSkin(name, enabled));
    EXPECT_EQ(name, QStringLiteral("____2222____"));
    EXPECT_TRUE(enabled);
}

TEST_F(SkinSelect, OkWithoutARowReturnsFalseEvenWhenTheBoxChanged)
{
    // The current name matches no row, so with the selection cleared there is no row to return.
    zz::ProgramSettings.SkinName = QStringLiteral("gone.skc");
    QString name = QStringLiteral("gone.skc");
    bool enabled = false;
    zz::ScopedModalDriver driver([&](QDialog &dialog) {
        auto &d = static_cast<frmSkinSelect &>(dialog);
        d.ListView1->clearSelection();
        // The label click changes the box, but with no row chosen OK still gives false and leaves
        // both outputs as passed in.
        d.lblEnableSkin_Click();
        d.btnOk->click();
    });
    EXPECT_FALSE(frmSkinSelect::SelectSkin(name, enabled));
    EXPECT_EQ(name, QStringLiteral("gone.skc"));
    EXPECT_FALSE(enabled);
}

// The dialog opens at the size it was closed with, however often it opens:
// the preview's frame, added at each opening, is not stored with it. Ticking
// "Enable Skins" off and on puts the frame around the controls where they
// stand, so the box stays under the mouse.
TEST_F(SkinSelect, OpensAtItsLastSizeAndTheBoxStaysUnderTheMouse)
{
    std::vector<QSize> sizes;
    // Three openings each record their size. The preview frame added on opening must not be
    // stored, or the size would grow at each opening.
    for (int opening = 0; opening < 3; ++opening) {
        QString name = QStringLiteral("____2222____");
        bool enabled = true;
        zz::ScopedModalDriver driver([&](QDialog &dialog) {
            auto &d = static_cast<frmSkinSelect &>(dialog);
            ASSERT_TRUE(d.previewSkin().attached());
            sizes.push_back(d.size());
            if (opening == 0) {
                // Positions are taken in screen coordinates before toggling, so a frame added or
                // removed around the controls shows as a moved point.
                const QPoint box = d.chkEnableSkin->mapToGlobal(QPoint(0, 0));
                const QPoint list = d.ListView1->mapToGlobal(QPoint(0, 0));
                d.chkEnableSkin->click();
                EXPECT_FALSE(d.previewSkin().attached());
                EXPECT_EQ(d.chkEnableSkin->mapToGlobal(QPoint(0, 0)), box) << "unticked";
                EXPECT_EQ(d.ListView1->mapToGlobal(QPoint(0, 0)), list) << "unticked";
                d.chkEnableSkin->click();
                EXPECT_TRUE(d.previewSkin().attached());
                EXPECT_EQ(d.chkEnableSkin->mapToGlobal(QPoint(0, 0)), box) << "ticked again";
            }
            d.btnCancel->click();
        });
        frmSkinSelect::SelectSkin(name, enabled);
    }
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_EQ(sizes[2], sizes[0]);
}

// "Enable Skins" stands on the dialog's picture under a dark theme as under a
// light one: its caption reads on the picture, and an unticked box is filled
// on the picture's side of light and dark, never a dark square on a light
// picture that reads as ticked.
TEST_F(SkinSelect, TheUntickedBoxAndItsCaptionReadOnThePicture)
{
    // A dark palette against a light background tile: the case where an unticked box could show as
    // a dark square.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(0x35, 0x35, 0x35));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xee, 0xee, 0xec));
    QApplication::setPalette(dark);
    QPixmap light(8, 8);
    light.fill(QColor(225, 230, 235));
    // The first callable gives the tile picture and the second gives true, so the dialog draws the
    // tile behind its controls.
    zz::services::setBackgroundTileSource([light] { return light; }, [] { return true; });
    QString name = QStringLiteral("____2222____");
    bool enabled = false;
    int centre = -1;
    QColor caption;
    zz::ScopedModalDriver driver([&](QDialog &dialog) {
        auto &d = static_cast<frmSkinSelect &>(dialog);
        // Lets pending events run so the box is laid out and painted before it is grabbed.
        QCoreApplication::processEvents();
        QCheckBox *box = d.chkEnableSkin;
        EXPECT_FALSE(box->isChecked());
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        // The grey level at the middle of the indicator stands for how the unticked box reads.
        centre = qGray(box->grab().toImage().pixel(indicator.center()));
        caption = d.lblEnableSkin->palette().color(QPalette::WindowText);
        d.btnCancel->click();
    });
    frmSkinSelect::SelectSkin(name, enabled);
    // Tile source and palette are put back before the checks, so later tests get the defaults even
    // when a check here fails.
    zz::services::setBackgroundTileSource({});
    QApplication::setPalette(saved);
    const int ground = qGray(light.toImage().pixel(0, 0));
    // The box's middle must be within 96 grey levels of the tile, and the caption's colour at
    // least 96 away from it.
    EXPECT_LT(std::abs(centre - ground), 96) << "unticked centre " << centre << " on ground " << ground;
    EXPECT_GE(std::abs(qGray(caption.rgb()) - ground), 96);
}
