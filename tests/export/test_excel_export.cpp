// Excel export: the sheet model of each layout as tables, the names and
// addresses, and the .xlsx read back by LibreOffice.

#include "ExportFixture.h"

#include "export/ExcelExport.h"
#include "export/LineWriter.h"
#include "export/SearchExport.h"
#include "export/WorkTree.h"
#include "platform/ZError.h"
#include "store/StoreHost.h"
#include "store/classData.h"
#include "views/TreeControl.h"
#include "views/basTreeFunctions.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace zz;
using namespace zz::exp;
using namespace zz::test;

namespace
{

// A sheet as text: one line per row, cells joined by "|", the row's kind
// and font reach after it.
QByteArray dump(const XlsWorkbook &book)
{
    QString s;
    for (const XlsSheet &sheet : book.sheets) {
        s += QStringLiteral("== ") + sheet.name() + u'\n';
        for (const XlsRow &r : sheet.rows()) {
            QStringList cells;
            int32_t col = 1;
            for (const XlsCell &c : r.cells) {
                for (; col < c.col; ++col)
                    cells << QString();
                cells << sheet.valueText(c);
                ++col;
            }
            s += QStringLiteral("%1 [k%2 %3] ")
                     .arg(r.row)
                     .arg(int(r.kind))
                     .arg(r.kind ? excelRange(r.row, 1, r.row, r.formatColumn + 7) : QString())
                + cells.join(u'|') + u'\n';
        }
    }
    return s.toUtf8();
}

class ExcelExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
        zz::UiFontName = QStringLiteral("DejaVu Sans");
        cat = buildExportCatalogue(sandbox);
    }
    void TearDown() override { zz::CatalogPath.clear(); }
    XlsWorkbook build(int16_t layout, bool one, std::vector<int32_t> ids = {})
    {
        classData data;
        return buildWorkbook(data, ids.empty() ? cat.all() : ids, layout, one, nullProgress());
    }
    SandboxDir sandbox;
    ExportCatalogue cat;
};

TEST_F(ExcelExportTest, LayoutsAsTables)
{
    expectGolden(dump(build(1, false)), QStringLiteral("excel_hierarchical.txt"));
    expectGolden(dump(build(2, false)), QStringLiteral("excel_normal.txt"));
    expectGolden(dump(build(0, true)), QStringLiteral("excel_onesheet.txt"));

    const XlsWorkbook h = build(1, false);
    ASSERT_EQ(h.sheets.size(), 4u);
    EXPECT_EQ(h.sheets[0].name(), "Index");
    EXPECT_EQ(h.sheets[1].name(), "0-Data, Disc & <Co>");
    EXPECT_EQ(h.sheets[2].name(), "1-Best _ Hits");
    const auto data = h.sheets[1].table();
    // A data CD's root has no row of its own: its first directory stands in
    // column C at row 2, its own files in column C after all directories.
    EXPECT_EQ(data[1][2], "a");
    EXPECT_EQ(data.back()[2], "root.txt");
    // The directory six levels below the root ("f") stands in column H.
    bool deep = false;
    for (const auto &row : data)
        deep |= row.size() > 7 && row[7] == "f";
    EXPECT_TRUE(deep);
    // Audio CD: tracks from column B with their length in C.
    const auto audio = h.sheets[2].table();
    EXPECT_EQ(audio[1][1], "Track 01");
    EXPECT_EQ(audio[1][2], "3:45");
    EXPECT_EQ(audio[0][4], "The Band");
    // A folder gets a row for its root directory in column B at row 2.
    const auto folder = h.sheets[3].table();
    EXPECT_EQ(folder[1][1], "");
    EXPECT_EQ(h.sheets[3].rows()[1].kind, 4);
    // The index keeps whole names.
    const auto index = h.sheets[0].table();
    EXPECT_EQ(index[11][1], "CD or Folders Index");
    EXPECT_EQ(index[13][1], QStringLiteral("1-Best \u20ac Hits"));
}

