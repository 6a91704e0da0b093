// CSV and XML catalogue export over the hostile catalogue, the output
// layer's cancel and failure paths, and the escaping rules.

#include "ExportFixture.h"

#include "export/Escape.h"
#include "export/GuiProgress.h"
#include "export/ExcelExport.h"
#include "export/ExportText.h"
#include "export/LineWriter.h"
#include "export/TextExport.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

using namespace zz;
using namespace zz::exp;
using namespace zz::test;
using namespace Qt::StringLiterals;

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
    // Plain commas between fields, CR LF line ends, paths with "/", and the
    // stored negative size kept.
    EXPECT_TRUE(b.contains("D,neg size,/neg size,2023-12-31,16,-42,0,1,1,\r\n"));
    EXPECT_TRUE(b.contains("C,\"Data, Disc & <Co>\",2024-05-01 10:20:30,123456789,1000,9,7,5,"));
    EXPECT_TRUE(b.contains("F,\"x,y.txt\",\"/a/x,y.txt\",2024-03-09 14:05:06,32,1500,\"line1\r\nline2\"\r\n"));
    EXPECT_FALSE(b.startsWith("Name")); // no header row
}

// Rows of a CSV file as Python's csv module reads it with its default
// dialect; empty when python3 is missing.
std::vector<QStringList> pythonCsv(const QString &file, QByteArray *log)
{
    static const char script[] = "import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    json.dump(list(csv.reader(f)), sys.stdout)\n";
    std::vector<QStringList> rows;
    if (runTool(QStringLiteral("python3"), { QStringLiteral("-c"), QString::fromLatin1(script), file }, log) != 0)
        return rows;
    for (const QJsonValue &r : QJsonDocument::fromJson(*log).array()) {
        QStringList row;
        for (const QJsonValue &f : r.toArray())
            row << f.toString();
        rows.push_back(row);
    }
    return rows;
}

TEST_F(TextExportTest, CsvReadsBackFieldForField)
{
    if (!haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 not installed";
    const TextExportJob j = job(ExportCsv, QStringLiteral("back.csv"));
    ExportToText(j, nullProgress());
    QByteArray log;
    const std::vector<QStringList> rows = pythonCsv(j.fileName, &log);
    ASSERT_FALSE(rows.empty()) << log.constData();
    // Every row has its kind's fields, whatever its names and notes hold.
    for (const QStringList &r : rows) {
        const qsizetype want = r.value(0) == u"C" ? 9 : r.value(0) == u"D" ? 10 : 7;
        EXPECT_EQ(r.size(), want) << r.join(u'|').toStdString();
    }
    const QStringList expected[] = {
        { u"C"_s, u"Data, Disc & <Co>"_s, u"2024-05-01 10:20:30"_s, u"123456789"_s, u"1000"_s, u"9"_s, u"7"_s,
            u"5"_s, u"Backup of <b>x</b>&\r\nsecond line"_s },
        { u"D"_s, u"a"_s, u"/a"_s, u"2023-12-31"_s, u"16"_s, u"4000"_s, u"8"_s, u"5"_s, u"2"_s,
            u"note <b>x</b>&"_s },
        { u"F"_s, u"x,y.txt"_s, u"/a/x,y.txt"_s, u"2024-03-09 14:05:06"_s, u"32"_s, u"1500"_s,
            u"line1\r\nline2"_s },
        { u"F"_s, u"caf\u00e9 \u20ac.doc"_s, u"/a/caf\u00e9 \u20ac.doc"_s, u"2024-03-09 14:05:06"_s, u"32"_s,
            u"2048"_s, QString() },
        { u"F"_s, u"deep.bin"_s, u"/a/b/c/d/e/f/g/deep.bin"_s, u"2024-03-09 14:05:06"_s, u"32"_s, u"100"_s,
            QString() },
        { u"D"_s, u"neg size"_s, u"/neg size"_s, u"2023-12-31"_s, u"16"_s, u"-42"_s, u"0"_s, u"1"_s, u"1"_s,
            QString() },
    };
    for (const QStringList &e : expected)
        EXPECT_NE(std::find(rows.begin(), rows.end(), e), rows.end()) << e.join(u'|').toStdString();

    // LibreOffice reads the same fields (its columns taken as text, so that
    // dates and numbers come back as written).
    if (officeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
    QString textColumns;
    for (int c = 1; c <= 10; ++c)
        textColumns += QStringLiteral("%1%2/2").arg(c > 1 ? u"/"_s : QString()).arg(c);
    const QString outDir = sandbox.file(QStringLiteral("lo"));
    QDir().mkpath(outDir);
    QByteArray out;
    ASSERT_EQ(runOffice(sandbox,
                  { QStringLiteral("--infilter=CSV:44,34,76,1,") + textColumns, QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
                      outDir, j.fileName },
                  &out),
        0)
        << out.constData();
    const std::vector<QStringList> office_rows = pythonCsv(QDir(outDir).filePath(QStringLiteral("back.csv")), &log);
    ASSERT_EQ(office_rows.size(), rows.size()) << log.constData();
    for (size_t i = 0; i < rows.size(); ++i) {
        // LibreOffice fills short rows up to the widest; line breaks in a
        // cell come back as LF.
        QStringList a = rows[i], b = office_rows[i];
        for (QStringList *r : { &a, &b }) {
            while (!r->isEmpty() && r->last().isEmpty())
                r->removeLast();
            for (QString &f : *r)
                f.replace(u"\r\n"_s, u"\n"_s);
        }
        EXPECT_EQ(a, b) << "row " << i + 1 << ": " << a.join(u'|').toStdString() << " / "
                        << b.join(u'|').toStdString();
    }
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
        "C,Best \xe2\x82\xac Hits,2024-01-02,2000,0,0,2,5,\r\nD,,/,2023-12-31,16,2000,0,2,2,\r\n"));
    EXPECT_EQ(b.count("\r\n"), 4);
}

