#include "export/ExcelExport.h"

#include "export/WorkTree.h"
#include "export/LineWriter.h"
#include "export/XmlCheck.h"
#include "platform/OleTypes.h"
#include "platform/ShownText.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "shellbase/basCommonText.h"
#include "store/ExtraParts.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace zz::exp
{

namespace
{

    using namespace Qt::StringLiterals;

    // Extra-part indexes written here.
    constexpr int32_t epAlbumTime = 5, epArtist = 3, epCategory = 4, epYear = 6, epTrackLength = 2;

    struct KindFont {
        bool bold;
        uint32_t bgr; // as stored: red in the low byte
        double size;
    };
    const KindFont kKinds[] = {
        { false, 0, 0 }, // 0: none
        { true, 0, 11 }, // 1 data CD
        { true, 16711935, 11 }, // 2 folder
        { true, 65280, 11 }, // 3 audio CD
        { true, 255, 10 }, // 4 directory
        { false, 16711680, 8 }, // 5 file
        { false, 13404296, 8 }, // 6 track
    };

    uint32_t rgbOf(uint32_t bgr)
    {
        return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    }

    [[noreturn]] void tooManyRows(const QString &sheet)
    {
        throw ZError(6, QStringLiteral("The sheet \"%1\" would need more than 1,048,576 rows").arg(sheet),
            QStringLiteral("basExportExcel"));
    }

} // namespace

// --- the model --------------------------------------------------------------

XlsRow &XlsSheet::rowAt(int32_t row)
{
    if (row < 1 || row > kExcelMaxRows)
        tooManyRows(m_name);
    if (m_rows.empty() || m_rows.back().row < row) {
        m_rows.push_back(XlsRow { row, KindNone, 0, {} });
        return m_rows.back();
    }
    auto it = std::lower_bound(
        m_rows.begin(), m_rows.end(), row, [](const XlsRow &r, int32_t v) { return r.row < v; });
    if (it == m_rows.end() || it->row != row)
        it = m_rows.insert(it, XlsRow { row, KindNone, 0, {} });
    return *it;
}

XlsCell &XlsSheet::cellAt(int32_t row, int32_t col)
{
    XlsRow &r = rowAt(row);
    for (XlsCell &c : r.cells)
        if (c.col == col)
            return c;
    auto it = std::lower_bound(
        r.cells.begin(), r.cells.end(), col, [](const XlsCell &c, int32_t v) { return c.col < v; });
    it = r.cells.insert(it, XlsCell {});
    it->col = col;
    return *it;
}

void XlsSheet::setText(int32_t row, int32_t col, const QString &text)
{
    XlsCell &c = cellAt(row, col);
    const QByteArray u = text.toUtf8();
    c.type = XlsCell::Text;
    c.textAt = uint32_t(m_texts.size());
    c.textLen = uint32_t(u.size());
    m_texts += u;
}

void XlsSheet::setNotes(int32_t row, int32_t col, const QString &text)
{
    // Spreadsheets break lines in a cell with LF alone; the catalogue's
    // notes keep CR LF.
    setText(row, col,
        text.contains(u'\r') ? QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) : text);
}

void XlsSheet::setDate(int32_t row, int32_t col, double oleDate)
{
    XlsCell &c = cellAt(row, col);
    c.type = XlsCell::Date;
    c.number = oleDate;
}

void XlsSheet::setInt(int32_t row, int32_t col, int32_t value)
{
    XlsCell &c = cellAt(row, col);
    c.type = XlsCell::Int;
    c.number = value;
}

void XlsSheet::format(int32_t row, int32_t col, int8_t kind)
{
    if (kind < 1 || kind > 6)
        return; // any other kind changes nothing
    XlsRow &r = rowAt(row);
    r.kind = kind;
    r.formatColumn = col;
}

void XlsSheet::title(int32_t row)
{
    XlsRow &r = rowAt(row);
    r.kind = KindTitle;
    r.formatColumn = 2 - 7;
}

QString XlsSheet::text(const XlsCell &c) const
{
    return c.type == XlsCell::Text ? QString::fromUtf8(m_texts.constData() + c.textAt, c.textLen) : QString();
}

