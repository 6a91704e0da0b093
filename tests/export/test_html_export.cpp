// HTML export: the single page against its golden, the web site's page
// names and links, every link and picture resolving on disk, templates,
// the options, cancel and the destination checks.

#include "ExportFixture.h"

#include "export/HtmlExport.h"
#include "export/HtmlImages.h"
#include "export/LineWriter.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "store/StoreHost.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <cstring>

using namespace zz;
using namespace zz::exp;
using namespace zz::test;

namespace
{

class HtmlExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The catalogue path points into this test's sandbox before the catalogue is built, and
        // TearDown clears it again so no later test reads a sandbox that is gone.
        zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
        cat = buildExportCatalogue(sandbox);
        // Only a path: the single-page export makes this folder itself, while the web-site test
        // creates it first to plant old pages.
        out = sandbox.file(QStringLiteral("web"));
    }
    void TearDown() override { zz::CatalogPath.clear(); }
    // A job over every medium of the catalogue. Both template paths name files never written, so
    // the page gets the default head and tail that the golden and the single-page prefix check
    // expect.
    HtmlExportJob job(const QString &name, bool single)
    {
        HtmlExportJob j;
        j.fileName = QDir(out).filePath(name);
        j.cdIds = cat.all();
        j.singlePage = single;
        j.pageTemplate = sandbox.file(QStringLiteral("none.hxm"));
        j.mediumTemplate = sandbox.file(QStringLiteral("none.hym"));
        return j;
    }
    QString page(const QString &path) { return QString::fromUtf8(readBytes(path)); }
    // Every src, href and background of the page names a file on disk.
    void expectLinksResolve(const QString &pagePath)
    {
        const QString text = page(pagePath);
        // Group 1 takes a single-quoted src or href, group 2 an unquoted background up to a space
        // or ">". Only one group matches at a time, so joining the two captures gives the target.
        static const QRegularExpression re(QStringLiteral("(?:src|href)='([^']*)'|background=([^ >]*)"));
        int links = 0;
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            // Targets are percent-decoded before the check (a page name such as "plain
            // name_000000" may be written encoded) and resolved against the page's own folder.
            const QString target = QUrl::fromPercentEncoding((m.captured(1) + m.captured(2)).toUtf8());
            EXPECT_TRUE(QFileInfo::exists(QFileInfo(pagePath).dir().filePath(target)))
                << target.toStdString() << " from " << pagePath.toStdString();
            ++links;
        }
        // Guards against a pattern that matches nothing and so passes every page.
        EXPECT_GT(links, 0);
    }

    SandboxDir sandbox;
    ExportCatalogue cat;
    QString out;
};

TEST_F(HtmlExportTest, SinglePageMatchesGoldenAndResolves)
{
    const HtmlExportJob j = job(QStringLiteral("all.html"), true);
    ASSERT_TRUE(ExportToHtml(j, nullProgress()));
    expectGolden(readBytes(j.fileName), QStringLiteral("single.html"));
    expectLinksResolve(j.fileName);
    const QString text = page(j.fileName);
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "<html>\r\n<head><meta charset=\"utf-8\"></head>\r\n<body background=Images/clouds.jpg>\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("</body>\r\n</html>\r\n")));
    // Escaped names and notes; the audio CD's tracks with length, no size.
    EXPECT_TRUE(text.contains(QStringLiteral("Data, Disc &amp; &lt;Co&gt;")));
    EXPECT_TRUE(text.contains(QStringLiteral("note &lt;b&gt;x&lt;/b&gt;&amp;")));
    // The note's markup must appear only in its escaped form.
    EXPECT_FALSE(text.contains(QStringLiteral("<b>x</b>")));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "nodeMusic.gif'></td><td height=16><font size=1 face=arial color=#00008F>Track 01 [3:45]</font>")));
    // A fixed-disk folder shows no files at its top level.
    EXPECT_FALSE(text.contains(QStringLiteral("top.txt")));
    EXPECT_TRUE(text.contains(QStringLiteral("a.txt")));
    // Every picture is a picture of the size the rows give it.
    for (const QString &name : htmlImageNames()) {
        const QImage img(QDir(out).filePath(QStringLiteral("Images/") + name));
        ASSERT_FALSE(img.isNull()) << name.toStdString();
        // The ".jpg" is the 300 by 300 page background; every other picture is a 16 by 16 row
        // icon.
        EXPECT_EQ(img.size(), name.endsWith(QLatin1String(".jpg")) ? QSize(300, 300) : QSize(16, 16));
    }
}