// A file row's size, date and name in both formats are the texts the
// shared helpers give (numberText, generalDateText, Escape::xml), also at
// their edges: fractions, negative and huge sizes, years past 9999,
// characters outside the BMP and ones XML cannot hold.
TEST_F(TextExportTest, FileRowsWriteEdgeValuesAsTheHelpersDo)
{
    struct Case {
        const char16_t *name;
        double size, date;
    };
    const Case cases[] = {
        { u"plain.txt", 1.5, oleAt(2024, 3, 9, 14, 5, 6) },
        { u"neg.txt", -42, 45000 },
        { u"big.bin", 999999999999999, 45000.75 },
        { u"huge.bin", 1e16, 45000 },
        { u"zero.bin", -0.0, 0 },
        { u"far future.txt", 7, 2958466.25 },
        { u"beyond.txt", 7, 3.5e6 },
        { u"smile \U0001F600 & <b>.txt", 10, 45000 },
        { u"odd \xFFFE bell \x0007 end.txt", 11, 45000 },
    };
    {
        classData d;
        CdTransfer cd;
        cd.Name = QStringLiteral("Edges");
        const int32_t id = basClasses::recCdAppend(d, cd);
        DirTransfer root;
        root.CdId = id;
        root.Path = QStringLiteral("\\");
        const int32_t dirId = basClasses::recDirAppend(d, root);
        classDir &dir = d.GetCdGoto(0).GetDirGoto(0); // the one just appended
        dir.GetFileAppendStart();
        for (const Case &c : cases) {
            FileTransfer f;
            f.CdId = id;
            f.DirId = dirId;
            f.Name = QString::fromUtf16(c.name);
            f.Size = c.size;
            f.Date = c.date;
            f.Attr = 32;
            basClasses::recFileAppend(d, f);
        }
        dir.GetFileAppendFinish();
        d.GetCdCommit(id);
        cat = {};
        cat.dataCd = id;
    }
    TextExportJob csv = job(ExportCsv, QStringLiteral("edges.csv"));
    csv.cdIds = { cat.dataCd };
    ExportToText(csv, nullProgress());
    TextExportJob xmlJob = job(ExportXml, QStringLiteral("edges.xml"));
    xmlJob.cdIds = { cat.dataCd };
    ExportToText(xmlJob, nullProgress());
    const QString csvText = QString::fromUtf8(readBytes(csv.fileName));
    const QString xmlText = QString::fromUtf8(readBytes(xmlJob.fileName));
    for (const Case &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        const QString row = "F,"_L1 + name + ",/"_L1 + name + u',' + generalDateText(c.date) + ",32,"_L1
            + numberText(c.size) + ",\r\n"_L1;
        EXPECT_TRUE(csvText.contains(row)) << row.toStdString();
        const QString element = "      <Name>"_L1 + Escape::xml(name) + "</Name>\r\n      <FullName>"_L1
            + u'/' + Escape::xml(name) + "</FullName>\r\n      <Date>"_L1 + generalDateText(c.date)
            + "</Date>\r\n      <Attr>32</Attr>\r\n      <Size>"_L1 + numberText(c.size) + "</Size>\r\n"_L1;
        EXPECT_TRUE(xmlText.contains(element)) << element.toStdString();
    }
}

