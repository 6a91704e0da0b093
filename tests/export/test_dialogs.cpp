// The two export dialogs offscreen: kinds and extensions, the Options tab,
// the Export button's rule, and whole exports answered through the
// scripted message box.

#include "ExportFixture.h"
#include "support/GuiTestSupport.h"
#include "support/SecondProgram.h"

#include "export/ExportKinds.h"
#include "export/SearchExport.h"
#include "export/frmExport.h"
#include "export/frmExport_Search.h"
#include "export/report/frmPreviewOptions.h"
#include "export/report/frmPreview2.h"
#include "services/ModalRunner.h"
#include "platform/MsgBox.h"
#include "platform/ProgramEnd.h"
#include "platform/Settings.h"
#include "platform/basError.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/CommandState.h"
#include "shellbase/ProgramSettings.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace zz;
using namespace zz::exp;
using namespace zz::test;

namespace
{

SearchExportData hostileResults();

class ExportDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
        cat = buildExportCatalogue(sandbox);
        // The stylesheet template, found beside the program.
        QFile::copy(
            QStringLiteral(ZZ_SOURCE_DIR "/data/Zozivo.xsx"), sandbox.file(QStringLiteral("Zozivo.xsx")));
        ProgramSettings.lNotifyExport = true;
        ProgramSettings.lNotifyExport_Search = true;
    }
    void TearDown() override { zz::CatalogPath.clear(); }
    SandboxDir sandbox;
    ExportCatalogue cat;
};

TEST_F(ExportDialogTest, KindSwitchesExtensionAndOptionsTab)
{
    frmExport dlg;
    dlg.prepare(0, 0);
    // First use: "Zozivo" with the CSV kind's extension.
    EXPECT_EQ(dlg.txtFilename()->text(), "Zozivo.csv");
    EXPECT_TRUE(dlg.Option1(0)->isChecked());
    dlg.txtFilename()->setText(QStringLiteral("/tmp/out/list.csv"));
    dlg.Option1(5)->click();
    EXPECT_EQ(dlg.txtFilename()->text(), "/tmp/out/list.html");
    ASSERT_EQ(dlg.tabs()->count(), 2);
    EXPECT_EQ(dlg.tabs()->tabText(1), "Options");
    EXPECT_EQ(dlg.GetExportType(), ExportHtmlSite);
    dlg.Option1(6)->click();
    EXPECT_EQ(dlg.txtFilename()->text(), "/tmp/out/list.xlsx");
    EXPECT_EQ(dlg.GetExportType(), ExportExcelOneSheet);
    dlg.Option1(0)->click();
    EXPECT_EQ(dlg.txtFilename()->text(), "/tmp/out/list.csv");
    EXPECT_EQ(dlg.tabs()->count(), 1);
    // A folder name keeps its text and disables Export.
    for (const char *folder : { "/tmp/out/", "  ", "C:\\out\\" }) {
        dlg.txtFilename()->setText(QString::fromLatin1(folder));
        dlg.Option1(1)->click();
        EXPECT_EQ(dlg.txtFilename()->text(), QString::fromLatin1(folder));
        EXPECT_FALSE(dlg.btnExport()->isEnabled()) << folder;
    }
    dlg.txtFilename()->setText(QStringLiteral("/tmp/out/x"));
    EXPECT_TRUE(dlg.btnExport()->isEnabled());
}

