// CSV and XML catalogue export over the hostile catalogue, the output
// layer's cancel and failure paths, and the escaping rules.

#include "ExportFixture.h"

#include "export/Escape.h"
#include "export/ExportText.h"
#include "export/LineWriter.h"
#include "export/TextExport.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "store/StoreHost.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace zz;
using namespace zz::exp;
using namespace zz::test;

namespace
{

const QString kTemplate = QStringLiteral(ZZ_SOURCE_DIR "/data/Zozivo.xsx");

class TextExportTest : public ::testing::Test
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
    TextExportJob job(int32_t type, const QString &name)
    {
        TextExportJob j;
        j.folder = sandbox.file(QStringLiteral("out"));
        QDir().mkpath(j.folder);
        j.fileName = QDir(j.folder).filePath(name);
        j.type = type;
        j.cdIds = cat.all();
        j.stylesheetTemplate = kTemplate;
        j.extractDate = oleAt(2025, 6, 7, 8, 9, 10);
        return j;
    }
    static int32_t errorOf(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const ZError &e) {
            return e.number();
        }
        return 0;
    }

    SandboxDir sandbox;
    ExportCatalogue cat;
};

// Cancels at the n-th cancel test (1-based).
class CancelAt : public IExportProgress
{
public:
    explicit CancelAt(int n)
        : m_n(n)
    {
    }
    bool cancelRequested() override { return ++m_calls >= m_n; }
    int m_calls = 0;

private:
    int m_n;
};

TEST_F(TextExportTest, CsvMatchesGolden)
{
    const TextExportJob j = job(ExportCsv, QStringLiteral("cat.csv"));
    ExportToText(j, nullProgress());
    const QByteArray b = readBytes(j.fileName);
    expectGolden(b, QStringLiteral("catalogue.csv"));
    // The Part's row form where nothing needs quoting, CR LF line ends, and
    // the stored negative size kept.
    EXPECT_TRUE(b.contains("D, neg size, neg size, 2023-12-31,16,-42,0,1,1,\r\n"));
    EXPECT_TRUE(b.contains("C, \"Data, Disc & <Co>\", 2024-05-01 10:20:30,123456789,1000,9,7,5,"));
    EXPECT_TRUE(
        b.contains("F, \"x,y.txt\", \"a\\x,y.txt\", 2024-03-09 14:05:06,32,1500,\"line1\r\nline2\"\r\n"));
    EXPECT_FALSE(b.startsWith("Name")); // no header row
}

