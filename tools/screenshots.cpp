// Pictures of windows for a person to look at, drawn by the program's own
// classes in a temporary home (scripts/screenshot-main, screenshot-services,
// screenshot-report):
//
//   zz_screenshots main <folder>       the main window on a new catalogue
//   zz_screenshots services <folder>   the message box with a check box and
//                                      with a text box, the progress window
//   zz_screenshots report <folder> <listed folder>
//                                      the report options (its three tabs),
//                                      the preview of the listed folder's
//                                      report, and that report as a PDF

#include "controls/uTabStrip.h"
#include "export/report/frmPreview2.h"
#include "export/report/frmPreviewOptions.h"
#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "platform/Settings.h"
#include "services/ModalRunner.h"
#include "services/MsgBoxService.h"
#include "services/frmAnimation2.h"
#include "services/frmMsgBox2.h"
#include "shell/Backgrounds.h"
#include "shell/frmMenu.h"
#include "shellbase/ProgramSettings.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QMovie>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>

#include <cstdio>
#include <vector>

// Called once in main, after the QApplication exists and before any window is built.
void zzInitResources();

namespace {

// Every question answered as Enter would answer it: nobody is there.
class DefaultAnswers : public zz::IMsgBoxService
{
public:
    // Hands each request to defaultAnswerOf instead of showing a window, so no run waits on a
    // question.
    int32_t show(zz::MsgBoxRequest &request) override { return zz::defaultAnswerOf(request); }
};

// Runs the event loop for at least ms milliseconds, with each pass capped at 50 ms, so pending
// layout, paint and timer work lands before a picture is taken; it may run over by up to one pass.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Waits 100 ms, renders the widget with grab and saves it, letting the file's extension choose the
// format; a failed save names the path on stderr and returns false.
bool save(QWidget &w, const QDir &out, const QString &name)
{
    settle(100);
    const QString path = out.filePath(name);
    if (w.grab().save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

bool mainWindow(const QDir &out, const QTemporaryDir &home)
{
    // Builds the main window against a catalogue path inside the temporary home, then clears that
    // path and the settings host once the picture is saved.
    zz::installShellSettingsHost();
    basCommon::GetProgramSettings();
    zz::CatalogPath = home.filePath(QStringLiteral("My Collection.cd"));
    frmMenu w;
    // The tip-of-the-day hook is replaced with a no-op before MenuStart runs.
    w.showTipOfTheDay = [](bool) {};
    w.MenuStart();
    w.resize(960, 640);
    // Gives 300 ms for the window to lay out at its new size; save adds another 100.
    settle(300);
    const bool ok = save(w, out, QStringLiteral("main-window.png"));
    zz::CatalogPath.clear();
    zz::setSettingsHost(nullptr);
    return ok;
}

bool serviceWindows(const QDir &out)
{
    // Each save runs even if an earlier one failed; ok only records whether any failed.
    bool ok = true;
    {
        // Each message box lives only in its own block, so it is destroyed before the next one is
        // built.
        frmMsgBox2 w;
        basMsgBox::DefineButtons(w, zz::YesNoCancel);
        QLabel *l = w.AddLabel(QStringLiteral("The catalog has been changed.\r\nDo you want to save the changes "
                                              "before you close it?"));
        QFont f = l->font();
        f.setPointSize(12);
        l->setFont(f);
        w.AddCheckbox(QStringLiteral("Don't show this confirmation message"), false);
        w.show();
        ok = save(w, out, QStringLiteral("msgbox-checkbox.png")) && ok;
    }
    {
        frmMsgBox2 w;
        basMsgBox::DefineButtons(w, zz::OkCancel);
        QLabel *l = w.AddLabel(QStringLiteral("Please enter your e-mail address (optional):"));
        QFont f = l->font();
        f.setPointSize(11);
        l->setFont(f);
        w.AddTextBox(QStringLiteral("ann@example.org"));
        w.setOuterWidth(6000);
        w.show();
        ok = save(w, out, QStringLiteral("msgbox-input.png")) && ok;
    }
    {
        // The progress window is a single shared instance; Unload after the save releases it.
        frmAnimation2 &w = frmAnimation2::instance();
        w.StartAnimation(1, QStringLiteral("Cancel Data Backup"), QStringLiteral("Data Backup"), true);
        w.setLabelCd(QStringLiteral("Holiday Photos 2009"));
        w.setLabelFile(QStringLiteral("/media/cdrom/Photos/2009/Summer/Beach/very long folder name/DSC01234.JPG"));
        // The movie may be absent, so the jump is guarded; when it is present the picture shows
        // frame 5.
        if (w.movie())
            w.movie()->jumpToFrame(5);
        ok = save(w, out, QStringLiteral("progress-window.png")) && ok;
        frmAnimation2::Unload();
    }
    return ok;
}

// A folder appended to the catalogue as a scan would leave it: its files,
// then each subfolder with its own files.
int32_t addFolder(const QString &path)
{
    // Only the folder and its direct subfolders are read; deeper folders are not listed.
    const QDir root(path);
    // The empty first entry stands for the root folder itself, so its files come before the
    // subfolders', which follow in name order.
    QStringList dirs{QString()};
    dirs += root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    classData d;
    CdTransfer cd;
    cd.Name = root.dirName();
    cd.BasePath = QStringLiteral("/media/cdrom");
    cd.MediaType = 5;
    cd.TypeExt = 5;
    // The disc record is appended first and committed with its id only after every folder and file
    // has been added.
    const int32_t cdId = basClasses::recCdAppend(d, cd);
    for (const QString &sub : dirs) {
        const QStringList files = QDir(root.filePath(sub)).entryList(QDir::Files, QDir::Name);
        DirTransfer dt;
        dt.Path = QStringLiteral("\\");
        dt.Name = sub;
        dt.Attr = 0x10;
        dt.CountOfFilesDirect = int32_t(files.size());
        basClasses::recDirAppend(d, dt);
        classDir &dc = d.GetCdGoto(0).GetDirGoto(0);
        // The folder's file appends are bracketed by GetFileAppendStart and GetFileAppendFinish.
        dc.GetFileAppendStart();
        for (const QString &name : files) {
            FileTransfer ft;
            ft.Name = name;
            ft.Size = 10;
            basClasses::recFileAppend(d, ft);
        }
        dc.GetFileAppendFinish();
        const auto n = int32_t(files.size());
        // Every file counts 10 bytes, so a folder of 3 files gets a size of 30 and counts of 3.
        d.GetCdGoto(0).GetDirGoto(0).updateDirSize(10.0 * n, 0, n, n);
    }
    d.GetCdCommit(cdId);
    return cdId;
}

bool report(const QDir &out, const QTemporaryDir &home, const QString &folder)
{
    using namespace zz::report;
    // Lists the folder into a catalogue inside the temporary home, drives the options dialog to
    // take its pictures, then captures the preview and writes its PDF.
    zz::CatalogPath = home.filePath(QStringLiteral("Zozivo.cd"));
    const int32_t cd = addFolder(folder);
    bool ok = true;
    frmPreviewOptions dialog;
    dialog.fldPageTitle()->setText(QStringLiteral("My Source Disc"));
    // The driver is created before AskPreviewOptions so it is in effect for that call; the lambda
    // ignores the dialog it is given, works on the captured one, and its save results reach ok by
    // reference.
    zz::ScopedModalDriver driver([&](QDialog &) {
        dialog.show();
        settle(400);
        for (int tab = 1; tab <= 3; ++tab) {
            dialog.uTabStrip1()->setSelectedTab(tab);
            settle(400);
            ok = save(dialog, out, QStringLiteral("report-options-%1.png").arg(tab)) && ok;
        }
        // Output type 1 is chosen only for the picture of tab 3, which stays selected after the
        // loop; type 0 is restored before OK is clicked.
        dialog.optOutputType(1)->setChecked(true);
        settle(400);
        ok = save(dialog, out, QStringLiteral("report-options-3-cd-cover.png")) && ok;
        dialog.optOutputType(0)->setChecked(true);
        dialog.btnOk_Click();
    });
    dialog.AskPreviewOptions(0, cd, -1, QString());
    // The preview is a single shared instance; at the end it is only hidden, not destroyed.
    frmPreview2 &preview = frmPreview2::instance();
    preview.resize(1000, 760);
    settle(800);
    ok = save(preview, out, QStringLiteral("report-preview.png")) && ok;
    preview.setZoom(frmPreview2::Thumbnail);
    settle(400);
    ok = save(preview, out, QStringLiteral("report-preview-thumbnails.png")) && ok;
    // save covers only images, so a false result from SavePdf is reported here.
    if (!preview.SavePdf(out.filePath(QStringLiteral("report.pdf")))) {
        std::fprintf(stderr, "cannot write the report's PDF\n");
        ok = false;
    }
    preview.hide();
    zz::CatalogPath.clear();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // The settings and folders of a home of its own, never the user's.
    QTemporaryDir home;
    // The environment is set before the QApplication is built, and test mode moves QStandardPaths
    // away from the user's own locations.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    zzInitResources();
    const QStringList args = app.arguments();
    // value(1) gives an empty string when no subject was passed, so a bare run falls through to
    // the usage message instead of indexing past the list.
    const QString subject = args.value(1);
    // main and services take exactly one folder after the subject and report takes two; anything
    // else exits with 2.
    const bool known = (args.size() == 3 && (subject == QLatin1String("main") || subject == QLatin1String("services")))
        || (args.size() == 4 && subject == QLatin1String("report"));
    if (!known) {
        std::fprintf(stderr, "usage: zz_screenshots main|services <folder>\n"
                             "       zz_screenshots report <folder> <listed folder>\n");
        return 2;
    }
    const QDir out(args[2]);
    QDir().mkpath(out.path());
    // The settings file and folder overrides point into the temporary home, which is removed when
    // home is destroyed at the end of main.
    zz::SettingsStore::instance().setFile(home.filePath(QStringLiteral("Zozivo.conf")));
    zz::folders::setOverride({home.path()}, home.path());
    DefaultAnswers answers;
    // The service points at a local object, so it is reset to nullptr before main returns and
    // answers is destroyed.
    zz::setMsgBoxService(&answers);
    const bool ok = subject == QLatin1String("main") ? mainWindow(out, home)
        : subject == QLatin1String("services")       ? serviceWindows(out)
                                                     : report(out, home, args[3]);
    // Teardown undoes the setup in reverse order.
    zz::setMsgBoxService(nullptr);
    zz::folders::setOverride({}, {});
    zz::SettingsStore::instance().setFile(QString());
    return ok ? 0 : 1;
}
