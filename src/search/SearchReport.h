#pragma once
// The printed report of the result list: a title, what was searched for and
// where, and a table of the rows in the list's current order.

#include "search/SearchHost.h"

#include <QtCore/QString>

struct SearchParameters;

namespace zz::search {

class SearchResultsModel;

// Writes the report of the model's rows into the preview (without the
// closing PrintEnd) and advances the status-bar progress row by row.
void writeSearchReport(ISearchReportPreview &preview, const SearchResultsModel &rows,
                       const SearchParameters &parameters);

} // namespace zz::search
