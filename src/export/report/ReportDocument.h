#pragma once
// The printed report as pages of positioned items, laid out in twips (1,440
// to the inch): text runs that flow and wrap between the margins, the tree
// glyphs of catalogue listings, rectangles, pictures, text boxes and tables
// whose heading row repeats on every page they continue on. One renderer
// draws a page to the screen, a PDF or a printer.
//
// A long listing is handed over as deferred units (one listing line each)
// that are laid out only when something needs their pages: the preview's
// first page is ready long before the last page of a large medium is. Every
// other operation, and every look at the pages or the flow, lays out what is
// pending first, so the pages always come out as if written at once.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class QFontMetricsF;
class QPainter;

namespace zz::report {

struct TextStyle {
    QString fontName = QStringLiteral("Arial");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    uint32_t colour = 0; // 0x00BBGGRR
    int32_t align = 0;   // 0 left, 1 right, 2 centre
    // A name from the catalogue: drawn as one run isolated from the line
    // around it, in the direction its own first strong letter gives, so a
    // right-to-left name never turns the line or swaps places with what
    // follows it.
    bool isolate = false;
};

// The eight glyphs of the tree listing.
enum Glyph : int32_t {
    GlyphBranchLast = 193,
    GlyphBranch = 196,
    GlyphSpacer = 200,
    GlyphVertical = 201,
    GlyphDirectory = 203,
    GlyphMedium = 205,
    GlyphFile = 212,
    GlyphAudio = 218,
};

struct ReportItem {
    enum Kind { Text, GlyphCell, Rectangle, Picture, Box } kind = Text;
    QRectF rect; // twips on the page
    QString text;
    TextStyle style;
    int32_t glyph = 0;
    QImage picture;
    bool tiled = false;    // the picture repeats over rect at its own size
    double lineWidth = 0;  // twips; 0 draws no outline
    int64_t fill = -1;     // 0x00BBGGRR, -1 for none
    bool wrap = false;     // table cells and boxes wrap their text
};

struct ReportPage {
    std::vector<ReportItem> items;
};

// A font for laying out and drawing in twips.
QFont twipsFont(const TextStyle &style);
// The text of a run as it is measured and drawn.
QString drawnText(const QString &text, const TextStyle &style);
// The cell width of one tree glyph.
constexpr double kGlyphWidth = 200;

class ReportDocument
{
public:
    ReportDocument();

    // Paper and margins, twips.
    void setPaper(double width, double height);
    // Deferred units: write(i) writes unit i through the operations below;
    // they are written in order, after everything written before them.
    void defer(size_t count, std::function<void(size_t)> write);
    // Forgets the pending units (a new document is starting).
    void dropPending() { m_pending.clear(); }
    // Writes every pending unit.
    void settle() const;
    bool settled() const { return m_pending.empty(); }
    // Writes pending units until page index (0-based) is complete, that is a
    // later page has begun or nothing is pending; false when there is no such
    // page.
    bool layOutPage(int32_t index) const;
    // Writes up to count pending units; true when none remain.
    bool layOutSome(size_t count) const;
    // Pages complete so far, without writing anything pending.
    int32_t pagesLaidOut() const;
    // Deferred units written so far and still pending.
    size_t unitsWritten() const { return m_unitsWritten; }
    size_t unitsPending() const;
    // A complete page, without writing anything pending.
    const ReportPage &laidOutPage(int32_t index) const { return m_pages[size_t(index)]; }
    // The items of a complete page, for a provisional page stamp.
    std::vector<ReportItem> &laidOutItems(int32_t index) { return m_pages[size_t(index)].items; }

    double pageWidth() const { return m_pageWidth; }
    double pageHeight() const { return m_pageHeight; }
    void setMargins(double left, double top, double right, double bottom);
    double marginLeft() const { return m_left; }
    double marginTop() const { return m_top; }
    double marginRight() const { return m_right; }
    double marginBottom() const { return m_bottom; }
    // 1 turns the paper (landscape).
    void setOrientation(int32_t orientation);
    int32_t orientation() const { return m_orientation; }

    // Called at the start of every page, the first included, before any of
    // its flowing content.
    std::function<void()> onNewPage;

    void StartDoc();
    void EndDoc();
    bool inDocument() const
    {
        settleFirst();
        return m_open;
    }

    TextStyle &style()
    {
        settleFirst();
        return m_style;
    }
    const TextStyle &style() const
    {
        settleFirst();
        return m_style;
    }

