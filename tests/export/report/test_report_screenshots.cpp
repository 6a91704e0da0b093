// Pictures of the report options (its three tabs) and of the preview of a
// folder's listing, for a person to look at, and the same report as a PDF.
// Runs only when ZZ_SCREENSHOT_DIR names the folder.

#include "ReportCatalogue.h"
#include "controls/uTabStrip.h"
#include "export/report/frmPreview2.h"
#include "export/report/frmPreviewOptions.h"
#include "services/ModalRunner.h"
#include "store/StoreHost.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

using namespace zz::report;

namespace {

// Pumps the event loop for about ms milliseconds, at most 50 ms per round, so layout and painting
// finish before a grab; it waits for time passing, not for any condition.
void settle(int ms = 400)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// A folder as a scan would leave it: its files, then each subfolder with its
// own files.
int32_t addFolder(const QString &path)
{
    const QDir root(path);
    std::vector<Dir> dirs;
    // The root gets an entry with a backslash path and an empty subfolder name; only one level of
    // subfolders is read, so files deeper down are left out of the medium.
    dirs.push_back({QStringLiteral("\\"), QString(), root.entryList(QDir::Files, QDir::Name)});
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        dirs.push_back({QStringLiteral("\\"), sub, QDir(root.filePath(sub)).entryList(QDir::Files, QDir::Name)});
    return addMedium(root.dirName(), 5, dirs);
}

} // namespace

TEST(Screenshot, ReportOptionsAndPreview)
{
    // Without the variable the test skips rather than writing pictures to some default place.
    const QString out = qEnvironmentVariable("ZZ_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "set ZZ_SCREENSHOT_DIR to write the pictures";
    QDir().mkpath(out);
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    // The catalogue is made inside the sandbox, so the pictures are taken from a catalogue of
    // their own.
    zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
    // When ZZ_SCREENSHOT_FOLDER is unset, the working folder is listed.
    const QString folder = qEnvironmentVariable("ZZ_SCREENSHOT_FOLDER", QDir::currentPath());
    const int32_t cd = addFolder(folder);

    frmPreviewOptions dialog;
    dialog.fldPageTitle()->setText(QStringLiteral("My Source Disc"));
    // The callback takes the user's place while AskPreviewOptions holds the dialog. It grabs tabs
    // 1 to 3, then the CD cover choice (option 1), then goes back to full page (option 0) before
    // OK, so the preview shows the full-page report.
    zz::ScopedModalDriver driver([&](QDialog &) {
        dialog.show();
        settle();
        for (int tab = 1; tab <= 3; ++tab) {
            dialog.uTabStrip1()->setSelectedTab(tab);
            settle();
            EXPECT_TRUE(dialog.grab().save(QDir(out).filePath(QStringLiteral("report-options-%1.png").arg(tab))));
        }
        dialog.optOutputType(1)->setChecked(true);
        settle();
        EXPECT_TRUE(dialog.grab().save(QDir(out).filePath(QStringLiteral("report-options-3-cd-cover.png"))));
        dialog.optOutputType(0)->setChecked(true);
        dialog.btnOk_Click();
    });
    dialog.AskPreviewOptions(0, cd, -1, QString());
    frmPreview2 &preview = frmPreview2::instance();
    preview.resize(1000, 760);
    // A longer wait here, because the preview lays out the listing before the first grab.
    settle(800);
    EXPECT_TRUE(preview.grab().save(QDir(out).filePath(QStringLiteral("report-preview.png"))));
    preview.setZoom(frmPreview2::Thumbnail);
    settle();
    EXPECT_TRUE(preview.grab().save(QDir(out).filePath(QStringLiteral("report-preview-thumbnails.png"))));
    EXPECT_TRUE(preview.SavePdf(QDir(out).filePath(QStringLiteral("report.pdf"))));
    preview.hide();
    // Clearing the path keeps later tests from using the sandbox catalogue once the sandbox is
    // gone.
    zz::CatalogPath.clear();
}
