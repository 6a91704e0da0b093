// With ZZ_GALLERY_DIR set, renders the shell's small windows to PNGs there
// (scripts/gallery); otherwise skipped.
#include "shell/frmSplash.h"
#include "shell/frmTip.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

TEST(GalleryShell, SplashAboutTip)
{
    const QString dir = qEnvironmentVariable("ZZ_GALLERY_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "ZZ_GALLERY_DIR not set";
    // mkpath also creates missing parent folders; its result goes unchecked, so an unusable folder
    // shows up only as a failed save below.
    QDir().mkpath(dir);
    frmSplash splash("2.1.4", "www.example.org");
    splash.show();
    // Pending layout and paint events run before grab, so the image shows the window as it is
    // displayed.
    QApplication::processEvents();
    EXPECT_TRUE(splash.grab().save(dir + "/shell-splash.png"));

    frmAbout about("2.1.4");
    about.show();
    QApplication::processEvents();
    EXPECT_TRUE(about.grab().save(dir + "/shell-about.png"));

    // The tip file is found relative to the test binary: two folders up, then app.
    frmTip tip(QCoreApplication::applicationDirPath() + "/../../app/Zozivo.tip");
    tip.DisplayCurrentTip();
    tip.show();
    QApplication::processEvents();
    EXPECT_TRUE(tip.grab().save(dir + "/shell-tip.png"));
}
