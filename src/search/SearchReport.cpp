#include "search/SearchReport.h"

#include "search/SearchResultsModel.h"
#include "search/basSearch.h"
#include "services/basApiProgress.h"

namespace zz::search {

void writeSearchReport(ISearchReportPreview &preview, const QAbstractItemModel &rows, const SearchParameters &p)
{
    preview.PrintStart(1);
    const int32_t n = rows.rowCount();
    zz::statusProgress()->ProgressShow(n);
    preview.TextOut(QString(), 10, false);
    preview.TextOut(QStringLiteral("Zozivo Search Report"), 14, true);
    preview.TextOut(QString(), 10, false);
    preview.TextOut(QStringLiteral("Search For : ") + p.Pattern, 10, false);
    preview.TextOut(QStringLiteral("Search Within : ") + p.Category, 10, false);
    preview.TextOut(QString(), 10, false);
    preview.TextOut(QString(), 10, false);
    preview.TableStart(n, 3, QStringLiteral("^3000|^2000|^7900"), QStringLiteral("Item|Cd or Folder|Path"));
    preview.TableColWidth(1, 3000);
    preview.TableColWidth(2, 2000);
    preview.TableColWidth(3, 7900);
    const int columns[] = {ColFileName, ColCdName, ColPath};
    for (int32_t i = 0; i < n; ++i) {
        zz::statusProgress()->ProgressNext();
        for (int c = 0; c < 3; ++c)
            preview.TableCell(i + 1, c + 1, rows.index(i, columns[c]).data().toString());
    }
    preview.TableEnd();
}

} // namespace zz::search