TEST_F(HtmlExportTest, WebSitePagesAreNumberedAndLinkedExactly)
{
    // Planting list_000000 and list_000001 makes the export skip them: its pages become
    // list_000002 to list_000004, and the index links to the first and the last of them.
    QDir().mkpath(out);
    for (const char *old : { "list_000000.html", "list_000001.html" }) {
        QFile f(QDir(out).filePath(QString::fromLatin1(old)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    HtmlExportJob j = job(QStringLiteral("list.html"), false);
    ASSERT_TRUE(ExportToHtml(j, nullProgress()));
    const QString index = page(j.fileName);
    EXPECT_TRUE(index.contains(QStringLiteral("<a href='list_000002.html'>")));
    EXPECT_TRUE(index.contains(QStringLiteral("<a href='list_000004.html'>")));
    expectLinksResolve(j.fileName);
    for (const char *p : { "list_000002.html", "list_000003.html", "list_000004.html" })
        expectLinksResolve(QDir(out).filePath(QString::fromLatin1(p)));
    expectGolden(
        readBytes(QDir(out).filePath(QStringLiteral("list_000003.html"))), QStringLiteral("site_audio.html"));

    // Upper case keeps its case in the link; a name without "." works.
    for (const QString &name : { QStringLiteral("List.html"), QStringLiteral("plain name") }) {
        j = job(name, false);
        j.cdIds = { cat.folder };
        ASSERT_TRUE(ExportToHtml(j, nullProgress()));
        // With a "." the number goes before the extension; without one it is appended and no
        // extension is added, as SelectFileName shows at the end of this file.
        const QString first
            = name.contains(u'.') ? QStringLiteral("List_000000.html") : QStringLiteral("plain name_000000");
        EXPECT_TRUE(QFileInfo::exists(QDir(out).filePath(first))) << first.toStdString();
        expectLinksResolve(j.fileName);
    }
}

TEST_F(HtmlExportTest, TemplatesCountOnlyWithTheirMarkerPastTheStart)
{
    struct Case {
        const char *text;
        // Whether the template replaces the default head.
        bool used;
    };
    const Case cases[] = {
        { "<html><body class=t>{{Zozivo_extract}}</body></html>", true },
        { "  <p>x{{ZOZIVO_EXTRACT}}<p>y  ", true },
        { "{{Zozivo_extract}}<tail>", false },
        { "a{{Zozivo_extract}}<tail>", false },
        { "<html>no marker</html>", false },
    };
    for (const Case &c : cases) {
        const QString path = sandbox.file(QStringLiteral("t.hxm"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        const HtmlTemplate t = readHtmlTemplate(path);
        // A template in use puts its own text before the marker into head, so head no longer
        // starts with the default "<html>\r\n<head>". The upper-case marker counts too.
        EXPECT_EQ(!t.head.startsWith(QLatin1String("<html>\r\n<head>")), c.used) << c.text;
    }
    // The file still holds the last case, which has no marker, so the default tail applies.
    const HtmlTemplate t = readHtmlTemplate(sandbox.file(QStringLiteral("t.hxm")));
    // The tail has no final line break; the page still ends with "</html>\r\n".
    EXPECT_EQ(t.tail, QStringLiteral("</body>\r\n</html>"));
}

TEST_F(HtmlExportTest, OptionsChangeTheRows)
{
    HtmlExportJob j = job(QStringLiteral("opt.html"), true);
    j.cdIds = { cat.dataCd };
    // Files and notes hidden, directory dates shown.
    j.options.chkDirFiles = false;
    j.options.chkDirDate = true;
    j.options.chkDirNotes = false;
    ASSERT_TRUE(ExportToHtml(j, nullProgress()));
    const QString text = page(j.fileName);
    EXPECT_FALSE(text.contains(QStringLiteral("x,y.txt")));
    EXPECT_FALSE(text.contains(QStringLiteral("note &lt;b&gt;")));
    // A directory row: its name, its size grouped by thousands in brackets, then its date in
    // escaped angle brackets.
    EXPECT_TRUE(text.contains(QStringLiteral("<B>a  [4,000]    &lt;2023-12-31&gt;  </B>")));
    // "a" has direct files, so its last subdirectory ("Zeta") keeps the
    // connector of an item with more below it even with files hidden.
    const QString zeta = text.split(QStringLiteral("\r\n")).filter(QStringLiteral(">Zeta")).value(0);
    EXPECT_TRUE(
        zeta.contains(QStringLiteral("nodeVerticalRight.gif'></td><td height=16 width=16><img width=16 "
                                     "height=16 align=absmiddle src='Images/nodeFolder.gif")))
        << zeta.toStdString();
    // Deeper children are in name order: alpha, b, Zeta.
    EXPECT_LT(text.indexOf(QStringLiteral(">alpha")), text.indexOf(QStringLiteral(">b  [")));
    EXPECT_LT(text.indexOf(QStringLiteral(">b  [")), text.indexOf(QStringLiteral(">Zeta")));
}

// cancelRequested answers true from its n-th call onward; CancelAt(1) cancels on the first check.
class CancelAt : public IExportProgress
{
public:
    explicit CancelAt(int n)
        : m_n(n)
    {
    }
    bool cancelRequested() override { return ++m_calls >= m_n; }
    int m_calls = 0;
    int m_n;
};

TEST_F(HtmlExportTest, CancelAndBadDestination)
{
    // Records each prompt shown, so the failed destination can be checked without a real message
    // box.
    ScriptedMsgBox box;
    HtmlExportJob j = job(QStringLiteral("c.html"), true);
    CancelAt first(1);
    // Cancelled at the first check: the export throws ExportCancelled instead of returning, and
    // must leave no page behind.
    try {
        ExportToHtml(j, first);
        ADD_FAILURE() << "not cancelled";
    } catch (const ZError &e) {
        EXPECT_EQ(e.number(), err::ExportCancelled);
    }
    EXPECT_FALSE(QFile::exists(j.fileName));
    ASSERT_TRUE(ExportToHtml(j, nullProgress()));
    const QByteArray whole = readBytes(j.fileName);
    // Cancelling ten checks in, after a whole page already exists, still throws, and the earlier
    // bytes must come back unchanged.
    CancelAt later(10);
    EXPECT_THROW(ExportToHtml(j, later), ZError);
    EXPECT_EQ(readBytes(j.fileName), whole); // the earlier page stays whole

    // A destination under a file cannot be made: told, and nothing written.
    QFile blocker(sandbox.file(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    j.fileName = sandbox.file(QStringLiteral("blocker/sub/x.html"));
    EXPECT_FALSE(ExportToHtml(j, nullProgress()));
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_TRUE(box.asked[0].prompt.startsWith(QStringLiteral("Invalid Destination Path or Path Does Not Exist!!\r\n")));
    EXPECT_TRUE(box.asked[0].prompt.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << box.asked[0].prompt.toStdString(); // the system's reason
    // A missing folder several levels deep is made.
    j.fileName = sandbox.file(QStringLiteral("new/deeper/x.html"));
    EXPECT_TRUE(ExportToHtml(j, nullProgress()));
}

TEST_F(HtmlExportTest, FullDiskFailsTheExportWithoutEndingTheProgram)
{
    // Every call to the exit function is counted here; a disk error must end only the export, so
    // the count stays 0.
    int ended = 0;
    setExitFunction([&](int) { ++ended; });
    FullDisk full(600);
    setOutputFiles(&full);
    try {
        ExportToHtml(job(QStringLiteral("full.html"), false), nullProgress());
        ADD_FAILURE() << "no error";
    } catch (const ZError &e) {
        EXPECT_EQ(e.number(), err::DiskFull);
    }
    setOutputFiles(nullptr);
    // Neither the index nor its first numbered page is left on disk.
    EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("full.html"))));
    EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("full_000000.html"))));
    EXPECT_EQ(ended, 0);
    // Restores the default exit function so later tests are not affected.
    setExitFunction({});
}

TEST(HtmlExportNames, SelectFileNameAndSizes)
{
    // groupedSize writes the magnitude only: -1234567 comes out as "1,234,567", with no sign.
    EXPECT_EQ(groupedSize(0), "0");
    EXPECT_EQ(groupedSize(-1234567), "1,234,567");
    EXPECT_EQ(groupedSize(999), "999");
    EXPECT_EQ(groupedSize(1000), "1,000");
    SandboxDir s;
    // The "." in the folder "a.b" is not an extension, so the number goes at the end of "c". In
    // "x.tar.html" only the last dot counts, giving "x.tar_000000.html".
    EXPECT_EQ(SelectFileName(s.file(QStringLiteral("a.b/c"))), s.file(QStringLiteral("a.b/c_000000")));
    EXPECT_EQ(
        SelectFileName(s.file(QStringLiteral("x.tar.html"))), s.file(QStringLiteral("x.tar_000000.html")));
}

} // namespace