QString XlsSheet::valueText(const XlsCell &c) const
{
    switch (c.type) {
    case XlsCell::Text:
        return text(c);
    case XlsCell::Int:
        return QString::number(int64_t(c.number));
    case XlsCell::Date:
        return QString::number(c.number, 'g', 15);
    }
    return {};
}

void XlsSheet::autoFit(int32_t lastRow, int32_t lastCol)
{
    if (int32_t(m_widths.size()) < lastCol)
        m_widths.resize(size_t(lastCol), 0);
    for (const XlsRow &r : m_rows) {
        if (r.row > lastRow)
            break;
        for (const XlsCell &c : r.cells) {
            if (c.col > lastCol)
                continue;
            const double chars = c.type == XlsCell::Date ? 19 : valueText(c).size();
            const double scale = r.kind == KindTitle ? 1.4 : 1.0;
            m_widths[size_t(c.col - 1)]
                = std::max(m_widths[size_t(c.col - 1)], std::min(chars * scale + 2, 120.0));
        }
    }
}

std::vector<std::vector<QString>> XlsSheet::table() const
{
    std::vector<std::vector<QString>> t;
    for (const XlsRow &r : m_rows) {
        if (int32_t(t.size()) < r.row)
            t.resize(size_t(r.row));
        auto &line = t[size_t(r.row - 1)];
        for (const XlsCell &c : r.cells) {
            if (int32_t(line.size()) < c.col)
                line.resize(size_t(c.col));
            line[size_t(c.col - 1)] = valueText(c);
        }
    }
    return t;
}

namespace
{
    // The second a spreadsheet shows for a serial as the workbook prints it:
    // it reads the text as a 64-bit double and cuts the time of day to the
    // second once rounded, LibreOffice to the nanosecond near 1970 and more
    // coarsely further from it (it shows 15:35:54.9999999 as 15:35:54). A
    // serial shown right at the finest rounding is shown right at any.
    int64_t shownSecond(const char *text)
    {
        const double serial = std::strtod(text, nullptr);
        const double day = std::floor(serial);
        const double ns = std::round((serial - day) * 86400.0 * 1e9);
        return int64_t(day) * 86400 + int64_t(ns) / 1000000000;
    }
} // namespace

double wholeSecondSerial(double ole)
{
    OleDateParts parts;
    if (std::fabs(ole) > 3e6 || !splitOleDate(ole, parts))
        return ole; // no date: written as stored
    // The second as the date text takes it; before 1899-12-30 the serial
    // counts on with the time, as spreadsheets count (-0.75 is 1899-12-29
    // 06:00), where the stored date counts the day back.
    const int64_t second = parts.day * 86400 + parts.ms / 1000;
    double v = double(second) / 86400.0;
    // The nearest double may lie below the second, or print below it in 16
    // digits; a few steps up bring both to it (each step is under a
    // microsecond).
    for (int i = 0; i < 64; ++i) {
        // v * 86400 exactly, as p + e, against the whole seconds.
        const double p = v * 86400.0;
        const double e = std::fma(v, 86400.0, -p);
        char text[40];
        std::snprintf(text, sizeof text, "%.16G", v);
        if ((p - double(second)) + e >= 0 && shownSecond(text) >= second)
            break;
        v = std::nextafter(v, HUGE_VAL);
    }
    return v;
}

// --- addresses and names ----------------------------------------------------

QString excelCol(int32_t n)
{
    QString s;
    while (n > 0) {
        const int32_t r = (n - 1) % 26;
        s.prepend(QChar(u'A' + r));
        n = (n - 1) / 26;
    }
    return s;
}

QString excelCell(int32_t row, int32_t col)
{
    return excelCol(col) + QString::number(row);
}

QString excelRange(int32_t r1, int32_t c1, int32_t r2, int32_t c2)
{
    return excelCell(r1, c1) + u':' + excelCell(r2, c2);
}

QString CleanSheetName(const QString &text)
{
    QString s = text.trimmed().left(30);
    for (QChar &ch : s) {
        const char16_t u = ch.unicode();
        if (u < 32 || u > 126 || QStringView(u"/\\?*[]:").contains(ch))
            ch = u'_';
    }
    if (s.startsWith(u'\''))
        s[0] = u'_';
    if (s.endsWith(u'\''))
        s[s.size() - 1] = u'_';
    if (s.isEmpty())
        s = QStringLiteral("_");
    return s;
}

