/*
 * A preview window for a ReportDocument. PageView, inside a scroll area, places and paints the
 * pages for four zoom choices, and a toolbar handles paging, zoom, printing and saving as PDF. The
 * document is built between PrintStart and PrintEnd. When PreviewDocument calls onEnded,
 * documentEnded shows the first page. If the document has not settled, a zero-interval timer lays
 * out the rest in slices of about 20 ms while the page count in the toolbar grows. instance keeps
 * a single window, creating it again once it has been deleted.
 */
#include "export/report/frmPreview2.h"

#include "export/report/ReportOutput.h"
#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "platform/basError.h"
#include "services/CommonDialogs.h"
#include "shellbase/CommandState.h"
#include "shellbase/WindowFunctions.h"
#include "store/StoreHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QPointer>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QMouseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtGui/QActionGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zz::report {

namespace {
constexpr int kGap = 12;        // pixels around and between pages
constexpr int kThumbWidth = 150; // pixels
} // namespace

// Draws the pages the zoom choice shows, laid out for the scroll area's
// viewport; clicks on a thumbnail open that page.
class PageView : public QWidget
{
public:
    // The view keeps references to the preview and its document, so both must outlive it.
    PageView(PreviewDocument &preview, QScrollArea *scroll) : m_preview(preview), m_doc(preview.doc()), m_scroll(scroll)
    {
    }

    // Set by frmPreview2: the zoom mode, the 0-based current page and the click callback.
    frmPreview2::Zoom zoom = frmPreview2::WholePage;
    int32_t current = 0;
    std::function<void(int32_t)> pageClicked;

    struct Placed {
        int32_t page;
        QRectF rect;
    };

    // Lays out no more of the document than the pages shown; thumbnails show
    // them all.
    std::vector<Placed> layoutPages() const
    {
        std::vector<Placed> out;
        // If the current page cannot be prepared, nothing is placed, so painting shows only the
        // background and clicks do nothing.
        if (!m_preview.preparePage(current))
            return out;
        const QSize vp = m_scroll->viewport()->size();
        const double pw = m_doc.pageWidth(), ph = m_doc.pageHeight();
        // The viewport minus a gap on each side, never below 10 pixels, so the scale stays
        // positive.
        const double availW = std::max(10, vp.width() - 2 * kGap);
        const double availH = std::max(10, vp.height() - 2 * kGap);
        switch (zoom) {
        case frmPreview2::WholePage: {
            // Fits both dimensions. For example, a 900 x 700 viewport and a Letter page (12240 x
            // 15840 twips) give availW 876 and availH 676. The scale is then min(0.0716, 0.0427),
            // so the page is about 522 x 676 pixels, centred across.
            const double s = std::min(availW / pw, availH / ph);
            out.push_back({current, QRectF((vp.width() - pw * s) / 2, kGap, pw * s, ph * s)});
            break;
        }
        case frmPreview2::PageWidth: {
            // Fits the width, leaves room for the vertical scroll bar, and keeps the page at the
            // left gap.
            const double s = (availW - m_scroll->verticalScrollBar()->sizeHint().width()) / pw;
            out.push_back({current, QRectF(kGap, kGap, pw * s, ph * s)});
            break;
        }
        case frmPreview2::TwoPages: {
            // Two pages side by side with a gap between them, centred as a pair; the second is
            // shown only when that page exists.
            const double s = std::min((availW - kGap) / (2 * pw), availH / ph);
            const double left = (vp.width() - (2 * pw * s + kGap)) / 2;
            out.push_back({current, QRectF(left, kGap, pw * s, ph * s)});
            if (m_preview.preparePage(current + 1))
                out.push_back({current + 1, QRectF(left + pw * s + kGap, kGap, pw * s, ph * s)});
            break;
        }
        case frmPreview2::Thumbnail: {
            // Every page is drawn 150 pixels wide in as many columns as fit. For example, an
            // viewport 900 pixels wide gives 888 / 162, which is 5 columns.
            const double s = kThumbWidth / pw;
            const int cols = std::max(1, int((vp.width() - kGap) / (kThumbWidth + kGap)));
            const int32_t n = m_doc.pageCount();
            for (int32_t i = 0; i < n; ++i)
                out.push_back({i, QRectF(kGap + (i % cols) * (kThumbWidth + kGap),
                                         kGap + (i / cols) * (ph * s + kGap), pw * s, ph * s)});
            break;
        }
        }
        return out;
    }

