/*
 * Writes the search window's result rows as CSV, XML, an HTML page or a one-sheet workbook. The
 * three text formats run their body inside guarded around one LineWriter: any failure but a cancel
 * is logged, the file is abandoned, what was made for the page is undone, and the error is thrown
 * on. The workbook is built whole in memory and written by writeXlsx at the end. Each row's seven
 * fields come through fieldsOf by index, in the same column order as every header and tag list
 * here.
 */
#include "export/SearchExport.h"

#include "export/Escape.h"
#include "export/ExcelExport.h"
#include "export/ExportText.h"
#include "export/HtmlExport.h"
#include "export/HtmlImages.h"
#include "export/LineWriter.h"
#include "shellbase/ShellGlobals.h"
#include "platform/OleTypes.h"
#include "platform/ShownText.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "store/StoreHost.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <utility>

namespace zz::exp
{

namespace
{

    using namespace Qt::StringLiterals;

    // Indexes 0 to 5 in column order; any other index, 6 included, gives the notes.
    QString fieldsOf(const SearchResultRow &r, int i)
    {
        switch (i) {
        case 0:
            return r.text;
        case 1:
            return r.cd;
        case 2:
            return r.path;
        case 3:
            return r.date;
        case 4:
            return r.size;
        case 5:
            return r.attr;
        default:
            return r.notes;
        }
    }

    QString flag(bool v)
    {
        // The texts the XML header writes for each search flag.
        return v ? u"True"_s : u"False"_s;
    }

