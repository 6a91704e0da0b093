#pragma once
// What the search window asks of the windows above it: the main window's
// search pop-up menu, the two views (to locate a hit), the properties
// dialog, the export dialog, the icon library and the report preview. The
// shell plugs a host in when it makes the window; what is not plugged says
// so, as the main window does for missing parts.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtGui/QIcon>

#include <cstdint>

class QAbstractItemModel;
class QWidget;

namespace zz::search {

class ISearchHost
{
public:
    virtual ~ISearchHost() = default;
    // Pops up the main window's search menu with "&Launch" and "View &Zip
    // Contents" shown or hidden.
    virtual void popupSearchMenu(const QPoint &globalPos, bool showLaunch, bool showViewZip);
    // True while the explorer view is the chosen view.
    virtual bool explorerChosen() { return false; }
    // Locate a hit; false when the view cannot (the host has said why).
    // refill: rebuild the view first when it is marked for refilling;
    // show: switch to that view afterwards.
    virtual bool highlightInExplorer(int32_t catId, int32_t cdId, int32_t dirId, int32_t fileId, bool refill,
                                     bool show);
    virtual bool highlightInStandard(int32_t cdId, int32_t dirId, int32_t fileId, bool refill, bool show);
    // Sends the search window behind the other document windows.
    virtual void sendBehind(QWidget *window) {}
    virtual void showProperties(int16_t kind, int32_t id);
    // The search-result export dialog over the rows of the result list.
    virtual void showSearchExport(const QAbstractItemModel *results);
    virtual QIcon icon(const QString &key) { return {}; }
    // Command state and busy pointer are the main window's.
    virtual void setMainWindowEnabled(bool enabled) {}
};

// The report preview window, into which the search report is written
// (the reports subsystem plugs its preview in).
class ISearchReportPreview
{
public:
    virtual ~ISearchReportPreview() = default;
    virtual void PrintStart(int32_t orientation) = 0;
    virtual void TextOut(const QString &text, int16_t fontSize, bool bold) = 0;
    virtual void TableStart(int32_t rows, int32_t columns, const QString &format, const QString &header) = 0;
    virtual void TableColWidth(int32_t column, int32_t twips) = 0;
    virtual void TableCell(int32_t row, int32_t column, const QString &text) = 0;
    virtual void TableEnd() = 0;
    // Numbers the pages and shows the preview in front.
    virtual void PrintEnd() = 0;
};

void setReportPreview(ISearchReportPreview *preview);
ISearchReportPreview *reportPreview();

// Says that a part of the program is missing, as the main window does.
void notAvailable(const QString &what);

} // namespace zz::search
