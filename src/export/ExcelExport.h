#pragma once
// The Excel export: an "Index" sheet and one sheet per medium (hierarchical
// or normal layout), or one data sheet for all media. The workbook is built
// as a sheet model in memory and written as .xlsx at the end, through a
// work file beside the target that is renamed into place.

#include "export/ExportTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

class classData;

namespace zz::exp
{

// Row kinds and their fonts; kind 7 is the index's titles (size 14, bold,
// underlined).
enum ExcelRowKind : int8_t { KindNone = 0, KindTitle = 7 };

struct XlsCell {
    enum Type : uint8_t { Text, Date, Int };
    int32_t col = 1; // 1-based
    Type type = Text;
    double number = 0;
    uint32_t textAt = 0, textLen = 0; // in the sheet's text store (UTF-8)
};

struct XlsRow {
    int32_t row = 1; // 1-based
    int8_t kind = KindNone;
    int32_t formatColumn = 0; // the font covers columns A to formatColumn + 7
    std::vector<XlsCell> cells;
};

class XlsSheet
{
public:
    explicit XlsSheet(QString name = {})
        : m_name(std::move(name))
    {
    }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // The text as it is, line breaks and all (a name).
    void setText(int32_t row, int32_t col, const QString &text);
    // Notes: their CR LF line breaks as the LF a spreadsheet breaks lines with.
    void setNotes(int32_t row, int32_t col, const QString &text);
    void setDate(int32_t row, int32_t col, double oleDate);
    void setInt(int32_t row, int32_t col, int32_t value);
    // basExportExcel.FormatExcelRow
    void format(int32_t row, int32_t col, int8_t kind);
    // The index's title style on columns A and B of the row.
    void title(int32_t row);
    void autoFit(int32_t lastRow, int32_t lastCol);

    const std::vector<XlsRow> &rows() const { return m_rows; }
    const std::vector<double> &widths() const { return m_widths; } // by column, 0-based; 0 = default
    QString text(const XlsCell &c) const;
    // A cell's value as a spreadsheet shows it in CSV: text, or the number.
    QString valueText(const XlsCell &c) const;
    // The sheet as rows of cells (from column A), for tests and the CSV check.
    std::vector<std::vector<QString>> table() const;

private:
    XlsRow &rowAt(int32_t row);
    XlsCell &cellAt(int32_t row, int32_t col);

    QString m_name;
    std::vector<XlsRow> m_rows; // in rising row order
    QByteArray m_texts;
    std::vector<double> m_widths;
};

struct XlsWorkbook {
    std::vector<XlsSheet> sheets;
    QString fontName = QStringLiteral("Arial");
};

// Spreadsheet addresses: 1 -> "A", 27 -> "AA", 702 -> "ZZ".
QString excelCol(int32_t n);
QString excelCell(int32_t row, int32_t col);
QString excelRange(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
// A sheet name Excel accepts: trimmed, at most 30 characters, characters
// outside printable ASCII and / \ ? * [ ] : as "_", no leading or trailing "'".
QString CleanSheetName(const QString &text);

constexpr int32_t kExcelMaxRows = 1048576;

// The serial a workbook holds for an OLE date: the second the exports' date
// text shows, never a hair below it, counted on with the time before
// 1899-12-30 too, as spreadsheets count. A workbook keeps 16 significant
// digits, a spreadsheet reads them as a 64-bit double and shows a time
// that falls short of the second as the second before.
double wholeSecondSerial(double oleDate);

// Builds the model. layout: 1 hierarchical, else normal; oneSheet the
// single data sheet. Throws ExportCancelled and other errors.
XlsWorkbook buildWorkbook(classData &data, const std::vector<int32_t> &cdIds, int16_t layout, bool oneSheet,
    IExportProgress &progress);
// Writes the model as .xlsx to fileName (work file, then rename).
void writeXlsx(const XlsWorkbook &book, const QString &fileName);

// What keeps a finished workbook from being read whole: the first part
// that cannot be read or, being XML, does not parse as XML to its end (cut
// short, or holding a character XML cannot hold). Empty `why`: every part
// is sound.
struct WorkbookFault {
    QString part; // the part's name in the archive; empty: the archive itself
    QString why; // "was cut short (...)", "is not XML: ...", ...
    qint64 partSize = 0; // the bytes the part held as read
    bool cutShort = false;
};
WorkbookFault checkWorkbook(const QString &fileName);

// The entry points the dialog calls; true when the workbook was saved.
bool ExportToExcel(
    const QString &fileName, const std::vector<int32_t> &cdIds, int16_t layout, IExportProgress &progress);
bool ExportToExcelOneSheet(
    const QString &fileName, const std::vector<int32_t> &cdIds, IExportProgress &progress);

} // namespace zz::exp