// Every control of the dialog goes with it, the Options page's too, whether
// a kind with options was ever chosen or not.
TEST_F(ExportDialogTest, EveryControlGoesWithTheDialogWhateverTheKindsChosen)
{
    const struct
    {
        const char *what;
        std::vector<int> kinds; // clicked in turn
    } cases[] = {
        {"no kind with options", {0, 1}},
        {"a kind with options", {5}},
        {"options shown, then hidden", {5, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto dlg = std::make_unique<frmExport>();
        dlg->prepare(0, 0);
        for (int kind : c.kinds)
            dlg->Option1(kind)->click();
        const QPointer<QWidget> option = dlg->check(0);
        const QPointer<QWidget> field = dlg->txtFilename();
        dlg.reset();
        EXPECT_TRUE(field.isNull());
        EXPECT_TRUE(option.isNull());
    }
}

// The view question of both exports, closed by the end of the program with
// its box ticked: the tick was not the user's answer, and the question
// comes again.
TEST_F(ExportDialogTest, TheViewQuestionTheEndClosedStoresNoTick)
{
    ScriptedMsgBox box;
    const QString file = sandbox.file(QStringLiteral("done.csv"));
    for (const char *key : {"lNotifyExport", "lNotifyExport_Search"}) {
        SCOPED_TRACE(key);
        bool notify = true;
        zz::setProgramEnding();
        box.answerChecked(ResultNo, true);
        askViewOutput(QStringLiteral("Export Finished Successfully.\r\n\r\nView Output File?"), file, notify,
                      QString::fromLatin1(key));
        zz::setProgramEnding(false);
        EXPECT_EQ(box.asked.size(), 1u);
        EXPECT_TRUE(notify);
        EXPECT_TRUE(settings().get(QStringLiteral("Switches"), QString::fromLatin1(key)).isEmpty());
        box.asked.clear();
    }
}

TEST_F(ExportDialogTest, ExportRunsAsksAndRemembers)
{
    ScriptedMsgBox box;
    const QString file = sandbox.file(QStringLiteral("out/deeper/cat.xml"));
    {
        frmExport dlg;
        dlg.prepare(0, cat.folder);
        dlg.txtFilename()->setText(file);
        dlg.Option1(1)->click();
        box.answerChecked(ResultNo, true); // don't ask again
        dlg.btnExport_Click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, "Export Finished Successfully.\r\n\r\nView Output File?");
    EXPECT_FALSE(ProgramSettings.lNotifyExport);
    const QByteArray xml = readBytes(file);
    EXPECT_TRUE(xml.contains("<Name>Home folder</Name>"));
    EXPECT_FALSE(xml.contains("Data, Disc")); // only the chosen medium
    EXPECT_TRUE(QFile::exists(sandbox.file(QStringLiteral("out/deeper/Zozivo.xsl"))));
    EXPECT_EQ(settings().get(QStringLiteral("Defaults"), QStringLiteral("export_type")), "1");
    EXPECT_EQ(settings().get(QStringLiteral("Defaults"), QStringLiteral("export_last")), file);

    // The next time the file exists: No leaves the dialog open and the file alone.
    frmExport again;
    again.prepare(0, 0);
    EXPECT_EQ(again.txtFilename()->text(), file);
    EXPECT_TRUE(again.Option1(1)->isChecked());
    box.answer(ResultNo);
    again.btnExport_Click();
    EXPECT_EQ(box.asked.back().prompt, "File already Exists!!\r\nDo you want to over-write");
    EXPECT_EQ(again.result(), 0);
    EXPECT_EQ(readBytes(file), xml);
}

// Everything the message boxes said, one box a line.
QString allSaid(const ScriptedMsgBox &box)
{
    QStringList out;
    for (const MsgBoxRequest &r : box.asked) {
        QString text = r.prompt;
        for (const MsgBoxLine &l : r.lines)
            text += u' ' + l.text;
        out << text;
    }
    return out.join(u'\n');
}

// In a viewing window the user chooses a medium in the export or report
// dialog; before the run another program deletes it, or compacts the
// catalogue (a new file under its name, every record at another place).
// The run meets that at once: it says the catalogue changed, writes and
// prints nothing, and never takes the healthy file for damaged.
TEST_F(ExportDialogTest, MediaChosenThenDeletedOrCompactedElsewhereAreNeverExportedOrPrinted)
{
    const QString compacted = sandbox.file(QStringLiteral("compacted.cd"));
    const struct {
        const char *name;
        std::function<void()> change;
    } changes[] = {
        {"deleted by another program",
            [&] {
                SecondProgram other({ QStringLiteral("deletecd"), zz::CatalogPath, QStringLiteral("Home folder") });
                EXPECT_EQ(other.line(), QStringLiteral("deleted"));
            }},
        {"compacted by another program",
            [&] {
                ASSERT_EQ(::rename(QFile::encodeName(compacted).constData(),
                              QFile::encodeName(zz::CatalogPath).constData()),
                    0);
            }},
    };
    const struct {
        const char *name;
        // Runs the dialog up to Export, with `change` made while it is up;
        // the file it would have written.
        std::function<QString(const std::function<void()> &change)> run;
    } runs[] = {
        {"export", [&](const std::function<void()> &change) {
             const QString out = sandbox.file(QStringLiteral("out/chosen.xml"));
             frmExport dlg;
             dlg.prepare(0, cat.folder);
             dlg.txtFilename()->setText(out);
             dlg.Option1(1)->click();
             change();
             dlg.btnExport_Click();
             return out;
         }},
        {"report", [&](const std::function<void()> &change) {
             report::frmPreview2::instance().hide();
             report::frmPreviewOptions dlg;
             ScopedModalDriver driver([&](QDialog &) {
                 change();
                 dlg.btnOk_Click();
             });
             dlg.AskPreviewOptions(0, cat.folder, -1, QString());
             // Nothing printed: the preview was never shown.
             EXPECT_FALSE(report::frmPreview2::instance().isVisible());
             report::frmPreview2::instance().hide();
             return QString();
         }},
    };
    for (const auto &c : changes) {
        for (const auto &r : runs) {
            SCOPED_TRACE(std::string(r.name) + ", " + c.name);
            // The catalogue as the dialog reads it, and its compacted form:
            // the same media after a category it no longer has.
            QFile::remove(zz::CatalogPath);
            QFile::remove(compacted);
            zz::CatalogPath = compacted;
            {
                classData d;
                CategoryTransfer gone;
                gone.Name = QStringLiteral("gone");
                basClasses::recCatAppend(d, gone);
            }
            buildExportCatalogue(sandbox);
            zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
            cat = buildExportCatalogue(sandbox);
            QDir(sandbox.file(QStringLiteral("out"))).removeRecursively();

            zz::CatalogReadOnly = true;
            ScriptedMsgBox box;
            const QString out = r.run(c.change);
            zz::CatalogReadOnly = false;
            const QString said = allSaid(box);
            // Another window's change in place is told as that window's; a
            // file put in place that no Zozivo window stamped, as another
            // program's.
            EXPECT_TRUE(said.contains(QLatin1String("changed in another Zozivo window"))
                        || said.contains(QLatin1String("by another program during the")))
                << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("damaged"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("Send Error Log"))) << said.toStdString();
            if (!out.isEmpty()) {
                EXPECT_FALSE(QFile::exists(out));
            }
        }
    }
}

// A catalogue no build of this program has changed (no stamp, as an older
// one copied just now), written just before its dialog lists the media,
// while another window only opens it (which writes the date of its last
// opening): the export and the report run to the end.
TEST_F(ExportDialogTest, AnUnstampedCatalogueJustWrittenAndOpenedElsewhereIsExportedAndPrinted)
{
    const auto opened = [] {
        SecondProgram other({QStringLiteral("opened"), zz::CatalogPath});
        EXPECT_EQ(other.line(), QStringLiteral("opened"));
    };
    const struct {
        const char *name;
        std::function<void()> run; // through the dialog, `opened` while it is up
    } runs[] = {
        {"export", [&] {
             const QString out = sandbox.file(QStringLiteral("out/all.xml"));
             QFile::remove(out);
             frmExport dlg;
             dlg.prepare(0, cat.folder);
             dlg.txtFilename()->setText(out);
             dlg.Option1(1)->click();
             opened();
             dlg.btnExport_Click();
             EXPECT_TRUE(readBytes(out).contains("<Name>Home folder</Name>"));
         }},
        {"report", [&] {
             report::frmPreview2::instance().hide();
             report::frmPreviewOptions dlg;
             ScopedModalDriver driver([&](QDialog &) {
                 opened();
                 dlg.btnOk_Click();
             });
             dlg.AskPreviewOptions(0, cat.folder, -1, QString());
             EXPECT_TRUE(report::frmPreview2::instance().isVisible());
             report::frmPreview2::instance().hide();
         }},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(r.name);
        zz::store::CatalogFile::flushAll();
        {
            QFile f(zz::CatalogPath);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(50));
            ASSERT_EQ(f.write(QByteArray(16, '\0')), 16); // the stamp's bytes
        }
        zz::CatalogReadOnly = true;
        ScriptedMsgBox box;
        box.answer(ResultNo);
        r.run();
        zz::CatalogReadOnly = false;
        const QString said = allSaid(box);
        EXPECT_FALSE(said.contains(QLatin1String("changed in another Zozivo window"))) << said.toStdString();
    }
}

