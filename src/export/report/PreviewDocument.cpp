/*
 * Wraps a ReportDocument with report-level operations: document start and end, text, tables with a
 * heading row, backgrounds, guides and one saved text style. The constructor installs a page-begin
 * hook, so each new page gets the background, the table heading while a table is being closed, and
 * the guides. Page numbers are stamped in two stages. While deferred units remain,
 * stampProvisional appends an estimated "Page n of N" item as the last item of each completed page
 * and counts those pages in m_provisional. Once everything is laid out, stampPages removes those
 * items and writes the exact stamps as overlays.
 */
#include "export/report/PreviewDocument.h"

#include "platform/ZError.h"
#include "platform/basError.h"

#include <QtCore/QFile>
#include <QtGui/QFontMetricsF>

#include <algorithm>

#include <cmath>

namespace zz::report {

PreviewDocument::PreviewDocument()
{
    // Every page the document begins runs onNewPage, which draws the background, a repeated
    // heading and the guides.
    m_doc.onNewPage = [this] { onNewPage(); };
}

void PreviewDocument::PrintStart(int32_t orientation)
{
    // Guides and background belong to one report; its page set-up sets them
    // again after the first page has begun.
    m_doc.dropPending(); // an earlier document is not laid out any further
    // No page of the new document carries a provisional stamp yet, so stampPages will not pop
    // items from its pages.
    m_provisional = 0;
    m_enableGuides = false;
    m_background = QImage();
    m_doc.setOrientation(orientation);
    m_doc.StartDoc();
}

void PreviewDocument::PrintEnd()
{
    // While deferred units are still pending, the final stamps are queued as one more unit behind
    // them, so they are written only when the page count is final; onEnded runs at once either
    // way.
    if (m_doc.settled())
        stampPages();
    else
        m_doc.defer(1, [this](size_t) { stampPages(); });
    if (onEnded)
        onEnded();
}

void PreviewDocument::stampPages()
{
    // EndDoc comes first so that pageCount below is final. Each of pages 0 .. m_provisional - 1
    // ends with its provisional stamp, so popping the back item removes exactly that stamp.
    m_doc.EndDoc();
    for (int32_t page = 0; page < m_provisional; ++page) {
        std::vector<ReportItem> &items = m_doc.laidOutItems(page);
        if (!items.empty())
            items.pop_back();
    }
    m_provisional = 0;
    const int32_t n = m_doc.pageCount();
    for (int32_t page = 1; page <= n; ++page) {
        m_doc.beginOverlay(page);
        const QString text = QStringLiteral("Page ") + QString::number(page) + QStringLiteral(" of ")
                           + QString::number(n);
        // The stamp is right-aligned to the right margin and placed 300 units above the top
        // margin; for example, a page width of 11906, a right margin of 1134 and a text width of
        // 1500 put x at 9272.
        m_doc.setCurrentX(m_doc.pageWidth() - m_doc.marginRight() - m_doc.textWidth(text));
        m_doc.setCurrentY(m_doc.marginTop() - 300);
        m_doc.writeText(text);
        m_doc.endOverlay();
    }
}

bool PreviewDocument::preparePage(int32_t index)
{
    const bool ready = m_doc.layOutPage(index);
    // Stamping runs after the layout, so the page just laid out and any page completed on the way
    // carry a count.
    stampProvisional(index);
    return ready;
}

bool PreviewDocument::prepareMore(size_t count)
{
    const bool done = m_doc.layOutSome(count);
    stampProvisional();
    return done;
}

int32_t PreviewDocument::knownPageCount() const
{
    if (m_doc.settled())
        return m_doc.pageCount();
    // The pages complete so far, scaled by the units still to come.
    const int32_t complete = m_doc.pagesLaidOut();
    const int32_t begun = complete + 1;
    const double written = double(std::max<size_t>(m_doc.unitsWritten(), 1));
    const double all = written + double(m_doc.unitsPending());
    // Example: 4 complete pages, 200 units written and 300 pending give ceil(4 * 500 / 200) = 10.
    // The estimate never falls below the page in progress (complete + 1), and zero written units
    // or zero complete pages count as 1, so nothing divides by zero.
    return std::max(begun, int32_t(std::ceil(std::max(complete, 1) * all / written)));
}

void PreviewDocument::stampProvisional(int32_t shown)
{
    if (m_doc.settled())
        return;
    const int32_t complete = m_doc.pagesLaidOut();
    // Returns early when no page has completed since the last call and the shown page has no older
    // stamp to refresh.
    if (complete <= m_provisional && shown >= m_provisional)
        return;
    // Where the final stamp stands, in the font a listing ends with.
    const TextStyle style;
    const QFontMetricsF fm(twipsFont(style));
    const QString total = QString::number(knownPageCount());
    auto stamp = [&](int32_t page) {
        ReportItem item;
        item.kind = ReportItem::Text;
        item.text = QStringLiteral("Page ") + QString::number(page + 1) + QStringLiteral(" of ") + total;
        item.style = style;
        const double w = fm.horizontalAdvance(item.text);
        // The same placement stampPages uses: the right edge sits at the right margin, the top 300
        // units above the top margin, and the width comes from the measured text.
        item.rect = QRectF(m_doc.pageWidth() - m_doc.marginRight() - w, m_doc.marginTop() - 300, w, fm.height());
        return item;
    };
    // A page shown again says the count as now known.
    if (shown >= 0 && shown < m_provisional) {
        // The stamp is the page's back item because it was appended after the page completed. It
        // is replaced only when its total differs; for example, "Page 3 of 8" becomes "Page 3 of
        // 10" once the estimate grows.
        ReportItem &old = m_doc.laidOutItems(shown).back();
        if (!old.text.endsWith(QStringLiteral(" of ") + total))
            old = stamp(shown);
    }
    // Only pages completed since the last call get a new stamp, and m_provisional never shrinks
    // here, so no page is stamped twice.
    for (int32_t page = m_provisional; page < complete; ++page)
        m_doc.laidOutItems(page).push_back(stamp(page));
    m_provisional = std::max(m_provisional, complete);
}

void PreviewDocument::TextOut(const QString &text, double size, bool bold)
{
    // The size and bold set here stay in the style for later writes.
    m_doc.style().size = size;
    m_doc.style().bold = bold;
    m_doc.writeParagraph(text);
}

void PreviewDocument::SetBackground(const QImage &picture, bool)
{
    m_doc.settle();
    // The chosen background is drawn at the start of every page, and on the
    // page already begun.
    m_background = picture;
    // Only a page already begun can take the picture now; later pages get it through onNewPage.
    if (m_doc.inDocument())
        drawBackground();
}

void PreviewDocument::NewPage() { m_doc.newPage(); }

void PreviewDocument::TableStart(int32_t rows, int32_t cols, const QString &format, const QString &header)
{
    m_doc.settle();
    m_tableFormat = format;
    m_tableHeader = header;
    // The heading row goes in before tableBegin, with its cells split at '|' and filled with
    // 0xB4B4B4.
    if (!header.isEmpty())
        printHeading();
    m_doc.tableBegin(rows, cols, format);
}

void PreviewDocument::printHeading()
{
    // Bold and colour 0 apply to the heading row only; the caller's bold and colour are put back,
    // so the table body keeps its style.
    TextStyle &style = m_doc.style();
    const bool bold = style.bold;
    const uint32_t colour = style.colour;
    style.bold = true;
    style.colour = 0;
    m_doc.tableRow(m_tableFormat, m_tableHeader.split(QLatin1Char('|')), 0xB4B4B4);
    style.bold = bold;
    style.colour = colour;
}

void PreviewDocument::TableEnd()
{
    m_doc.settle();
    // Only pages begun while tableEnd runs repeat the heading through onNewPage; page breaks
    // outside this window do not.
    m_tableEnding = true;
    m_doc.tableEnd();
    m_tableEnding = false;
}

// Rows and columns count from 1 here, as every caller writes them.
void PreviewDocument::TableCell(int32_t row, int32_t col, const QString &text)
{
    // For example, cell (1, 1) reaches the document as (0, 0).
    m_doc.tableCell(row - 1, col - 1, text);
}

void PreviewDocument::TableColWidth(int32_t col, double width) { m_doc.tableColWidth(col - 1, width); }

void PreviewDocument::drawBackground()
{
    // Tiled over the text area, as the report options' thumbnail shows it.
    m_doc.tiledPicture(m_background, QRectF(QPointF(m_doc.marginLeft(), m_doc.marginTop()),
                                            QPointF(m_doc.pageWidth() - m_doc.marginRight(),
                                                    m_doc.pageHeight() - m_doc.marginBottom())));
}

void PreviewDocument::onNewPage()
{
    // The background is drawn first so that the heading and guides are drawn over it.
    drawBackground();
    if (m_tableEnding && !m_tableHeader.isEmpty())
        printHeading();
    DrawGuides();
}

void PreviewDocument::DrawGuides()
{
    if (!m_enableGuides)
        return;
    m_doc.rectangle(QRectF(QPointF(m_doc.marginLeft(), m_doc.marginTop()),
                           QPointF(m_doc.pageWidth() - m_doc.marginRight(),
                                   m_doc.pageHeight() - m_doc.marginBottom())),
                    30, -1);
}

QImage PreviewDocument::GetBackgroundImage(const QString &name, bool fromResource)
{
    // Failures, including the error 481 thrown below for an unreadable picture, are trapped with
    // LogOnly and {} as the value to return, so a missing picture yields a null image.
    return basError::trap("frmPreview2.GetBackgroundImage", zz::LogOnly, {}, [&] {
        // A resource name resolves to :/backgrounds/<name>.png; otherwise the name is used as a
        // file path.
        const QString path = fromResource ? QStringLiteral(":/backgrounds/") + name + QStringLiteral(".png") : name;
        QImage image(path);
        if (image.isNull())
            throw zz::ZError(481, QStringLiteral("Invalid picture: ") + name, QStringLiteral("frmPreview2"));
        return image;
    });
}

void PreviewDocument::PushStatus()
{
    m_doc.settle();
    m_saved = m_doc.style();
    // The saved size is rounded, so 10.5 becomes 11 and 9.4 becomes 9, and PopStatus restores a
    // whole size.
    m_saved.size = std::round(m_saved.size);
}

void PreviewDocument::PopStatus(bool)
{
    // The page layout has no indents or spacing of its own to restore, so the
    // layout switch changes nothing; the position stays where the text left it.
    const uint32_t colour = m_doc.style().colour;
    m_doc.style() = m_saved;
    m_doc.style().colour = colour; // the colour is not part of the saved status
}

void PreviewDocument::setTextStyle(const QString &fontName, double size, bool bold, bool italic, bool underline,
                                   uint32_t colour, bool isolate)
{
    TextStyle &s = m_doc.style();
    s.fontName = fontName;
    s.size = size;
    s.bold = bold;
    s.italic = italic;
    s.underline = underline;
    s.colour = colour;
    s.isolate = isolate;
}

void PreviewDocument::AddPreviewLine(const QString &text, const QString &fontName, double size, bool bold,
                                     bool italic, bool underline, uint32_t colour)
{
    setTextStyle(fontName, size, bold, italic, underline, colour, false);
    m_doc.writeText(text);
}

void PreviewDocument::AddPreviewName(const QString &name, const QString &fontName, double size, bool bold,
                                     uint32_t colour)
{
    setTextStyle(fontName, size, bold, false, false, colour, true);
    m_doc.writeText(name);
    // Isolation holds for this one run only, so the next write is not isolated.
    m_doc.style().isolate = false;
}

void PreviewDocument::BeginColumn(const std::vector<int32_t> &lead)
{
    // Lead glyphs use the same LineDrawings font at 12 points that AddPreviewLineImages draws
    // with.
    TextStyle glyphs;
    glyphs.fontName = QStringLiteral("LineDrawings");
    glyphs.size = 12;
    m_doc.beginColumn(lead, glyphs);
}

void PreviewDocument::EndColumn() { m_doc.endColumn(); }

void PreviewDocument::AddPreviewLineImages(const std::vector<int32_t> &glyphs, uint32_t colour)
{
    // This leaves LineDrawings as the current style; AddPreviewLine and AddPreviewName set the
    // full style again before they write.
    setTextStyle(QStringLiteral("LineDrawings"), 12, false, false, false, colour, false);
    m_doc.writeGlyphs(glyphs);
}

} // namespace zz::report