    void relayout()
    {
        QRectF all;
        // The view grows to hold every placed page plus a trailing gap, and never shrinks below
        // the viewport, so the dark background fills it.
        for (const Placed &p : layoutPages())
            all |= p.rect;
        const QSize vp = m_scroll->viewport()->size();
        resize(std::max(vp.width(), int(std::ceil(all.right())) + kGap),
               std::max(vp.height(), int(std::ceil(all.bottom())) + kGap));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        for (const Placed &placed : layoutPages()) {
            // Each page gets a shadow offset by 3 pixels and a white sheet, then the page is
            // scaled into its rectangle.
            p.fillRect(placed.rect.translated(3, 3), QColor(0, 0, 0, 90));
            p.fillRect(placed.rect, Qt::white);
            renderPage(p, m_doc, placed.page, placed.rect);
            if (zoom == frmPreview2::Thumbnail && placed.page == current) {
                p.setPen(QPen(palette().color(QPalette::Highlight), 2));
                p.setBrush(Qt::NoBrush);
                p.drawRect(placed.rect.adjusted(-2, -2, 2, 2));
            }
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // The layout is worked out again on each click, and the page under the point is reported.
        for (const Placed &placed : layoutPages())
            if (placed.rect.contains(e->position()) && pageClicked)
                pageClicked(placed.page);
    }

private:
    PreviewDocument &m_preview;
    const ReportDocument &m_doc;
    QScrollArea *m_scroll;
};

QString frmPreview2::zoomChoices() { return QStringLiteral("Whole &Page|Page &Width|&Two Pages|Thumb&nail"); }

frmPreview2::frmPreview2(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmPreview2"));
    setWindowTitle(QStringLiteral("Preview"));
    resize(900, 760);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    m_scroll = new QScrollArea(this);
    // The scroll area does not size the view; relayout does, including when the viewport is
    // resized through the event filter.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view = new PageView(m_preview, m_scroll);
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll, 1);
    m_scroll->viewport()->installEventFilter(this);

    // Every paging button goes through setCurrentPage, which clamps the page.
    m_first = bar->addAction(QStringLiteral("|<"), this, [this] { setCurrentPage(0); });
    m_prev = bar->addAction(QStringLiteral("<"), this, [this] { setCurrentPage(currentPage() - 1); });
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(m_pageLabel);
    m_next = bar->addAction(QStringLiteral(">"), this, [this] { setCurrentPage(currentPage() + 1); });
    m_last = bar->addAction(QStringLiteral(">|"), this, [this] { setCurrentPage(pageCount() - 1); });
    m_first->setToolTip(QStringLiteral("First Page"));
    m_prev->setToolTip(QStringLiteral("Previous Page"));
    m_next->setToolTip(QStringLiteral("Next Page"));
    m_last->setToolTip(QStringLiteral("Last Page"));
    m_prev->setShortcut(QKeySequence(Qt::Key_PageUp));
    m_next->setShortcut(QKeySequence(Qt::Key_PageDown));
    bar->addSeparator();
    m_zoomGroup = new QActionGroup(this);
    const QStringList zooms = zoomChoices().split(QLatin1Char('|'));
    for (int i = 0; i < zooms.size(); ++i) {
        // Index i matches both the Zoom order and zoomChoices, and setZoom indexes m_zoomActions
        // by Zoom.
        QAction *a = bar->addAction(zooms[i], this, [this, i] { setZoom(Zoom(i)); });
        a->setCheckable(true);
        m_zoomGroup->addAction(a);
        m_zoomActions.push_back(a);
    }
    m_zoomActions[0]->setChecked(true);
    bar->addSeparator();
    bar->addAction(QStringLiteral("P&rint..."), this, [this] { Print(); });
    bar->addAction(QStringLiteral("Save as P&DF..."), this, [this] { SaveAsPdf(); });