TEST_F(ExportDialogTest, WriteErrorKeepsTheDialogAndEmptyCategoryCloses)
{
    ScriptedMsgBox box;
    QFile blocker(sandbox.file(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    frmExport dlg;
    dlg.prepare(0, 0);
    // Each kind names the system's reason below its own message.
    const QString notDir = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    const struct {
        int option;
        const char *file, *message;
    } kinds[] = {
        { 0, "blocker/x.csv", "File Write Error!!\r\nPlease Verify or Re-Enter File Name\r\n\r\n" },
        { 2, "blocker/x.xlsx", "File Write Error!!\r\nPlease Verify or Re-Enter File Name\r\n\r\n" },
        { 4, "blocker/x.html", "Invalid Destination Path or Path Does Not Exist!!\r\n" },
    };
    for (const auto &k : kinds) {
        dlg.Option1(k.option)->click();
        dlg.txtFilename()->setText(sandbox.file(QString::fromLatin1(k.file)));
        const size_t before = box.asked.size();
        dlg.btnExport_Click();
        ASSERT_EQ(box.asked.size(), before + 1) << k.file;
        const QString prompt = box.asked.back().prompt;
        EXPECT_TRUE(prompt.startsWith(QString::fromLatin1(k.message))) << prompt.toStdString();
        EXPECT_TRUE(prompt.contains(notDir)) << prompt.toStdString();
    }
    EXPECT_TRUE(dlg.isEnabled());

    int32_t empty = 0;
    {
        classData d;
        CategoryTransfer t;
        t.Name = QStringLiteral("Empty");
        empty = basClasses::recCatAppend(d, t);
    }
    frmExport none;
    none.prepare(empty, 0);
    none.txtFilename()->setText(sandbox.file(QStringLiteral("n.csv")));
    none.btnExport_Click();
    EXPECT_EQ(
        box.asked.back().prompt, "No CD Selected\r\nor Category Does Not Contain Any CD\r\n\r\nExiting!!");
    EXPECT_FALSE(QFile::exists(sandbox.file(QStringLiteral("n.csv"))));
}

TEST_F(ExportDialogTest, ReadOnlyFolderSaysPermissionDenied)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere; CTest runs this through scripts/unprivileged";
    ScriptedMsgBox box;
    const QString folder = sandbox.file(QStringLiteral("readonly"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    frmExport dlg;
    dlg.prepare(0, 0);
    for (const int option : { 0, 2, 4 }) {
        dlg.Option1(option)->click();
        dlg.txtFilename()->setText(folder + QStringLiteral("/x"));
        dlg.Option1(option)->click();
        const size_t before = box.asked.size();
        dlg.btnExport_Click();
        ASSERT_EQ(box.asked.size(), before + 1) << option;
        EXPECT_TRUE(box.asked.back().prompt.contains(denied)) << box.asked.back().prompt.toStdString();
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// An export the disk refuses (no room left, a size limit for files, a
// quota used up, a disk failing) is told in a plain box in the refusal's
// own words, naming the file chosen and the room missing as what it is:
// never "Data Export Failed!!" (nor "Report Failed!!") with a log to send.
// Nothing is left under the name, and the dialog (the report's preview,
// for its PDF) stays for another file or disk.
TEST_F(ExportDialogTest, AnExportTheDiskRefusesIsToldInItsOwnWordsInAPlainBox)
{
    zz::installCatalogueTexts();
    struct Restore {
        ~Restore() { zz::setErrorWording(nullptr); }
    } restore;
    struct Kind {
        const char *name;
        bool search;
        int option;
        const char *extension;
    };
    const Kind kinds[] = {
        { "csv", false, 0, "csv" },
        { "xml", false, 1, "xml" },
        { "workbook", false, 2, "xlsx" },
        { "one-sheet workbook", false, 6, "xlsx" },
        { "html page", false, 4, "html" },
        { "web site", false, 5, "html" },
        { "search csv", true, 0, "csv" },
        { "search xml", true, 1, "xml" },
        { "search workbook", true, 2, "xlsx" },
        { "search html", true, 3, "html" },
        { "report pdf", false, -1, "pdf" }, // the preview's Save as PDF
    };
    struct Disk {
        const char *name;
        int error; // 0: a size limit for files
        const char *says;
    };
    const Disk disks[] = {
        { "size limit", 0, "larger than the size limit for files" },
        { "full disk", ENOSPC, "The disk is full" },
        { "quota", EDQUOT, "Your disk quota is used up" },
        { "failing disk", EIO, "" },
    };
    int n = 0;
    for (const Disk &disk : disks)
        for (const Kind &k : kinds) {
            // The workbook's library writes past the output layer: only a
            // limit the system sets stops it.
            if (disk.error != 0 && QLatin1String(k.extension) == QLatin1String("xlsx"))
                continue;
            SCOPED_TRACE(std::string(disk.name) + ", " + k.name);
            const QString folder = sandbox.file(QStringLiteral("out%1").arg(++n));
            QDir().mkpath(folder);
            const QString target = folder + QStringLiteral("/x.") + QString::fromLatin1(k.extension);
            ScriptedMsgBox box;
            int result = -1;
            bool enabled = false;
            QString status; // the Export dialog's status line once the box has gone
            {
                FullDisk full(0, false, disk.error);
                if (disk.error != 0)
                    setOutputFiles(&full);
                std::unique_ptr<FileSizeLimit> limit;
                if (disk.error == 0)
                    limit = std::make_unique<FileSizeLimit>(200);
                const auto run = [&](QDialog &dlg, QRadioButton *option, QLineEdit *field, auto click) {
                    option->click();
                    field->setText(target);
                    click();
                    result = dlg.result();
                    enabled = dlg.isEnabled();
                };
                if (k.option < 0) {
                    report::frmPreview2 window;
                    window.PrintStart(0);
                    for (int i = 0; i < 20; ++i)
                        window.document().TextOut(QStringLiteral("line %1 of the report").arg(i), 10, false);
                    window.PrintEnd();
                    EXPECT_FALSE(window.SavePdfAs(target));
                    enabled = window.isVisible() && window.isEnabled();
                    window.close();
                } else if (k.search) {
                    frmExport_Search dlg(hostileResults());
                    run(dlg, dlg.Option1(k.option), dlg.txtFilename(), [&] { dlg.btnExport_Click(); });
                } else {
                    frmExport dlg;
                    dlg.prepare(0, 0);
                    run(dlg, dlg.Option1(k.option), dlg.txtFilename(), [&] { dlg.btnExport_Click(); });
                    status = dlg.statusText();
                }
                setOutputFiles(nullptr);
            }
            ASSERT_EQ(box.asked.size(), 1u);
            const QString said = box.asked[0].prompt;
            EXPECT_EQ(box.asked[0].style & 0xF, OkOnly) << said.toStdString();
            // The file chosen, never the work file beside it (a page's
            // pictures and a document's stylesheet are files of their own
            // beside it).
            if (QLatin1String(k.extension) == QLatin1String("html")
                || QLatin1String(k.extension) == QLatin1String("xml")) {
                EXPECT_TRUE(said.startsWith(folder + QLatin1Char('/'))) << said.toStdString();
            } else {
                EXPECT_TRUE(said.startsWith(target + QStringLiteral(" could not be written: ")))
                    << said.toStdString();
            }
            EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(disk.error ? disk.error : EFBIG))))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QLatin1String(disk.says))) << said.toStdString();
            if (disk.error != ENOSPC) {
                EXPECT_FALSE(said.contains(QLatin1String("disk is full"))) << said.toStdString();
            }
            EXPECT_FALSE(said.contains(QLatin1String("Export Failed"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("Report Failed"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("Support"))) << said.toStdString();
            EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
            EXPECT_NE(result, QDialog::Accepted);
            EXPECT_TRUE(enabled);
            // The dialog waits for another try: it no longer says a medium
            // is being exported.
            EXPECT_EQ(status.toStdString(), "");
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList());
            if (HasFailure())
                return;
        }
}

// The dialogs make the target's folder before the writer runs: an export
// that fails takes away the folders it made, and only those.
TEST_F(ExportDialogTest, FailedExportTakesAwayTheFoldersItMade)
{
    ScriptedMsgBox box;
    const QString old = sandbox.file(QStringLiteral("old"));
    QDir().mkpath(old);
    struct Kind {
        const char *name;
        bool search;
        int option;
        const char *extension;
    };
    const Kind kinds[] = {
        { "csv", false, 0, "csv" },
        { "workbook", false, 2, "xlsx" },
        { "html page", false, 4, "html" },
        { "web site", false, 5, "html" },
        { "search xml", true, 1, "xml" },
        { "search workbook", true, 2, "xlsx" },
        { "search html", true, 3, "html" },
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        const QString target = old + QStringLiteral("/new/deeper/x.") + QString::fromLatin1(k.extension);
        // The disk fills at once; the workbook's library writes past the
        // output layer, so a file-size limit stops it.
        FullDisk full(0);
        setOutputFiles(&full);
        std::unique_ptr<FileSizeLimit> limit;
        if (QLatin1String(k.extension) == QLatin1String("xlsx"))
            limit = std::make_unique<FileSizeLimit>(200);
        if (k.search) {
            frmExport_Search dlg(hostileResults());
            dlg.Option1(k.option)->click();
            dlg.txtFilename()->setText(target);
            dlg.btnExport_Click();
        } else {
            frmExport dlg;
            dlg.prepare(0, 0);
            dlg.Option1(k.option)->click();
            dlg.txtFilename()->setText(target);
            dlg.btnExport_Click();
        }
        limit.reset();
        setOutputFiles(nullptr);
        ASSERT_FALSE(box.asked.empty());
        EXPECT_FALSE(box.asked.back().prompt.contains(QStringLiteral("Successfully")));
        EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("/new")));
        EXPECT_TRUE(QFileInfo(old).isDir());
    }
    EXPECT_EQ(QDir(old).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

SearchExportData hostileResults()
{
    SearchExportData d;
    d.parameters.searchText = QStringLiteral("a&b <c>");
    d.parameters.caseSensitive = true;
    d.parameters.comments = true;
    d.rows.push_back({ QStringLiteral("x,y.txt"), QStringLiteral("Data, Disc & <Co>"), QStringLiteral("a\\b"),
        QStringLiteral("2024-03-09"), QStringLiteral("1,500"), QStringLiteral("-a---"),
        QStringLiteral("a,b \"q\" caf\u00e9 \u20ac") });
    d.rows.push_back({ QStringLiteral("plain"), QStringLiteral("cd"), QStringLiteral("p"), QString(),
        QStringLiteral("1"), QString(), QString() });
    // Real names with line breaks: kept in CSV and XML, marked on the page.
    d.rows.push_back({ QStringLiteral("two\nlines.txt"), QStringLiteral("odd\r\nnames"),
        QStringLiteral("/home/ann/x\\y/line\nbreak"), QStringLiteral("1996-12-16 02:58:50"), QStringLiteral("10"),
        QStringLiteral("-a---"), QStringLiteral("n") });
    return d;
}

TEST_F(ExportDialogTest, SearchResultsInEveryKind)
{
    const SearchExportData data = hostileResults();
    const QString dir = sandbox.file(QStringLiteral("s"));
    QDir().mkpath(dir);
    ASSERT_TRUE(ExportSearchToCsv(dir + QStringLiteral("/r.csv"), data, nullProgress()));
    expectGolden(readBytes(dir + QStringLiteral("/r.csv")), QStringLiteral("search.csv"));
    ASSERT_TRUE(
        ExportSearchToXml(dir + QStringLiteral("/r.xml"), data, nullProgress(), oleAt(2025, 1, 2, 3, 4, 5)));
    expectGolden(readBytes(dir + QStringLiteral("/r.xml")), QStringLiteral("search.xml"));
    ASSERT_TRUE(ExportSearchResultsToHtml(
        dir + QStringLiteral("/r.html"), data, nullProgress(), sandbox.file(QStringLiteral("none.hxm"))));
    expectGolden(readBytes(dir + QStringLiteral("/r.html")), QStringLiteral("search.html"));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/Images/clouds.jpg")));
    if (haveTool(QStringLiteral("xmllint"))) {
        QByteArray out;
        EXPECT_EQ(runTool(QStringLiteral("xmllint"),
                      { QStringLiteral("--noout"), dir + QStringLiteral("/r.xml") }, &out),
            0)
            << out.constData();
    }

    // Through the dialog: the XLS kind writes a one-sheet workbook.
    ScriptedMsgBox box;
    frmExport_Search dlg(data);
    EXPECT_EQ(dlg.txtFilename()->text(), "Zozivo.csv");
    dlg.txtFilename()->setText(dir + QStringLiteral("/results"));
    dlg.Option1(2)->click();
    EXPECT_EQ(dlg.txtFilename()->text(), dir + QStringLiteral("/results.xlsx"));
    box.answer(ResultNo);
    dlg.btnExport_Click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(readBytes(dir + QStringLiteral("/results.xlsx")).startsWith("PK"));
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, "Search Export Finished Successfully.\r\n\r\nView Output File?");
    EXPECT_EQ(settings().get(QStringLiteral("Defaults"), QStringLiteral("export_search_type")), "2");
}

} // namespace

