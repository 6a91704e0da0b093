// Paths and names as the exports write them for a user: "/" between
// folders, a stored backslash (U+FF3C) in a name as "\", a line break as
// the real name has it. The catalogue keeps "\" inside.

#include "ExportFixture.h"

#include "export/ExcelExport.h"
#include "export/HtmlExport.h"
#include "export/SearchExport.h"
#include "export/TextExport.h"
#include "store/StoreHost.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QSet>
#include <QtCore/QXmlStreamReader>

#include <set>
#include <utility>

#include <gtest/gtest.h>

using namespace zz;
using namespace zz::exp;
using namespace zz::test;

namespace
{

// The bytes of a CSV or XML export of one medium, written into `dir`.
QByteArray textExport(const QString &dir, int32_t cdId, int32_t type, const QString &name)
{
    TextExportJob j;
    j.folder = dir;
    j.fileName = QDir(dir).filePath(name);
    j.type = type;
    j.cdIds = { cdId };
    j.stylesheetTemplate = QStringLiteral(ZZ_SOURCE_DIR "/data/Zozivo.xsx");
    ExportToText(j, nullProgress());
    return readBytes(j.fileName);
}

TEST(ExportShownPaths, StoredPathToShownPath)
{
    SandboxDir sandbox;
    zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
    buildExportCatalogue(sandbox);
    const ScannedMedia m = addScannedMedia();
    const QString dir = sandbox.file(QStringLiteral("out"));
    QDir().mkpath(dir);
    const QString csv = QString::fromUtf8(textExport(dir, m.folder, ExportCsv, QStringLiteral("p.csv")));
    const QString xml = QString::fromUtf8(textExport(dir, m.folder, ExportXml, QStringLiteral("p.xml")));
    HtmlExportJob h;
    h.fileName = QDir(dir).filePath(QStringLiteral("p.html"));
    h.cdIds = { m.folder };
    h.pageTemplate = h.mediumTemplate = sandbox.file(QStringLiteral("none"));
    ASSERT_TRUE(ExportToHtml(h, nullProgress()));
    const QString html = QString::fromUtf8(readBytes(h.fileName));
    classData data;
    const auto normal = buildWorkbook(data, { m.folder }, 2, false, nullProgress()).sheets[1].table();
    const auto one = buildWorkbook(data, { m.folder }, 0, true, nullProgress()).sheets[1].table();
    auto cell = [](const std::vector<std::vector<QString>> &t, size_t r, size_t c) {
        return r < t.size() && c < t[r].size() ? t[r][c] : QString();
    };

    // Stored: the directory "home\ann\docs\x" U+FF3C "y" and its file deep.txt.
    const struct {
        const char *where;
        QString written;
        const char16_t *shown;
    } cases[] = {
        { "csv directory", csv, u"D,x\\y,home/ann/docs/x\\y," },
        { "csv file", csv, u"F,deep.txt,home/ann/docs/x\\y/deep.txt," },
        { "csv root file", csv, u"F,back\\slash.txt,home/ann/back\\slash.txt," },
        { "xml directory", xml, u"<FullName>home/ann/docs/x\\y</FullName>" },
        { "xml file", xml, u"<FullName>home/ann/docs/x\\y/deep.txt</FullName>" },
        { "html name", html, u"<B>x\\y  [" },
        { "normal directory", cell(normal, 3, 1), u"home/ann/docs/x\\y" },
        { "normal file", cell(normal, 4, 1), u"home/ann/docs/x\\y/deep.txt" },
        { "one-sheet folder", cell(one, 1, 1), u"/home/ann/docs/x\\y" },
        { "one-sheet root folder", cell(one, 3, 1), u"/home/ann" },
    };
    for (const auto &c : cases)
        EXPECT_TRUE(c.written.contains(QString::fromUtf16(c.shown)))
            << c.where << ": " << QString::fromUtf16(c.shown).toStdString() << "\nin: " << c.written.left(3000).toStdString();
    zz::CatalogPath.clear();
}

// Each name with its full name, as a reader of the file takes them apart.
using Names = std::set<std::pair<QString, QString>>;

Names csvNames(const QString &csv)
{
    Names out;
    for (const QStringList &r : parseCsv(csv))
        if (r.value(0) == u"D" || r.value(0) == u"F")
            out.insert({ r.value(1), r.value(2) });
    return out;
}

Names xmlNames(const QByteArray &xml)
{
    Names out;
    QXmlStreamReader x(xml);
    QString name;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"Name")
            name = x.readElementText();
        else if (x.name() == u"FullName")
            out.insert({ name, x.readElementText() });
    }
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    return out;
}

