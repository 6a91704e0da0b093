// Reports as they come out on paper: the PDF read back with poppler's
// pdftotext, word by word with positions, so that what is checked is where
// the text landed on the page rather than what the page model meant.

#include "ReportCatalogue.h"
#include "export/report/ReportBuilder.h"
#include "export/report/ReportOutput.h"
#include "export/report/ReportSetup.h"
#include "platform/ShownText.h"
#include "store/StoreHost.h"
#include "support/TestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

using namespace zz::report;

namespace {

struct Word {
    int page = 0;
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points from the page's top left
};

QString pdftotext()
{
    return QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
}

// Every word of the PDF with its box (pdftotext -bbox).
std::vector<Word> wordsOf(const QString &pdf)
{
    QProcess proc;
    proc.start(pdftotext(), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    proc.waitForFinished(60000);
    const QString html = QString::fromUtf8(proc.readAllStandardOutput());
    std::vector<Word> words;
    static const QRegularExpression tag(
        QString::fromLatin1(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        words.push_back({page, text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble()});
    }
    return words;
}

std::vector<Word> wordsStarting(const std::vector<Word> &words, const QString &start)
{
    std::vector<Word> out;
    for (const Word &w : words)
        if (w.text.startsWith(start))
            out.push_back(w);
    return out;
}

struct PdfFixture : ::testing::Test {
    zz::test::SandboxDir sandbox;
    void SetUp() override
    {
        if (pdftotext().isEmpty())
            GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
        zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
    }
    void TearDown() override { zz::CatalogPath.clear(); }

    std::vector<Word> print(PreviewDocument &preview)
    {
        preview.PrintEnd();
        const QString pdf = sandbox.file(QStringLiteral("report.pdf"));
        EXPECT_TRUE(writePdf(preview.doc(), pdf));
        return wordsOf(pdf);
    }
};

} // namespace

TEST_F(PdfFixture, SearchListHasEveryResultWithEachValueUnderItsHeading)
{
    // As the search window writes it: rows and columns counted from 1.
    struct Row {
        QString item, medium, path;
    };
    const std::vector<Row> rows = {
        {QStringLiteral("alpha.txt"), QStringLiteral("DiscOne"), QStringLiteral("/docs/alpha")},
        {QStringLiteral("beta.txt"), QStringLiteral("DiscTwo"), QStringLiteral("/docs/beta")},
        {QStringLiteral("gamma.txt"), QStringLiteral("DiscThree"), QStringLiteral("/music/gamma")},
        {QStringLiteral("delta.txt"), QStringLiteral("DiscFour"), QStringLiteral("/delta")},
    };
    PreviewDocument preview;
    preview.PrintStart(1);
    preview.TextOut(QStringLiteral("Zozivo Search Report"), 14, true);
    preview.TableStart(int32_t(rows.size()), 3, QStringLiteral("^3000|^2000|^7900"), QStringLiteral("Item|Cd or Folder|Path"));
    preview.TableColWidth(1, 3000);
    preview.TableColWidth(2, 2000);
    preview.TableColWidth(3, 7900);
    for (size_t i = 0; i < rows.size(); ++i) {
        preview.TableCell(int32_t(i) + 1, 1, rows[i].item);
        preview.TableCell(int32_t(i) + 1, 2, rows[i].medium);
        preview.TableCell(int32_t(i) + 1, 3, rows[i].path);
    }
    preview.TableEnd();
    const std::vector<Word> words = print(preview);

    // Column bounds in points: the margin, then 3000, 2000 and 7900 twips.
    const double left = preview.doc().marginLeft() / 20.0;
    const double bounds[] = {left, left + 150, left + 250, left + 645};
    auto columnOf = [&](const Word &w) {
        const double centre = (w.xMin + w.xMax) / 2;
        for (int c = 0; c < 3; ++c)
            if (centre > bounds[c] && centre < bounds[c + 1])
                return c;
        return -1;
    };
    const auto heading = wordsStarting(words, QStringLiteral("Item"));
    ASSERT_EQ(heading.size(), 1u);
    EXPECT_EQ(columnOf(heading[0]), 0);
    EXPECT_EQ(columnOf(wordsStarting(words, QStringLiteral("Folder")).at(0)), 1);
    EXPECT_EQ(columnOf(wordsStarting(words, QStringLiteral("Path")).at(0)), 2);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.item.toStdString());
        const QString values[] = {row.item, row.medium, row.path};
        double y = -1;
        for (int c = 0; c < 3; ++c) {
            const auto found = wordsStarting(words, values[c]);
            ASSERT_EQ(found.size(), 1u) << values[c].toStdString();
            EXPECT_EQ(columnOf(found[0]), c) << values[c].toStdString();
            if (c == 0)
                y = found[0].yMin;
            EXPECT_NEAR(found[0].yMin, y, 1.0); // one row
        }
    }
}