TEST_F(ExcelExportTest, NamesAndAddresses)
{
    struct Case {
        const char16_t *in, *out;
    };
    const Case names[] = {
        { u"  plain  ", u"plain" },
        { u"0-a/b\\c?d*e[f]g:h", u"0-a_b_c_d_e_f_g_h" },
        { u"'quoted'", u"_quoted_" },
        { u"0-caf\u00e9", u"0-caf_" },
        { u"0-1234567890123456789012345678901234567890", u"0-1234567890123456789012345678" },
    };
    for (const Case &c : names)
        EXPECT_EQ(CleanSheetName(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
    EXPECT_EQ(excelCol(1), "A");
    EXPECT_EQ(excelCol(26), "Z");
    EXPECT_EQ(excelCol(27), "AA");
    EXPECT_EQ(excelCol(52), "AZ");
    EXPECT_EQ(excelCol(53), "BA");
    EXPECT_EQ(excelCol(702), "ZZ");
    EXPECT_EQ(excelCell(7, 2), "B7");
    EXPECT_EQ(excelRange(1, 1, 4, 16), "A1:P4");
    // Past the last row of a sheet: a clear error, not a wrapped counter.
    XlsSheet s(QStringLiteral("s"));
    try {
        s.setText(kExcelMaxRows + 1, 1, QStringLiteral("x"));
        ADD_FAILURE() << "no error";
    } catch (const ZError &e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("1,048,576")));
    }
}

TEST_F(ExcelExportTest, FontColoursAreConvertedFromTheStoredOrder)
{
    const QString file = sandbox.file(QStringLiteral("colours.xlsx"));
    ASSERT_TRUE(ExportToExcel(file, cat.all(), 1, nullProgress()));
    if (!haveTool(QStringLiteral("unzip")))
        GTEST_SKIP() << "unzip not installed";
    QByteArray styles;
    ASSERT_EQ(runTool(QStringLiteral("unzip"),
                  { QStringLiteral("-p"), file, QStringLiteral("xl/styles.xml") }, &styles),
        0);
    // Directories red, files blue, tracks pale blue, folders magenta, audio
    // CDs green; the stored values have red in the low byte.
    for (const char *rgb : { "FFFF0000", "FF0000FF", "FF8888CC", "FFFF00FF", "FF00FF00" })
        EXPECT_TRUE(styles.contains(QByteArray("rgb=\"") + rgb + "\"")) << rgb;
    // The rows name the interface font (the catalogue's, once it is open).
    EXPECT_TRUE(styles.contains("val=\"" + zz::UiFontName.toUtf8() + "\"")) << zz::UiFontName.toStdString();
    QByteArray sheet;
    ASSERT_EQ(runTool(QStringLiteral("unzip"),
                  { QStringLiteral("-p"), file, QStringLiteral("xl/workbook.xml") }, &sheet),
        0);
    EXPECT_TRUE(sheet.contains("name=\"1-Best _ Hits\""));
}