TEST(ExportShownPaths, ExportsWriteTheRealNames)
{
    SandboxDir sandbox;
    zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
    buildExportCatalogue(sandbox);
    const int32_t odd = addOddNames();
    const QString dir = sandbox.file(QStringLiteral("out"));
    QDir().mkpath(dir);
    const QString csv = QString::fromUtf8(textExport(dir, odd, ExportCsv, QStringLiteral("n.csv")));
    const QByteArray xml = textExport(dir, odd, ExportXml, QStringLiteral("n.xml"));

    const QString two = QStringLiteral("two\nlines.txt"), say = QStringLiteral("say \"hi\"\\x.txt"),
                  brk = QStringLiteral("line\nbreak");
    const Names expected { { QStringLiteral("ann"), QStringLiteral("home/ann") },
        { two, QStringLiteral("home/ann/") + two }, { say, QStringLiteral("home/ann/") + say },
        { brk, QStringLiteral("home/ann/") + brk },
        { QStringLiteral("in.txt"), QStringLiteral("home/ann/") + brk + QStringLiteral("/in.txt") } };
    EXPECT_EQ(csvNames(csv), expected) << csv.toStdString();
    EXPECT_EQ(xmlNames(xml), expected) << xml.constData();

    classData data;
    const auto hier = buildWorkbook(data, { odd }, 1, false, nullProgress()).sheets[1].table();
    const auto normal = buildWorkbook(data, { odd }, 2, false, nullProgress()).sheets[1].table();
    const auto one = buildWorkbook(data, { odd }, 0, true, nullProgress()).sheets[1].table();
    auto cell = [](const std::vector<std::vector<QString>> &t, size_t r, size_t c) {
        return r < t.size() && c < t[r].size() ? t[r][c] : QString();
    };
    const struct {
        const char *where;
        QString got, want;
    } cells[] = {
        { "hierarchical directory", cell(hier, 2, 2), brk },
        { "hierarchical file", cell(hier, 4, 2), two },
        { "hierarchical full name", cell(hier, 5, 6), QStringLiteral("home/ann/") + say },
        { "normal directory", cell(normal, 2, 1), QStringLiteral("home/ann/") + brk },
        { "normal file", cell(normal, 4, 1), QStringLiteral("home/ann/") + two },
        { "one-sheet folder", cell(one, 1, 1), QStringLiteral("/home/ann/") + brk },
        { "one-sheet file", cell(one, 2, 2), two },
        { "one-sheet quoted file", cell(one, 3, 2), say },
    };
    for (const auto &c : cells)
        EXPECT_EQ(c.got.toStdString(), c.want.toStdString()) << c.where;
    zz::CatalogPath.clear();
}

// The texts of every element with that tag, in document order.
QStringList elementTexts(const QByteArray &xml, QStringView tag)
{
    QStringList out;
    QXmlStreamReader x(xml);
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == tag)
            out << x.readElementText();
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    return out;
}

// XML 1.0 cannot hold control characters other than tab, LF and CR: each
// is written as U+FFFD, so names that differ only there stay apart, and
// the documents still read cleanly.
TEST(ExportShownPaths, XmlShowsWhatItCannotHoldAsAReplacement)
{
    SandboxDir sandbox;
    zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
    buildExportCatalogue(sandbox);
    const int32_t id = addLookalikeNames();
    const QString dir = sandbox.file(QStringLiteral("out"));
    QDir().mkpath(dir);
    const QString catalogue = QDir(dir).filePath(QStringLiteral("l.xml"));
    const QByteArray xml = textExport(dir, id, ExportXml, QStringLiteral("l.xml"));
    SearchExportData results;
    for (const QString &name : lookalikeNames())
        results.rows.push_back({ name, QStringLiteral("lookalikes"), QStringLiteral("/home/ann"), {}, {}, {}, name });
    const QString search = QDir(dir).filePath(QStringLiteral("r.xml"));
    ASSERT_TRUE(ExportSearchToXml(search, results, nullProgress()));

    QStringList expected;
    for (QString name : lookalikeNames()) {
        for (QChar &c : name)
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                c = QChar(0xFFFD);
        expected << name;
    }
    ASSERT_EQ(expected.size(), QSet<QString>(expected.begin(), expected.end()).size());
    QStringList fullNames;
    for (const QString &name : expected)
        fullNames << QStringLiteral("home/ann/") + name;
    const struct {
        const char *where;
        QStringList got, want;
    } cases[] = {
        { "catalogue names", elementTexts(xml, u"Name").mid(2), expected }, // after the medium and "ann"
        { "catalogue full names", elementTexts(xml, u"FullName").mid(1), fullNames }, // after "ann"
        { "search names", elementTexts(readBytes(search), u"item"), expected },
        { "search notes", elementTexts(readBytes(search), u"notes"), expected },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got.join(u'|').toStdString(), c.want.join(u'|').toStdString()) << c.where;

    if (!haveTool(QStringLiteral("xmllint")))
        GTEST_SKIP() << "xmllint not installed (scripts/setup installs it)";
    for (const QString &file : { catalogue, search }) {
        QByteArray out;
        EXPECT_EQ(runTool(QStringLiteral("xmllint"), { QStringLiteral("--noout"), file }, &out), 0)
            << out.constData();
        // xmllint's own reading of the first such name.
        EXPECT_EQ(runTool(QStringLiteral("xmllint"),
                      { QStringLiteral("--xpath"), QStringLiteral("string((//*[text()[contains(., 'bell')]])[1])"),
                          file },
                      &out),
            0)
            << out.constData();
        EXPECT_EQ(QString::fromUtf8(out).trimmed().toStdString(), QStringLiteral("bell\uFFFD.txt").toStdString());
    }
    zz::CatalogPath.clear();
}

} // namespace