TEST_F(PdfFixture, NamesAndNotesWrapInsideTheirColumnsAndStayLeftToRight)
{
    const QString unbroken = QString(130, QLatin1Char('w')) + QStringLiteral(".bin");
    const QString spaced = QStringLiteral("spaced name that goes on ").repeated(6) + QStringLiteral("end.txt");
    const QString twoLines = QStringLiteral("topline\nbottomline.txt");
    const QString arabic = QStringLiteral("ملف عربي.txt");
    const QString noted = QStringLiteral("noted.txt");
    const int32_t cd = addMedium(QStringLiteral("Disc"), 5,
                                 {{QStringLiteral("\\"), QString(),
                                   {QStringLiteral("short.txt"), unbroken, spaced, twoLines, arabic, noted},
                                   {QString(), QString(), QString(), QString(), QString(),
                                    QStringLiteral("firstnote of the file\r\nsecondnote under it\nthirdnote too")}}});
    ReportOptions options;
    options.showFileNotes = true;
    options.showFileSizes = true;
    PreviewDocument preview;
    preview.PrintStart(0);
    ReportBuilder(preview, options).build({cd});
    const std::vector<Word> words = print(preview);

    // Every file's name begins where the reference name does: after the
    // tree line, the connector and the icon.
    const auto reference = wordsStarting(words, QStringLiteral("short.txt"));
    ASSERT_EQ(reference.size(), 1u);
    const double nameX = reference[0].xMin;
    const double margin = preview.doc().marginLeft() / 20.0;
    ASSERT_GT(nameX, margin + 20);

    struct Case {
        const char *what;
        QString firstWord; // the start of the item's first word
        int minLines;      // lines the item takes at least
    };
    const Case cases[] = {
        {"unbreakable long name", QStringLiteral("wwww"), 2},
        {"long name with blanks", QStringLiteral("spaced"), 2},
        {"name with a line break", QStringLiteral("topline"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The words of the item: from its first word up to the next name.
        std::vector<Word> item;
        bool in = false;
        for (const Word &w : words) {
            if (w.text.startsWith(c.firstWord))
                in = true;
            else if (in && (w.xMin < nameX - 1 || w.text.startsWith(QStringLiteral("["))))
                break; // a line further left, or the size field that ends the item
            if (in)
                item.push_back(w);
        }
        ASSERT_FALSE(item.empty());
        int lines = 0;
        double lastY = -1;
        for (const Word &w : item) {
            if (w.yMin > lastY + 1) {
                ++lines;
                lastY = w.yMin;
                EXPECT_NEAR(w.xMin, nameX, 1.0) << "a line of the name starts outside its column: "
                                                << w.text.toStdString();
            }
        }
        EXPECT_GE(lines, c.minLines);
        if (c.minLines == 1) {
            EXPECT_EQ(lines, 1);
        }
    }
    // The line break is shown as a mark between the two parts of the name.
    const auto broken = wordsStarting(words, QStringLiteral("topline"));
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_TRUE(broken[0].text.contains(QChar(zz::kLineBreakMark))) << broken[0].text.toStdString();
    EXPECT_TRUE(broken[0].text.endsWith(QStringLiteral("bottomline.txt"))) << broken[0].text.toStdString();

    // The notes: each of their lines begins under the first.
    const auto first = wordsStarting(words, QStringLiteral("firstnote"));
    const auto second = wordsStarting(words, QStringLiteral("secondnote"));
    const auto third = wordsStarting(words, QStringLiteral("thirdnote"));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_GT(first[0].xMin, nameX); // indented under the name
    EXPECT_NEAR(second[0].xMin, first[0].xMin, 1.0);
    EXPECT_NEAR(third[0].xMin, first[0].xMin, 1.0);
    EXPECT_GT(second[0].yMin, first[0].yMin);
    EXPECT_GT(third[0].yMin, second[0].yMin);

    // A name that begins with a right-to-left letter is one run of its own
    // in a left-to-right line: it stays in its column, and the size field
    // follows it on the right.
    auto isArabic = [](const QString &text) {
        for (const QChar c : text)
            if ((c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) || (c.unicode() >= 0xFB50 && c.unicode() <= 0xFEFF))
                return true;
        return false;
    };
    double arabicY = -1;
    for (const Word &w : words)
        if (arabicY < 0 && isArabic(w.text))
            arabicY = w.yMin;
    ASSERT_GE(arabicY, 0);
    double lineLeft = 1e9, lineRight = 0, sizeLeft = -1;
    for (const Word &w : words) {
        if (std::abs(w.yMin - arabicY) > 3)
            continue;
        if (w.text.startsWith(QStringLiteral("["))) {
            sizeLeft = w.xMin;
        } else {
            lineLeft = std::min(lineLeft, w.xMin);
            lineRight = std::max(lineRight, w.xMax);
        }
    }
    EXPECT_NEAR(lineLeft, nameX, 1.0);
    EXPECT_GE(sizeLeft, lineRight - 0.5);
}

namespace {

// The PDF's text as a reader copies it, and what poppler said about the
// file on the way (nothing, for a sound file).
struct PlainText {
    QString text, complaints;
};

PlainText plainTextOf(const QString &pdf)
{
    QProcess proc;
    proc.start(pdftotext(), {pdf, QStringLiteral("-")});
    proc.waitForFinished(60000);
    return {QString::fromUtf8(proc.readAllStandardOutput()), QString::fromUtf8(proc.readAllStandardError())};
}

} // namespace

// CJK fonts give a Kangxi radical and its ideograph one glyph; the text a
// reader finds and copies must still be the ideograph the name holds.
TEST_F(PdfFixture, CjkNamesReadBackAsTheyWereWritten)
{
    const QStringList names = {
        QStringLiteral("中文.txt"),
        QStringLiteral("国民.txt"),                   // a radical of the supplement block shares 民's glyph
        QStringLiteral("一丨丶丿乙亅二亠人儿.txt"), // ten radicals in a row, a range of their own in the map
        QStringLiteral("メモ～.txt"),                 // the fullwidth tilde shares the wave dash's glyph
    };
    const int32_t cd = addMedium(QStringLiteral("日本語 ディスク"), 5, {{QStringLiteral("\\"), QString(), names}});
    PreviewDocument preview;
    preview.PrintStart(0);
    ReportBuilder(preview, ReportOptions{}).build({cd});
    preview.PrintEnd();
    const QString pdf = sandbox.file(QStringLiteral("cjk.pdf"));
    ASSERT_TRUE(writePdf(preview.doc(), pdf));
    const PlainText read = plainTextOf(pdf);
    EXPECT_TRUE(read.complaints.isEmpty()) << read.complaints.toStdString();
    for (const QString &name : QStringList{QStringLiteral("日本語 ディスク")} + names)
        EXPECT_TRUE(read.text.contains(name)) << name.toStdString() << " not in:\n" << read.text.toStdString();
}