    // Writes at the current position; "\r\n" ends the line.
    void writeText(const QString &text);
    // Writes and ends the line.
    void writeParagraph(const QString &text);
    // Glyph cells at the current position, in the current colour.
    void writeGlyphs(const std::vector<int32_t> &glyphs);
    // Until endColumn, what is written wraps inside a column that begins at
    // the current position: every further line starts there, after the lead
    // glyph cells (the tree lines running on beside it), and a word wider
    // than the column is broken where it must be.
    void beginColumn(const std::vector<int32_t> &lead, const TextStyle &leadStyle);
    void endColumn();
    void newPage();

    double currentX() const;
    double currentY() const
    {
        settleFirst();
        return m_y;
    }
    void setCurrentX(double x);
    void setCurrentY(double y);
    double textWidth(const QString &text) const;

    void rectangle(const QRectF &rect, double lineWidth, int64_t fill);
    void picture(const QImage &image, double left, double top);
    // The picture repeated over the rectangle, each copy at its own size.
    void tiledPicture(const QImage &image, const QRectF &rect);
    void textBox(const QString &text, const QRectF &rect, double lineWidth, int64_t fill);

    // Tables: rows collected between begin and end, laid out at the end.
    // format: one entry per column, "|"-separated, an alignment sign
    // ("<", "^", ">") and the width in twips.
    void tableBegin(int32_t rows, int32_t cols, const QString &format);
    void tableCell(int32_t row, int32_t col, const QString &text);
    void tableColWidth(int32_t col, double width);
    void tableEnd();
    // A one-row table at the current position, shaded when shade >= 0.
    void tableRow(const QString &format, const QStringList &cells, int64_t shade);

    // Draws onto a finished page instead of the flow.
    void beginOverlay(int32_t page);
    void endOverlay();

    int32_t pageCount() const
    {
        settleFirst();
        return int32_t(m_pages.size());
    }
    const ReportPage &page(int32_t index) const
    {
        settleFirst();
        return m_pages[size_t(index)];
    }
    int32_t currentPage() const
    {
        settleFirst();
        return m_overlay >= 0 ? m_overlay : int32_t(m_pages.size()) - 1;
    }

private:
    struct Deferred {
        size_t count = 0;
        size_t next = 0;
        std::function<void(size_t)> write;
    };
    void settleFirst() const
    {
        if (!m_pending.empty() && !m_writingDeferred)
            settle();
    }
    // Writes one pending unit; false when none is pending.
    bool writeOne();

    struct Run {
        ReportItem item;
        double ascent = 0;
        double height = 0;
    };
    struct Column {
        int32_t align = 0;
        double width = 1440;
    };
    void flushLine();
    void startPage();
    double lineRoom() const;
    double lineStart() const { return m_inColumn ? m_columnX : m_left; }
    // A line of the column after its first begins with the lead.
    void startColumnLine();
    void pushGlyph(int32_t glyph, const TextStyle &style, const QFontMetricsF &fm);
    // A run of `width` at the line's end in the style's font; the line moves on.
    Run &pushRun(ReportItem::Kind kind, const TextStyle &style, const QFontMetricsF &fm, double width);
    std::vector<Column> parseFormat(const QString &format) const;
    // names: the cells hold names and paths from the catalogue.
    void placeRow(const std::vector<Column> &cols, const QStringList &cells, int64_t shade, bool bold, bool names);
    ReportPage &target();

    std::vector<ReportPage> m_pages;
    std::deque<Deferred> m_pending;
    size_t m_unitsWritten = 0;
    bool m_writingDeferred = false;
    double m_pageWidth = 12240, m_pageHeight = 15840;
    double m_left = 1440, m_top = 1440, m_right = 1440, m_bottom = 1440;
    int32_t m_orientation = 0;
    bool m_open = false;
    bool m_inNewPage = false;
    TextStyle m_style;
    double m_x = 0, m_y = 0;
    bool m_xSet = false;
    std::vector<Run> m_line;
    double m_lineX = 0;
    bool m_inColumn = false;
    bool m_columnBroken = false; // a line of the column has ended
    double m_columnX = 0;
    std::vector<int32_t> m_columnLead;
    TextStyle m_columnLeadStyle;
    int32_t m_overlay = -1;
    double m_overlayX = 0;
    // Table being collected.
    std::vector<Column> m_cols;
    std::vector<QStringList> m_rows;
};

// Draws one page into the painter's rectangle (the page scaled to fit).
void renderPage(QPainter &painter, const ReportDocument &doc, int32_t page, const QRectF &target);

} // namespace zz::report