// --- building ---------------------------------------------------------------

namespace
{

    class Builder
    {
    public:
        Builder(classData &data, IExportProgress &progress)
            : m_data(data)
            , m_progress(progress)
        {
        }

        void indexPage(XlsSheet &sheet, const std::vector<int32_t> &ids, bool oneSheet)
        {
            sheet.setName(u"Index"_s);
            int32_t r = 3;
            sheet.setText(3, 2, u"Legends and Output Format"_s);
            sheet.title(3);
            auto row = [&](int32_t at, std::initializer_list<const char *> texts, int8_t kind, int32_t col) {
                int32_t c = 2;
                for (const char *t : texts)
                    sheet.setText(at, c++, QString::fromLatin1(t));
                sheet.format(at, col, kind);
            };
            if (oneSheet) {
                r = 4;
                row(4, { "CD name", "Directory", "File", "File Size", "File Date", "File Notes" }, 1, 7);
            } else {
                row(4,
                    { "CD name", "notes", "category", "total size", "free space", "last scanned",
                        "num of files", "num of dirs" },
                    1, 9);
                row(5, { "Audio CD", "notes", "category", "time", "artist", "type", "year", "" }, 3, 9);
                row(6,
                    { "HD folder name", "notes", "category", "total size", "free space", "last scanned",
                        "num of files", "num of dirs" },
                    2, 9);
                row(7,
                    { "dir name", "size", "notes", "date", "num of subdirs", "total num of files",
                        "direct num of files" },
                    4, 9);
                row(8, { "file name", "size", "date", "notes", "full name" }, 5, 9);
                row(9, { "track name", "track length", "notes", "full name" }, 6, 6);
                r = 9;
            }
            sheet.autoFit(r, 15);
            r += 3;
            sheet.setText(r, 2, u"CD or Folders Index"_s);
            sheet.title(r);
            for (size_t i = 0; i < ids.size(); ++i) {
                ++r;
                const CdTransfer t = basClasses::recCdGet(m_data, ids[i]);
                sheet.setText(r, 2, QString::number(i) + u'-' + t.Name);
            }
        }

        // The header row of a medium from column A.
        void header(XlsSheet &sheet, int32_t row, classCd &cd, int32_t type)
        {
            const QString extra = cd.GetCdExtra();
            sheet.setText(row, 1, cd.GetCdName(false));
            sheet.setNotes(row, 2, cd.GetCdNotes());
            sheet.setText(row, 3, basClasses::GetCatName(cd.GetCdCategory()));
            if (type == 105) {
                sheet.setText(row, 4, basCommon::GetExtraPart(extra, epAlbumTime));
                sheet.setText(row, 5, basCommon::GetExtraPart(extra, epArtist));
                sheet.setText(row, 6, basCommon::GetExtraPart(extra, epCategory));
                sheet.setText(row, 7, basCommon::GetExtraPart(extra, epYear));
            } else {
                sheet.setText(row, 4, basCommon::formatSize(cd.GetCdtotalSize()));
                sheet.setText(row, 5, basCommon::formatSize(cd.GetCdFreeSpace()));
                sheet.setDate(row, 6, cd.GetCdLastScanned());
                sheet.setInt(row, 7, cd.GetCdNumOfFiles());
                sheet.setInt(row, 8, cd.GetCdNumOfSubdirs());
            }
            extras(sheet, row, 9, extra);
            sheet.format(row, 12, type == 5 ? 1 : type == 105 ? 3 : 2);
        }

