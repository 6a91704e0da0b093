// Every export on a disk that fills up (or with a piece missing) fails with
// the system's reason and leaves what an earlier export wrote as it was:
// byte for byte, with no work files or new pages left behind.

#include "ExportFixture.h"

#include "export/ExcelExport.h"
#include "export/HtmlExport.h"
#include "export/HtmlImages.h"
#include "export/LineWriter.h"
#include "export/SearchExport.h"
#include "export/TextExport.h"
#include "export/report/PreviewDocument.h"
#include "export/report/ReportOutput.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "shellbase/CatalogueHold.h"
#include "store/StoreHost.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include <algorithm>
#include <functional>

using namespace zz;
using namespace zz::exp;
using namespace zz::test;

namespace
{

const QString kTemplate = QStringLiteral(ZZ_SOURCE_DIR "/data/Zozivo.xsx");

// Counts the bytes the writers hand to the disk.
class CountingDisk : public IOutputFiles
{
public:
    class File : public IOutputFile
    {
    public:
        File(CountingDisk &d, std::unique_ptr<IOutputFile> real)
            : m_d(d)
            , m_real(std::move(real))
        {
        }
        void write(const char *data, qsizetype size) override
        {
            m_real->write(data, size);
            m_d.bytes += size;
        }
        void commit() override { m_real->commit(); }
        CountingDisk &m_d;
        std::unique_ptr<IOutputFile> m_real;
    };
    std::unique_ptr<IOutputFile> create(const QString &path) override
    {
        return std::make_unique<File>(*this, diskFiles().create(path));
    }
    qsizetype bytes = 0;
};

class AtomicWritesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
        cat = buildExportCatalogue(sandbox);
    }
    void TearDown() override
    {
        setOutputFiles(nullptr);
        zz::CatalogPath.clear();
    }
    QString folder(const char *name)
    {
        const QString f = sandbox.file(QString::fromLatin1(name));
        QDir().mkpath(f);
        return f;
    }
    SandboxDir sandbox;
    ExportCatalogue cat;
};

SearchExportData someResults()
{
    SearchExportData d;
    d.parameters.searchText = QStringLiteral("*.txt");
    for (int i = 0; i < 50; ++i)
        d.rows.push_back({ QStringLiteral("file %1.txt").arg(i), QStringLiteral("cd"), QStringLiteral("a/b"),
            QStringLiteral("2024-03-09"), QStringLiteral("1,500"), QStringLiteral("-a---"), QStringLiteral("n") });
    return d;
}

TEST_F(AtomicWritesTest, FullDiskLeavesTheEarlierExportWhole)
{
    struct Writer {
        const char *name;
        std::function<void(const QString &folder)> run;
    };
    const std::vector<int32_t> ids = cat.all();
    auto text = [&](int32_t type, const char *file) {
        return [=](const QString &dir) {
            TextExportJob j;
            j.folder = dir;
            j.fileName = QDir(dir).filePath(QString::fromLatin1(file));
            j.type = type;
            j.cdIds = ids;
            j.stylesheetTemplate = kTemplate;
            ExportToText(j, nullProgress());
        };
    };
    auto html = [&](bool single) {
        return [=](const QString &dir) {
            HtmlExportJob j;
            j.fileName = QDir(dir).filePath(QStringLiteral("list.html"));
            j.cdIds = ids;
            j.singlePage = single;
            j.pageTemplate = QDir(dir).filePath(QStringLiteral("none.hxm"));
            j.mediumTemplate = QDir(dir).filePath(QStringLiteral("none.hym"));
            ASSERT_TRUE(ExportToHtml(j, nullProgress()));
        };
    };
    const SearchExportData results = someResults();
    const Writer writers[] = {
        { "csv", text(ExportCsv, "cat.csv") },
        { "xml", text(ExportXml, "cat.xml") },
        { "search csv", [&](const QString &dir) { ExportSearchToCsv(dir + QStringLiteral("/r.csv"), results, nullProgress()); } },
        { "search xml", [&](const QString &dir) { ExportSearchToXml(dir + QStringLiteral("/r.xml"), results, nullProgress()); } },
        { "search html",
            [&](const QString &dir) {
                ASSERT_TRUE(ExportSearchResultsToHtml(dir + QStringLiteral("/r.html"), results, nullProgress(),
                    dir + QStringLiteral("/none.hxm")));
            } },
        { "html page", html(true) },
        { "web site", html(false) },
    };
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        const QString dir = folder(w.name);
        CountingDisk counting;
        setOutputFiles(&counting);
        w.run(dir);
        setOutputFiles(nullptr);
        const auto earlier = folderBytes(dir);
        ASSERT_FALSE(earlier.empty());
        ASSERT_GT(counting.bytes, 4);
        // The disk fills at the start, in the middle and at the very last byte.
        for (const qsizetype room : { qsizetype(0), counting.bytes / 2, counting.bytes - 1 }) {
            FullDisk full(room);
            setOutputFiles(&full);
            int32_t number = 0;
            try {
                w.run(dir);
            } catch (const ZError &e) {
                number = e.number();
                EXPECT_TRUE(e.description().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
                    << e.description().toStdString();
            }
            setOutputFiles(nullptr);
            EXPECT_EQ(number, err::DiskFull) << "room " << room;
            const auto now = folderBytes(dir);
            EXPECT_EQ(now.size(), earlier.size()) << "room " << room;
            for (const auto &[name, bytes] : earlier) {
                const auto it = now.find(name);
                ASSERT_NE(it, now.end()) << name.toStdString() << " room " << room;
                EXPECT_TRUE(it->second == bytes) << name.toStdString() << " changed, room " << room;
            }
            for (const auto &[name, bytes] : now)
                EXPECT_TRUE(earlier.count(name)) << name.toStdString() << " left behind, room " << room;
        }
    }
}

