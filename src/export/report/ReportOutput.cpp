/*
 * Turns a laid-out ReportDocument into pages on a paged device or into a PDF file. renderPages
 * sizes the device from the document's twip dimensions and draws the requested pages with
 * renderPage, one page per sheet. writePdf runs those pages into an in-memory QPdfWriter. It then
 * passes the bytes and the text gathered from the document to mendTextLayer and writes the result
 * with writeWholeFile. defaultPaper and paperTwips give the paper a new document starts from.
 */
#include "export/report/ReportOutput.h"

#include "export/LineWriter.h"
#include "export/report/PdfTextLayer.h"
#include "platform/ZError.h"
#include "platform/basError.h"

#include <QtCore/QBuffer>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPagedPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtPrintSupport/QPrinterInfo>

namespace zz::report {

namespace {

// The text renderPage drew, as it drew it.
std::vector<DrawnText> drawnTexts(const ReportDocument &doc)
{
    // Pages are laid out again in order, so the list follows the drawing order: page by page, then
    // item by item. A page layOutPage rejects adds nothing. Text items go through drawnText with
    // their style, Box items keep their own text, and any other kind is skipped.
    std::vector<DrawnText> out;
    for (int32_t page = 0; page < doc.pageCount(); ++page) {
        if (!doc.layOutPage(page))
            continue;
        for (const ReportItem &item : doc.laidOutPage(page).items) {
            if (item.kind == ReportItem::Text)
                out.push_back({drawnText(item.text, item.style), twipsFont(item.style)});
            else if (item.kind == ReportItem::Box)
                out.push_back({item.text, twipsFont(item.style)});
        }
    }
    return out;
}

} // namespace

QPageSize defaultPaper()
{
    // A missing default printer or an invalid page size falls through to Letter, so the result is
    // a valid size either way.
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull()) {
        const QPageSize size = printer.defaultPageSize();
        if (size.isValid())
            return size;
    }
    return QPageSize(QPageSize::Letter);
}

QSizeF paperTwips(const QPageSize &size)
{
    const QSizeF points = size.size(QPageSize::Point);
    // Twips are twentieths of a point: Letter, 612 x 792 pt, becomes 12240 x 15840 twips.
    return {points.width() * 20.0, points.height() * 20.0};
}

bool renderPages(const ReportDocument &doc, QPagedPaintDevice &device, int32_t first, int32_t last,
                 const std::function<bool(int32_t page)> &progress)
{
    // The 1-based range is clamped to the document: a first of 0 becomes 1, and a last past the
    // count becomes the count. An empty document or a reversed range returns false before the
    // device is touched.
    first = std::max(first, 1);
    last = std::min(last, doc.pageCount());
    if (first > last)
        return false;
    // The sheet follows the document's paper, turned as the document is.
    const QSizeF points(doc.pageWidth() / 20.0, doc.pageHeight() / 20.0);
    // A wider page is given as its portrait size turned to Landscape. For example, 15840 x 12240
    // twips is 792 x 612 pt, passed as 612 x 792 with Landscape. ExactMatch keeps the size from
    // being snapped to a nearby standard one.
    const bool landscape = points.width() > points.height();
    const QPageSize size(landscape ? points.transposed() : points, QPageSize::Point, QString(),
                         QPageSize::ExactMatch);
    device.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The sheet is read in device units after the layout is set, so renderPage scales each page to
    // fill it.
    const QRectF sheet(0, 0, device.width(), device.height());
    for (int32_t page = first; page <= last; ++page) {
        // A false from progress stops before that page; painter.end() still closes the pages
        // already drawn and gives the result.
        if (progress && !progress(page))
            break;
        // Only pages after the first need a new sheet, because begin opens the first one.
        if (page > first && !device.newPage())
            return false;
        // renderPage takes a 0-based index.
        renderPage(painter, doc, page - 1, sheet);
    }
    return painter.end();
}

bool writePdf(const ReportDocument &doc, const QString &path, QString *why, std::optional<ZError> *refusal)
{
    // Every failure records its reason for the caller, when one is wanted, and returns false in
    // one step.
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (doc.pageCount() == 0)
        return fail(QStringLiteral("The report has no pages"));
    // The PDF is made in memory, then written beside the target and renamed
    // over it only when every byte is on disk: a full disk leaves an earlier
    // PDF as it was. (The PDF writer does not notice a short write.)
    QByteArray bytes;
    {
        // The block ends the writer and the buffer before the bytes are used.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 300 dpi the sheet in renderPages is, for example, 2550 units across a Letter page.
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Zozivo"));
        if (!renderPages(doc, writer, 1, doc.pageCount()))
            return fail(QStringLiteral("The pages could not be drawn"));
    }
    bytes = mendTextLayer(bytes, drawnTexts(doc));
    try {
        zz::exp::writeWholeFile(path, bytes);
    } catch (const ZError &e) {
        // Only an error that isRefusal accepts is handed back; every failure still sets why from
        // the error's description.
        if (refusal && isRefusal(e))
            refusal->emplace(e);
        return fail(e.description());
    }
    return true;
}

} // namespace zz::report
