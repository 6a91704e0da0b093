/*
 * Writes the chosen media of the catalogue as HTML: either all of them on one page, or an index
 * page that links to one numbered page per medium. ExportToHtml makes the destination and its
 * Images folder, writes the pictures and reads both templates, then hands each medium to
 * HtmlWriter. HtmlWriter walks the medium's work tree depth first and writes one fixed-height
 * table row for each directory, file and note. MadeForExport records the folders and pictures this
 * run created. On any throw, the writers are abandoned, the new pages are removed and those
 * records are undone before the error is rethrown.
 */
#include "export/HtmlExport.h"

#include "export/Escape.h"
#include "export/ExportText.h"
#include "export/HtmlImages.h"
#include "export/LineWriter.h"
#include "export/WorkTree.h"
#include "shellbase/ShellGlobals.h"
#include "platform/MsgBox.h"
#include "platform/ShownText.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace zz::exp
{

namespace
{

    using namespace Qt::StringLiterals;

    // Split point of a template: readHtmlTemplate looks for it with letter case ignored.
    const QString kMarker = QStringLiteral("{{Zozivo_extract}}");

    QString imageCell(const QString &name)
    {
        // A 16 by 16 cell showing one picture from the Images folder beside the page, named
        // relative to it.
        return "<td height=16 width=16><img width=16 height=16 align=absmiddle src='"_L1 + imagesFolderName()
            + u'/' + name + "'></td>"_L1;
    }

    const QString kRowStart
        = QStringLiteral("<table width=5000 height=16 border=0 cellpadding=0 cellspacing=0><tr height=16>");
    const QString kRowEnd = QStringLiteral("</tr></table>");

    // What a page links to: the page file name as it is on disk, made safe
    // for an attribute value.
    QString hrefOf(const QString &fileName)
    {
        // Characters outside the unreserved set and this list become %XX. For example, "my
        // page.htm" gives "my%20page.htm", and an apostrophe becomes %27, so it cannot end the
        // single-quoted href.
        return QString::fromLatin1(QUrl::toPercentEncoding(fileName, "!$&()*+,;=-._~"));
    }

    // Holds the per-medium state (page, tree, medium fields, whether the title row is written)
    // across the recursive drawChild calls. medium() resets it for each medium, so one writer
    // serves every medium of a run.
    class HtmlWriter
    {
    public:
        HtmlWriter(const HtmlExportJob &job, IExportProgress &progress, classData &data)
            : m_job(job)
            , m_o(job.options)
            , m_progress(progress)
            , m_data(data)
            , m_blank(imageCell(u"nodeBlank.gif"_s))
            , m_vertical(imageCell(u"nodeVertical.gif"_s))
            , m_titleColour(basCommon::ConvertColorToHtmlColor(job.colours.title))
            , m_dirColour(basCommon::ConvertColorToHtmlColor(job.colours.directory))
            , m_fileColour(basCommon::ConvertColorToHtmlColor(job.colours.file))
            , m_notesColour(basCommon::ConvertColorToHtmlColor(job.colours.notes))
        {
        }

        // Writes the medium's rows to out.
        void medium(int32_t cdId, LineWriter &out)
        {
            m_page = &out;
            classCd &cd = m_data.GetCdGoto(cdId);
            // An id with no record gives back a medium with another id; nothing is written for it.
            if (cd.GetCdId() != cdId)
                return;
            m_cdId = cdId;
            m_cdName = cd.GetCdName(false);
            m_cdNotes = cd.GetCdNotes();
            m_cdSize = cd.GetCdtotalSize();
            m_cdDate = cd.GetCdLastScanned();
            const int32_t type = cd.GetCdTypeExt();
            m_progress.dialogStatus(u"Loading CD"_s);
            m_tree = workTreeLoader().load(m_data, cdId);
            // Clears the dialog line again once the tree is loaded.
            m_progress.dialogStatus(QString()); // the text before "Loading CD"
            m_progress.mainStatus("Exporting : "_L1 + m_cdName);
            m_progress.labelCd(m_cdName);
            m_titleDone = false;
            // Connector 3 marks the root: it is neither 1 (more siblings follow) nor 2 (last
            // sibling). processHtml draws the root as the title row whatever the connector is, and
            // its file rows get no prefix picture.
            drawChild(0, QString(), QString(), 3, type);
        }

    private:
        // basExport.DrawChildHtml
        void drawChild(
            int32_t nodeIndex, const QString &indent, const QString &cont, int connector, int32_t type)
        {
            // Each node counts as one progress step, and progressLoop lets the window's events
            // run, where Cancel can stop the export.
            m_progress.progressNext();
            m_progress.progressLoop();
            const WorkNode &node = m_tree.nodes[size_t(nodeIndex)];
            QString notes;
            double size = 0, date = 0;
            int32_t attr = 0, f = 0;
            // A node may name no directory of this medium: a medium without
            // directory records has none, or one left from the medium before.
            classDir *dir = nullptr;
            // Tag 0 names no directory. A record belonging to another medium is dropped, so the
            // node shows only its name.
            if (node.tag > 0) {
                dir = &m_data.GetCdGoto(0).GetDirGoto(node.tag);
                if (dir->GetDirCdId() != m_cdId)
                    dir = nullptr;
            }
            if (nodeIndex == 0) {
                notes = m_cdNotes;
                size = m_cdSize;
                date = m_cdDate;
                // For media of types 5 and 105, the root directory's own files are listed under
                // the medium's title row. For other types they are not listed.
                if ((type == 5 || type == 105) && dir)
                    f = dir->GetDirCountOfFilesDirect();
            } else if (dir) {
                attr = dir->GetDirAttr();
                size = std::abs(dir->GetDirSize());
                notes = dir->GetDirNotes();
                date = dir->GetDirDate();
                f = dir->GetDirCountOfFilesDirect();
            }
            const int32_t n = int32_t(node.children.size());
            // Rows drawn beneath this node. processHtml uses it only to decide whether a
            // directory's notes row carries the vertical line on down.
            const int32_t below = n + (m_o.chkDirFiles ? f : 0);
            processHtml(indent, connector, nodeIndex == 0 ? m_cdName : shownName(node.text), notes, size, date, attr,
                below, type == 105);
            for (int32_t i = 1; i <= n; ++i) {
                // The last child closes the branch with a blank continuation column and the
                // top-right corner picture, but only when no files follow it (f == 0). Otherwise
                // the vertical line stays open for the files.
                const bool closing = i == n && f == 0;
                drawChild(node.children[size_t(i - 1)], indent + cont, closing ? m_blank : m_vertical,
                    closing ? 2 : 1, type);
            }
            const bool rootOfFolder = nodeIndex == 0 && type != 5 && type != 105;
            // File rows need the chkDirFiles option, a directory record of this medium, and, at
            // the root, a type 5 or 105 medium.
            if (!m_o.chkDirFiles || rootOfFolder || !dir)
                return;
            // Files sit one column deeper than this node. That column keeps the vertical line when
            // this node has siblings below (connector 1) and is blank when it was the last one
            // (connector 2).
            const QString prefix = connector == 1 ? m_vertical : connector == 2 ? m_blank : QString();
            struct Row {
                QString text, notes;
                double size, date;
                int32_t attr;
            };
            // Files are gathered first, so the count is known and the last one can get connector 2
            // (the corner picture).
            std::vector<Row> rows;
            classDir &d = m_data.GetCdGoto(0).GetDirGoto(node.tag);
            for (ClassFile *file = &d.GetFileFirst(); !d.GetFileEof(); file = &d.GetFileNext()) {
                Row r { shownName(file->GetFileName()), file->GetFileNotes(), std::abs(file->GetFileSize()),
                    file->GetFileDate(), file->GetFileAttr() };
                if (type == 105) {
                    // Audio rows show the play length in brackets after the name. Their size and
                    // date are never written, because processHtml skips both when audio is set.
                    r.text += " ["_L1 + file->GetFileAudioLength() + u']';
                    r.size = -1;
                }
                rows.push_back(std::move(r));
            }
            const int32_t count = int32_t(rows.size());
            for (int32_t k = 1; k <= count; ++k) {
                const Row &r = rows[size_t(k - 1)];
                m_progress.progressNext();
                m_progress.labelFile(r.text);
                processHtml(indent + prefix, k == count ? 2 : 1, r.text, r.notes, r.size, r.date, r.attr, 0,
                    type == 105);
            }
        }

        // basExport.processHtml
        void processHtml(const QString &indent, int connector, const QString &text, const QString &notes,
            double size, double date, int32_t attr, int32_t below, bool audio)
        {
            // Bit 16 of the attributes marks a directory: bold text, the folder picture, and the
            // directory's own size, date and notes options.
            const bool isDir = (attr & 16) != 0;
            const bool title = !m_titleDone;
            QString line = kRowStart + indent;
            // The first row written for a medium is its title: bold, in the title colour, with no
            // connector or folder picture. After it, m_titleDone is set until medium() resets it.
            if (title) {
                line += "<td height=16><font size=2 face=arial color="_L1 + m_titleColour + "><B>"_L1;
            } else {
                // Connector 1 (more siblings below) gets the line running on down. Anything else
                // gets the corner that ends the line at this row.
                line += imageCell(connector == 1 ? u"nodeVerticalRight.gif"_s : u"nodeTopRight.gif"_s);
                if (isDir)
                    line += imageCell(u"nodeFolder.gif"_s);
                if (audio)
                    line += imageCell(u"nodeMusic.gif"_s);
                line += "<td height=16><font size=1 face=arial color="_L1
                    + (isDir ? m_dirColour : m_fileColour) + u'>';
                if (isDir)
                    line += "<B>"_L1;
            }
            line += Escape::html(text);
            if (!audio) {
                const bool showSize = isDir ? m_o.chkDirSize : m_o.chkFileSizes;
                const bool showDate = isDir ? m_o.chkDirDate : m_o.chkFileDates;
                if (showSize)
                    line += "  ["_L1 + groupedSize(size) + "]  "_L1;
                if (showDate)
                    line += "  &lt;"_L1 + Escape::html(generalDateText(date)) + "&gt;  "_L1;
            }
            if (isDir || title)
                line += "</B>"_L1;
            line += "</font></td>"_L1 + kRowEnd;
            m_page->line(line);
            // A notes row lines up under its item. It carries the item's continuation picture, and
            // for a directory below the root it also carries a column that holds the line when
            // rows follow beneath it.
            if (!notes.isEmpty() && (isDir ? m_o.chkDirNotes : m_o.chkFileNotes)) {
                QString row = kRowStart + indent;
                if (connector == 1)
                    row += m_vertical;
                else if (connector == 2)
                    row += m_blank;
                if (isDir && !indent.isEmpty())
                    row += below > 0 ? m_vertical : m_blank;
                row += "<td height=16><font size=1 face=arial color="_L1 + m_notesColour + u'>'
                    + Escape::html(notes) + "</font></td>"_L1 + kRowEnd;
                m_page->line(row);
            }
            m_titleDone = true;
        }

        const HtmlExportJob &m_job;
        const ExportOptions &m_o;
        IExportProgress &m_progress;
        classData &m_data;
        LineWriter *m_page = nullptr;
        WorkTree m_tree;
        int32_t m_cdId = 0;
        QString m_cdName, m_cdNotes;
        double m_cdSize = 0, m_cdDate = 0;
        bool m_titleDone = false;
        const QString m_blank, m_vertical;
        const QString m_titleColour, m_dirColour, m_fileColour, m_notesColour;
    };

    // An empty template path falls back to the program's own template path, which readHtmlTemplate
    // then opens if that file exists.
    QString programTemplate(const QString &given, QString (*programPath)())
    {
        return given.isEmpty() ? programPath() : given;
    }

} // namespace

HtmlTemplate readHtmlTemplate(const QString &path)
{
    // The built-in head has a UTF-8 meta tag and tiles clouds.jpg from the Images folder as the
    // background. It is kept whenever the template is missing or has no usable marker.
    HtmlTemplate t { u"<html>\r\n<head><meta charset=\"utf-8\"></head>\r\n<body background="_s
            + imagesFolderName() + u"/clouds.jpg>"_s,
        u"</body>\r\n</html>"_s };
    // A missing path or a folder is no error: the defaults are used.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return t;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throwErrno(EACCES, QStringLiteral("basExport.ExportToHtml"), path);
    const QString text = QString::fromUtf8(f.readAll()).trimmed();
    const qsizetype at = text.indexOf(kMarker, 0, Qt::CaseInsensitive);
    // A marker at position 0 or 1 counts as not found, so the defaults stay. Whitespace is trimmed
    // off the text first, so the head is never empty when it is used.
    if (at >= 2) {
        t.head = text.left(at);
        t.tail = text.mid(at + kMarker.size());
    }
    return t;
}

QString SelectFileName(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only a dot in the file name itself splits off the extension; a dot in a folder name does
    // not. For example, "C:/web/site.htm" gives base "C:/web/site" and extension ".htm", so the
    // first candidate is "C:/web/site_000000.htm". A name without a dot gets the number at its
    // end.
    const qsizetype cut = dot < 0 ? fileName.size() : fileName.size() - (name.size() - dot);
    const QString base = fileName.left(cut), ext = fileName.mid(cut);
    // Numbers 000000 to 999999 are tried in order, and the first name not on disk is returned.
    // When all of them are taken, the error is thrown.
    for (int n = 0; n < 1000000; ++n) {
        const QString candidate = base + u'_' + QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    throw ZError(err::FileAlreadyExists, QStringLiteral("No free page name for ") + fileName,
        QStringLiteral("basExport.SelectFileName"));
}

QString groupedSize(double bytes)
{
    const QString digits = QString::number(std::abs(std::round(bytes)), 'f', 0);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits left after it. For
        // 1234567 (7 digits), commas go before positions 1 and 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

void MadeForExport::notePictures(const QString &imagesFolder, const QStringList &names)
{
    for (const QString &name : names) {
        const QString path = QDir(imagesFolder).filePath(name);
        // Only pictures absent before the export are noted, so a failed run never deletes pictures
        // an earlier export left there.
        if (!QFileInfo::exists(path))
            files << path;
    }
}

void MadeForExport::undo() const
{
    for (const QString &f : files)
        QFile::remove(f);
    // Folders are listed outermost first, so walking them in reverse removes the innermost first,
    // letting each parent become empty in turn.
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        QDir().rmdir(*it); // only when empty: whatever else is there stays
}

namespace
{
    // The folders on the way to path that are missing now, outermost first:
    // these the export makes.
    QStringList missingFolders(const QString &path)
    {
        QStringList missing;
        // Climbs from the full, cleaned path until it meets an existing folder. Prepending keeps
        // the outermost missing folder first. At the root the parent equals the path, which ends
        // the loop.
        for (QString p = QDir::cleanPath(QDir(path).absolutePath()); !QFileInfo::exists(p);) {
            missing.prepend(p);
            const QString up = QFileInfo(p).path();
            if (up == p)
                break;
            p = up;
        }
        return missing;
    }
} // namespace

MadeForExport makeFolders(const QString &folder)
{
    MadeForExport made;
    made.folders = missingFolders(folder);
    // The result of mkpath is not checked here.
    QDir().mkpath(folder);
    return made;
}

bool makeDestination(const QString &folder, MadeForExport *made)
{
    const QString images = QDir(folder).filePath(imagesFolderName());
    MadeForExport here;
    // The Images folder lies inside folder, so this list also holds folder itself and its parents
    // whenever they are missing.
    here.folders = missingFolders(images);
    QString why;
    // Both folders are created with all their parents, then checked for write access. The first
    // failure stops the loop, and its text is prefixed with the failing folder's path.
    for (const QString &dir : { folder, images }) {
        const QByteArray native = QFile::encodeName(dir);
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(native.toStdString()), ec);
        if (ec) {
            why = QString::fromLocal8Bit(ec.message());
        } else if (::access(native.constData(), W_OK) != 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
        }
        if (!why.isEmpty()) {
            why = dir + QStringLiteral(": ") + why;
            break;
        }
    }
    if (why.isEmpty()) {
        if (made)
            made->folders << here.folders;
        return true;
    }
    // Removes only the folders this call created that are still empty.
    here.undo();
    // The system's reason on a line of its own, so the user knows what to mend.
    basMsgBox::uMsgBox(QStringLiteral("Invalid Destination Path or Path Does Not Exist!!\r\n") + why, OkOnly, 14);
    return false;
}

bool ExportToHtml(const HtmlExportJob &job, IExportProgress &progress)
{
    const QString folder = QFileInfo(job.fileName).absolutePath();
    MadeForExport made;
    if (!makeDestination(folder, &made))
        return false;
    LineWriter index(progress);
    LineWriter page(progress);
    // Medium pages of this run: new names beside the earlier site's pages,
    // removed again when the run fails, so the earlier site stays whole.
    QStringList newPages;
    try {
        // Noted before the pictures are written, while "not there yet" still means "new in this
        // run".
        made.notePictures(QDir(folder).filePath(imagesFolderName()), htmlImageNames());
        writeHtmlImages(QDir(folder).filePath(imagesFolderName()), job.fileName);
        const HtmlTemplate mainT = readHtmlTemplate(programTemplate(job.pageTemplate, &HxmTemplatePath));
        const HtmlTemplate mediumT = readHtmlTemplate(programTemplate(job.mediumTemplate, &HymTemplatePath));
        index.open(job.fileName);
        index.line(mainT.head);
        classData data;
        HtmlWriter writer(job, progress, data);
        for (const int32_t id : job.cdIds) {
            progress.progressNext();
            classCd &cd = data.GetCdGoto(id);
            // Ids missing from the catalogue are skipped, after their progress step.
            if (cd.GetCdId() != id)
                continue;
            if (job.singlePage) {
                writer.medium(id, index);
                index.line(u"<br>");
                index.line(u"<br>");
                index.line(u"<br>");
                continue;
            }
            // Chosen by what is on disk now. Each page is written and closed before the next
            // medium picks its name.
            const QString pageName = SelectFileName(job.fileName);
            const QString shortName = QFileInfo(pageName).fileName();
            index.line("<a href='"_L1 + hrefOf(shortName) + "'><font name='"_L1 + Escape::html(job.fontName)
                + "' size=4>"_L1 + Escape::html(cd.GetCdName(false)) + "</font></a><br>"_L1);
            page.open(pageName);
            page.line(mediumT.head);
            writer.medium(id, page);
            page.line(mediumT.tail);
            page.close();
            newPages << pageName;
        }
        progress.mainStatus(QString());
        index.line(mainT.tail);
        index.close();
        return true;
    } catch (...) {
        const ZError e = currentError();
        if (e.number() != err::ExportCancelled)
            basError::HandleError(e, QStringLiteral("basExport.ExportToHtml"), LogOnly, QString());
        page.abandon();
        index.abandon();
        for (const QString &p : std::as_const(newPages))
            QFile::remove(p);
        made.undo();
        throw e;
    }
}

} // namespace zz::exp