TEST_F(AtomicWritesTest, MissingStylesheetTemplateLeavesTheEarlierXml)
{
    const QString dir = folder("xml");
    TextExportJob j;
    j.folder = dir;
    j.fileName = QDir(dir).filePath(QStringLiteral("cat.xml"));
    j.type = ExportXml;
    j.cdIds = cat.all();
    j.stylesheetTemplate = kTemplate;
    ExportToText(j, nullProgress());
    const auto earlier = folderBytes(dir);
    j.stylesheetTemplate = sandbox.file(QStringLiteral("missing.xsx"));
    try {
        ExportToText(j, nullProgress());
        ADD_FAILURE() << "no error";
    } catch (const ZError &e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
        EXPECT_TRUE(e.description().contains(QStringLiteral("missing.xsx"))) << e.description().toStdString();
    }
    EXPECT_TRUE(folderBytes(dir) == earlier);
}

// The stylesheet template is a file installed with the program: one missing
// or unreadable is refused in plain words naming it, with nothing logged to
// send, and nothing of the export is left behind, in a folder that held an
// earlier export or in one that held nothing.
TEST_F(AtomicWritesTest, AStylesheetTemplateThatCannotBeReadIsARefusalThatLeavesNothing)
{
    const QString earlierDir = folder("earlier");
    TextExportJob j;
    j.type = ExportXml;
    j.cdIds = cat.all();
    j.stylesheetTemplate = kTemplate;
    j.folder = earlierDir;
    j.fileName = QDir(earlierDir).filePath(QStringLiteral("cat.xml"));
    ExportToText(j, nullProgress());
    const QString emptyDir = folder("empty");
    const QString aFolder = folder("template-folder.xsx");
    const struct {
        const char *what;
        QString templatePath;
        int32_t number;
    } cases[] = {
        { "missing", sandbox.file(QStringLiteral("missing.xsx")), err::FileNotFound },
        { "a folder", aFolder, errnoToNumber(EISDIR) },
    };
    installCatalogueTexts();
    for (const auto &c : cases) {
        for (const QString &dir : { earlierDir, emptyDir }) {
            SCOPED_TRACE(std::string(c.what) + " template, into " + dir.toStdString());
            const auto before = folderBytes(dir);
            j.folder = dir;
            j.fileName = QDir(dir).filePath(QStringLiteral("cat.xml"));
            j.stylesheetTemplate = c.templatePath;
            try {
                ExportToText(j, nullProgress());
                ADD_FAILURE() << "no error";
            } catch (const ZError &e) {
                EXPECT_TRUE(isRefusal(e)) << e.number() << " " << e.description().toStdString();
                EXPECT_EQ(e.number(), c.number);
                const QString said = userText(e);
                EXPECT_TRUE(said.contains(c.templatePath) && said.contains(QStringLiteral("could not be read")))
                    << said.toStdString();
            }
            EXPECT_TRUE(folderBytes(dir) == before);
            EXPECT_FALSE(QFile::exists(errorLogPath()));
        }
    }
    setErrorWording(nullptr);
}