        // DrawChildXls (layout 1), DrawChildXls2 (2) and DrawChildXls3 (3).
        void drawChild(const WorkTree &tree, int32_t index, XlsSheet &sheet, int32_t &row, int32_t c,
            int32_t type, int layout)
        {
            cancelTest(m_progress);
            const WorkNode &node = tree.nodes[size_t(index)];
            // A medium without a directory record has nothing below its header.
            // Its node has no directory, or one left over from the medium
            // before (a cursor on an empty chain keeps its last record):
            // writing that would repeat the other medium's rows.
            if (node.tag <= 0)
                return;
            classDir &dir = m_data.GetCdGoto(0).GetDirGoto(node.tag);
            if (dir.GetDirCdId() != m_cdId)
                return;
            const QString dirFull = dir.GetDirFullName(false);
            // The progress window shows a line break as its mark; the
            // cells hold the real names.
            const QString dirWritten = m_place.written(dirFull);
            if (!(index == 0 && (type == 105 || type == 5))) {
                m_progress.labelFile(m_place.shown(dirFull));
                m_progress.progressNext();
                if (layout != 3) {
                    const QString extra = dir.GetDirExtra();
                    sheet.setText(row, c, layout == 1 ? writtenName(dir.GetDirName()) : dirWritten);
                    sheet.setText(row, c + 1, basCommon::formatSize(dir.GetDirSize()));
                    sheet.setNotes(row, c + 2, dir.GetDirNotes());
                    sheet.setDate(row, c + 3, dir.GetDirDate());
                    sheet.setInt(row, c + 4, dir.GetDirCountOfDirs());
                    sheet.setInt(row, c + 5, dir.GetDirCountOfFiles());
                    sheet.setInt(row, c + 6, dir.GetDirCountOfFilesDirect());
                    extras(sheet, row, c + 7, extra);
                    sheet.format(row, layout == 1 ? c + 11 : c + 10, 4);
                    ++row;
                }
            }
            drawChildren(tree, node, sheet, row, layout == 1 ? c + 1 : c, type, layout);
            const QString folder = layout == 3 && type != 105 ? dirWritten : QString();
            // A file's full name: its directory's, "/", then the name as it
            // is, a "\" inside it kept.
            QString filePrefix = dirWritten;
            if (!filePrefix.endsWith(u'/'))
                filePrefix += u'/';
            classDir &d = m_data.GetCdGoto(0).GetDirGoto(node.tag);
            for (ClassFile *f = &d.GetFileFirst(); !d.GetFileEof(); f = &d.GetFileNext()) {
                const QString name = writtenName(f->GetFileName());
                m_progress.labelFile(shownName(f->GetFileName()));
                m_progress.progressNext();
                cancelTest(m_progress);
                const QString extra = f->GetFileExtra();
                const QString full = filePrefix + name;
                if (layout == 3) {
                    sheet.setText(row, 1, m_cdName);
                    if (type == 105) {
                        sheet.setText(row, 2, name);
                        sheet.setText(row, 3, basCommon::GetExtraPart(extra, epTrackLength));
                        sheet.setNotes(row, 4, f->GetFileNotes());
                        extras(sheet, row, 7, extra);
                        sheet.format(row, 10, 6);
                    } else {
                        sheet.setText(row, 2, folder);
                        sheet.setText(row, 3, name);
                        sheet.setText(row, 4, basCommon::formatSize(f->GetFileSize()));
                        sheet.setDate(row, 5, f->GetFileDate());
                        sheet.setNotes(row, 6, f->GetFileNotes());
                        extras(sheet, row, 7, extra);
                        sheet.format(row, type == 5 ? 6 : 10, 5);
                    }
                } else if (type == 105) {
                    sheet.setText(row, c, name);
                    sheet.setText(row, c + 1, basCommon::GetExtraPart(extra, epTrackLength));
                    sheet.setNotes(row, c + 2, f->GetFileNotes());
                    sheet.setText(row, c + 3, full);
                    extras(sheet, row, c + 5, extra);
                    sheet.format(row, c + 8, 6);
                } else {
                    const int32_t at = layout == 1 ? c + 1 : c;
                    sheet.setText(row, at, layout == 1 ? name : full);
                    sheet.setText(row, at + 1, basCommon::formatSize(f->GetFileSize()));
                    sheet.setDate(row, at + 2, f->GetFileDate());
                    sheet.setNotes(row, at + 3, f->GetFileNotes());
                    sheet.setText(row, at + 4, full);
                    if (type == 5 || layout == 2) {
                        extras(sheet, row, at + 5, extra);
                        sheet.format(row, at + 8, 5);
                    } else {
                        sheet.format(row, at + 7, 5);
                    }
                }
                ++row;
            }
        }

        // The children of a node in the tree's order. The views' tree shows a
        // scanned folder's root directory once more as a node below the
        // medium: that node is the same directory, so its children are walked
        // in its place and its row and files are not written twice.
        void drawChildren(const WorkTree &tree, const WorkNode &node, XlsSheet &sheet, int32_t &row, int32_t c,
            int32_t type, int layout)
        {
            for (const int32_t child : node.children) {
                const WorkNode &n = tree.nodes[size_t(child)];
                if (n.tag == node.tag)
                    drawChildren(tree, n, sheet, row, c, type, layout);
                else
                    drawChild(tree, child, sheet, row, c, type, layout);
            }
        }

