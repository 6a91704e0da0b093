/*
 * Writes the search report into a preview: a title, the search text and category, then a
 * three-column table with one row per model row in the list's current order. Progress is sized to
 * the row count and advanced once per row; the caller closes the report with PrintEnd.
 */
#include "search/SearchReport.h"

#include "search/SearchResultsModel.h"
#include "search/basSearch.h"
#include "platform/ShownText.h"
#include "services/basApiProgress.h"

namespace zz::search {

void writeSearchReport(ISearchReportPreview &preview, const SearchResultsModel &rows, const SearchParameters &p)
{
    preview.PrintStart(1);
    const int32_t n = rows.rowCount();
    zz::statusProgress()->ProgressShow(n);
    preview.TextOut(QString(), 10, false);
    preview.TextOut(QStringLiteral("Zozivo Search Report"), 14, true);
    preview.TextOut(QString(), 10, false);
    preview.TextOut(QStringLiteral("Search For : ") + p.SearchFor, 10, false);
    preview.TextOut(QStringLiteral("Search Within : ") + p.Category, 10, false);
    preview.TextOut(QString(), 10, false);
    preview.TextOut(QString(), 10, false);
    // Widths are in twips. Columns count from 1, and model row i goes to table row i + 1.
    preview.TableStart(n, 3, QStringLiteral("^3000|^2000|^7900"), QStringLiteral("Item|Cd or Folder|Path"));
    preview.TableColWidth(1, 3000);
    preview.TableColWidth(2, 2000);
    preview.TableColWidth(3, 7900);
    for (int32_t i = 0; i < n; ++i) {
        zz::statusProgress()->ProgressNext();
        // From what the search found, whatever the list's own texts show.
        const SearchHit &hit = rows.row(i).hit;
        // A hit with no directory, file or zip id is a medium, so its path cell shows the medium's
        // base instead of a path on it.
        const bool medium = hit.dirId == 0 && hit.fileId == 0 && hit.zipId == 0;
        preview.TableCell(i + 1, 1, zz::shownName(hit.rowText));
        preview.TableCell(i + 1, 2, zz::shownName(hit.cdName));
        preview.TableCell(i + 1, 3, medium ? hit.place.shownBase() : hit.place.shown(hit.path));
    }
    preview.TableEnd();
}

} // namespace zz::search