// The workbook and the PDF are written by libraries of their own; the file
// size limit makes their writes fail as a full disk would.
TEST_F(AtomicWritesTest, FullDiskLeavesTheEarlierWorkbookAndPdf)
{
    const QString dir = folder("books");
    const QString book = QDir(dir).filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(ExportToExcel(book, cat.all(), 1, nullProgress()));
    report::PreviewDocument preview;
    preview.PrintStart(0);
    for (int i = 0; i < 200; ++i)
        preview.AddPreviewLine(QStringLiteral("Line %1 of a report\r\n").arg(i), QStringLiteral("Arial"), 12, false,
            false, false, 0);
    preview.PrintEnd();
    const QString pdf = QDir(dir).filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(report::writePdf(preview.doc(), pdf));
    const auto earlier = folderBytes(dir);
    ASSERT_GT(earlier.at(QStringLiteral("report.pdf")).size(), 1000);
    {
        FileSizeLimit limit(1000);
        try {
            ExportToExcel(book, cat.all(), 2, nullProgress());
            ADD_FAILURE() << "the workbook was saved";
        } catch (const ZError &e) {
            EXPECT_FALSE(e.description().isEmpty());
        }
        EXPECT_FALSE(report::writePdf(preview.doc(), pdf));
    }
    const auto now = folderBytes(dir);
    EXPECT_EQ(now.size(), earlier.size());
    for (const auto &[name, bytes] : earlier)
        EXPECT_TRUE(now.count(name) && now.at(name) == bytes) << name.toStdString();
}

