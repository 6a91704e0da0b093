#pragma once
// The operations the report builder, the report page set-up and the search
// report compose a printed document with: document start and end with page
// numbers, lines of text, tables with a heading row repeated on every page,
// margin guides, page backgrounds and a one-level save of the text
// settings. Headless; the preview window shows what it built.

#include "export/report/ReportDocument.h"

#include <QtGui/QImage>

#include <functional>

namespace zz::report {

class PreviewDocument
{
public:
    PreviewDocument();

    ReportDocument &doc() { return m_doc; }
    const ReportDocument &doc() const { return m_doc; }

    void PrintStart(int32_t orientation);
    // Stamps "Page n of N" on every page; then shown (the window's part).
    // With a deferred listing pending, the stamps follow its last unit.
    void PrintEnd();
    std::function<void()> onEnded;

    // For showing pages while a deferred listing is still pending: lays out
    // page index (0-based), giving each page completed meanwhile, and page
    // index itself, a stamp with the page count known so far; the final
    // stamps replace them once everything is laid out. False when there is
    // no such page.
    bool preparePage(int32_t index);
    // Lays out up to count more deferred units (stamping as above); true
    // when the document is complete.
    bool prepareMore(size_t count);
    // The page count: exact once laid out, else estimated from the units
    // written so far.
    int32_t knownPageCount() const;

    void TextOut(const QString &text, double size, bool bold);
    void SetBackground(const QImage &picture, bool flag);
    void NewPage();
    void TableStart(int32_t rows, int32_t cols, const QString &format, const QString &header);
    void TableEnd();
    // Rows and columns count from 1.
    void TableCell(int32_t row, int32_t col, const QString &text);
    void TableColWidth(int32_t col, double width);
    // An embedded background ("back_" and two digits) or a picture file; a
    // null image (logged) when there is none.
    static QImage GetBackgroundImage(const QString &name, bool fromResource);

    bool EnableGuides() const { return m_enableGuides; }
    void setEnableGuides(bool on)
    {
        m_doc.settle();
        m_enableGuides = on;
    }
    int32_t GuideType() const { return m_guideType; }
    void setGuideType(int32_t type)
    {
        m_doc.settle();
        m_guideType = type;
    }
    void DrawGuides();

    void PushStatus();
    void PopStatus(bool keepLayout);

    // The builder's writes: text in a font, and tree glyphs at 12 points.
    void AddPreviewLine(const QString &text, const QString &fontName, double size, bool bold, bool italic,
                        bool underline, uint32_t colour);
    void AddPreviewLineImages(const std::vector<int32_t> &glyphs, uint32_t colour);
    // A name from the catalogue, as one run isolated from the line around it.
    void AddPreviewName(const QString &name, const QString &fontName, double size, bool bold, uint32_t colour);
    // What follows, up to EndColumn, wraps in a column from the current
    // position; its further lines begin with the lead glyphs.
    void BeginColumn(const std::vector<int32_t> &lead);
    void EndColumn();

private:
    void printHeading();
    void drawBackground();
    void setTextStyle(const QString &fontName, double size, bool bold, bool italic, bool underline, uint32_t colour,
                      bool isolate);
    void stampPages();
    // Stamps the pages completed since the last call, and brings page shown
    // up to the count as now known.
    void stampProvisional(int32_t shown = -1);
    void onNewPage();

    ReportDocument m_doc;
    bool m_enableGuides = false;
    int32_t m_guideType = 0;
    QString m_tableFormat;
    QString m_tableHeader;
    bool m_tableEnding = false;
    QImage m_background;
    TextStyle m_saved;
    // Pages 0 .. m_provisional - 1 end with a provisional stamp.
    int32_t m_provisional = 0;
};

} // namespace zz::report