        void medium(XlsSheet &sheet, int32_t cdId, int32_t &row, int layout)
        {
            classCd &cd = m_data.GetCdGoto(cdId);
            m_cdId = cdId;
            m_cdName = cd.GetCdName(false);
            const int32_t type = cd.GetCdTypeExt();
            const QString base = cd.GetCdBasepath();
            m_progress.dialogStatus(u"Loading CD"_s);
            const WorkTree tree = workTreeLoader().load(m_data, cdId);
            // The tree's root is the medium's first directory.
            QString first;
            if (!tree.nodes.empty() && tree.root().tag > 0
                && m_data.GetCdGoto(0).GetDirGoto(tree.root().tag).GetDirCdId() == cdId)
                first = m_data.GetCdGoto(0).GetDirGoto(tree.root().tag).GetDirFullName(false);
            m_place = MediumPlace(base, first);
            m_progress.dialogStatus(QString()); // the text before "Loading CD"
            m_progress.mainStatus("Exporting : "_L1 + m_cdName);
            header(sheet, row, cd, type);
            ++row; // the header keeps its own row in every layout
            m_progress.labelCd(m_cdName);
            drawChild(tree, 0, sheet, row, layout == 3 ? 1 : 2, type, layout);
        }

    private:
        static void extras(XlsSheet &sheet, int32_t row, int32_t col, const QString &extra)
        {
            for (int32_t i = 0; i < 4; ++i) {
                const QString v = basCommon::GetExtraPart(extra, 13 + i);
                if (!v.isEmpty())
                    sheet.setText(row, col + i, v);
            }
        }

        classData &m_data;
        IExportProgress &m_progress;
        int32_t m_cdId = 0;
        QString m_cdName;
        MediumPlace m_place; // where the medium's stored paths lie
    };

} // namespace

XlsWorkbook buildWorkbook(classData &data, const std::vector<int32_t> &cdIds, int16_t layout, bool oneSheet,
    IExportProgress &progress)
{
    XlsWorkbook book;
    book.fontName = zz::UiFontName.isEmpty() ? QStringLiteral("Arial") : zz::UiFontName;
    Builder b(data, progress);
    book.sheets.emplace_back();
    b.indexPage(book.sheets.back(), cdIds, oneSheet);
    if (oneSheet) {
        book.sheets.emplace_back(u"Sheet2"_s);
        int32_t row = 1;
        for (const int32_t id : cdIds)
            b.medium(book.sheets.back(), id, row, 3);
        return book;
    }
    for (size_t i = 0; i < cdIds.size(); ++i) {
        const CdTransfer t = basClasses::recCdGet(data, cdIds[i]);
        book.sheets.emplace_back(CleanSheetName(QString::number(i) + u'-' + t.Name));
        int32_t row = 1;
        b.medium(book.sheets.back(), cdIds[i], row, layout == 1 ? 1 : 2);
    }
    return book;
}

// --- writing ----------------------------------------------------------------

namespace
{

    struct Formats {
        lxw_format *kind[8] = {};
        lxw_format *kindDate[8] = {};
    };

    bool isHex(QChar c)
    {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }

    // Whether text holds "_x", hex digits and "_" from `at`.
    bool looksEscaped(const QString &text, qsizetype at)
    {
        if (at + 3 >= text.size() || text[at] != u'_' || (text[at + 1] != u'x' && text[at + 1] != u'X'))
            return false;
        qsizetype i = at + 2;
        while (i < text.size() && isHex(text[i]))
            ++i;
        return i > at + 2 && i < text.size() && text[i] == u'_';
    }

