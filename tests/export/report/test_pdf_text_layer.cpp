// The text layer of a PDF mended after it is written: what a reader copies
// is what was drawn, the pages look exactly as they did, and the file stays
// whole (every offset of the cross-reference table still finds its object).

#include "export/report/PdfTextLayer.h"
#include "support/TestSupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <gtest/gtest.h>

using zz::report::DrawnText;
using zz::report::mendTextLayer;

namespace {

QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// One line a text, each in its own font.
QByteArray drawPdf(const std::vector<DrawnText> &texts)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        QPainter p(&writer);
        double y = 100;
        for (const DrawnText &t : texts) {
            p.setFont(t.font);
            y += 1.5 * QFontMetricsF(t.font).height();
            p.drawText(QPointF(100, y), t.text);
        }
    }
    return bytes;
}

QFont sized(const char *family)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(60);
    return f;
}

// Object numbers whose entry in the table does not lead to "n 0 obj", and
// whether the table itself is where the file says.
QStringList brokenOffsets(const QByteArray &pdf)
{
    QStringList broken;
    const qsizetype key = pdf.lastIndexOf("startxref");
    const qsizetype xref = key < 0 ? -1 : pdf.mid(key + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong();
    if (xref <= 0 || !pdf.mid(xref).startsWith("xref"))
        return {QStringLiteral("the table")};
    static const QRegularExpression head(QStringLiteral(R"(^xref\s+0 (\d+)\s+)"));
    const auto m = head.match(QString::fromLatin1(pdf.mid(xref, 40)));
    if (!m.hasMatch())
        return {QStringLiteral("the table's head")};
    const int count = m.captured(1).toInt();
    const qsizetype first = xref + m.capturedEnd();
    for (int i = 0; i < count; ++i) {
        const QByteArray entry = pdf.mid(first + 20 * i, 20);
        if (entry.at(17) != 'n')
            continue;
        if (!pdf.mid(entry.left(10).toLongLong()).startsWith(QByteArray::number(i) + " 0 obj"))
            broken << QString::number(i);
    }
    return broken;
}

struct Read {
    QString text, complaints;
};

struct PdfTextLayer : ::testing::Test {
    zz::test::SandboxDir sandbox;
    void SetUp() override
    {
        if (tool("pdftotext").isEmpty() || tool("pdftoppm").isEmpty())
            GTEST_SKIP() << "poppler-utils is not installed";
    }
    QString save(const QByteArray &pdf, const QString &name)
    {
        const QString path = sandbox.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        return path;
    }
    Read textOf(const QByteArray &pdf)
    {
        QProcess proc;
        proc.start(tool("pdftotext"), {save(pdf, QStringLiteral("read.pdf")), QStringLiteral("-")});
        proc.waitForFinished(60000);
        return {QString::fromUtf8(proc.readAllStandardOutput()), QString::fromUtf8(proc.readAllStandardError())};
    }
    QByteArray pixelsOf(const QByteArray &pdf)
    {
        QProcess proc;
        proc.start(tool("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), save(pdf, QStringLiteral("look.pdf"))});
        proc.waitForFinished(60000);
        return proc.readAllStandardOutput();
    }
};

// Consecutive characters, twenty-five to a line.
std::vector<DrawnText> run(char32_t from, int count, const QFont &font)
{
    std::vector<DrawnText> lines;
    for (int i = 0; i < count; ++i) {
        if (i % 25 == 0)
            lines.push_back({QString(), font});
        const char32_t c = from + char32_t(i);
        lines.back().text += QString::fromUcs4(&c, 1);
    }
    return lines;
}

} // namespace

TEST_F(PdfTextLayer, TheTextReadsBackAsDrawnAndThePagesAreUntouched)
{
    struct Case {
        const char *what;
        std::vector<DrawnText> drawn;
    };
    const Case cases[] = {
        {"Kangxi radicals in Japanese and Chinese",
         {{QStringLiteral("日本語 ディスク"), sized("Arial")}, {QStringLiteral("中文.txt"), sized("Arial")}}},
        {"one ideograph in two fonts",
         {{QStringLiteral("日曜"), sized("Arial")}, {QStringLiteral("日記"), sized("Noto Serif CJK JP")}}},
        // Drawn in order, consecutive code points get consecutive glyphs,
        // which the map writes as runs; more than a hundred entries, and
        // radicals (干 幺 广) among them.
        {"a long run of ideographs", run(0x5E00, 150, sized("Arial"))},
        {"ten radicals in a row", {{QStringLiteral("一丨丶丿乙亅二亠人儿"), sized("Arial")}}},
        // Each face gives the radical ⼾ the glyph of another ideograph: each
        // font's map is mended by the text drawn in it.
        {"one radical, an ideograph of its own in each of two faces",
         {{QString(QChar(0x6238)), sized("Noto Sans CJK JP")}, {QString(QChar(0x6236)), sized("Noto Sans CJK TC")}}},
        // Joined, each letter is drawn in the glyph of its form at the start,
        // middle or end of a word, which the font's own map gives as that
        // form's character.
        {"Arabic letters joined",
         {{QStringLiteral("ملف النص"), sized("DejaVu Sans")}, {QStringLiteral("مجلد عربي"), sized("DejaVu Sans")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray raw = drawPdf(c.drawn);
        const QByteArray mended = mendTextLayer(raw, c.drawn);
        EXPECT_NE(mended, raw); // each case has a radical in the map to mend
        EXPECT_EQ(brokenOffsets(raw), QStringList());
        EXPECT_EQ(brokenOffsets(mended), QStringList());
        const Read read = textOf(mended);
        EXPECT_EQ(read.complaints, QString());
        for (const DrawnText &d : c.drawn)
            EXPECT_TRUE(read.text.contains(d.text)) << d.text.toStdString() << " not in:\n" << read.text.toStdString();
        const QByteArray pixels = pixelsOf(mended);
        EXPECT_FALSE(pixels.isEmpty());
        EXPECT_TRUE(pixels == pixelsOf(raw)) << "the mended PDF draws differently";
    }
}

// Where the drawn text cannot tell which of two characters a glyph stands
// for, or there is nothing to mend, the file is left byte for byte.
TEST_F(PdfTextLayer, NothingToTellApartLeavesTheFileAsItWas)
{
    struct Case {
        const char *what;
        std::vector<DrawnText> drawn;
        std::vector<DrawnText> told = {}; // what the mend hears was drawn, when not the same
    };
    const Case cases[] = {
        {"the radical itself is drawn too",
         {{QStringLiteral("⽇ is the radical of 日"), sized("Arial")}}},
        // Two compatible ideographs that the face draws alike, and alike
        // with a radical.
        {"one glyph for two drawn characters and a radical",
         {{QString(QChar(0x529B)) + QChar(0xF98A), sized("Noto Sans CJK JP")}}},
        {"the text is not known drawn in the font of the map",
         {{QStringLiteral("日本"), sized("Noto Sans CJK JP")}},
         {{QStringLiteral("日本"), sized("Noto Sans CJK TC")}}},
        {"latin only", {{QStringLiteral("plain.txt and a space"), sized("Arial")}}},
        {"no text", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray raw = drawPdf(c.drawn);
        EXPECT_TRUE(mendTextLayer(raw, c.told.empty() ? c.drawn : c.told) == raw);
    }
}

// A file not laid out as the writer lays it out is not rewritten: neither
// an update appended to it nor one whose table is not where it says.
TEST_F(PdfTextLayer, AFileOfAnotherLayoutIsLeftAsItWas)
{
    const std::vector<DrawnText> drawn = {{QStringLiteral("日本語"), sized("Arial")}};
    const QByteArray raw = drawPdf(drawn);
    ASSERT_NE(mendTextLayer(raw, drawn), raw);

    const qsizetype key = raw.lastIndexOf("startxref");
    ASSERT_GT(key, 0);
    // The update lists every object again where it was, and points back to
    // the table before it.
    const qsizetype table = raw.lastIndexOf("xref\n0 ");
    const QByteArray entries = raw.mid(table, raw.indexOf("trailer", table) - table);
    QByteArray appended = raw;
    appended += entries + "trailer\n<< /Size " + entries.mid(7).split('\n')[0].trimmed()
                + " /Root 2 0 R /Prev " + QByteArray::number(table) + " >>\nstartxref\n"
                + QByteArray::number(raw.size()) + "\n%%EOF\n";
    ASSERT_EQ(textOf(appended).complaints, QString()); // a sound file all the same
    QByteArray elsewhere = raw;
    elsewhere.replace(key, 9, "startxref\n1");
    const QByteArray cut = raw.left(table);
    const struct {
        const char *what;
        QByteArray pdf;
    } cases[] = {{"an appended update", appended}, {"a table out of place", elsewhere}, {"no table", cut}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(mendTextLayer(c.pdf, drawn) == c.pdf);
    }
}