    // Runs a writer; on a failure or a cancel throws its work away, with
    // what it made for the page, and passes the error on.
    template <class F> bool guarded(const char *procName, LineWriter &w, const MadeForExport &made, F &&body)
    {
        try {
            return body();
        } catch (...) {
            // The caught exception as a ZError, so it can be logged and thrown on as one type.
            const ZError e = currentError();
            // A cancel is the user's choice and is not logged.
            if (e.number() != err::ExportCancelled)
                basError::HandleError(e, QString::fromLatin1(procName), LogOnly, QString());
            // The file goes first, then the folders and pictures noted in made, so nothing partial
            // is left.
            w.abandon();
            made.undo();
            throw e;
        }
    }
    template <class F> bool guarded(const char *procName, LineWriter &w, F &&body)
    {
        // An empty MadeForExport, for writers that make nothing beside their file.
        return guarded(procName, w, MadeForExport {}, std::forward<F>(body));
    }

} // namespace

bool ExportSearchToCsv(const QString &fileName, const SearchExportData &data, IExportProgress &progress)
{
    LineWriter w(progress);
    return guarded("frmExport_search.ExportToCsv", w, [&] {
        w.open(fileName);
        // The header names follow the order of fieldsOf.
        w.line(u"Text,Cd,Path,Time,Size,Attr,Notes");
        for (const SearchResultRow &r : data.rows) {
            // Each row is built as one string, so line() runs the cancel test once per row.
            QString line;
            for (int i = 0; i < 7; ++i) {
                if (i)
                    line += u',';
                // csvField quotes a field only where CSV needs it.
                line += Escape::csvField(fieldsOf(r, i));
            }
            w.line(line);
        }
        w.close();
        return true;
    });
}

bool ExportSearchToXml(
    const QString &fileName, const SearchExportData &data, IExportProgress &progress, double now)
{
    // Indexed like fieldsOf: tags[i] wraps field i.
    static const QLatin1StringView tags[]
        = { "item"_L1, "Cd"_L1, "path"_L1, "date"_L1, "size"_L1, "attribute"_L1, "notes"_L1 };
    LineWriter w(progress);
    return guarded("frmExport_search.ExportToXml", w, [&] {
        const SearchParameters &p = data.parameters;
        w.open(fileName);
        w.line(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        w.line(u"<SearchResults>");
        // All search parameters on one line; the search text is escaped, the flags are True or
        // False, and the time is now when now is 0, else the given OLE date.
        w.line("<SearchString>"_L1 + Escape::xml(p.searchText) + "</SearchString><CaseSensitive>"_L1
            + flag(p.caseSensitive) + "</CaseSensitive><SearchComments>"_L1 + flag(p.comments)
            + "</SearchComments><SearchExtra>"_L1 + flag(p.extra) + "</SearchExtra><SearchCdName>"_L1
            + flag(p.cdNames) + "</SearchCdName><SearchPath>"_L1 + flag(p.pathNames)
            + "</SearchPath><time>"_L1 + generalDateText(now != 0 ? now : oleNow()) + "</time>"_L1);
        w.line(u"<ResultsList>");
        for (const SearchResultRow &r : data.rows) {
            QString line = u"<Result>"_s;
            for (int i = 0; i < 7; ++i)
                line += u'<' + tags[i] + u'>' + Escape::xml(fieldsOf(r, i)) + "</"_L1 + tags[i] + u'>';
            line += "</Result>"_L1;
            w.line(line);
        }
        w.line(u"</ResultsList>");
        w.line(u"</SearchResults>");
        w.close();
        return true;
    });
}

bool ExportSearchResultsToHtml(const QString &fileName, const SearchExportData &data,
    IExportProgress &progress, const QString &pageTemplate)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    MadeForExport made;
    // Returns false before any writer exists when the destination folder cannot be made.
    if (!makeDestination(folder, &made))
        return false;
    LineWriter w(progress);
    return guarded("basExport.ExportSearchResultsToHtml", w, made, [&] {
        // The background picture is noted in made before it is written, so a failure after this
        // removes it again.
        made.notePictures(QDir(folder).filePath(imagesFolderName()), { QStringLiteral("clouds.jpg") });
        writeBackgroundImage(QDir(folder).filePath(imagesFolderName()), fileName);
        // The template is read before the page is opened, so a template that fails leaves no page;
        // an empty pageTemplate takes the default.
        const HtmlTemplate t = readHtmlTemplate(pageTemplate.isEmpty() ? HxmTemplatePath() : pageTemplate);
        w.open(fileName);
        w.line(t.head);
        w.line(u"<font size=2>");
        w.line(u"<TABLE width=100%>");
        w.line(u"<TR>");
        w.line(u"<TH>item</TH><TH>Cd</TH><TH>path</TH><TH>date</TH><TH>size</TH><TH>attribute</TH><TH>notes</"
               u"TH>");
        w.line(u"</TR>");
        for (const SearchResultRow &r : data.rows) {
            w.line(u"<TR>");
            QString line;
            // A page is read in a browser, which would fold a line break in
            // a name into a blank: the name, its folder and the medium show
            // it as its mark, as the list does.
            for (int i = 0; i < 7; ++i)
                line += "<TD>"_L1 + Escape::html(i <= 2 ? shownName(fieldsOf(r, i)) : fieldsOf(r, i)) + "</TD>"_L1;
            // One table row per result, its seven cells on one line.
            w.line(line);
            w.line(u"</TR>");
        }
        w.line(u"</TABLE>");
        w.line(u"</FONT>");
        w.line(u"<br>");
        w.line(u"<br>");
        w.line(u"<br>");
        // The main status is cleared before the template's tail closes the page.
        progress.mainStatus(QString());
        w.line(t.tail);
        w.close();
        return true;
    });
}

bool ExportSearchToXlsx(const QString &fileName, const SearchExportData &data, IExportProgress &progress)
{
    try {
        XlsWorkbook book;
        // The UI font when one is set, else Arial.
        book.fontName = zz::UiFontName.isEmpty() ? u"Arial"_s : zz::UiFontName;
        XlsSheet sheet(u"Search Results"_s);
        const char *heads[] = { "Text", "Cd", "Path", "Time", "Size", "Attr", "Notes" };
        for (int i = 0; i < 7; ++i)
            sheet.setText(1, i + 1, QString::fromLatin1(heads[i]));
        sheet.format(1, 0, 1);
        // Data starts on row 2, under the headers.
        int32_t row = 2;
        for (const SearchResultRow &r : data.rows) {
            cancelTest(progress);
            // The limit is checked before each row is filled, so an oversized result throws
            // without writing any file.
            if (row > kExcelMaxRows)
                throw ZError(6, u"The search results need more than 1,048,576 rows"_s, u"frmExport_search"_s);
            // Empty fields leave their cells unset; the notes go into column 7 through setNotes.
            for (int i = 0; i < 6; ++i)
                if (!fieldsOf(r, i).isEmpty())
                    sheet.setText(row, i + 1, fieldsOf(r, i));
            if (!r.notes.isEmpty())
                sheet.setNotes(row, 7, r.notes);
            ++row;
        }
        // row is one past the last row written here.
        sheet.autoFit(row, 7);
        book.sheets.push_back(std::move(sheet));
        writeXlsx(book, fileName);
        return true;
    } catch (...) {
        const ZError e = currentError();
        if (e.number() != err::ExportCancelled)
            basError::HandleError(e, u"frmExport_search.ExportToXls"_s, LogOnly, QString());
        throw e;
    }
}

} // namespace zz::exp
