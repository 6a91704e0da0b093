#pragma once
// The HTML export: one page with every chosen medium, or a web site of an
// index page and one page per medium. Each medium is drawn as a tree of
// fixed-height table rows with small pictures for the lines.

#include "export/ExportTypes.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace zz::exp
{

// Page templates: the head before "{{Zozivo_extract}}", the tail after it.
struct HtmlTemplate {
    QString head;
    QString tail;
};
// The default head and tail, or those of the template file when it holds
// the marker past its first two characters (letter case ignored).
HtmlTemplate readHtmlTemplate(const QString &path);

struct HtmlColours {
    int32_t title = 0; // htmlColor1
    int32_t directory = 143; // htmlColor2
    int32_t file = 9371648; // htmlColor3
    int32_t notes = 36608; // htmlColor4
};

struct HtmlExportJob {
    QString fileName;
    std::vector<int32_t> cdIds;
    bool singlePage = true;
    ExportOptions options;
    HtmlColours colours;
    QString fontName = QStringLiteral("Arial");
    // Templates beside the program; empty paths take the program's own.
    QString pageTemplate; // "Zozivo.hxm"
    QString mediumTemplate; // "Zozivo.hym"
};

// basExport.ExportToHtml: false when the destination folder cannot be
// made (the user has been told); throws ExportCancelled and other errors.
bool ExportToHtml(const HtmlExportJob &job, IExportProgress &progress);

// The first numbered page name that is free: base "_" six digits extension.
QString SelectFileName(const QString &fileName);

// Makes folder and its "Images" folder with all parents; on failure tells
// the user "Invalid Destination Path or Path Does Not Exist!!".
bool makeDestination(const QString &folder);

// "1,234,567": the absolute value grouped by thousands, no decimals.
QString groupedSize(double bytes);

} // namespace zz::exp