TEST_F(ExcelExportTest, CancelSavesNothing)
{
    struct Cancel : IExportProgress {
        int n = 0;
        bool cancelRequested() override { return ++n > 3; }
    } cancel;
    const QString file = sandbox.file(QStringLiteral("c.xlsx"));
    try {
        ExportToExcel(file, cat.all(), 1, cancel);
        ADD_FAILURE() << "not cancelled";
    } catch (const ZError &e) {
        EXPECT_EQ(e.number(), err::ExportCancelled);
    }
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(
        QDir(sandbox.path()).entryList({ QStringLiteral("*.tmp") }, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ExcelExportTest, LibreOfficeReadsTheWorkbook)
{
    const QString file = sandbox.file(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(ExportToExcelOneSheet(file, cat.all(), nullProgress()));
    ASSERT_TRUE(readBytes(file).startsWith("PK"));
    if (officeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
    const QString outDir = sandbox.file(QStringLiteral("csv"));
    QDir().mkpath(outDir);
    QByteArray log;
    // All sheets, UTF-8, each to its own file named after the sheet.
    const int rc = runOffice(sandbox,
        { QStringLiteral("--convert-to"),
            QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
            QStringLiteral("--outdir"), outDir, file },
        &log);
    ASSERT_EQ(rc, 0) << log.constData();
    const QStringList csvs = QDir(outDir).entryList({ QStringLiteral("*.csv") }, QDir::Files, QDir::Name);
    ASSERT_FALSE(csvs.isEmpty()) << log.constData();
    QString data;
    for (const QString &c : csvs)
        if (c.contains(QLatin1String("Sheet2")) || csvs.size() == 1)
            data = QString::fromUtf8(readBytes(QDir(outDir).filePath(c)));
    // What the model holds for the data sheet, as LibreOffice writes it.
    classData d;
    const XlsWorkbook book = buildWorkbook(d, cat.all(), 0, true, nullProgress());
    const auto table = book.sheets[1].table();
    const std::vector<QStringList> rows = parseCsv(data);
    ASSERT_EQ(rows.size(), table.size()) << data.toStdString();
    for (size_t i = 0; i < table.size(); ++i) {
        // Texts come back as written, line breaks in notes too; numbers and
        // dates are the spreadsheet's own texts.
        for (size_t c = 0; c < table[i].size(); ++c) {
            const QString &cell = table[i][c];
            const QString back = rows[i].value(qsizetype(c));
            const XlsCell *model = nullptr;
            for (const XlsRow &r : book.sheets[1].rows())
                if (r.row == int32_t(i + 1))
                    for (const XlsCell &x : r.cells)
                        if (x.col == int32_t(c + 1))
                            model = &x;
            if (model && model->type == XlsCell::Text)
                EXPECT_EQ(back.toStdString(), cell.toStdString()) << "row " << i + 1 << " col " << c + 1;
            else if (model && model->type == XlsCell::Int)
                EXPECT_EQ(back, cell);
            else if (model) {
                EXPECT_FALSE(back.isEmpty());
            }
        }
    }
    EXPECT_TRUE(data.contains(QStringLiteral("\"Data, Disc & <Co>\"")));
    EXPECT_TRUE(data.contains(QStringLiteral("caf\u00e9 \u20ac.doc")));
}

// The work tree as the program loads it: through the views, which show a
// scanned folder's named root directory once more, as a node below the
// medium's node.
class ViewsLoader : public IWorkTreeLoader
{
public:
    WorkTree load(classData &, int32_t cdId) override
    {
        views::TreeControl tree;
        views::TreeNode *root = tree.add(nullptr, QStringLiteral("D:PrintRoot"), QStringLiteral("PrintRoot"));
        basTreeFunctions::LoadNodeProcess(tree, root, cdId, true, false, true);
        WorkTree out;
        append(out, root);
        return out;
    }

private:
    static int32_t append(WorkTree &out, const views::TreeNode *node)
    {
        const auto at = int32_t(out.nodes.size());
        out.nodes.push_back({ node->text, node->tag, {} });
        for (const auto &child : node->children) {
            const int32_t c = append(out, child.get());
            out.nodes[size_t(at)].children.push_back(c);
        }
        return at;
    }
};


struct CellCase {
    int row, col; // 1-based
    const char16_t *text;
};

void expectCells(const std::vector<QStringList> &rows, size_t rowCount, std::initializer_list<CellCase> cells,
    const char *sheet)
{
    EXPECT_EQ(rows.size(), rowCount) << sheet;
    for (const CellCase &c : cells) {
        const QString got = size_t(c.row) <= rows.size() ? rows[size_t(c.row - 1)].value(c.col - 1) : QString();
        EXPECT_EQ(got.toStdString(), QString::fromUtf16(c.text).toStdString())
            << sheet << " " << excelCell(c.row, c.col).toStdString();
    }
}

TEST_F(ExcelExportTest, EveryLayoutReadsBackWithTheRightRowsOnce)
{
    // A medium without any directory record after the audio CD, and a folder
    // scanned here whose root directory the program's tree shows twice.
    const ScannedMedia more = addScannedMedia();
    ViewsLoader views;
    setWorkTreeLoader(&views);
    const std::vector<int32_t> ids { cat.audioCd, more.bare, more.folder };
    const QString dir = sandbox.file(QStringLiteral("books"));
    QDir().mkpath(dir);
    const QString hier = dir + QStringLiteral("/hier.xlsx"), normal = dir + QStringLiteral("/normal.xlsx"),
                  one = dir + QStringLiteral("/one.xlsx");
    ASSERT_TRUE(ExportToExcel(hier, ids, 1, nullProgress()));
    ASSERT_TRUE(ExportToExcel(normal, ids, 2, nullProgress()));
    ASSERT_TRUE(ExportToExcelOneSheet(one, ids, nullProgress()));
    setWorkTreeLoader(nullptr);
    QString log;
    const auto sheets = readBackSheets(sandbox, { hier, normal, one }, &log);
    if (sheets.empty() && log.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
    ASSERT_FALSE(sheets.empty()) << log.toStdString();
    auto sheet = [&](const char *name) {
        const auto it = sheets.find(QString::fromLatin1(name));
        EXPECT_NE(it, sheets.end()) << name << "\n" << log.toStdString();
        return it == sheets.end() ? std::vector<QStringList>() : it->second;
    };

    // The medium without directories has its header row alone.
    expectCells(sheet("hier-1-No folders.csv"), 1, { { 1, 1, u"No folders" } }, "hier bare");
    expectCells(sheet("normal-1-No folders.csv"), 1, { { 1, 1, u"No folders" } }, "normal bare");
    // The folder: its root directory's row, the directories below, then the
    // top-level files once. Paths with "/", a stored backslash as "\".
    expectCells(sheet("hier-2-ann.csv"), 8,
        { { 1, 1, u"ann" }, { 2, 2, u"ann" }, { 3, 3, u"docs" }, { 4, 4, u"x\\y" }, { 5, 5, u"deep.txt" },
            { 5, 9, u"/home/ann/docs/x\\y/deep.txt" }, { 6, 4, u"a.txt" }, { 6, 8, u"/home/ann/docs/a.txt" },
            { 7, 3, u"top.txt" }, { 7, 7, u"/home/ann/top.txt" }, { 8, 3, u"back\\slash.txt" },
            { 8, 7, u"/home/ann/back\\slash.txt" } },
        "hier folder");
    expectCells(sheet("normal-2-ann.csv"), 8,
        { { 2, 2, u"/home/ann" }, { 3, 2, u"/home/ann/docs" }, { 4, 2, u"/home/ann/docs/x\\y" },
            { 5, 2, u"/home/ann/docs/x\\y/deep.txt" }, { 5, 6, u"/home/ann/docs/x\\y/deep.txt" },
            { 6, 2, u"/home/ann/docs/a.txt" }, { 7, 2, u"/home/ann/top.txt" },
            { 8, 2, u"/home/ann/back\\slash.txt" } },
        "normal folder");
    // The audio CD keeps its own tracks.
    expectCells(sheet("hier-0-Best _ Hits.csv"), 3, { { 2, 2, u"Track 01" }, { 3, 2, u"Track <02>" } }, "hier audio");
    // One sheet: each medium's header, its rows once, and each file's real
    // folder: the base path joined with the folder below the medium's root.
    expectCells(sheet("one-Sheet2.csv"), 9,
        { { 1, 1, u"Best \u20ac Hits" }, { 2, 2, u"Track 01" }, { 3, 2, u"Track <02>" }, { 4, 1, u"No folders" },
            { 5, 1, u"ann" }, { 6, 2, u"/home/ann/docs/x\\y" }, { 6, 3, u"deep.txt" }, { 7, 2, u"/home/ann/docs" },
            { 7, 3, u"a.txt" }, { 8, 2, u"/home/ann" }, { 8, 3, u"top.txt" }, { 9, 2, u"/home/ann" },
            { 9, 3, u"back\\slash.txt" } },
        "one sheet");
}

TEST_F(ExcelExportTest, LibreOfficeShowsTheRealNamesAndTheSecondStored)
{
    const int32_t odd = addOddNames();
    const QString dir = sandbox.file(QStringLiteral("odd"));
    QDir().mkpath(dir);
    const QString one = dir + QStringLiteral("/one.xlsx"), hier = dir + QStringLiteral("/hier.xlsx");
    ASSERT_TRUE(ExportToExcelOneSheet(one, { odd }, nullProgress()));
    ASSERT_TRUE(ExportToExcel(hier, { odd }, 1, nullProgress()));
    QString log;
    const auto sheets = readBackSheets(sandbox, { one, hier }, &log);
    if (sheets.empty() && log.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
    ASSERT_FALSE(sheets.empty()) << log.toStdString();
    const auto oneIt = sheets.find(QStringLiteral("one-Sheet2.csv"));
    ASSERT_NE(oneIt, sheets.end()) << log.toStdString();
    expectCells(oneIt->second, 4,
        { { 2, 2, u"/home/ann/line\nbreak" }, { 2, 3, u"in.txt" }, { 3, 2, u"/home/ann" },
            { 3, 3, u"two\nlines.txt" }, { 3, 5, u"1996-12-16 02:58:50" }, { 4, 3, u"say \"hi\"\\x.txt" } },
        "one sheet");
    const auto hierIt = sheets.find(QStringLiteral("hier-0-odd names.csv"));
    ASSERT_NE(hierIt, sheets.end()) << log.toStdString();
    expectCells(hierIt->second, 6,
        { { 3, 3, u"line\nbreak" }, { 5, 3, u"two\nlines.txt" }, { 5, 5, u"1996-12-16 02:58:50" } },
        "hierarchical");
}

// The text cells of one sheet of a workbook as the format defines them,
// by address: "_xHHHH_" is the character with that code. This is how
// Excel reads them.
std::map<QString, QString> workbookTexts(const QString &book, const QString &sheetPart)
{
    std::map<QString, QString> out;
    QByteArray xml;
    EXPECT_EQ(runTool(QStringLiteral("unzip"), { QStringLiteral("-p"), book, sheetPart }, &xml), 0) << sheetPart.toStdString();
    static const QRegularExpression escaped(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QXmlStreamReader x(xml);
    QString address;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"c") {
            address = x.attributes().value(QStringLiteral("r")).toString();
        } else if (x.name() == u"t") {
            const QString raw = x.readElementText();
            QString text;
            qsizetype from = 0;
            for (auto it = escaped.globalMatch(raw); it.hasNext();) {
                const auto m = it.next();
                text += QStringView(raw).mid(from, m.capturedStart() - from);
                text += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
                from = m.capturedEnd();
            }
            text += QStringView(raw).mid(from);
            out[address] = text;
        }
    }
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    return out;
}

// Names that hold what the workbook format takes for its own escapes
// ("_xHHHH_"), CR LF and a lone CR, a raw "\" from a catalogue made
// elsewhere, and control characters come back as they are, in the name
// cells and in the full names, where only the separators between folders
// become "/": read as the format defines it, and by LibreOffice.
TEST_F(ExcelExportTest, NamesThatLookLikeEscapesReadBackAsTheyAre)
{
    if (!haveTool(QStringLiteral("unzip")))
        GTEST_SKIP() << "unzip not installed";
    const int32_t id = addLookalikeNames();
    const QString dir = sandbox.file(QStringLiteral("lookalikes"));
    QDir().mkpath(dir);
    const QString hier = dir + QStringLiteral("/hier.xlsx"), one = dir + QStringLiteral("/one.xlsx"),
                  found = dir + QStringLiteral("/found.xlsx");
    ASSERT_TRUE(ExportToExcel(hier, { id }, 1, nullProgress()));
    ASSERT_TRUE(ExportToExcelOneSheet(one, { id }, nullProgress()));
    SearchExportData results;
    for (const QString &name : lookalikeNames())
        results.rows.push_back({ name, QStringLiteral("lookalikes"), QStringLiteral("/home/ann/") + name, {}, {}, {}, {} });
    ASSERT_TRUE(ExportSearchToXlsx(found, results, nullProgress()));

    // Where each name stands: the hierarchical sheet's files from row 3
    // (after the header and the root's row), name in C and full name in G;
    // the one sheet's from row 2, folder in B and name in C; the search
    // results' from row 2, name in A and path in C.
    struct Where {
        const char *what;
        int firstRow, col;
        QString prefix;
    };
    const Where places[] = {
        { "hierarchical name", 3, 3, {} },
        { "hierarchical full name", 3, 7, QStringLiteral("/home/ann/") },
        { "one-sheet name", 2, 3, {} },
        { "search result", 2, 1, {} },
        { "search path", 2, 3, QStringLiteral("/home/ann/") },
    };
    const QStringList &names = lookalikeNames();
    const auto h = workbookTexts(hier, QStringLiteral("xl/worksheets/sheet2.xml"));
    const auto o = workbookTexts(one, QStringLiteral("xl/worksheets/sheet2.xml"));
    const auto f = workbookTexts(found, QStringLiteral("xl/worksheets/sheet1.xml"));
    const std::map<QString, QString> *asWritten[] = { &h, &h, &o, &f, &f };
    for (size_t p = 0; p < std::size(places); ++p) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString at = excelCell(places[p].firstRow + int32_t(i), places[p].col);
            const auto it = asWritten[p]->find(at);
            EXPECT_EQ(it == asWritten[p]->end() ? std::string("(none)") : it->second.toStdString(),
                (places[p].prefix + names[i]).toStdString())
                << places[p].what << " at " << at.toStdString();
        }
    }

    QString log;
    const auto sheets = readBackSheets(sandbox, { hier, one, found }, &log);
    if (sheets.empty() && log.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
    const std::vector<QStringList> *readBack[3] = {};
    const char *files[] = { "hier-0-lookalikes.csv", "one-Sheet2.csv", "found-Search Results.csv" };
    for (int i = 0; i < 3; ++i) {
        const auto it = sheets.find(QString::fromLatin1(files[i]));
        ASSERT_NE(it, sheets.end()) << files[i] << "\n" << log.toStdString();
        readBack[i] = &it->second;
    }
    const std::vector<QStringList> *readBackOf[] = { readBack[0], readBack[0], readBack[1], readBack[2], readBack[2] };
    for (size_t p = 0; p < std::size(places); ++p) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            const size_t row = size_t(places[p].firstRow + i - 1);
            const auto &rows = *readBackOf[p];
            const QString got = row < rows.size() ? rows[row].value(places[p].col - 1) : QStringLiteral("(no row)");
            // LibreOffice keeps a cell's CR LF as its own line break, an LF.
            const QString want = QString(places[p].prefix + names[i]).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            EXPECT_EQ(got.toStdString(), want.toStdString()) << places[p].what << " row " << row + 1;
        }
    }
}


// Each XML part of a workbook that does not parse as XML to its end, with
// the parser's complaint; read with unzip, apart from the export's own check.
QStringList partsNotXml(const QString &book)
{
    QStringList bad;
    QByteArray listing;
    EXPECT_EQ(runTool(QStringLiteral("unzip"), { QStringLiteral("-Z1"), book }, &listing), 0);
    for (const QByteArray &part : listing.split('\n')) {
        if (!part.endsWith(".xml") && !part.endsWith(".rels"))
            continue;
        // unzip reads "[" in a name as the start of a wildcard.
        const QString pattern = QString::fromUtf8(part).replace(u'[', QStringLiteral("[[]"));
        QByteArray xml;
        EXPECT_EQ(runTool(QStringLiteral("unzip"), { QStringLiteral("-p"), book, pattern }, &xml), 0) << part.constData();
        QXmlStreamReader x(xml);
        while (!x.atEnd())
            x.readNext();
        if (x.hasError())
            bad << QString::fromUtf8(part) + QStringLiteral(": ") + x.errorString();
    }
    return bad;
}

// A text as a workbook holds it: what XML cannot hold in any form as U+FFFD.
QString withReplacements(QString text)
{
    for (QChar &c : text)
        if (c.unicode() == 0 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            c = QChar::ReplacementCharacter;
    return text;
}

// Names holding U+FFFE, U+FFFF and every control character, in the
// medium's name, a directory's and the files': each of the four workbooks
// is XML through and through, holds U+FFFD where XML cannot hold the
// character (the other control characters as the format escapes them),
// and LibreOffice reads every row of it.
TEST_F(ExcelExportTest, NamesXmlCannotHoldLeaveEveryPartXml)
{
    if (!haveTool(QStringLiteral("unzip")))
        GTEST_SKIP() << "unzip not installed";
    const int32_t id = addNotXmlNames();
    const QStringList &names = notXmlNames();
    const QString dir = sandbox.file(QStringLiteral("notxml"));
    QDir().mkpath(dir);
    const QString hier = dir + QStringLiteral("/hier.xlsx"), normal = dir + QStringLiteral("/normal.xlsx"),
                  one = dir + QStringLiteral("/one.xlsx"), found = dir + QStringLiteral("/found.xlsx");
    ASSERT_TRUE(ExportToExcel(hier, { id }, 1, nullProgress()));
    ASSERT_TRUE(ExportToExcel(normal, { id }, 2, nullProgress()));
    ASSERT_TRUE(ExportToExcelOneSheet(one, { id }, nullProgress()));
    SearchExportData results;
    const QString medium = QStringLiteral("odd\uFFFEnames");
    for (const QString &name : names)
        results.rows.push_back({ name, medium, QStringLiteral("/home/ann\uFFFF/") + name, {}, {}, {}, name });
    ASSERT_TRUE(ExportSearchToXlsx(found, results, nullProgress()));
    for (const QString &book : { hier, normal, one, found })
        EXPECT_EQ(partsNotXml(book).join(u'\n').toStdString(), "") << book.toStdString();

    // Where each name stands (as in the lookalike test above): the files
    // from row 3 of a medium's sheet and from row 2 of the others.
    // The fixture's base path is /home/ann, which does not end with the root
    // directory's odd name: the root stands at the base path.
    const QString folder = QStringLiteral("/home/ann/");
    struct Where {
        const char *what;
        int book; // 0 hier, 1 normal, 2 one sheet, 3 search
        int firstRow, col;
        QString prefix;
    };
    const Where places[] = {
        { "hierarchical name", 0, 3, 3, {} },
        { "hierarchical full name", 0, 3, 7, folder },
        { "normal full name", 1, 3, 2, folder },
        { "one-sheet name", 2, 2, 3, {} },
        { "one-sheet medium", 2, 2, 1, {} },
        { "search result", 3, 2, 1, {} },
        { "search medium", 3, 2, 2, {} },
        { "search path", 3, 2, 3, QStringLiteral("/home/ann\uFFFF/") },
        { "search notes", 3, 2, 7, {} },
    };
    auto wanted = [&](const Where &p, qsizetype i) {
        const QString &name = QByteArrayView(p.what).endsWith("medium") ? medium : names[i];
        return withReplacements(p.prefix + name);
    };
    const QString sheetPart[] = { QStringLiteral("xl/worksheets/sheet2.xml"),
        QStringLiteral("xl/worksheets/sheet2.xml"), QStringLiteral("xl/worksheets/sheet2.xml"),
        QStringLiteral("xl/worksheets/sheet1.xml") };
    const QString books[] = { hier, normal, one, found };
    for (const Where &p : places) {
        const auto written = workbookTexts(books[p.book], sheetPart[p.book]);
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString at = excelCell(p.firstRow + int32_t(i), p.col);
            const auto it = written.find(at);
            EXPECT_EQ(it == written.end() ? std::string("(none)") : it->second.toStdString(),
                wanted(p, i).toStdString())
                << p.what << " at " << at.toStdString();
        }
    }
    // The directory's own row and the index's line of the medium.
    EXPECT_EQ(workbookTexts(hier, sheetPart[0])[QStringLiteral("B2")].toStdString(),
        QStringLiteral("ann\uFFFD").toStdString());
    EXPECT_EQ(workbookTexts(hier, QStringLiteral("xl/worksheets/sheet1.xml"))[QStringLiteral("B13")].toStdString(),
        QStringLiteral("0-odd\uFFFDnames").toStdString());

    QString log;
    const auto sheets = readBackSheets(sandbox, { hier, normal, one, found }, &log);
    if (sheets.empty() && log.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
    const char *files[] = { "hier-0-odd_names.csv", "normal-0-odd_names.csv", "one-Sheet2.csv",
        "found-Search Results.csv" };
    for (const Where &p : places) {
        const auto it = sheets.find(QString::fromLatin1(files[p.book]));
        ASSERT_NE(it, sheets.end()) << files[p.book] << "\n" << log.toStdString();
        const auto &rows = it->second;
        EXPECT_EQ(rows.size(), size_t(p.firstRow - 1 + names.size())) << files[p.book];
        for (qsizetype i = 0; i < names.size(); ++i) {
            const size_t row = size_t(p.firstRow + i - 1);
            const QString got = row < rows.size() ? rows[row].value(p.col - 1) : QStringLiteral("(no row)");
            // LibreOffice keeps a cell's CR LF as its own line break, an LF.
            const QString want = wanted(p, i).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            EXPECT_EQ(got.toStdString(), want.toStdString()) << p.what << " row " << row + 1;
        }
    }
}

// The check the export makes of a finished workbook reads every part: one
// that is not XML (a character XML cannot hold, a broken element before a
// proper end tag) or that was cut short is named, with what is wrong and
// where, so that the export fails instead of calling the workbook saved.
TEST_F(ExcelExportTest, TheWorkbookCheckNamesAPartThatIsNotXml)
{
    const QString good = sandbox.file(QStringLiteral("good.xlsx"));
    SearchExportData results;
    results.rows.push_back({ QStringLiteral("a.txt"), QStringLiteral("disc"), QStringLiteral("/a.txt"), {}, {}, {}, {} });
    ASSERT_TRUE(ExportSearchToXlsx(good, results, nullProgress()));
    EXPECT_EQ(checkWorkbook(good).why.toStdString(), "");
    const QByteArray sheet = "xl/worksheets/sheet1.xml";
    int zerr = 0;
    zip_t *z = zip_open(QFile::encodeName(good).constData(), ZIP_RDONLY, &zerr);
    ASSERT_TRUE(z);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, sheet.constData(), 0, &st), 0);
    QByteArray original(qsizetype(st.size), '\0');
    zip_file_t *f = zip_fopen(z, sheet.constData(), 0);
    ASSERT_TRUE(f);
    ASSERT_EQ(zip_fread(f, original.data(), st.size), zip_int64_t(st.size));
    zip_fclose(f);
    zip_close(z);
    const qsizetype text = original.indexOf("a.txt");
    ASSERT_GT(text, 0);

    const struct {
        const char *what;
        QByteArray part;
        bool cutShort;
        const char *says;
    } cases[] = {
        { "U+FFFF in a text", QByteArray(original).replace(text, 1, "\xEF\xBF\xBF"), false,
            "is not XML: U+FFFF (not allowed in XML) in a text (line 2, column " },
        { "U+FFFE in a text", QByteArray(original).replace(text, 1, "\xEF\xBF\xBE"), false,
            "is not XML: U+FFFE (not allowed in XML) in a text (line 2, column " },
        { "a control character", QByteArray(original).replace(text, 1, "\x01"), false,
            "is not XML: U+0001 (not allowed in XML) in a text (line 2, column " },
        { "a broken element, then the end tag", QByteArray(original).replace(text, 1, "<b>"), false,
            "is not XML: the end tag </t> where <b> is open (line 2, column " },
        { "cut short", original.left(original.size() / 2), true, "was cut short (is the disk full?)" },
        { "empty", QByteArray(), true, "was cut short (is the disk full?)" },
    };
    for (const auto &c : cases) {
        const QString bad = sandbox.file(QStringLiteral("bad.xlsx"));
        QFile::remove(bad);
        ASSERT_TRUE(QFile::copy(good, bad));
        zip_t *w = zip_open(QFile::encodeName(bad).constData(), 0, &zerr);
        ASSERT_TRUE(w);
        zip_source_t *src = zip_source_buffer(w, c.part.constData(), zip_uint64_t(c.part.size()), 0);
        ASSERT_GE(zip_file_replace(w, zip_name_locate(w, sheet.constData(), 0), src, 0), 0);
        ASSERT_EQ(zip_close(w), 0);
        const WorkbookFault fault = checkWorkbook(bad);
        EXPECT_EQ(fault.part.toStdString(), sheet.toStdString()) << c.what;
        EXPECT_EQ(fault.cutShort, c.cutShort) << c.what;
        EXPECT_TRUE(fault.why.startsWith(QLatin1StringView(c.says))) << c.what << ": " << fault.why.toStdString();
    }
    EXPECT_EQ(checkWorkbook(sandbox.file(QStringLiteral("none.xlsx"))).why.toStdString(), "is not a zip archive");
}

} // namespace