TEST_F(ExportDialogTest, SearchExportWriteErrorKeepsTheDialogInSearchState)
{
    ScriptedMsgBox box;
    QFile blocker(sandbox.file(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    basCommon::MenuState(StateBrowsing);
    frmExport_Search dlg(hostileResults());
    dlg.Option1(1)->click();
    dlg.txtFilename()->setText(sandbox.file(QStringLiteral("blocker/r.xml")));
    dlg.btnExport_Click();
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_TRUE(box.asked[0].prompt.startsWith(
        QStringLiteral("File Write Error!!\r\nPlease Verify or Re-Enter File Name\r\n\r\n")));
    EXPECT_TRUE(box.asked[0].prompt.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << box.asked[0].prompt.toStdString();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(currentCommandState(), StateSearch);
}

// A larger desktop font never squeezes the dialogs' rows into one another:
// the designed size is the least, the layout's needs come first.
TEST_F(ExportDialogTest, RowsKeepTheirHeightAtALargerFont)
{
    for (const int points : { 0, 16 }) {
        const zz::test::ScopedAppFontSize font(points);
        frmExport whole;
        whole.prepare(0, 0);
        frmExport_Search results(hostileResults());
        for (QDialog *d : std::initializer_list<QDialog *> { &whole, &results }) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 pt").arg(d->objectName()).arg(points).toStdString());
            d->show();
            QCoreApplication::processEvents();
            for (QWidget *w : d->findChildren<QWidget *>()) {
                if (!w->isVisible()
                    || !(qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)
                        || qobject_cast<QLineEdit *>(w)))
                    continue;
                EXPECT_GE(w->height(), w->minimumSizeHint().height())
                    << w->objectName().toStdString() << " " << w->metaObject()->className();
            }
            d->hide();
        }
    }
}

// Writes the hostile catalogue where scripts/screenshot-export asks, so the
// real program can open it; skipped in ordinary runs.
TEST(ExportScreenshotSupport, WritesTheCatalogue)
{
    const QString path = qEnvironmentVariable("ZZ_EXPORT_SHOT_CATALOGUE");
    if (path.isEmpty())
        GTEST_SKIP() << "only for scripts/screenshot-export";
    zz::CatalogPath = path;
    SandboxDir unused;
    buildExportCatalogue(unused);
    addScannedMedia();
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath.clear();
}
