#pragma once
// The report preview window: shows the pages of the document built into it,
// with page navigation, the zoom choices, printing and a PDF copy. One
// default instance; a document is built into it and the window shows itself
// when the document ends.

#include "export/report/PreviewDocument.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QScrollArea;
class QTimer;

namespace zz::report {

class PageView;

class frmPreview2 : public QWidget
{
    Q_OBJECT
public:
    explicit frmPreview2(QWidget *parent = nullptr);
    ~frmPreview2() override;
    static frmPreview2 &instance();

    PreviewDocument &document() { return m_preview; }

    // Starts a document on the default printer's paper (Letter without one).
    void PrintStart(int32_t orientation);
    // Numbers the pages, sets the print-preview command state and shows the
    // window.
    void PrintEnd();

    enum Zoom { WholePage, PageWidth, TwoPages, Thumbnail };
    Zoom zoom() const;
    void setZoom(Zoom zoom);
    int32_t currentPage() const; // 0-based
    void setCurrentPage(int32_t page);
    int32_t pageCount() const { return m_preview.doc().pageCount(); }

    // Print asks for a printer and pages; without printers it says so.
    void Print();
    // Writes the document to a PDF file; false when it could not.
    bool SavePdf(const QString &path);
    // The Save as PDF command: asks for a name (starting beside the
    // catalogue) and saves as SavePdfAs does. False when nothing was written.
    bool SaveAsPdf();
    // Save as PDF with the name the user chose: ".pdf" added when missing,
    // asks before replacing the file that name then means, says why when the
    // file could not be written. False when nothing was written.
    bool SavePdfAs(const QString &chosen);
    static QString pdfFileName(const QString &chosen);

    // The zoom choices as the window's setting holds them.
    static QString zoomChoices();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void documentEnded();
    void bringToFront();
    // A preview that opens comes up centred over the main window.
    void placeOverMainWindow();
    void refreshNavigation();

    PreviewDocument m_preview;
    PageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QActionGroup *m_zoomGroup = nullptr;
    std::vector<QAction *> m_zoomActions;
    QAction *m_first = nullptr, *m_prev = nullptr, *m_next = nullptr, *m_last = nullptr;
    QLabel *m_pageLabel = nullptr;
    QTimer *m_layoutTimer = nullptr;
};

} // namespace zz::report
