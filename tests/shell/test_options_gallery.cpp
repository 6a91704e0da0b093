// With ZZ_GALLERY_DIR set, renders the three pages of the Options dialog to
// PNGs there (scripts/gallery); otherwise skipped.
#include "controls/uTabStrip.h"
#include "platform/Settings.h"
#include "services/ModalRunner.h"
#include "shell/frmOptions.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace zz;

TEST(GalleryOptions, ThreePages)
{
    // Without the variable the test is skipped before it touches any settings.
    const QString dir = qEnvironmentVariable("ZZ_GALLERY_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "ZZ_GALLERY_DIR not set";
    // mkpath also creates any missing parent folders.
    QDir().mkpath(dir);
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    const QString sw = QStringLiteral("Switches");
    // The stored freedb values fill that page, so its picture shows filled fields.
    settings().save(sw, "SkinName", "____2222____");
    settings().save(sw, "SkinSupportEnabled", "False");
    settings().save(sw, "lAssumeEnhancedCd", "False");
    settings().save(sw, "DefaultFont", "DejaVu Sans");
    settings().save(sw, "FreeDbEnabled", "True");
    settings().save(sw, "FreeDbUseUrl", "True");
    settings().save(sw, "FreeDbUrl", "cddb.example.org:8880");
    settings().save(sw, "FreeDbEmail", "ann@example.org");
    settings().save(sw, "FreeDbArtistBeforeIf", "Greatest Hits");
    ProgramSettings = ProgramSettingsRecord {};
    basCommon::GetProgramSettings();

    const char *names[] = { "options-general.png", "options-misc.png", "options-freedb.png" };
    ScopedModalDriver driver([&](QDialog &d) {
        auto &options = *qobject_cast<frmOptions *>(&d);
        for (int tab = 1; tab <= 3; ++tab) {
            options.uTabStrip1()->setSelectedTab(tab);
            // Processing pending events lets the newly selected tab repaint before the window is
            // grabbed.
            QApplication::processEvents();
            EXPECT_TRUE(options.grab().save(dir + "/" + names[tab - 1]));
        }
        // Rejecting closes the dialog, so ShowOptions returns and stores nothing.
        options.reject();
    });
    frmOptions::ShowOptions();
}