    // Spreadsheets read "_xHHHH_" in a cell's text as the character with
    // that code (the library writes control characters so, and LibreOffice
    // takes fewer digits too). A text that holds such a sequence itself
    // gets its "_" written as "_x005F_", as the format asks, so that it
    // reads back as it is.
    QString literalEscapes(const QString &text)
    {
        if (!text.contains(u"_x", Qt::CaseInsensitive))
            return text;
        QString out;
        out.reserve(text.size() + 14);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (looksEscaped(text, i))
                out += QLatin1StringView("_x005F_");
            else
                out += text[i];
        }
        return out;
    }

    // XML holds no NUL, U+FFFE, U+FFFF or lone surrogate in any form: a
    // sheet holding one is no XML, and a spreadsheet stops reading it there.
    // They are written as U+FFFD, as the XML export writes them. The other
    // control characters the library writes as "_xHHHH_", which a
    // spreadsheet reads back as the character.
    bool xmlCannotHold(const QString &text, qsizetype i)
    {
        const char16_t u = text[i].unicode();
        if (u == 0 || u == 0xFFFE || u == 0xFFFF)
            return true;
        if (QChar::isHighSurrogate(u))
            return i + 1 == text.size() || !text[i + 1].isLowSurrogate();
        if (QChar::isLowSurrogate(u))
            return i == 0 || !text[i - 1].isHighSurrogate();
        return false;
    }

    QString xmlCharacters(const QString &text)
    {
        QString out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            if ((u != 0 && u < 0xD800) || !xmlCannotHold(text, i))
                continue;
            if (out.isNull())
                out = text;
            out[i] = QChar::ReplacementCharacter;
        }
        return out.isNull() ? text : out;
    }

    void check(lxw_error e, const char *what)
    {
        if (e != LXW_NO_ERROR)
            throw ZError(err::PathFileAccess,
                QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLatin1(lxw_strerror(e)),
                QStringLiteral("basExportExcel.SaveAs"));
    }

    [[noreturn]] void notSaved(int e, const QString &fileName)
    {
        refuseWrite(e, QStringLiteral("basExportExcel.SaveAs"), fileName);
    }

    // What only a disk gives a write: no room (the disk, the size limit, a
    // quota), a disk turned read-only, or one failing.
    bool diskRefused(int e)
    {
        return e == EFBIG || e == ENOSPC || e == EDQUOT || e == EIO || e == EROFS;
    }

    // The library writes the sheets' rows to temporary files of its own as
    // they come and does not notice when such a write fails: the errno of
    // the failed write is all that tells. Only a failed write sets these.
    void checkLostWrite(const QString &fileName)
    {
        if (const int e = errno; diskRefused(e))
            notSaved(e, fileName);
    }

} // namespace

WorkbookFault checkWorkbook(const QString &fileName)
{
    WorkbookFault fault;
    int zerr = 0;
    zip_t *z = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!z) {
        fault.why = QStringLiteral("is not a zip archive");
        return fault;
    }
    const zip_int64_t n = zip_get_num_entries(z, 0);
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < n && fault.why.isEmpty(); ++i) {
        const char *name = zip_get_name(z, zip_uint64_t(i), 0);
        zip_file_t *f = name ? zip_fopen_index(z, zip_uint64_t(i), 0) : nullptr;
        if (!f) {
            fault.part = QString::fromUtf8(name ? name : "?");
            fault.why = QStringLiteral("cannot be read");
            break;
        }
        const QByteArrayView partName(name);
        const bool isXml = partName.endsWith(".xml") || partName.endsWith(".rels");
        // Checked as it comes out of the archive: a sheet may be large.
        XmlCheck xml;
        qint64 total = 0;
        zip_int64_t got = 0;
        while ((got = zip_fread(f, chunk.data(), zip_uint64_t(chunk.size()))) > 0) {
            total += got;
            if (isXml && !xml.feed(chunk.constData(), size_t(got)))
                break;
        }
        if (isXml && got >= 0)
            xml.finish();
        zip_fclose(f);
        fault.partSize = total;
        if (got < 0) {
            fault.part = QString::fromUtf8(name);
            fault.why = QStringLiteral("cannot be read");
        } else if (isXml && xml.cutShort()) {
            fault.part = QString::fromUtf8(name);
            fault.why = QStringLiteral("was cut short (is the disk full?)");
            fault.cutShort = true;
        } else if (isXml && xml.failed()) {
            fault.part = QString::fromUtf8(name);
            fault.why = QStringLiteral("is not XML: %1 (line %2, column %3)")
                            .arg(xml.why())
                            .arg(xml.line())
                            .arg(xml.column());
        }
    }
    zip_close(z);
    return fault;
}

