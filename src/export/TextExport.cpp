/*
 * Writes chosen media of the catalogue as CSV rows or as an XML document with a stylesheet beside
 * it. ExportToText opens a classData and walks each chosen medium, its directories and each
 * directory's files in order. It hands each to one RecordWriter, which writes C, D and F rows for
 * CSV or nested Cd, Directory and File elements for XML through a single LineWriter. For XML the
 * stylesheet template is read whole before anything is written, made as a file only after the
 * document's closing tag, and committed only after the document is. Any failure abandons both
 * files and throws the error on.
 */
#include "export/TextExport.h"

#include "export/Escape.h"
#include "export/ExportText.h"
#include "export/LineWriter.h"
#include "shellbase/ShellGlobals.h"
#include "platform/OleTypes.h"
#include "platform/ShownText.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "store/ExtraParts.h"
#include "store/StoreErrors.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::exp
{

namespace
{

    using namespace Qt::StringLiterals;

    // One row or element per record; the walk is the same for both formats.
    class RecordWriter
    {
    public:
        // m_type picks the format; a type that is neither ExportCsv nor ExportXml writes no
        // records.
        RecordWriter(LineWriter &w, int32_t type)
            : m_w(w)
            , m_type(type)
        {
        }

        // The CSV row is built with put(), so it runs the cancel test itself; the XML branch opens
        // <Cd> and cdEnd() closes it, after its directories. Only the XML branch writes the
        // medium's extras.
        void cd(const classCd &cd)
        {
            const QString name = cd.GetCdName(false);
            const QString extra = cd.GetCdExtra();
            if (m_type == ExportCsv) {
                m_w.check();
                m_w.put("C,"_L1);
                m_w.put(Escape::csvField(name));
                comma(generalDateText(cd.GetCdLastScanned()));
                comma(numberText(cd.GetCdtotalSize()));
                comma(numberText(cd.GetCdFreeSpace()));
                comma(QString::number(cd.GetCdNumOfSubdirs()));
                comma(QString::number(cd.GetCdNumOfFiles()));
                comma(QString::number(cd.GetCdMediaType()));
                comma(Escape::csvField(cd.GetCdNotes()));
                m_w.endLine();
            } else if (m_type == ExportXml) {
                m_w.line(u"<Cd>");
                element(2, "Name"_L1, Escape::xml(name));
                element(2, "LastScannedDate"_L1, generalDateText(cd.GetCdLastScanned()));
                element(2, "TotalSize"_L1, numberText(cd.GetCdtotalSize()));
                element(2, "FreeSpace"_L1, numberText(cd.GetCdFreeSpace()));
                element(2, "CountOfDirs"_L1, QString::number(cd.GetCdNumOfSubdirs()));
                element(2, "CountOfFiles"_L1, QString::number(cd.GetCdNumOfFiles()));
                element(2, "MediaType"_L1, QString::number(cd.GetCdMediaType()));
                element(2, "Notes"_L1, Escape::xml(cd.GetCdNotes()));
                extras(2, extra);
            }
        }
        void cdEnd()
        {
            if (m_type == ExportXml)
                m_w.line(u"</Cd>");
        }

        // The directory's row, its full name where it lies on the system;
        // also takes that name as its files show it.
        void dir(const classDir &d, const MediumPlace &place, const QString &storedFull)
        {
            // The name goes through writtenName and the full name through place.written, so files
            // take the same form.
            const QString name = writtenName(d.GetDirName());
            const QString full = place.written(storedFull);
            // A file's full name is the directory's joined with "/".
            m_fullPrefix = full;
            // "/media/d" becomes "/media/d/", while "/" stays "/".
            if (!m_fullPrefix.endsWith(u'/'))
                m_fullPrefix += u'/';
            // What every file row of the directory writes of the prefix, made once.
            m_prefixNeedsQuotes = Escape::csvNeedsQuotes(m_fullPrefix);
            // Escaped once per directory: sized for the worst case, then truncated to what xmlTo
            // wrote.
            if (m_type == ExportXml) {
                m_prefixXml.resize(m_fullPrefix.size() * Escape::kXmlMaxPerUnit);
                m_prefixXml.truncate(
                    Escape::xmlTo(m_prefixXml.data(), m_fullPrefix) - m_prefixXml.constData());
            }
            if (m_type == ExportCsv) {
                m_w.check();
                m_w.put("D,"_L1);
                m_w.put(Escape::csvField(name));
                m_w.put(","_L1);
                m_w.put(Escape::csvField(full));
                comma(generalDateText(d.GetDirDate()));
                comma(QString::number(d.GetDirAttr()));
                comma(numberText(d.GetDirSize()));
                comma(QString::number(d.GetDirCountOfDirs()));
                comma(QString::number(d.GetDirCountOfFiles()));
                comma(QString::number(d.GetDirCountOfFilesDirect()));
                comma(Escape::csvField(d.GetDirNotes()));
                m_w.endLine();
            } else if (m_type == ExportXml) {
                m_w.line(u"  <Directory>");
                element(4, "Name"_L1, Escape::xml(name));
                element(4, "FullName"_L1, Escape::xml(full));
                element(4, "Date"_L1, generalDateText(d.GetDirDate()));
                element(4, "Attr"_L1, QString::number(d.GetDirAttr()));
                // XML writes the size's absolute value; the CSV row above writes it as stored.
                element(4, "Size"_L1, numberText(std::abs(d.GetDirSize())));
                element(4, "CountOfDirs"_L1, QString::number(d.GetDirCountOfDirs()));
                element(4, "CountOfFiles"_L1, QString::number(d.GetDirCountOfFiles()));
                element(4, "CountOfFilesDirect"_L1, QString::number(d.GetDirCountOfFilesDirect()));
                element(4, "Notes"_L1, Escape::xml(d.GetDirNotes()));
                extras(4, d.GetDirExtra());
            }
        }
        void dirEnd()
        {
            if (m_type == ExportXml)
                m_w.line(u"  </Directory>");
        }

        void file(const ClassFile &f)
        {
            // The hot row of big exports: a name written as stored is used
            // as a view into the cursor.
            const QStringView stored = f.fileNameView();
            QString written;
            const QStringView name
                = writesAsStored(stored) ? stored : QStringView(written = writtenName(stored.toString()));
            if (m_type == ExportCsv) {
                m_w.check();
                m_w.put("F,"_L1);
                // A name that needs quotes is quoted on its own, and its full name is then built
                // and quoted whole.
                const bool quoteName = Escape::csvNeedsQuotes(name);
                if (quoteName)
                    m_w.put(Escape::csvField(name));
                else
                    m_w.put(name);
                m_w.put(","_L1);
                // Otherwise prefix and name go out raw, with no joined string. E.g. "a,b.txt" in
                // "/m/d/" gives "a,b.txt" and "/m/d/a,b.txt", each quoted.
                if (quoteName || m_prefixNeedsQuotes) {
                    m_w.put(Escape::csvField(fullName(name)));
                } else {
                    m_w.put(m_fullPrefix);
                    m_w.put(name);
                }
                m_w.put(","_L1);
                date(f.GetFileDate());
                m_w.put(","_L1);
                m_w.putInteger(f.GetFileAttr());
                m_w.put(","_L1);
                number(f.GetFileSize());
                const QString notes = f.GetFileNotes();
                m_w.put(","_L1);
                // Empty notes leave the last field empty.
                if (!notes.isEmpty())
                    m_w.put(Escape::csvField(notes));
                m_w.endLine();
            } else if (m_type == ExportXml) {
                m_w.line(u"    <File>");
                // Written field by field into the line: no string per field.
                start(6, "Name"_L1);
                m_w.putXml(name);
                end("Name"_L1);
                start(6, "FullName"_L1);
                // The prefix is already escaped bytes, so it is copied with no second escape.
                m_w.putUtf8(m_prefixXml);
                m_w.putXml(name);
                end("FullName"_L1);
                start(6, "Date"_L1);
                date(f.GetFileDate());
                end("Date"_L1);
                start(6, "Attr"_L1);
                m_w.putInteger(f.GetFileAttr());
                end("Attr"_L1);
                start(6, "Size"_L1);
                number(f.GetFileSize());
                end("Size"_L1);
                start(6, "Notes"_L1);
                m_w.putXml(f.GetFileNotes());
                end("Notes"_L1);
                extras(6, f.GetFileExtra());
                m_w.line(u"    </File>");
            }
        }

    private:
        void comma(const QString &field)
        {
            m_w.put(","_L1);
            m_w.put(field);
        }
        // value must already be escaped where the format needs it; it is put as given.
        void element(int indent, QLatin1StringView tag, const QString &value)
        {
            start(indent, tag);
            m_w.put(value);
            end(tag);
        }
        // An element's line in two halves, its value put between them.
        void start(int indent, QLatin1StringView tag)
        {
            // Six blanks; first(indent) takes the 2, 4 or 6 each level uses.
            static const QLatin1StringView blanks("      ");
            // Each element line runs the cancel test, since it is built with put().
            m_w.check();
            m_w.put(blanks.first(indent));
            m_w.put("<"_L1);
            m_w.put(tag);
            m_w.put(">"_L1);
        }
        void end(QLatin1StringView tag)
        {
            m_w.put("</"_L1);
            m_w.put(tag);
            m_w.put(">"_L1);
            m_w.endLine();
        }
        // generalDateText and numberText, written without a string between.
        void date(double ole)
        {
            char16_t text[32];
            // A negative count means the characters were not made here, and the string form is
            // used instead.
            const qsizetype n = generalDateChars(ole, text);
            if (n >= 0)
                m_w.put(QStringView(text, n));
            else
                m_w.put(generalDateText(ole));
        }
        void number(double value)
        {
            // Whole values go out as integers: 1024.0 writes "1024"; 1.5 goes through numberText.
            if (isWholeNumber(value))
                m_w.putInteger(qint64(value));
            else
                m_w.put(numberText(value));
        }
        void extras(int indent, const QString &extra)
        {
            static const QLatin1StringView tags[] = { "Extra1"_L1, "Extra2"_L1, "Extra3"_L1, "Extra4"_L1 };
            // Four Extra elements are always written, from parts 13 to 16 of extra; an empty extra
            // gives four empty ones.
            for (int i = 0; i < 4; ++i)
                element(indent, tags[i],
                    extra.isEmpty() ? QString() : Escape::xml(basCommon::GetExtraPart(extra, 13 + i)));
        }

        QString fullName(QStringView name) const
        {
            QString full = m_fullPrefix;
            full += name;
            return full;
        }

        LineWriter &m_w;
        int32_t m_type;
        QString m_fullPrefix; // the current directory's written full name and "/"
        bool m_prefixNeedsQuotes = false;
        QByteArray m_prefixXml; // m_fullPrefix escaped for XML
    };

    // The stylesheet template's bytes, read before anything is written, so
    // a template that cannot be read fails the export at once, leaving
    // nothing behind. The template is a file installed with the program: one
    // missing or unreadable is a refusal naming it, never an error to send.
    QByteArray readStylesheetTemplate(const QString &templatePath)
    {
        // The source every refusal here names.
        const QString source = QStringLiteral("frmExport.ExportToText.read");
        const QString shown = QStringLiteral("The stylesheet template %1 installed with Zozivo").arg(templatePath);
        // Never waiting on what is no plain file there (a FIFO).
        const int fd = ::open(QFile::encodeName(templatePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        // A failed open is a file refusal naming the template, with its errno.
        if (fd < 0)
            store::throwFileError(errno, source, templatePath, shown);
        QByteArray bytes;
        int why = 0;
        struct stat st {
        };
        // Only a regular file is read: a directory is EISDIR, anything else ENXIO.
        if (::fstat(fd, &st) != 0)
            why = errno;
        else if (S_ISDIR(st.st_mode))
            why = EISDIR;
        else if (!S_ISREG(st.st_mode))
            why = ENXIO;
        char chunk[1 << 16];
        // The loop reads 64 KiB chunks until end of file (n == 0); EINTR retries, any other error
        // ends it with why set.
        while (why == 0) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                why = errno;
            if (n <= 0)
                break;
            bytes.append(chunk, qsizetype(n));
        }
        ::close(fd);
        // A template that is not a plain file is refused with its own words rather than an errno
        // text.
        if (why == ENXIO)
            store::throwRefused(store::Refused::FileCall, err::PathFileAccess,
                { templatePath, QStringLiteral("it is not a plain file"), QStringLiteral("read"), shown }, source);
        if (why != 0)
            store::throwFileError(why, source, templatePath, shown);
        return bytes;
    }

} // namespace

QString stylesheetTemplatePath()
{
    // The installed template, used when a job names none.
    return XslTemplatePath();
}

void ExportToText(const TextExportJob &job, IExportProgress &progress)
{
    LineWriter w(progress);
    // The fresh copy of the template beside an XML document: made whole
    // while the document is written, put in place only once the document
    // is, so a failed export leaves an earlier (perhaps edited) stylesheet
    // as it was.
    std::unique_ptr<IOutputFile> stylesheet;
    // The stylesheet always goes in job.folder under a fixed name, which the document's
    // xml-stylesheet line refers to.
    const QString stylesheetPath = QDir(job.folder).filePath(QStringLiteral("Zozivo.xsl"));
    // A refusal of the stylesheet names the document first, the file the
    // user chose, then the stylesheet beside it.
    std::optional<store::ShownAs> stylesheetShown;
    // Only an XML export has a stylesheet to name.
    if (job.type == ExportXml)
        stylesheetShown.emplace(stylesheetPath, besideExport(job.fileName, stylesheetPath));
    try {
        QByteArray xsl;
        // Read before the document is opened, so a failed read leaves no file.
        if (job.type == ExportXml)
            xsl = readStylesheetTemplate(
                job.stylesheetTemplate.isEmpty() ? stylesheetTemplatePath() : job.stylesheetTemplate);
        w.open(job.fileName);
        if (job.type == ExportXml) {
            w.line(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
            w.line(u"<?xml-stylesheet type=\"text/xsl\" href=\"Zozivo.xsl\"?>");
            // An extractDate of 0 takes the time of the run.
            const double now = job.extractDate != 0 ? job.extractDate : oleNow();
            w.line(QStringLiteral("<Zozivo ExtractDate=\"%1\" Version=\"%2\">")
                       .arg(generalDateText(now), programVersion()));
        }
        {
            // The block ends the catalogue walk before the closing tag and the commits.
            classData data;
            RecordWriter out(w, job.type);
            for (const int32_t id : job.cdIds) {
                classCd &cd = data.GetCdGoto(id);
                // An id the catalogue does not have leaves the cursor on another medium, which is
                // skipped.
                if (cd.GetCdId() != id)
                    continue;
                out.cd(cd);
                const QString cdName = cd.GetCdName(false);
                progress.dialogStatus(QStringLiteral("Exporting : ") + cdName);
                progress.labelCd(cdName);
                const QString basePath = cd.GetCdBasepath();
                MediumPlace place;
                bool first = true;
                for (classDir *d = &cd.GetDirFirst(); !cd.GetDirEof(); d = &cd.GetDirNext()) {
                    progress.labelFile(shownName(d->GetDirName()));
                    const QString full = d->GetDirFullName(false);
                    // The chain starts with the medium's first directory.
                    if (std::exchange(first, false))
                        place = MediumPlace(basePath, full);
                    // exchange returns the old flag, so only the medium's first directory sets
                    // place, and every later one is written against it.
                    out.dir(*d, place, full);
                    for (ClassFile *f = &d->GetFileFirst(); !d->GetFileEof(); f = &d->GetFileNext()) {
                        out.file(*f);
                        // The progress moves on once per file written.
                        progress.progressNext();
                    }
                    out.dirEnd();
                }
                out.cdEnd();
            }
        }
        if (job.type == ExportXml) {
            w.line(u"</Zozivo>");
            // The stylesheet is made only once the document is complete, and its bytes are all
            // written before either commit.
            stylesheet = outputFiles().create(stylesheetPath);
            stylesheet->write(xsl.constData(), xsl.size());
        }
        // The document is committed first; the stylesheet is nulled before its commit, so a
        // throwing commit leaves the catch nothing to drop.
        w.close();
        if (stylesheet)
            std::exchange(stylesheet, nullptr)->commit();
    } catch (...) {
        const ZError e = currentError();
        if (e.number() != err::ExportCancelled)
            basError::HandleError(e, QStringLiteral("frmExport.ExportToText"), LogOnly, QString());
        // Both uncommitted files are dropped, leaving the targets, an earlier stylesheet included,
        // as they were.
        w.abandon();
        stylesheet.reset();
        throw e;
    }
}

} // namespace zz::exp