    // A click on a page makes it current; in thumbnail mode it also opens that page whole.
    m_view->pageClicked = [this](int32_t page) {
        setCurrentPage(page);
        if (zoom() == Thumbnail)
            setZoom(WholePage);
    };
    m_preview.onEnded = [this] { documentEnded(); };
    // The rest of a long document is laid out in slices while its first page
    // shows; the page count in the bar grows to the exact one.
    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setInterval(0);
    connect(m_layoutTimer, &QTimer::timeout, this, [this] {
        QElapsedTimer slice;
        slice.start();
        bool done = false;
        // prepareMore is called in batches of 100 until layout is done or 20 ms have passed, which
        // keeps the window responsive; once done, the timer stops.
        while (!done && slice.elapsed() < 20)
            done = m_preview.prepareMore(100);
        if (done)
            m_layoutTimer->stop();
        m_view->update(); // the page stamp follows the count
        refreshNavigation();
    });
    refreshNavigation();
}

frmPreview2::~frmPreview2() = default;

frmPreview2 &frmPreview2::instance()
{
    // QPointer clears itself when the window is deleted, so the next call creates a new one.
    static QPointer<frmPreview2> window;
    if (!window)
        window = new frmPreview2();
    return *window;
}

void frmPreview2::PrintStart(int32_t orientation)
{
    const QSizeF paper = paperTwips(defaultPaper());
    // Slicing stops before the document is reset for new content on the default printer's paper.
    m_layoutTimer->stop();
    ReportDocument &doc = m_preview.doc();
    doc.dropPending(); // an earlier document is not laid out any further
    doc.setPaper(paper.width(), paper.height());
    m_preview.PrintStart(orientation);
}

void frmPreview2::PrintEnd() { m_preview.PrintEnd(); }