TEST_F(TextExportTest, CancelBeforeStartWritesNoFile)
{
    const TextExportJob j = job(ExportCsv, QStringLiteral("none.csv"));
    CancelAt cancel(1);
    EXPECT_EQ(errorOf([&] { ExportToText(j, cancel); }), err::ExportCancelled);
    EXPECT_FALSE(QFile::exists(j.fileName));
}

TEST_F(TextExportTest, CancelMidwayLeavesTheEarlierFile)
{
    for (int32_t type : { ExportCsv, ExportXml }) {
        const TextExportJob j = job(type, QStringLiteral("part.txt"));
        ExportToText(j, nullProgress());
        const QByteArray whole = readBytes(j.fileName);
        CancelAt cancel(6); // the open, then four lines
        EXPECT_EQ(errorOf([&] { ExportToText(j, cancel); }), err::ExportCancelled);
        EXPECT_EQ(readBytes(j.fileName), whole) << type;
        EXPECT_EQ(QDir(j.folder).entryList(QDir::Files | QDir::Hidden).size(), type == ExportXml ? 2 : 1);
        QFile::remove(j.fileName);
    }
}

TEST_F(TextExportTest, ACatalogueReplacedByAnotherWindowMeanwhileStopsTheExportWithNoFile)
{
    // A viewing window's export; the other window compacts (a new file put
    // in the catalogue's place) while this one runs its events.
    zz::CatalogReadOnly = true;
    const TextExportJob j = job(ExportCsv, QStringLiteral("changed.csv"));
    const QString copy = sandbox.file(QStringLiteral("Copy.cd"));
    ASSERT_TRUE(QFile::copy(zz::CatalogPath, copy));
    QTimer::singleShot(0, [&] { QFile::remove(zz::CatalogPath), QFile::rename(copy, zz::CatalogPath); });
    GuiExportProgress progress;
    QThread::msleep(60); // the first question of the export runs the window's events
    QString said;
    try {
        ExportToText(j, progress);
    } catch (const ZError &e) {
        EXPECT_EQ(e.number(), err::ExportCancelled);
        said = e.description();
    }
    zz::CatalogReadOnly = false;
    // A copy put in place that no Zozivo window stamped: that program's.
    EXPECT_TRUE(said.contains(QLatin1String("was replaced by another program during the export"))) << said.toStdString();
    EXPECT_FALSE(QFile::exists(j.fileName));
    EXPECT_EQ(QDir(j.folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The same where this process holds the catalogue for changes, another
// catalogue copied over it in place while the export runs its events: no
// other window of this program writes a file held here, so the export stops
// with the refusal of another program's writing, in its one set of words,
// writes nothing, and every later change of the file is refused so too.
TEST_F(TextExportTest, AnotherCatalogueCopiedOverTheOneHeldHereStopsTheExportAsAnotherProgramsWrite)
{
    const QString held = zz::CatalogPath;
    const QString otherPath = sandbox.file(QStringLiteral("Other.cd"));
    zz::CatalogPath = otherPath;
    {
        classData d;
        CategoryTransfer first;
        first.Name = QStringLiteral("first");
        basClasses::recCatAppend(d, first);
    }
    buildExportCatalogue(sandbox);
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath = held;
    QByteArray other;
    {
        QFile f(otherPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        other = f.readAll();
    }
    const QString workbook = sandbox.file(QStringLiteral("out/changed.xlsx"));
    const struct
    {
        const char *name;
        std::function<void(IExportProgress &)> run;
        QString file;
    } kinds[] = {
        {"CSV", [&](IExportProgress &p) { ExportToText(job(ExportCsv, QStringLiteral("changed.csv")), p); },
            sandbox.file(QStringLiteral("out/changed.csv"))},
        {"XML", [&](IExportProgress &p) { ExportToText(job(ExportXml, QStringLiteral("changed.xml")), p); },
            sandbox.file(QStringLiteral("out/changed.xml"))},
        {"workbook", [&](IExportProgress &p) { ExportToExcel(workbook, cat.all(), 1, p); }, workbook},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        QFile::remove(zz::CatalogPath);
        cat = buildExportCatalogue(sandbox);
        QDir(sandbox.file(QStringLiteral("out"))).removeRecursively();
        QDir().mkpath(sandbox.file(QStringLiteral("out")));
        classData open; // the window's hold of the catalogue
        ASSERT_TRUE(open.isOpen());
        QTimer::singleShot(0, [&] {
            QFile f(zz::CatalogPath);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(other);
        });
        GuiExportProgress progress;
        QThread::msleep(60); // the first question of the export runs the window's events
        std::optional<ZError> met;
        try {
            k.run(progress);
        } catch (const ZError &e) {
            met = e;
        }
        ASSERT_TRUE(met);
        EXPECT_EQ(zz::store::refusedReason(*met), zz::store::Refused::Overwritten) << met->description().toStdString();
        const QString said = userText(*met);
        EXPECT_TRUE(said.contains(QLatin1String("by another program"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("another Zozivo window"))) << said.toStdString();
        EXPECT_FALSE(QFile::exists(k.file));
        // A change of the window now meets the same refusal, through the
        // object it holds and through the new one its next command opens.
        CategoryTransfer later;
        later.Name = QStringLiteral("later");
        EXPECT_THROW(basClasses::recCatAppend(open, later), ZError);
        EXPECT_THROW(
            {
                classData next;
                basClasses::recCatAppend(next, later);
            },
            ZError);
        {
            QFile f(zz::CatalogPath);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), other);
        }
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
    EXPECT_EQ(full.committed, 0); // no file took the place of another
    EXPECT_FALSE(QFile::exists(sandbox.file(QStringLiteral("out/f.xml"))));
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
        { u"bell\u0007<b>", u"bell&#xFFFD;&lt;b&gt;", u"bell\u0007&lt;b&gt;", u"bell\u0007<b>" },
        { u"half \xD800 pair", u"half &#xFFFD; pair", u"half \xD800 pair", u"half \xD800 pair" },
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

// Lines come out whole and in order where they cross the buffer's end and
// where one is larger than the whole buffer.
TEST(ExportLineWriter, LinesAcrossAndBeyondTheBufferComeOutWhole)
{
    const QString big(300 * 1024, QChar(0xe9)); // three times the buffer's room in the worst case
    const QString nearEnd(256 * 1024 - 3, u'a');
    const struct
    {
        const char *what;
        QStringList lines;
    } cases[] = {
        { "one line larger than the buffer", { big } },
        { "a line filling the buffer, then more", { nearEnd, QStringLiteral("b\u00e9"), nearEnd } },
        { "small lines around a large one", { QStringLiteral("x"), big, QStringLiteral("y"), big } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SandboxDir sandbox;
        const QString path = sandbox.file(QStringLiteral("t.txt"));
        QByteArray want;
        LineWriter w(nullProgress());
        w.open(path);
        for (const QString &l : c.lines) {
            w.line(l);
            want += l.toUtf8() + "\r\n";
        }
        w.close();
        EXPECT_TRUE(readBytes(path) == want);
    }
}

} // namespace
