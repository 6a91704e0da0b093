/*
 * ISearchHost's default answers for parts the shell has not plugged in: the locating, properties
 * and export calls each show a not-available message, and the locating calls return false.
 */
#include "search/SearchHost.h"

#include "platform/MsgBox.h"

namespace zz::search {

namespace {
// Null until setReportPreview stores one; reportPreview returns whatever was last stored, null
// included.
ISearchReportPreview *g_preview = nullptr;
}

void notAvailable(const QString &what)
{
    basMsgBox::uMsgBox(what + QStringLiteral(" is not available yet."), zz::OkOnly, 13);
}

void ISearchHost::popupSearchMenu(const QPoint &, bool, bool) {}

bool ISearchHost::highlightInExplorer(int32_t, int32_t, int32_t, int32_t, bool, bool)
{
    notAvailable(QStringLiteral("The explorer view"));
    return false;
}

bool ISearchHost::highlightInStandard(int32_t, int32_t, int32_t, bool, bool)
{
    notAvailable(QStringLiteral("The standard view"));
    return false;
}

void ISearchHost::showProperties(int16_t, int32_t)
{
    notAvailable(QStringLiteral("Properties"));
}

void ISearchHost::showSearchExport(const QAbstractItemModel *)
{
    notAvailable(QStringLiteral("Exporting search results"));
}

void setReportPreview(ISearchReportPreview *preview)
{
    g_preview = preview;
}

ISearchReportPreview *reportPreview()
{
    return g_preview;
}

} // namespace zz::search
