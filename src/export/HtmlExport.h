#pragma once
// The HTML export: one page with every chosen medium, or a web site of an
// index page and one page per medium. Each medium is drawn as a tree of
// fixed-height table rows with small pictures for the lines.

#include "export/ExportTypes.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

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

// What an HTML export added to the disk before its pages: the folders it
// created and the pictures new to them. A failed export takes them away
// again, leaving the disk as it found it.
struct MadeForExport {
    QStringList folders; // outermost first
    QStringList files;
    // Notes each picture of names in imagesFolder that is not there yet.
    void notePictures(const QString &imagesFolder, const QStringList &names);
    // Removes the files, then the folders that are empty.
    void undo() const;
};

// Makes folder with all its parents (an export's target folder), noting in
// the result those it created, so that a failed export takes them away
// again. A failure to make it shows as the writer's failure to open its file.
MadeForExport makeFolders(const QString &folder);

// Makes folder and its "Images" folder with all parents, noting in made
// what it created; on failure tells the user "Invalid Destination Path or
// Path Does Not Exist!!" (and takes away what it made).
bool makeDestination(const QString &folder, MadeForExport *made = nullptr);

// "1,234,567": the absolute value grouped by thousands, no decimals.
QString groupedSize(double bytes);

} // namespace zz::exp