void frmPreview2::documentEnded()
{
    m_view->current = 0;
    m_preview.preparePage(0);
    if (!m_preview.doc().settled())
        m_layoutTimer->start();
    basCommon::MenuState(StatePreview);
    refreshNavigation();
    // The preview comes back in front however the last one went: closed,
    // minimised, or its window taken away by the desktop while Qt still
    // counts it as shown (then showing it again would do nothing at all).
    if (isVisible()) {
        // The saved geometry puts the recreated native window back where it was.
        const QByteArray geometry = saveGeometry();
        hide();
        destroy();
        restoreGeometry(geometry);
    } else {
        // A window that was not shown starts centred over the main window.
        placeOverMainWindow();
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // Relayout runs after showing, once the viewport has its final size.
    m_view->relayout();
}

void frmPreview2::placeOverMainWindow()
{
    basCommon::CenterForm(this);
    // Over a small main window near an edge the preview would reach past the
    // screen: its caption stays on it.
    const QSize size = frameGeometry().size();
    // The screen under the window's centre is used, else the primary screen; with neither, the
    // centred position stays.
    const QScreen *screen = QGuiApplication::screenAt(QRect(pos(), size).center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The window is kept inside the available area, but the max keeps its top-left on screen when
    // it is larger than the screen. For example, a 2000-pixel-wide window on a 1920-pixel area
    // gives max(0, -80), so x is 0.
    move(std::clamp(x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
         std::clamp(y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
}

frmPreview2::Zoom frmPreview2::zoom() const { return m_view->zoom; }

void frmPreview2::setZoom(Zoom zoom)
{
    m_view->zoom = zoom;
    m_zoomActions[size_t(zoom)]->setChecked(true);
    m_view->relayout();
}

int32_t frmPreview2::currentPage() const { return m_view->current; }

void frmPreview2::setCurrentPage(int32_t page)
{
    // A page not laid out yet is laid out now; past the end is the last page.
    page = std::max(page, 0);
    // Negative pages become 0; a page that cannot be prepared falls back to the last page counted.
    m_view->current = m_preview.preparePage(page) ? page : std::max(0, pageCount() - 1);
    refreshNavigation();
    m_view->relayout();
}

void frmPreview2::refreshNavigation()
{
    // The count laid out so far, such as "Page 3 of 12"; the label is empty when there are no
    // pages.
    const int32_t n = m_preview.knownPageCount(), c = m_view->current;
    m_first->setEnabled(c > 0);
    m_prev->setEnabled(c > 0);
    m_next->setEnabled(c + 1 < n);
    m_last->setEnabled(c + 1 < n);
    m_pageLabel->setText(n > 0 ? QStringLiteral("Page %1 of %2").arg(c + 1).arg(n) : QString());
}

bool frmPreview2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        m_view->relayout();
    return QWidget::eventFilter(watched, event);
}

void frmPreview2::Print()
{
    // A printer is needed only here: preview and PDF work without one.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        basMsgBox::uMsgBox(QStringLiteral("No Printer Is Installed") + QStringLiteral("\r\n\r\n")
                               + QStringLiteral("Please isntall a printer and try again"),
                           zz::OkOnly, 11);
        bringToFront();
        return;
    }
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Zozivo"));
    QPrintDialog dialog(&printer, this);
    // The dialog offers pages 1 to pageCount and a current-page choice.
    dialog.setMinMax(1, pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The whole document by default; a range comes from the dialog, and the current page is
    // 0-based, so 1 is added.
    int32_t first = 1, last = pageCount();
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage();
        last = printer.toPage();
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        first = last = currentPage() + 1;
    }
    // The range starts at first - 1 so that setting page - 1 before each page reaches last at the
    // end. processEvents lets Cancel be clicked, and a false result stops printing.
    QProgressDialog progress(QStringLiteral("Printing..."), QStringLiteral("Cancel"), first - 1, last, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    renderPages(m_preview.doc(), printer, first, last, [&](int32_t page) {
        progress.setLabelText(QStringLiteral("Now printing Page %1 of").arg(page) + QStringLiteral(" ")
                              + QString::number(last));
        progress.setValue(page - 1);
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.setValue(last);
}

// Writes without prompting and without a message on failure.
bool frmPreview2::SavePdf(const QString &path) { return writePdf(m_preview.doc(), path); }

QString frmPreview2::pdfFileName(const QString &chosen)
{
    // The suffix check ignores case: "List.PDF" is kept as it is, and "List" becomes "List.pdf".
    if (chosen.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".pdf");
}

bool frmPreview2::SaveAsPdf()
{
    zz::FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Save as PDF");
    // A listing of the catalogue belongs with it, not with the program.
    request.initDir = zz::folders::userFileDir(zz::CatalogPath);
    request.filters = {{QStringLiteral("PDF files"), QStringLiteral("*.pdf")}};
    request.overwritePrompt = true;
    request.owner = this;
    zz::FileDialogAnswer answer;
    // A cancelled dialog, or no name or an empty one, returns false with no message.
    if (!zz::commonDialogs()->getFileName(request, answer) || answer.files.isEmpty() || answer.files[0].isEmpty())
        return false;
    return SavePdfAs(answer.files[0]);
}

bool frmPreview2::SavePdfAs(const QString &chosen)
{
    const QString path = pdfFileName(chosen);
    // The file dialog asked about the name it was given; a name the suffix
    // was added to is a different file, asked about here.
    if (path != chosen && QFileInfo::exists(path)) {
        const QString answer = basMsgBox::uMsgBox(QStringLiteral("The file ") + QFileInfo(path).fileName()
                                                      + QStringLiteral(" already exists.") + QStringLiteral("\r\n")
                                                      + QStringLiteral("Do you want to replace it?"),
                                                  zz::YesNo);
        if (answer.toInt() != zz::ResultYes) {
            bringToFront();
            return false;
        }
    }
    QString why;
    std::optional<zz::ZError> refusal;
    const bool written = writePdf(m_preview.doc(), path, &why, &refusal);
    // The disk's refusal of a write is said as every export says it; a file
    // that cannot be made, with the system's reason, which names the file
    // (any other reason follows its path).
    if (refusal)
        basError::ShowRefusal(*refusal);
    else if (!written)
        basMsgBox::uMsgBox(QStringLiteral("The PDF file could not be written:") + QStringLiteral("\r\n")
                           + (why.contains(path) ? why : path + QStringLiteral("\r\n") + why));
    bringToFront();
    return written;
}

void frmPreview2::bringToFront()
{
    // A message box gives the focus back to the main window as it closes,
    // which would put the main window over the preview.
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

} // namespace zz::report
