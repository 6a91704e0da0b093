#pragma once
// The search-result export: the rows of the search window's result list and
// the last search's parameters, written as CSV, XML, HTML or a one-sheet
// workbook. The search window hands its rows over in SearchExportData.

#include "export/ExportTypes.h"

#include <QtCore/QString>

#include <vector>

namespace zz::exp
{

// One result row as an export writes it: the texts the list shows, with the
// real names (line breaks kept) in place of the marks of a line break.
struct SearchResultRow {
    QString text; // "FileName"
    QString cd; // "CD Name"
    QString path; // "Path"
    QString date; // "Date" (the visible text)
    QString size; // "Size"
    QString attr; // "Attributes"
    QString notes; // "Notes"
};

struct SearchParameters {
    QString searchText; // the pattern for a complex expression where it finds what was found, else the text
    bool caseSensitive = false;
    bool comments = false;
    bool extra = false;
    bool cdNames = false;
    bool pathNames = false;
};

struct SearchExportData {
    SearchParameters parameters;
    std::vector<SearchResultRow> rows;
};

// The writers; true when the file was written. Throw ExportCancelled,
// ExportWrite and the error that stopped them.
bool ExportSearchToCsv(const QString &fileName, const SearchExportData &data, IExportProgress &progress);
// now: the <time> text's OLE date; 0 takes the time of the run.
bool ExportSearchToXml(
    const QString &fileName, const SearchExportData &data, IExportProgress &progress, double now = 0);
// False when the destination folder cannot be made (the user was told).
bool ExportSearchResultsToHtml(const QString &fileName, const SearchExportData &data,
    IExportProgress &progress, const QString &pageTemplate = {});
bool ExportSearchToXlsx(const QString &fileName, const SearchExportData &data, IExportProgress &progress);

} // namespace zz::exp
