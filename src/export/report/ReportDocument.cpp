/*
 * Lays out the report as pages of items positioned in twips, then draws any one page. Text and
 * glyphs are added as runs to the current line. When the line ends, flushLine places it on the
 * page using the tallest run and the largest ascent, and begins a new page if the line would cross
 * the bottom margin. Units queued by defer are written in order by writeOne. Every public
 * operation calls settleFirst, so the flow is always read or changed after all pending units are
 * written, while layOutPage and layOutSome write only part of the queue. Table rows are placed
 * whole by placeRow, overlays send items to an earlier page through target, and renderPage lays
 * out the page it needs before scaling and painting its items.
 */
#include "export/report/ReportDocument.h"

#include "platform/gui/OleColors.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>

#include <algorithm>
#include <functional>

namespace zz::report {

namespace {

// Twips between a table cell's frame and its text on every side, so a row is at least one line
// plus twice this tall.
constexpr double kCellPadding = 60;

// Metrics per font: a listing switches between a handful of fonts on every
// line, and building a font and its metrics each time costs more than the
// measuring.
const QFontMetricsF &metrics(const TextStyle &style)
{
    // The key holds only the fields that build the font; colour, alignment and isolation don't
    // change the metrics, so styles differing in them share one entry.
    struct Entry {
        QString name;
        double size;
        bool bold, italic, underline;
        QFontMetricsF fm;
    };
    // One cache per thread, so lookups need no lock.
    static thread_local std::vector<Entry> cache;
    for (const Entry &e : cache)
        if (e.size == style.size && e.bold == style.bold && e.italic == style.italic
            && e.underline == style.underline && e.name == style.fontName)
            return e.fm;
    // A miss past 65 entries drops the oldest. Erasing or pushing moves entries, so a reference
    // returned earlier may not outlive a later miss; callers that measure across other calls keep
    // a copy.
    if (cache.size() > 64)
        cache.erase(cache.begin());
    cache.push_back({style.fontName, style.size, style.bold, style.italic, style.underline,
                     QFontMetricsF(twipsFont(style))});
    return cache.back().fm;
}

// Codes 1 and 2 are right and centre; any other value, negative included, is left.
Qt::Alignment alignmentOf(int32_t align)
{
    switch (align) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// Only the low 24 bits are colour, so a high byte in the value is ignored.
QColor colourOf(uint32_t ole) { return zz::oleToColor(ole & 0xFFFFFF); }

// Cells wrap at blanks and, for a word wider than the cell (a long name or
// path), anywhere; lines run left to right whatever the text.
QTextOption cellOption(int32_t align)
{
    // AlignAbsolute keeps left and right fixed on the page, which suits the forced left-to-right
    // line direction below.
    QTextOption option(alignmentOf(align) | Qt::AlignAbsolute | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    return option;
}

// Lays the text out at the given width and adds up the line heights. Alignment doesn't change the
// height, so 0 is passed.
double wrappedHeight(const QString &text, const QFont &font, double width)
{
    QTextLayout layout(text, font);
    layout.setTextOption(cellOption(0));
    layout.beginLayout();
    double height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

// Measuring and drawing both go through this, so widths match what is painted; empty text gets no
// isolate marks.
QString drawnText(const QString &text, const TextStyle &style)
{
    if (!style.isolate || text.isEmpty())
        return text;
    // FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE
    return QChar(0x2068) + text + QChar(0x2069);
}

QFont twipsFont(const TextStyle &style)
{
    QFont font(style.fontName);
    // Sizes are points and the layout unit is the twip, 20 to a point, so a 10-point style becomes
    // a 200-pixel font; tiny sizes are raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(style.size * 20))));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setHintingPreference(QFont::PreferNoHinting); // the same layout on every device
    return font;
}

ReportDocument::ReportDocument() = default;

// Pending units are written first, so each is laid out on the paper in force when it was deferred.
void ReportDocument::setPaper(double width, double height)
{
    settleFirst();
    m_pageWidth = width;
    m_pageHeight = height;
}

void ReportDocument::setMargins(double left, double top, double right, double bottom)
{
    // Settled first for the same reason as setPaper: pending units keep the margins they were
    // written for.
    settleFirst();
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

void ReportDocument::setOrientation(int32_t orientation)
{
    settleFirst();
    const bool landscape = orientation == 1;
    // Swaps only when the current shape disagrees: 12240 by 15840 with orientation 1 becomes 15840
    // by 12240, and a second call leaves it alone.
    if (landscape != (m_pageWidth > m_pageHeight))
        std::swap(m_pageWidth, m_pageHeight);
    m_orientation = orientation;
}

// Pending units are dropped rather than written, then the first page is begun, which also runs
// onNewPage.
void ReportDocument::StartDoc()
{
    m_pending.clear();
    m_unitsWritten = 0;
    m_pages.clear();
    m_line.clear();
    m_overlay = -1;
    m_open = true;
    startPage();
}

void ReportDocument::EndDoc()
{
    // Writes the pending units and places the last, unfinished line.
    settleFirst();
    flushLine();
    m_open = false;
}

void ReportDocument::defer(size_t count, std::function<void(size_t)> write)
{
    // A zero count or an empty function queues nothing.
    if (count > 0 && write)
        m_pending.push_back({count, 0, std::move(write)});
}

bool ReportDocument::writeOne()
{
    // Used-up entries at the front are dropped first, so front always has a unit left to write.
    while (!m_pending.empty() && m_pending.front().next >= m_pending.front().count)
        m_pending.pop_front();
    if (m_pending.empty())
        return false;
    Deferred &front = m_pending.front();
    const size_t index = front.next++;
    // While the flag is set, settleFirst, settle and layOutPage write nothing. The unit's own
    // calls into the document therefore can't write later units ahead of it. The destructor clears
    // the flag even if write throws.
    struct Writing {
        bool &flag;
        explicit Writing(bool &f) : flag(f) { flag = true; }
        ~Writing() { flag = false; }
    } writing(m_writingDeferred);
    ++m_unitsWritten;
    front.write(index); // a unit deferring more adds behind it: front stays where it is
    if (front.next >= front.count)
        m_pending.pop_front();
    return true;
}

void ReportDocument::settle() const
{
    if (m_writingDeferred)
        return;
    auto *self = const_cast<ReportDocument *>(this); // laying out what is pending changes nothing a reader sees
    while (self->writeOne()) {
    }
    self->m_pending.clear();
}

bool ReportDocument::layOutSome(size_t count) const
{
    // Inside a unit nothing more is written; the answer reflects the queue as it stands.
    if (m_writingDeferred)
        return m_pending.empty();
    auto *self = const_cast<ReportDocument *>(this);
    for (size_t i = 0; i < count && self->writeOne(); ++i) {
    }
    return m_pending.empty();
}

bool ReportDocument::layOutPage(int32_t index) const
{
    if (index < 0)
        return false;
    if (!m_writingDeferred) {
        auto *self = const_cast<ReportDocument *>(this);
        // A page is complete only once a later page has begun, so writing stops when index + 2
        // pages exist. For page 0 that means two pages exist, or nothing is pending.
        while (int32_t(m_pages.size()) <= index + 1 && self->writeOne()) {
        }
    }
    return index < pagesLaidOut();
}

int32_t ReportDocument::pagesLaidOut() const
{
    const int32_t n = int32_t(m_pages.size());
    // While units are pending, the last page may still grow, so it is not counted: 3 pages with
    // work pending report 2.
    return m_pending.empty() ? n : std::max(n - 1, 0);
}

size_t ReportDocument::unitsPending() const
{
    size_t n = 0;
    for (const Deferred &d : m_pending)
        n += d.count - d.next;
    return n;
}

ReportPage &ReportDocument::target()
{
    // An item written before StartDoc still gets a page to land on.
    if (m_pages.empty())
        m_pages.emplace_back();
    return m_overlay >= 0 ? m_pages[size_t(m_overlay)] : m_pages.back();
}

void ReportDocument::startPage()
{
    m_pages.emplace_back();
    m_y = m_top;
    m_lineX = m_left;
    // The flag keeps onNewPage from running again if its own output starts another page.
    if (onNewPage && !m_inNewPage) {
        m_inNewPage = true;
        onNewPage();
        m_inNewPage = false;
    }
}

double ReportDocument::currentX() const
{
    settleFirst();
    return m_lineX;
}

void ReportDocument::setCurrentX(double x)
{
    settleFirst();
    m_lineX = x;
}

void ReportDocument::setCurrentY(double y)
{
    settleFirst();
    m_y = y;
}

double ReportDocument::textWidth(const QString &text) const
{
    settleFirst();
    return metrics(m_style).horizontalAdvance(text);
}

// Room from the current x to the right margin; it is negative once x has passed the margin.
double ReportDocument::lineRoom() const { return m_pageWidth - m_right - m_lineX; }

namespace {

// The longest start of text, ending at one of the given positions, that is
// no wider than room; -1 when none is. Widths grow with the length, so the
// positions are searched by halves.
int longestFitting(const std::vector<int> &ends, double room, const std::function<double(int)> &widthOf)
{
    // The positions must ascend, and widths must not shrink as the prefix grows. For example, with
    // ends {3, 8, 15}, where the first 8 characters fit and the first 15 don't, the search returns
    // 8.
    int lo = 0, hi = int(ends.size()) - 1, best = -1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (widthOf(ends[size_t(mid)]) <= room) {
            best = ends[size_t(mid)];
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

} // namespace

void ReportDocument::writeText(const QString &text)
{
    settleFirst();
    // Each "\r\n" ends a line. "a\r\nb" writes a, ends the line and writes b on the next. A
    // trailing "\r\n" leaves an empty last part, so the line ends and nothing follows.
    const QStringList parts = text.split(QStringLiteral("\r\n"));
    const QFontMetricsF fm = metrics(m_style); // a copy: a page begun meanwhile may measure other fonts
    const TextStyle style = m_style;
    const auto width = [&](const QString &s) { return fm.horizontalAdvance(drawnText(s, style)); };
    for (int i = 0; i < parts.size(); ++i) {
        QString rest = parts[i];
        while (!rest.isEmpty()) {
            // The lead glyphs go in before measuring, so the room left is what remains beside
            // them.
            startColumnLine();
            const double room = lineRoom();
            double w = width(rest);
            QString piece = rest;
            if (w > room) {
                // Break at the last blank that fits; a word wider than the
                // room is moved to the next line when something stands
                // before it, else cut where it must be.
                std::vector<int> ends;
                // The search for blanks starts at 1, so a cut always leaves a piece with at least
                // one character.
                for (int at = rest.indexOf(QLatin1Char(' '), 1); at > 0; at = rest.indexOf(QLatin1Char(' '), at + 1))
                    ends.push_back(at);
                const auto widthOf = [&](int n) { return width(rest.left(n)); };
                int cut = longestFitting(ends, room, widthOf);
                // The half-twip tolerance decides whether anything really stands before the word.
                // Only then does the word move to a fresh line; otherwise it is cut.
                if (cut < 0 && !m_line.empty() && m_lineX > lineStart() + 0.5) {
                    flushLine();
                    continue;
                }
                if (cut < 0) {
                    ends.clear();
                    // Cuts fall on grapheme boundaries, so a letter and its combining marks stay
                    // together. Boundaries at 0 and at the end are left out, so a cut always
                    // leaves something on both sides.
                    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, rest);
                    for (qsizetype at = graphemes.toNextBoundary(); at > 0 && at < rest.size();
                         at = graphemes.toNextBoundary())
                        ends.push_back(int(at));
                    cut = longestFitting(ends, room, widthOf);
                    if (cut < 0) // not even one character fits: one all the same
                        cut = ends.empty() ? int(rest.size()) : ends.front();
                }
                piece = rest.left(cut);
                w = width(piece);
                rest = rest.mid(cut);
                // One blank at the break is dropped, so the next line doesn't start with it.
                if (rest.startsWith(QLatin1Char(' ')))
                    rest.remove(0, 1);
            } else {
                rest.clear();
            }
            pushRun(ReportItem::Text, style, fm, w).item.text = piece;
            if (!rest.isEmpty())
                flushLine();
        }
        if (i + 1 < parts.size()) {
            startColumnLine();
            // A zero-width run gives an empty line its font's height; otherwise flushLine would do
            // nothing and the blank line would vanish.
            if (m_line.empty()) // an empty line keeps the font's height
                pushRun(ReportItem::Text, style, fm, 0);
            flushLine();
        }
    }
}

void ReportDocument::beginColumn(const std::vector<int32_t> &lead, const TextStyle &leadStyle)
{
    settleFirst();
    // m_columnBroken starts false, so the column's first line gets no lead; only the lines after
    // it do.
    m_inColumn = true;
    m_columnBroken = false;
    m_columnX = m_lineX;
    m_columnLead = lead;
    m_columnLeadStyle = leadStyle;
}

void ReportDocument::endColumn()
{
    settleFirst();
    m_inColumn = false;
    m_columnBroken = false;
    m_columnLead.clear();
}

void ReportDocument::startColumnLine()
{
    if (!m_inColumn || !m_columnBroken || !m_line.empty())
        return;
    // The leads use their own style. x is then raised to the column's start: two 200-twip leads
    // from 1440 end at 1840, and a column at 2040 moves the text to 2040.
    const QFontMetricsF fm = metrics(m_columnLeadStyle);
    for (int32_t g : m_columnLead)
        pushGlyph(g, m_columnLeadStyle, fm);
    m_lineX = std::max(m_lineX, m_columnX);
}

void ReportDocument::writeParagraph(const QString &text) { writeText(text + QStringLiteral("\r\n")); }

void ReportDocument::writeGlyphs(const std::vector<int32_t> &glyphs)
{
    settleFirst();
    const QFontMetricsF fm = metrics(m_style);
    for (int32_t g : glyphs) {
        // A glyph moves to the next line only when something already stands on this one, so a lone
        // glyph is never pushed down by itself.
        if (lineRoom() < kGlyphWidth && !m_line.empty())
            flushLine();
        pushGlyph(g, m_style, fm);
    }
}

void ReportDocument::pushGlyph(int32_t glyph, const TextStyle &style, const QFontMetricsF &fm)
{
    pushRun(ReportItem::GlyphCell, style, fm, kGlyphWidth).item.glyph = glyph;
}

ReportDocument::Run &ReportDocument::pushRun(ReportItem::Kind kind, const TextStyle &style, const QFontMetricsF &fm,
    double width)
{
    Run &run = m_line.emplace_back();
    run.item.kind = kind;
    run.item.style = style;
    run.ascent = fm.ascent();
    run.height = fm.height();
    // The top is a placeholder: flushLine sets it once the line's height and baseline are known.
    run.item.rect = QRectF(m_lineX, 0, width, run.height);
    m_lineX += width;
    return run;
}

void ReportDocument::flushLine()
{
    if (m_line.empty())
        return;
    double height = 0, ascent = 0;
    for (const Run &r : m_line) {
        height = std::max(height, r.height);
        ascent = std::max(ascent, r.ascent);
    }
    // A line that would cross the bottom margin goes to a new page, unless it is already at the
    // page's top, where an over-tall line is placed anyway. Overlays never break. The held line is
    // set aside so whatever onNewPage writes is placed first, and then the line and its x come
    // back.
    if (m_overlay < 0 && m_y + height > m_pageHeight - m_bottom && m_y > m_top) {
        std::vector<Run> pending;
        pending.swap(m_line);
        const double x = m_lineX;
        startPage();
        flushLine(); // what the new page's own start wrote
        m_line.swap(pending);
        m_lineX = x;
    }
    ReportPage &page = target();
    // Text runs share one baseline. A run whose ascent is 150 in a line whose largest ascent is
    // 180 sits 30 twips lower.
    const double baseline = m_y + ascent;
    for (Run &r : m_line) {
        if (r.item.kind == ReportItem::GlyphCell) {
            r.item.rect.moveTop(m_y);
            r.item.rect.setHeight(height); // tree lines join from row to row
        } else {
            r.item.rect.moveTop(baseline - r.ascent);
        }
        page.items.push_back(std::move(r.item));
    }
    m_line.clear();
    m_y += height;
    m_lineX = m_left;
    // The next line of an open column starts with its lead glyphs.
    if (m_inColumn)
        m_columnBroken = true;
}

void ReportDocument::newPage()
{
    settleFirst();
    flushLine();
    startPage();
}

void ReportDocument::rectangle(const QRectF &rect, double lineWidth, int64_t fill)
{
    settleFirst();
    ReportItem item;
    item.kind = ReportItem::Rectangle;
    item.rect = rect;
    item.lineWidth = lineWidth;
    item.fill = fill;
    target().items.push_back(item);
}

void ReportDocument::picture(const QImage &image, double left, double top)
{
    settleFirst();
    if (image.isNull())
        return;
    ReportItem item;
    item.kind = ReportItem::Picture;
    item.picture = image;
    // Pictures keep their size at 96 dots per inch.
    item.rect = QRectF(left, top, image.width() * 15.0, image.height() * 15.0);
    target().items.push_back(item);
}

void ReportDocument::tiledPicture(const QImage &image, const QRectF &rect)
{
    settleFirst();
    if (image.isNull() || rect.isEmpty())
        return;
    ReportItem item;
    item.kind = ReportItem::Picture;
    item.picture = image;
    item.rect = rect;
    item.tiled = true;
    target().items.push_back(item);
}

void ReportDocument::textBox(const QString &text, const QRectF &rect, double lineWidth, int64_t fill)
{
    settleFirst();
    ReportItem item;
    item.kind = ReportItem::Box;
    item.rect = rect;
    item.text = text;
    item.style = m_style;
    item.lineWidth = lineWidth;
    item.fill = fill;
    item.wrap = true;
    target().items.push_back(item);
}

std::vector<ReportDocument::Column> ReportDocument::parseFormat(const QString &format) const
{
    std::vector<Column> cols;
    // In each entry, leading non-digits are read as signs: the last of "<^>" sets the alignment,
    // and any other sign is skipped. A width that is unreadable or not above zero keeps 1440. For
    // example, "^2000|>x" gives a centred column of 2000 and a right-aligned column of 1440.
    for (QString entry : format.split(QLatin1Char('|'))) {
        Column c;
        entry = entry.trimmed();
        while (!entry.isEmpty() && !entry.front().isDigit()) {
            const QChar sign = entry.front();
            if (sign == QLatin1Char('^'))
                c.align = 2;
            else if (sign == QLatin1Char('>'))
                c.align = 1;
            else if (sign == QLatin1Char('<'))
                c.align = 0;
            entry.remove(0, 1);
        }
        bool ok = false;
        const double width = entry.toDouble(&ok);
        if (ok && width > 0)
            c.width = width;
        cols.push_back(c);
    }
    return cols;
}

void ReportDocument::tableBegin(int32_t rows, int32_t cols, const QString &format)
{
    settleFirst();
    flushLine();
    m_cols = parseFormat(format);
    // Entries beyond cols are dropped; missing ones get the default left alignment and 1440 width.
    m_cols.resize(size_t(std::max(cols, 0)));
    m_rows.assign(size_t(std::max(rows, 0)), QStringList());
    for (QStringList &row : m_rows)
        for (int c = 0; c < cols; ++c)
            row.append(QString());
}

void ReportDocument::tableCell(int32_t row, int32_t col, const QString &text)
{
    settleFirst();
    // Cells outside the declared rows and columns are ignored.
    if (row < 0 || col < 0 || size_t(row) >= m_rows.size() || col >= m_rows[size_t(row)].size())
        return;
    m_rows[size_t(row)][col] = text;
}

void ReportDocument::tableColWidth(int32_t col, double width)
{
    settleFirst();
    if (col >= 0 && size_t(col) < m_cols.size())
        m_cols[size_t(col)].width = width;
}

void ReportDocument::tableEnd()
{
    settleFirst();
    // The rows are moved out before placing, so the collected table is empty while its rows are
    // laid out.
    const std::vector<Column> cols = m_cols;
    const std::vector<QStringList> rows = std::move(m_rows);
    m_rows.clear();
    for (const QStringList &row : rows)
        placeRow(cols, row, -1, m_style.bold, true);
}

void ReportDocument::tableRow(const QString &format, const QStringList &cells, int64_t shade)
{
    settleFirst();
    flushLine();
    placeRow(parseFormat(format), cells, shade, m_style.bold, false);
}

void ReportDocument::placeRow(const std::vector<Column> &cols, const QStringList &cells, int64_t shade, bool bold,
                              bool names)
{
    TextStyle style = m_style;
    style.bold = bold;
    style.isolate = names;
    const QFontMetricsF fm = metrics(style);
    const QFont font = twipsFont(style);
    // The row is one line plus padding, grown to its tallest wrapped cell. A 2000-twip column
    // wraps its text at 1880; the width never drops below 1 twip.
    double height = fm.height() + 2 * kCellPadding;
    for (size_t c = 0; c < cols.size(); ++c) {
        const QString text = int(c) < cells.size() ? cells[int(c)] : QString();
        height = std::max(height, wrappedHeight(drawnText(text, style), font,
                                                std::max(cols[c].width - 2 * kCellPadding, 1.0))
                                      + 2 * kCellPadding);
    }
    // A row is never split. It moves whole to a new page unless it already starts at the page's
    // top.
    if (m_y + height > m_pageHeight - m_bottom && m_y > m_top)
        startPage();
    double x = m_left;
    ReportPage &page = target();
    for (size_t c = 0; c < cols.size(); ++c) {
        const QRectF cell(x, m_y, cols[c].width, height);
        ReportItem frame;
        frame.kind = ReportItem::Rectangle;
        frame.rect = cell;
        frame.lineWidth = 10;
        // A shade of -1 leaves the cell unfilled, drawing only the 10-twip frame.
        frame.fill = shade;
        page.items.push_back(frame);
        ReportItem text;
        text.kind = ReportItem::Text;
        text.rect = cell.adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding);
        text.text = int(c) < cells.size() ? cells[int(c)] : QString();
        text.style = style;
        text.style.align = cols[c].align;
        text.wrap = true;
        page.items.push_back(text);
        x += cols[c].width;
    }
    m_y += height;
}

void ReportDocument::beginOverlay(int32_t page)
{
    settleFirst();
    flushLine();
    // The flow's y is saved here and restored by endOverlay. The page number is 1-based and
    // clamped: 0 or below gives the first page, and a number past the end gives the last.
    m_overlayX = m_y;
    m_overlay = std::clamp(page - 1, 0, std::max(pageCount() - 1, 0));
}

void ReportDocument::endOverlay()
{
    settleFirst();
    flushLine();
    m_overlay = -1;
    m_y = m_overlayX;
}

namespace {

void drawGlyph(QPainter &p, const ReportItem &item)
{
    const QRectF r = item.rect;
    const QColor colour = colourOf(item.style.colour);
    // Flat caps end lines exactly at the cell's edges, so rows stacked at the full line height
    // form unbroken tree lines.
    QPen pen(colour, 15);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double cx = r.center().x(), cy = r.center().y();
    // Icons sit in a square centred in the cell.
    const double side = std::min(r.width(), r.height()) * 0.7;
    const QRectF icon(cx - side / 2, cy - side / 2, side, side);
    // The spacer and any unknown glyph draw nothing, leaving an empty cell.
    switch (item.glyph) {
    case GlyphVertical:
        p.drawLine(QPointF(cx, r.top()), QPointF(cx, r.bottom()));
        break;
    case GlyphBranch:
        p.drawLine(QPointF(cx, r.top()), QPointF(cx, r.bottom()));
        p.drawLine(QPointF(cx, cy), QPointF(r.right(), cy));
        break;
    case GlyphBranchLast:
        p.drawLine(QPointF(cx, r.top()), QPointF(cx, cy));
        p.drawLine(QPointF(cx, cy), QPointF(r.right(), cy));
        break;
    case GlyphDirectory: {
        QPainterPath folder;
        folder.moveTo(icon.left(), icon.top() + side * 0.2);
        folder.lineTo(icon.left() + side * 0.4, icon.top() + side * 0.2);
        folder.lineTo(icon.left() + side * 0.5, icon.top() + side * 0.35);
        folder.lineTo(icon.right(), icon.top() + side * 0.35);
        folder.lineTo(icon.right(), icon.bottom() - side * 0.1);
        folder.lineTo(icon.left(), icon.bottom() - side * 0.1);
        folder.closeSubpath();
        p.setBrush(colour);
        p.drawPath(folder);
        break;
    }
    case GlyphFile: {
        const QRectF page = icon.adjusted(side * 0.15, 0, -side * 0.15, 0);
        QPainterPath sheet;
        sheet.moveTo(page.left(), page.top());
        sheet.lineTo(page.right() - side * 0.25, page.top());
        sheet.lineTo(page.right(), page.top() + side * 0.25);
        sheet.lineTo(page.right(), page.bottom());
        sheet.lineTo(page.left(), page.bottom());
        sheet.closeSubpath();
        p.drawPath(sheet);
        break;
    }
    case GlyphMedium:
        p.setBrush(colour);
        p.drawEllipse(icon);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(cx, cy), side * 0.12, side * 0.12);
        break;
    case GlyphAudio:
        p.setBrush(colour);
        p.drawEllipse(QRectF(icon.left(), icon.bottom() - side * 0.35, side * 0.45, side * 0.35));
        p.drawLine(QPointF(icon.left() + side * 0.45, icon.bottom() - side * 0.2),
                   QPointF(icon.left() + side * 0.45, icon.top()));
        p.drawLine(QPointF(icon.left() + side * 0.45, icon.top()), QPointF(icon.right(), icon.top() + side * 0.2));
        break;
    default:
        break;
    }
}

} // namespace

void renderPage(QPainter &p, const ReportDocument &doc, int32_t index, const QRectF &target)
{
    // Only as much as this page needs is laid out.
    if (!doc.layOutPage(index))
        return;
    p.save();
    p.translate(target.topLeft());
    // Maps twips to the target: a 12240-twip page drawn into a 612-unit-wide rectangle is scaled
    // by 0.05.
    p.scale(target.width() / doc.pageWidth(), target.height() / doc.pageHeight());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const ReportItem &item : doc.laidOutPage(index).items) {
        switch (item.kind) {
        case ReportItem::Text:
            p.setFont(twipsFont(item.style));
            p.setPen(colourOf(item.style.colour));
            if (item.wrap)
                p.drawText(item.rect, drawnText(item.text, item.style), cellOption(item.style.align));
            else
                p.drawText(item.rect,
                           int(alignmentOf(item.style.align)) | Qt::AlignAbsolute | Qt::AlignTop | Qt::TextSingleLine
                               | Qt::TextDontClip,
                           drawnText(item.text, item.style));
            break;
        case ReportItem::GlyphCell:
            drawGlyph(p, item);
            break;
        case ReportItem::Rectangle:
        case ReportItem::Box:
            // A fill of -1 leaves the inside empty, and a line width of 0 draws no outline.
            p.setBrush(item.fill >= 0 ? QBrush(colourOf(uint32_t(item.fill))) : QBrush(Qt::NoBrush));
            p.setPen(item.lineWidth > 0 ? QPen(Qt::black, item.lineWidth) : QPen(Qt::NoPen));
            p.drawRect(item.rect);
            if (item.kind == ReportItem::Box) {
                p.setFont(twipsFont(item.style));
                p.setPen(colourOf(item.style.colour));
                p.drawText(item.rect, Qt::AlignCenter | Qt::TextWordWrap, item.text);
            }
            break;
        case ReportItem::Picture:
            if (item.tiled) {
                // Copies at the picture's own size (15 twips a pixel) from
                // the rectangle's corner, cut at its edges.
                // One pattern rather than copies side by side, which would
                // show seams where their edges are smoothed.
                QBrush tiles(item.picture);
                // The pattern starts at the rectangle's corner and is scaled 15 times, so each
                // copy keeps its 96-dot-per-inch size.
                tiles.setTransform(QTransform::fromTranslate(item.rect.left(), item.rect.top()).scale(15.0, 15.0));
                p.fillRect(item.rect, tiles);
            } else {
                p.drawImage(item.rect, item.picture);
            }
            break;
        }
    }
    p.restore();
}

} // namespace zz::report