void writeXlsx(const XlsWorkbook &book, const QString &fileName)
{
    const QFileInfo target(fileName);
    if (target.isDir())
        throw ZError(err::ExportWrite, QString::fromLocal8Bit(std::strerror(EISDIR)) + QStringLiteral(": ") + fileName,
            QStringLiteral("basExportExcel.SaveAs"));
    // The workbook is written to a work file of its own beside the target
    // and renamed over it only when complete: a failure leaves an earlier
    // workbook as it was.
    QTemporaryFile workFile(target.absolutePath() + QStringLiteral("/.~") + target.fileName()
        + QStringLiteral(".XXXXXX"));
    if (!workFile.open())
        throw ZError(err::ExportWrite, workFile.errorString() + QStringLiteral(": ") + fileName,
            QStringLiteral("basExportExcel.SaveAs"));
    const QString work = workFile.fileName();
    workFile.close();
    // The work file starts private; the workbook gets the earlier one's
    // permissions, or those of a new file.
    if (target.exists()) {
        QFile::setPermissions(work, QFile::permissions(fileName));
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(QFile::encodeName(work).constData(), 0666 & ~mask);
    }
    const QByteArray workName = QFile::encodeName(work);
    const QByteArray tmpDir = QFile::encodeName(target.absolutePath());
    lxw_workbook_options opt {};
    opt.constant_memory = LXW_TRUE;
    opt.tmpdir = const_cast<char *>(tmpDir.constData());
    // Zip64 only for a workbook whose sheets may pass 4 GB: the check of
    // the saved workbook below reads it back, and the reader takes this
    // library's zip64 layout for a damaged file.
    double estimate = 0;
    for (const XlsSheet &s : book.sheets)
        for (const XlsRow &r : s.rows())
            for (const XlsCell &c : r.cells)
                estimate += 100.0 + 6.0 * c.textLen;
    const bool zip64 = estimate > 3.5e9;
    opt.use_zip64 = zip64 ? LXW_TRUE : LXW_FALSE;
    errno = 0;
    lxw_workbook *wb = workbook_new_opt(workName.constData(), &opt);
    if (!wb)
        throw ZError(err::ExportWrite, QStringLiteral("Cannot create ") + work,
            QStringLiteral("basExportExcel.SaveAs"));
    bool closed = false;
    try {
        const QByteArray font = book.fontName.toUtf8();
        Formats f;
        for (int k = 1; k <= 7; ++k) {
            for (int date = 0; date < 2; ++date) {
                lxw_format *x = workbook_add_format(wb);
                format_set_font_name(x, font.constData());
                if (k == KindTitle) {
                    format_set_bold(x);
                    format_set_underline(x, LXW_UNDERLINE_SINGLE);
                    format_set_font_size(x, 14);
                } else {
                    if (kKinds[k].bold)
                        format_set_bold(x);
                    format_set_font_color(x, rgbOf(kKinds[k].bgr));
                    format_set_font_size(x, kKinds[k].size);
                }
                if (date)
                    format_set_num_format(x, "yyyy-mm-dd hh:mm:ss");
                (date ? f.kindDate : f.kind)[k] = x;
            }
        }
        lxw_format *plainDate = workbook_add_format(wb);
        format_set_num_format(plainDate, "yyyy-mm-dd hh:mm:ss");

        for (const XlsSheet &s : book.sheets) {
            const QByteArray name = s.name().toUtf8();
            lxw_worksheet *ws = workbook_add_worksheet(wb, name.constData());
            if (!ws)
                throw ZError(err::PathFileAccess, QStringLiteral("Sheet name refused: ") + s.name(),
                    QStringLiteral("basExportExcel"));
            for (size_t c = 0; c < s.widths().size(); ++c)
                if (s.widths()[c] > 0)
                    worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), s.widths()[c], nullptr);
            for (const XlsRow &r : s.rows()) {
                const lxw_row_t row = lxw_row_t(r.row - 1);
                const int32_t last = r.kind == KindNone ? 0 : r.formatColumn + 7; // 1-based, inclusive
                auto fmt = [&](int32_t col, bool date) -> lxw_format * {
                    if (col > last || r.kind == KindNone)
                        return date ? plainDate : nullptr;
                    return (date ? f.kindDate : f.kind)[r.kind];
                };
                int32_t nextBlank = 1;
                auto blanksUpTo = [&](int32_t col) {
                    for (; nextBlank < col && nextBlank <= last; ++nextBlank)
                        worksheet_write_blank(ws, row, lxw_col_t(nextBlank - 1), fmt(nextBlank, false));
                    nextBlank = std::max(nextBlank, col + 1);
                };
                for (const XlsCell &c : r.cells) {
                    blanksUpTo(c.col);
                    const lxw_col_t col = lxw_col_t(c.col - 1);
                    checkLostWrite(fileName);
                    if (c.type == XlsCell::Text) {
                        const QByteArray u = literalEscapes(xmlCharacters(s.text(c))).toUtf8();
                        check(
                            worksheet_write_string(ws, row, col, u.constData(), fmt(c.col, false)), "write");
                    } else if (c.type == XlsCell::Date) {
                        check(worksheet_write_number(ws, row, col, wholeSecondSerial(c.number), fmt(c.col, true)),
                            "write");
                    } else {
                        check(worksheet_write_number(ws, row, col, c.number, fmt(c.col, false)), "write");
                    }
                }
                blanksUpTo(last + 1);
            }
        }
        checkLostWrite(fileName);
        closed = true;
        errno = 0;
        const lxw_error e = workbook_close(wb);
        const int sys = errno;
        if (e != LXW_NO_ERROR) {
            // The disk refused it: said as every export says it.
            if (diskRefused(sys))
                notSaved(sys, fileName);
            // The library names the step that failed; the system's errno says why.
            QString why = QStringLiteral("The workbook could not be saved: ") + QString::fromLatin1(lxw_strerror(e));
            if (sys != 0)
                why += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(sys)) + u')';
            throw ZError(sys != 0 ? errnoToNumber(sys) : err::PathFileAccess, why + QStringLiteral(": ") + fileName,
                QStringLiteral("basExportExcel.SaveAs"));
        }
    } catch (...) {
        if (!closed)
            workbook_close(wb);
        throw; // the work file goes with workFile
    }
    // The library puts its temporary files into the workbook without
    // noticing a write to them that failed (a full disk, a file-size limit)
    // and calls a workbook saved whatever its parts hold: each part is read
    // back, and the XML ones parsed to their end.
    const WorkbookFault fault = zip64 ? WorkbookFault {} : checkWorkbook(work);
    if (!fault.why.isEmpty()) {
        // A part that stopped at the file-size limit was cut by it.
        rlimit limit {};
        if (fault.cutShort && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            && fault.partSize >= qint64(limit.rlim_cur))
            notSaved(EFBIG, fileName);
        throw ZError(err::PathFileAccess,
            QStringLiteral("The workbook could not be saved: ")
                + (fault.part.isEmpty() ? QStringLiteral("it ") : QStringLiteral("its part %1 ").arg(fault.part))
                + fault.why + QStringLiteral(": ") + fileName,
            QStringLiteral("basExportExcel.SaveAs"));
    }
    // rename() replaces the target in one step.
    if (::rename(workName.constData(), QFile::encodeName(fileName).constData()) != 0)
        notSaved(errno, fileName);
}

namespace
{

    bool runExcel(const char *procName, const QString &fileName, const std::vector<int32_t> &cdIds,
        int16_t layout, bool oneSheet, IExportProgress &progress)
    {
        try {
            XlsWorkbook book;
            {
                classData data;
                book = buildWorkbook(data, cdIds, layout, oneSheet, progress);
            }
            writeXlsx(book, fileName);
            return true;
        } catch (...) {
            const ZError e = currentError();
            if (e.number() != err::ExportCancelled)
                basError::HandleError(e, QString::fromLatin1(procName), LogOnly, QString());
            throw e;
        }
    }

} // namespace

bool ExportToExcel(
    const QString &fileName, const std::vector<int32_t> &cdIds, int16_t layout, IExportProgress &progress)
{
    return runExcel("basExportExcel.ExportToExcel", fileName, cdIds, layout, false, progress);
}

bool ExportToExcelOneSheet(
    const QString &fileName, const std::vector<int32_t> &cdIds, IExportProgress &progress)
{
    return runExcel("basExportExcel.ExportToExcelOneSheet", fileName, cdIds, 0, true, progress);
}

} // namespace zz::exp