QString reason(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

// A write the disk cuts short after its first bytes sets no error in Qt;
// the export still names the system's reason.
TEST_F(AtomicWritesTest, ADiskThatFillsMidwaySaysWhy)
{
    const QString file = QDir(folder("limited")).filePath(QStringLiteral("cat.csv"));
    {
        FileSizeLimit limit(1000);
        try {
            writeWholeFile(file, QByteArray(4000, 'x'));
            ADD_FAILURE() << "the file was written";
        } catch (const ZError &e) {
            EXPECT_EQ(e.number(), err::DiskFull);
            EXPECT_EQ(e.description(), file + QStringLiteral(": ") + reason(EFBIG));
        }
    }
    EXPECT_FALSE(QFile::exists(file));

    SmallDisk disk(sandbox.file(QStringLiteral("small")), 16 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "no right to mount a small disk here";
    const QString big = disk.folder() + QStringLiteral("/big.bin");
    try {
        writeWholeFile(big, QByteArray(256 * 1024, 'x'));
        ADD_FAILURE() << "the file was written";
    } catch (const ZError &e) {
        EXPECT_EQ(e.number(), err::DiskFull);
        EXPECT_EQ(e.description(), big + QStringLiteral(": ") + reason(ENOSPC));
    }
    EXPECT_TRUE(QDir(disk.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// The stylesheet beside an XML document may have been edited by its user:
// only an export that succeeds puts the template's fresh copy there.
TEST_F(AtomicWritesTest, FailedXmlExportKeepsTheStylesheetBesideIt)
{
    auto job = [&](const QString &dir) {
        TextExportJob j;
        j.folder = dir;
        j.fileName = QDir(dir).filePath(QStringLiteral("cat.xml"));
        j.type = ExportXml;
        j.cdIds = cat.all();
        j.stylesheetTemplate = kTemplate;
        return j;
    };
    CountingDisk counting;
    setOutputFiles(&counting);
    ExportToText(job(folder("measure")), nullProgress());
    setOutputFiles(nullptr);

    const QString dir = folder("edited");
    const QString xsl = QDir(dir).filePath(QStringLiteral("Zozivo.xsl"));
    const QByteArray edited = "<!-- my own way of showing the catalogue -->\n";
    QFile f(xsl);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(edited);
    f.close();
    struct Cancel : IExportProgress {
        int n = 0;
        bool cancelRequested() override { return ++n > 20; }
    };
    for (const qsizetype room : { qsizetype(0), counting.bytes / 2, counting.bytes - 1, qsizetype(-1) }) {
        SCOPED_TRACE(room);
        FullDisk full(std::max<qsizetype>(room, 0));
        Cancel cancel;
        if (room >= 0)
            setOutputFiles(&full);
        EXPECT_THROW(ExportToText(job(dir), room >= 0 ? static_cast<IExportProgress &>(nullProgress()) : cancel),
            ZError);
        setOutputFiles(nullptr);
        EXPECT_EQ(readBytes(xsl), edited);
        EXPECT_FALSE(QFile::exists(job(dir).fileName));
    }
    ExportToText(job(dir), nullProgress());
    EXPECT_EQ(readBytes(xsl), readBytes(kTemplate));
}

// An HTML export that fails takes away the folders and pictures it made for
// its pages: a target that is a folder, or a disk that fills.
TEST_F(AtomicWritesTest, FailedHtmlExportTakesAwayWhatItMade)
{
    const std::vector<int32_t> ids = cat.all();
    const SearchExportData results = someResults();
    struct Writer {
        const char *name;
        std::function<void(const QString &target)> run;
    };
    auto html = [&](bool single) {
        return [=, this](const QString &target) {
            HtmlExportJob j;
            j.fileName = target;
            j.cdIds = ids;
            j.singlePage = single;
            j.pageTemplate = j.mediumTemplate = sandbox.file(QStringLiteral("none.hxm"));
            ExportToHtml(j, nullProgress());
        };
    };
    const Writer writers[] = {
        { "html page", html(true) },
        { "web site", html(false) },
        { "search html",
            [&](const QString &target) {
                ExportSearchResultsToHtml(target, results, nullProgress(), sandbox.file(QStringLiteral("none.hxm")));
            } },
    };
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        // The page's name is taken by a folder.
        const QString dir = folder(w.name);
        const QString target = QDir(dir).filePath(QStringLiteral("list.html"));
        QDir().mkpath(target);
        try {
            w.run(target);
            ADD_FAILURE() << "no error";
        } catch (const ZError &e) {
            EXPECT_EQ(e.number(), err::ExportWrite);
            EXPECT_TRUE(e.description().contains(reason(EISDIR))) << e.description().toStdString();
        }
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("list.html") });

        // A new folder on a disk that fills at once, and once the first
        // picture is there.
        const qsizetype first = htmlImageBytes(QStringLiteral("clouds.jpg")).size();
        for (const qsizetype room : { qsizetype(0), first + 100 }) {
            const QString fresh = sandbox.file(QString::fromLatin1(w.name) + QStringLiteral(" new"));
            FullDisk full(room);
            setOutputFiles(&full);
            EXPECT_THROW(w.run(fresh + QStringLiteral("/deeper/list.html")), ZError) << room;
            setOutputFiles(nullptr);
            EXPECT_FALSE(QFileInfo::exists(fresh)) << room;
        }
    }
}

// A disk that fills at the first file an export writes beside its own (the
// XML document's stylesheet, a page's pictures): the refusal names the file
// the user chose first, then the one that could not be written beside it.
TEST_F(AtomicWritesTest, AFullDiskBesideTheExportNamesTheExportsFileFirst)
{
    const std::vector<int32_t> ids = cat.all();
    const SearchExportData results = someResults();
    const QString noTemplate = sandbox.file(QStringLiteral("none.hxm"));
    const QString clouds = imagesFolderName() + QStringLiteral("/clouds.jpg");
    const struct {
        const char *target, *beside;
        std::function<void(const QString &target)> run;
    } cases[] = {
        { "cat.xml", "Zozivo.xsl",
            [&](const QString &target) {
                TextExportJob j;
                j.folder = QFileInfo(target).absolutePath();
                j.fileName = target;
                j.type = ExportXml;
                j.cdIds = ids;
                j.stylesheetTemplate = kTemplate;
                ExportToText(j, nullProgress());
            } },
        { "site.html", nullptr,
            [&](const QString &target) {
                HtmlExportJob j;
                j.fileName = target;
                j.cdIds = ids;
                j.pageTemplate = j.mediumTemplate = noTemplate;
                ExportToHtml(j, nullProgress());
            } },
        { "found.html", nullptr,
            [&](const QString &target) {
                ExportSearchResultsToHtml(target, results, nullProgress(), noTemplate);
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        const QString dir = folder(c.target);
        const QString target = QDir(dir).filePath(QString::fromLatin1(c.target));
        const QString beside = QDir(dir).filePath(c.beside ? QString::fromLatin1(c.beside) : clouds);
        FullDisk full(0);
        setOutputFiles(&full);
        try {
            c.run(target);
            ADD_FAILURE() << "the export was written";
        } catch (const ZError &e) {
            EXPECT_EQ(e.number(), err::DiskFull);
            const QString shown = target + QStringLiteral(" (") + QDir(dir).relativeFilePath(beside)
                + QStringLiteral(" beside it)");
            EXPECT_EQ(e.description(), shown + QStringLiteral(" (") + beside + QStringLiteral("): ") + reason(ENOSPC));
            // As the window words it.
            installCatalogueTexts();
            EXPECT_TRUE(userText(e).startsWith(shown + QStringLiteral(" could not be written: ") + reason(ENOSPC)))
                << userText(e).toStdString();
            setErrorWording(nullptr);
        }
        setOutputFiles(nullptr);
        EXPECT_FALSE(QFile::exists(target));
    }
}

// The export helper, a process that exports as the program does, under a
// file-size limit (none when limit is 0) with the signal at its default, as
// a shell with "ulimit -f" starts the program. Its lines, one at a time.
class ExportProcess
{
public:
    ExportProcess(const QStringList &args, qint64 limit)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setChildProcessModifier([limit] {
            std::signal(SIGXFSZ, SIG_DFL);
            if (limit > 0) {
                rlimit r {};
                ::getrlimit(RLIMIT_FSIZE, &r);
                r.rlim_cur = rlim_t(limit);
                ::setrlimit(RLIMIT_FSIZE, &r);
            }
        });
        m_process.start(QStringLiteral(ZZ_EXPORT_HELPER), args);
        m_process.waitForStarted();
    }
    ~ExportProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // The next line; empty once the process has ended.
    QString line()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(120000))
                return m_process.canReadLine() ? line() : QString();
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // How the process ended: "exit <code>", or the crash.
    QString end()
    {
        if (!m_process.waitForFinished(120000))
            return QStringLiteral("still running");
        if (m_process.exitStatus() == QProcess::CrashExit)
            return QStringLiteral("killed: ") + m_process.errorString();
        return QStringLiteral("exit %1").arg(m_process.exitCode());
    }

private:
    QProcess m_process;
};

// Under a file-size limit ("ulimit -f", as some desktops and sandboxes
// set) every export is refused in words that name the file and the size
// limit (never a full disk); the program lives on, and the earlier files
// stay whole with no work file beside them.
TEST_F(AtomicWritesTest, FileSizeLimitFailsEveryExportWithoutEndingTheProgram)
{
    struct Case {
        const char *name;
        qint64 limit;
        QStringList kinds;
    };
    const Case cases[] = {
        { "small limit", 1000,
            { QStringLiteral("csv"), QStringLiteral("xml"), QStringLiteral("xlsx-hier"), QStringLiteral("xlsx-normal"),
                QStringLiteral("xlsx-one"), QStringLiteral("html"), QStringLiteral("site"),
                QStringLiteral("search-csv"), QStringLiteral("search-xml"), QStringLiteral("search-html"),
                QStringLiteral("search-xlsx"), QStringLiteral("pdf") } },
        // The workbook itself would fit, but not the rows of its sheet that
        // the library keeps in temporary files of its own on the way.
        { "workbook under the limit", 1024 * 1024, { QStringLiteral("big-search-xlsx") } },
    };
    const QString logs = folder("logs");
    const QString fileTooLarge = reason(EFBIG);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = folder(c.name);
        const QStringList args = QStringList { zz::CatalogPath, dir, logs } + c.kinds;
        {
            ExportProcess first(args, 0);
            for (const QString &kind : c.kinds)
                EXPECT_EQ(first.line().toStdString(), (kind + QStringLiteral(" ok")).toStdString());
            EXPECT_EQ(first.line(), QStringLiteral("done"));
            EXPECT_EQ(first.end(), QStringLiteral("exit 0"));
        }
        const auto earlier = folderBytes(dir);
        ASSERT_FALSE(earlier.empty());

        ExportProcess limited(args, c.limit);
        for (const QString &kind : c.kinds) {
            const QString said = limited.line();
            // The PDF's writer gives its reason alone.
            if (kind == u"pdf") {
                EXPECT_TRUE(
                    said.startsWith(kind + QStringLiteral(" failed 0 ")) && said.contains(fileTooLarge))
                    << said.toStdString();
                continue;
            }
            EXPECT_TRUE(said.startsWith(kind + QStringLiteral(" refused ") + dir)) << said.toStdString();
            EXPECT_TRUE(said.contains(fileTooLarge)) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("size limit for files"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("disk is full"))) << said.toStdString();
        }
        EXPECT_EQ(limited.line(), QStringLiteral("done"));
        EXPECT_EQ(limited.end(), QStringLiteral("exit 0"));
        const auto now = folderBytes(dir);
        for (const auto &[name, bytes] : earlier)
            EXPECT_TRUE(now.count(name) && now.at(name) == bytes) << name.toStdString() << " not as it was";
        for (const auto &[name, bytes] : now)
            EXPECT_TRUE(earlier.count(name)) << name.toStdString() << " left behind";
    }
}

} // namespace
