// A picture of the main window on a new catalogue, for a person to look at.
// Runs only when ZZ_SCREENSHOT_DIR names the folder (scripts/screenshot-main).
#include "shell/Backgrounds.h"
#include "shell/frmMenu.h"
#include "shellbase/ProgramSettings.h"
#include "store/StoreHost.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

TEST(Screenshot, MainWindow)
{
    const QString dir = qEnvironmentVariable("ZZ_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set ZZ_SCREENSHOT_DIR to write the picture";
    QDir().mkpath(dir);
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    zz::installShellSettingsHost();
    basCommon::GetProgramSettings();
    zz::CatalogPath = sandbox.file("My Collection.cd");
    frmMenu w;
    w.showTipOfTheDay = [](bool) {};
    w.MenuStart();
    w.resize(960, 640);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QDir(dir).filePath("main-window.png")));
    zz::CatalogPath.clear();
    zz::setSettingsHost(nullptr);
}
