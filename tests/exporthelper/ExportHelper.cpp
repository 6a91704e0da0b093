// A program that exports as Zozivo's window does, for the export tests that
// need a process of its own (one under a file-size limit, say): it sets the
// process up as the program's main does, runs each export asked for into a
// folder and says how each ended, one line at a time.
//
//   ExportHelper <catalogue> <folder> <log folder> <kind>...
//       kinds: csv xml xlsx-hier xlsx-normal xlsx-one html site search-csv
//       search-xml search-html search-xlsx big-search-xlsx pdf; prints
//       "<kind> ok", "<kind> refused <the words the user reads>" or
//       "<kind> failed <number> <reason>" for each (the PDF has a reason
//       alone: number 0), then "done"

#include "export/ExcelExport.h"
#include "export/HtmlExport.h"
#include "export/LineWriter.h"
#include "export/SearchExport.h"
#include "export/TextExport.h"
#include "export/report/PreviewDocument.h"
#include "export/report/ReportOutput.h"
#include "platform/FileSizeSignal.h"
#include "platform/Folders.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "shellbase/CatalogueHold.h"
#include "store/StoreHost.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>

#include <functional>
#include <iostream>

void zzInitResources();

namespace
{

using namespace zz;
using namespace zz::exp;

void say(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

std::vector<int32_t> allMedia()
{
    std::vector<int32_t> ids;
    classData d;
    for (classCd *cd = &d.GetCdFirst(); !d.GetCdEof(); cd = &d.GetCdNext())
        ids.push_back(cd->GetCdId());
    return ids;
}

SearchExportData results(int rows)
{
    SearchExportData d;
    d.parameters.searchText = QStringLiteral("*.txt");
    for (int i = 0; i < rows; ++i)
        d.rows.push_back({ QStringLiteral("file %1 of the results.txt").arg(i), QStringLiteral("Data CD"),
            QStringLiteral("/home/ann/some/folder"), QStringLiteral("2024-03-09 14:05:06"), QStringLiteral("1,500"),
            QStringLiteral("-a---"), QStringLiteral("notes of file %1").arg(i) });
    return d;
}

// The export of one kind into folder; false when it says it did nothing.
bool run(const QString &kind, const QString &folder)
{
    const auto path = [&](const char *name) { return QDir(folder).filePath(QString::fromLatin1(name)); };
    const QString none = path("no template");
    const auto text = [&](int32_t type, const char *name) {
        TextExportJob j;
        j.folder = folder;
        j.fileName = path(name);
        j.type = type;
        j.cdIds = allMedia();
        j.stylesheetTemplate = QStringLiteral(ZZ_SOURCE_DIR "/data/Zozivo.xsx");
        ExportToText(j, nullProgress());
        return true;
    };
    const auto html = [&](bool single, const char *name) {
        HtmlExportJob j;
        j.fileName = path(name);
        j.cdIds = allMedia();
        j.singlePage = single;
        j.pageTemplate = j.mediumTemplate = none;
        return ExportToHtml(j, nullProgress());
    };
    const std::map<QString, std::function<bool()>> kinds {
        { QStringLiteral("csv"), [&] { return text(ExportCsv, "cat.csv"); } },
        { QStringLiteral("xml"), [&] { return text(ExportXml, "cat.xml"); } },
        { QStringLiteral("xlsx-hier"), [&] { return ExportToExcel(path("hier.xlsx"), allMedia(), 1, nullProgress()); } },
        { QStringLiteral("xlsx-normal"),
            [&] { return ExportToExcel(path("normal.xlsx"), allMedia(), 2, nullProgress()); } },
        { QStringLiteral("xlsx-one"), [&] { return ExportToExcelOneSheet(path("one.xlsx"), allMedia(), nullProgress()); } },
        { QStringLiteral("html"), [&] { return html(true, "page.html"); } },
        { QStringLiteral("site"), [&] { return html(false, "site.html"); } },
        { QStringLiteral("search-csv"), [&] { return ExportSearchToCsv(path("r.csv"), results(200), nullProgress()); } },
        { QStringLiteral("search-xml"),
            [&] { return ExportSearchToXml(path("r.xml"), results(200), nullProgress(), 45000); } },
        { QStringLiteral("search-html"),
            [&] { return ExportSearchResultsToHtml(path("r.html"), results(200), nullProgress(), none); } },
        { QStringLiteral("search-xlsx"), [&] { return ExportSearchToXlsx(path("r.xlsx"), results(200), nullProgress()); } },
        { QStringLiteral("big-search-xlsx"),
            [&] { return ExportSearchToXlsx(path("big.xlsx"), results(20000), nullProgress()); } },
        { QStringLiteral("pdf"),
            [&] {
                report::PreviewDocument preview;
                preview.PrintStart(0);
                for (int i = 0; i < 200; ++i)
                    preview.AddPreviewLine(QStringLiteral("Line %1 of a report\r\n").arg(i), QStringLiteral("Arial"),
                        12, false, false, false, 0);
                preview.PrintEnd();
                QString why;
                if (!report::writePdf(preview.doc(), path("report.pdf"), &why))
                    throw ZError(0, why); // the reason alone, as the window shows it
                return true;
            } },
    };
    const auto it = kinds.find(kind);
    if (it == kinds.end())
        throw ZError(err::PathFileAccess, QStringLiteral("no such kind"));
    return it->second();
}

} // namespace

int main(int argc, char **argv)
{
    // As the program's main does, first of all.
    zz::ignoreFileSizeSignal();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zzInitResources();
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::cerr << "usage: ExportHelper <catalogue> <folder> <log folder> <kind>..." << std::endl;
        return 2;
    }
    zz::installCatalogueTexts();
    zz::CatalogPath = args[1];
    zz::folders::setOverride({}, args[3]);
    for (const QString &kind : args.mid(4)) {
        try {
            say(kind + (run(kind, args[2]) ? QStringLiteral(" ok") : QStringLiteral(" failed 0 said nothing done")));
        } catch (const zz::ZError &e) {
            if (zz::isRefusal(e))
                say(kind + QStringLiteral(" refused ") + zz::userText(e).replace(u'\n', u' '));
            else
                say(kind + QStringLiteral(" failed %1 ").arg(e.number())
                    + QString(e.description()).replace(u'\n', u' '));
        }
    }
    say(QStringLiteral("done"));
    return 0;
}