TEST_F(TextExportTest, XmlMatchesGoldenAndReadsCleanly)
{
    const TextExportJob j = job(ExportXml, QStringLiteral("cat.xml"));
    // A stale stylesheet is replaced by a fresh copy of the template.
    QFile stale(QDir(j.folder).filePath(QStringLiteral("Zozivo.xsl")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    ExportToText(j, nullProgress());
    QByteArray b = readBytes(j.fileName);
    // The version follows the build; the golden holds a placeholder.
    expectGolden(QByteArray(b).replace("Version=\"" + programVersion().toUtf8() + "\"", "Version=\"V\""),
        QStringLiteral("catalogue.xml"));
    EXPECT_TRUE(b.contains("<Notes>note &lt;b&gt;x&lt;/b&gt;&amp;</Notes>"));
    EXPECT_TRUE(b.contains("<Name>caf&#xE9; &#x20AC;.doc</Name>"));
    EXPECT_TRUE(b.contains("<Size>42</Size>")); // absolute value in XML
    EXPECT_TRUE(b.contains("<MediaType>5</MediaType>"));
    EXPECT_EQ(readBytes(QDir(j.folder).filePath(QStringLiteral("Zozivo.xsl"))), readBytes(kTemplate));

    if (!haveTool(QStringLiteral("xmllint")) || !haveTool(QStringLiteral("xsltproc")))
        GTEST_SKIP() << "xmllint or xsltproc not installed (scripts/setup installs them)";
    QByteArray out;
    EXPECT_EQ(runTool(QStringLiteral("xmllint"), { QStringLiteral("--noout"), j.fileName }, &out), 0)
        << out.constData();
    const QString html = QDir(j.folder).filePath(QStringLiteral("cat.html"));
    EXPECT_EQ(runTool(QStringLiteral("xsltproc"), { QStringLiteral("-o"), html, j.fileName }, &out), 0)
        << out.constData();
    const QString page = QString::fromUtf8(readBytes(html));
    EXPECT_TRUE(page.contains(QStringLiteral("Data, Disc &amp; &lt;Co&gt;")));
    EXPECT_TRUE(page.contains(QStringLiteral("caf\u00e9 \u20ac.doc"))
        || page.contains(QStringLiteral("caf&eacute;")));
}

TEST_F(TextExportTest, MediumWithoutDirectoriesGivesItsRowAlone)
{
    // An id that names no medium is skipped; one with its rows only.
    TextExportJob j = job(ExportCsv, QStringLiteral("one.csv"));
    j.cdIds = { cat.audioCd };
    ExportToText(j, nullProgress());
    const QByteArray b = readBytes(j.fileName);
    EXPECT_TRUE(b.startsWith(
        "C, Best \xe2\x82\xac Hits, 2024-01-02,2000,0,0,2,5,\r\nD, , , 2023-12-31,16,2000,0,2,2,\r\n"));
    EXPECT_EQ(b.count("\r\n"), 4);
}

TEST_F(TextExportTest, CancelBeforeStartWritesNoFile)
{
    const TextExportJob j = job(ExportCsv, QStringLiteral("none.csv"));
    CancelAt cancel(1);
    EXPECT_EQ(errorOf([&] { ExportToText(j, cancel); }), err::ExportCancelled);
    EXPECT_FALSE(QFile::exists(j.fileName));
}

TEST_F(TextExportTest, CancelMidwayKeepsTheRowsWritten)
{
    for (int32_t type : { ExportCsv, ExportXml }) {
        const TextExportJob j = job(type, QStringLiteral("part.txt"));
        ExportToText(j, nullProgress());
        const QByteArray whole = readBytes(j.fileName);
        CancelAt cancel(6); // the open, then four lines
        EXPECT_EQ(errorOf([&] { ExportToText(j, cancel); }), err::ExportCancelled);
        const QByteArray b = readBytes(j.fileName);
        EXPECT_TRUE(whole.startsWith(b)) << type;
        EXPECT_TRUE(b.endsWith("\r\n"));
        EXPECT_GE(b.count("\r\n"), 4);
        EXPECT_LT(b.size(), whole.size() / 2);
    }
}

TEST_F(TextExportTest, FullDiskAndRefusedFileAreReportedNotFatal)
{
    int ended = 0;
    setExitFunction([&](int) { ++ended; });
    FullDisk full(10);
    setOutputFiles(&full);
    EXPECT_EQ(errorOf([&] { ExportToText(job(ExportXml, QStringLiteral("f.xml")), nullProgress()); }),
        err::DiskFull);
    EXPECT_EQ(full.closed, 1); // the file is closed on the way out
    FullDisk refused(0, true);
    setOutputFiles(&refused);
    EXPECT_EQ(errorOf([&] { ExportToText(job(ExportCsv, QStringLiteral("f.csv")), nullProgress()); }),
        err::ExportWrite);
    setOutputFiles(nullptr);
    // A missing folder or a folder given as the file: the file cannot be made.
    TextExportJob j = job(ExportCsv, QStringLiteral("x.csv"));
    j.fileName = sandbox.file(QStringLiteral("no/such/folder/x.csv"));
    EXPECT_EQ(errorOf([&] { ExportToText(j, nullProgress()); }), err::ExportWrite);
    j.fileName = sandbox.path();
    EXPECT_EQ(errorOf([&] { ExportToText(j, nullProgress()); }), err::ExportWrite);
    // Missing template: the export fails and says so.
    j = job(ExportXml, QStringLiteral("t.xml"));
    j.stylesheetTemplate = sandbox.file(QStringLiteral("missing.xsx"));
    EXPECT_EQ(errorOf([&] { ExportToText(j, nullProgress()); }), err::FileNotFound);
    EXPECT_EQ(ended, 0);
    setExitFunction({});
}

TEST(ExportEscape, Tables)
{
    struct Case {
        const char16_t *in, *xml, *html, *csv;
    };
    const Case cases[] = {
        { u"plain", u"plain", u"plain", u"plain" },
        { u"&lt;", u"&amp;lt;", u"&amp;lt;", u"&lt;" },
        { u"it's \"q\"", u"it&apos;s &quot;q&quot;", u"it&#39;s &quot;q&quot;", u"\"it's \"\"q\"\"\"" },
        { u"caf\u00e9 \u20ac", u"caf&#xE9; &#x20AC;", u"caf\u00e9 \u20ac", u"caf\u00e9 \u20ac" },
        { u"a,b", u"a,b", u"a,b", u"\"a,b\"" },
        { u"l1\r\nl2", u"l1&#xD;\nl2", u"l1\r\nl2", u"\"l1\r\nl2\"" },
        { u"bell\u0007<b>", u"bell&lt;b&gt;", u"bell\u0007&lt;b&gt;", u"bell\u0007<b>" },
        { u"\U0001F600", u"&#x1F600;", u"\U0001F600", u"\U0001F600" },
    };
    for (const Case &c : cases) {
        const QString in = QString::fromUtf16(c.in);
        EXPECT_EQ(Escape::xml(in), QString::fromUtf16(c.xml)) << in.toStdString();
        EXPECT_EQ(Escape::html(in), QString::fromUtf16(c.html)) << in.toStdString();
        EXPECT_EQ(Escape::csvField(in), QString::fromUtf16(c.csv)) << in.toStdString();
    }
    EXPECT_EQ(basCommon::ConvertColorToHtmlColor(255), "#FF0000");
    EXPECT_EQ(basCommon::ConvertColorToHtmlColor(65280), "#00FF00");
    EXPECT_EQ(basCommon::ConvertColorToHtmlColor(-1), "#FFFFFF");
    EXPECT_EQ(basCommon::ConvertColorToHtmlColor(0x8F0000), "#00008F");
}

TEST(ExportText, GeneralDateText)
{
    struct Case {
        double ole;
        const char *text;
    };
    const Case cases[] = {
        { 0, "1899-12-30" },
        { 45413.0, "2024-05-01" },
        { oleAt(2024, 5, 1, 10, 20, 30), "2024-05-01 10:20:30" },
        { 45413.0 + 0.99999999999, "2024-05-02" }, // rounds into the next day
        { -1.5, "1899-12-29 12:00:00" }, // before the epoch the fraction counts forward
        { 2958465.99998843, "9999-12-31 23:59:59" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(generalDateText(c.ole), QString::fromLatin1(c.text)) << c.ole;
    EXPECT_EQ(numberText(-42), "-42");
    EXPECT_EQ(numberText(1.5), "1.5");
}

TEST(ExportLineWriter, OpenTruncatesAndEmptyExportIsEmpty)
{
    SandboxDir sandbox;
    const QString path = sandbox.file(QStringLiteral("t.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents that are longer");
    }
    LineWriter w(nullProgress());
    w.open(path);
    w.close();
    EXPECT_EQ(QFileInfo(path).size(), 0);
    w.open(path);
    w.line(u"");
    w.line(u"\u00e9");
    w.close();
    EXPECT_EQ(readBytes(path), QByteArray("\r\n\xc3\xa9\r\n"));
}

} // namespace
