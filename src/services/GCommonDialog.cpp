/*
 * Wraps the platform's file, colour, font, print and page-setup dialogs behind argument lists of
 * plain values and references. Each method turns the caller's options into a request struct (and
 * for file and print dialogs a flag word), runs the dialog through commonDialogs(), and writes the
 * answer back into the references. Every dialog path starts by zeroing m_apiReturn and
 * m_extendedError; the file, colour, font and print paths set m_apiReturn to 1 on confirmation.
 * Filters travel as "desc|pattern|..." text: convertFilter makes it NUL-separated, filterPairs
 * splits it for the request, and FilterLookup reads back the chosen pair. m_custom holds the
 * sixteen custom colours kept across colour dialogs.
 */
#include "services/GCommonDialog.h"

#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "platform/ZError.h"

#include <QtCore/QFileInfo>

namespace zz {

namespace {
// Longest fileName or fileTitle accepted for a single-selection dialog; longer input makes
// fileDialog throw error 5 before anything is shown.
constexpr int kSingleBuffer = 260;
// The multi-select limit, applied by the same check.
constexpr int kMultiBuffer = 8192;
// Separates filter parts and ends the explorer-form multi-select result.
const QChar kNul(0);

// Takes the converted parts two at a time as (description, pattern); the i + 1 bound drops a
// trailing odd part. For "Text|*.txt|All|*.*" converted, split gives Text, *.txt, All, *.*, "", ""
// and the pairs (Text, *.txt) and (All, *.*); the empties from the closing double NUL stop the
// loop.
QList<QPair<QString, QString>> filterPairs(const QString &converted)
{
    QList<QPair<QString, QString>> pairs;
    const QStringList parts = converted.split(kNul);
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() || parts[i + 1].isEmpty())
            break; // an empty part ends the list
        pairs.append({parts[i], parts[i + 1]});
    }
    return pairs;
}
} // namespace

GCommonDialog::GCommonDialog()
{
    // Each of the 16 slots is seeded by converting the OLE value with the top bit set and the slot
    // index in the low bits to a colour and back to plain OLE form.
    for (uint32_t i = 0; i < 16; ++i)
        m_custom[i] = colorToOle(oleToColor(0x80000000u | i));
}

// Both '|' and ':' become separators, so a colon inside a description also splits it. The two NULs
// are appended whatever the input, so an empty filter converts to just those two and yields no
// pairs.
QString GCommonDialog::convertFilter(const QString &filter)
{
    QString out = filter;
    for (QChar &c : out)
        if (c == QLatin1Char('|') || c == QLatin1Char(':'))
            c = kNul;
    return out + kNul + kNul;
}

// Walks the converted text pair by pair, counting n down; n of 1 or less returns the first pair,
// so 0 and negative indices give it too. A pair comes back as "desc NUL pattern" without the NUL
// after it. With "Text\0*.txt\0All\0*.*\0\0" and n = 2, the first pass finds descEnd 4 and patEnd
// 10, n becomes 1 and pos 11; the second returns "All\0*.*".
QString GCommonDialog::FilterLookup(const QString &converted, int32_t n)
{
    if (converted.isEmpty())
        return QString();
    qsizetype pos = 0;
    for (;;) {
        const qsizetype descEnd = converted.indexOf(kNul, pos);
        if (descEnd <= pos)
            return QString(); // no further pair: the list ends with an empty part
        // indexOf gives -1 when no NUL follows the pattern, and the pair then runs to the end of
        // the text.
        const qsizetype patEnd = converted.indexOf(kNul, descEnd + 1);
        const QString pair = patEnd < 0 ? converted.mid(pos) : converted.mid(pos, patEnd - pos);
        if (--n <= 0)
            return pair;
        if (patEnd < 0)
            return QString();
        pos = patEnd + 1;
    }
}

// Strips any run of leading '*' and '.' characters, so "*.*" yields an empty extension (no default
// applied) and "..txt" gives "txt".
QString GCommonDialog::normalizedExt(const QString &ext)
{
    qsizetype i = 0;
    while (i < ext.size() && (ext[i] == QLatin1Char('*') || ext[i] == QLatin1Char('.')))
        ++i;
    return ext.mid(i);
}

// The last path component as QFileInfo gives it; a path ending in a separator yields an empty
// title.
QString GCommonDialog::VBGetFileTitle(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The request carries the Boolean options directly, while sent records them as ofn bits for
// sentFlags and the returned flags. Of the incoming flags only EnableTemplate is read; templateId
// is accepted and not used.
bool GCommonDialog::VBGetOpenFileName2(QString &fileName, QString &fileTitle, bool fileMustExist, bool multiSelect,
                                       bool &readOnly, bool hideReadOnly, QString &filter, int32_t &filterIndex,
                                       const QString &initDir, const QString &title, const QString &defaultExt,
                                       QWidget *owner, int32_t &flags, bool hook, int32_t templateModule,
                                       int32_t, ICommonDialogHook *hookObject)
{
    FileDialogRequest r;
    int32_t sent = 0;
    if (hideReadOnly)
        sent |= ofn::HideReadOnly;
    if (fileMustExist)
        sent |= ofn::FileMustExist;
    // Multi-selection implies the explorer form, which decides how fileDialog packs several names.
    if (multiSelect)
        sent |= ofn::AllowMultiSelect | ofn::Explorer;
    if (readOnly)
        sent |= ofn::ReadOnly;
    // Only with hook set is hookObject put into the request; otherwise it stays unset even if one
    // is passed.
    if (hook) {
        sent |= ofn::Explorer | ofn::EnableHook;
        r.hook = hookObject;
    }
    if ((flags & ofn::EnableTemplate) && templateModule > 0)
        sent |= ofn::EnableTemplate; // custom templates have no counterpart; the bit is kept
    r.fileMustExist = fileMustExist;
    r.multiSelect = multiSelect;
    r.readOnly = readOnly;
    r.hideReadOnly = hideReadOnly;
    r.initDir = initDir;
    r.title = title;
    r.defaultExt = normalizedExt(defaultExt);
    r.owner = owner;
    // Stored before the dialog runs so fileDialog can OR it into the flags it returns.
    m_sentFlags = sent;
    return fileDialog(false, fileName, fileTitle, r, filter, filterIndex, flags, readOnly);
}

bool GCommonDialog::VBGetSaveFileName2(QString &fileName, QString &fileTitle, bool overwritePrompt, QString &filter,
                                       int32_t &filterIndex, const QString &initDir, const QString &title,
                                       const QString &defaultExt, QWidget *owner, int32_t &flags, bool hook,
                                       int32_t templateModule, int32_t, ICommonDialogHook *hookObject)
{
    FileDialogRequest r;
    r.save = true;
    // A save dialog always sends HideReadOnly; the local readOnly below may be raised by
    // fileDialog but never reaches the caller.
    int32_t sent = ofn::HideReadOnly;
    if (overwritePrompt)
        sent |= ofn::OverwritePrompt;
    if (hook) {
        sent |= ofn::Explorer | ofn::EnableHook;
        r.hook = hookObject;
    }
    if ((flags & ofn::EnableTemplate) && templateModule > 0)
        sent |= ofn::EnableTemplate;
    r.overwritePrompt = overwritePrompt;
    r.hideReadOnly = true;
    r.initDir = initDir;
    r.title = title;
    r.defaultExt = normalizedExt(defaultExt);
    r.owner = owner;
    m_sentFlags = sent;
    bool readOnly = false;
    return fileDialog(true, fileName, fileTitle, r, filter, filterIndex, flags, readOnly);
}

// Shared by both file dialogs: checks buffer lengths, runs the dialog, adds the default extension,
// asks again about overwriting when that changed the name, then packs the answer into fileName in
// single or explorer form.
bool GCommonDialog::fileDialog(bool save, QString &fileName, QString &fileTitle, FileDialogRequest &r,
                               QString &filter, int32_t &filterIndex, int32_t &flags, bool &readOnly)
{
    m_apiReturn = 0;
    m_extendedError = 0;
    const int buffer = r.multiSelect ? kMultiBuffer : kSingleBuffer;
    // The procedure named in the error is the public entry point, not this helper.
    if (fileName.size() > buffer || fileTitle.size() > buffer)
        throw ZError(5, QStringLiteral("Invalid procedure call or argument"),
                     save ? QStringLiteral("GCommonDialog.VBGetSaveFileName2")
                          : QStringLiteral("GCommonDialog.VBGetOpenFileName2"));
    const QString converted = convertFilter(filter);
    r.filters = filterPairs(converted);
    r.filterIndex = filterIndex;
    r.fileName = fileName;

    FileDialogAnswer answer;
    // A dialog that reports success but returns no files counts as cancelled.
    const bool ok = commonDialogs()->getFileName(r, answer) && !answer.files.isEmpty();
    m_apiReturn = ok ? 1 : 0;
    // On cancel every in/out argument is reset; filterIndex becomes 0 for save and -1 for open.
    if (!ok) {
        fileName.clear();
        fileTitle.clear();
        flags = 0;
        filterIndex = save ? 0 : -1;
        filter.clear();
        return false;
    }

    // A name typed without an extension takes the default one.
    QStringList files = answer.files;
    // Records whether any name received the default, which alone triggers the second overwrite
    // question.
    bool extended = false;
    if (!r.defaultExt.isEmpty())
        for (QString &f : files)
            if (QFileInfo(f).suffix().isEmpty() && !f.endsWith(QLatin1Char('/'))) {
                f += QLatin1Char('.') + r.defaultExt;
                extended = true;
            }
    // The dialog asked about the name as typed (some platform dialogs leave
    // the default suffix to the caller), so the file it names now is asked
    // about here; declined, the dialog comes again.
    if (save && r.overwritePrompt && extended && QFileInfo::exists(files.first())) {
        const QString prompt = QStringLiteral("%1 already exists.\r\nDo you want to replace it?")
                                   .arg(QFileInfo(files.first()).fileName());
        // Anything but Yes reopens the dialog with the extended name preset; the recursive call
        // repeats the buffer check and resets m_apiReturn, and recurses again as long as the user
        // keeps declining.
        if (basMsgBox::uMsgBox(prompt, YesNo, 10).toInt() != ResultYes) {
            fileName = files.first();
            return fileDialog(save, fileName, fileTitle, r, filter, filterIndex, flags, readOnly);
        }
    }

    if (r.multiSelect) {
        // The explorer form: one file as its full path, several as the
        // folder and then the names; an empty name ends the list.
        QString buf;
        if (files.size() == 1) {
            buf = files.first();
        } else {
            // For /d/a.txt and /d/b.txt the result is "/d", NUL, "a.txt", NUL, "b.txt", NUL, NUL;
            // the folder is taken from the first file only, and fileTitle is left as passed in.
            buf = QFileInfo(files.first()).absolutePath();
            for (const QString &f : files)
                buf += kNul + QFileInfo(f).fileName();
        }
        fileName = buf + kNul + kNul;
    } else {
        fileName = files.first();
        fileTitle = VBGetFileTitle(fileName);
    }
    // The returned flags are the sent word plus ReadOnly when the answer has it; other bits the
    // caller passed in are not kept. readOnly is only ever raised here, never cleared.
    flags = m_sentFlags | (answer.readOnly ? ofn::ReadOnly : 0);
    if (answer.readOnly)
        readOnly = true;
    filterIndex = answer.filterIndex;
    // filter comes back as the chosen pair alone, "desc NUL pattern", looked up by the returned
    // index.
    filter = FilterLookup(converted, filterIndex);
    return true;
}

// Sends the low 24 bits of colour with the shared m_custom table; on confirm colour gets the
// chosen value's low 24 bits, on cancel -1. The hook arguments are not used.
bool GCommonDialog::VBChooseColor(int32_t &colour, bool anyColor, bool fullOpen, bool preventFullOpen,
                                  QWidget *owner, bool hook, ICommonDialogHook *)
{
    m_apiReturn = 0;
    m_extendedError = 0;
    ColorDialogRequest r;
    r.colour = static_cast<uint32_t>(colour) & 0xFFFFFF;
    r.anyColor = anyColor;
    r.fullOpen = fullOpen;
    r.preventFullOpen = preventFullOpen;
    r.owner = owner;
    uint32_t chosen = 0;
    const bool ok = commonDialogs()->chooseColor(r, m_custom, chosen);
    m_apiReturn = ok ? 1 : 0;
    colour = ok ? static_cast<int32_t>(chosen & 0xFFFFFF) : -1;
    return ok;
}

int32_t GCommonDialog::CustomColor(int32_t index)
{
    // Indices 0..15 map straight to m_custom slots; the stored value is returned bit for bit.
    if (index < 0 || index > 15)
        return -1;
    return static_cast<int32_t>(m_custom[index]);
}

void GCommonDialog::setCustomColor(int32_t index, int32_t colour)
{
    // Out-of-range indices are ignored without a report.
    if (index < 0 || index > 15)
        return;
    m_custom[index] = static_cast<uint32_t>(colour);
}

// Normalises flags before the dialog and leaves them normalised even on cancel: screen fonts
// unless printer fonts were asked for, effects when a nonzero colour is given, size limits when
// either bound is nonzero, apply, template and hook cleared, InitToLogFont always set. Size goes
// over in tenths of a point rounded half to even, so 8.25 becomes 82 and comes back as 8.2.
bool GCommonDialog::VBChooseFont(StdFont &font, QWidget *owner, int32_t &colour, int32_t minSize, int32_t maxSize,
                                 int32_t &flags, bool, ICommonDialogHook *)
{
    constexpr int32_t ScreenFonts = 0x1, PrinterFonts = 0x2, EnableHook = 0x8, EnableTemplate = 0x10,
                      InitToLogFont = 0x40, Effects = 0x100, Apply = 0x200, LimitSize = 0x2000;
    m_apiReturn = 0;
    m_extendedError = 0;
    if (!(flags & PrinterFonts))
        flags |= ScreenFonts;
    // A colour of 0 leaves Effects as the caller set it.
    if (colour != 0)
        flags |= Effects;
    if (minSize != 0 || maxSize != 0)
        flags |= LimitSize;
    flags &= ~(Apply | EnableTemplate | EnableHook);
    flags |= InitToLogFont;

    FontChoice c;
    c.name = font.Name;
    c.pointSize10 = static_cast<int32_t>(roundHalfEven(font.Size * 10));
    c.bold = font.Bold;
    c.italic = font.Italic;
    c.underline = font.Underline;
    c.strikethrough = font.Strikethrough;
    c.weight = font.Weight;
    c.colour = static_cast<uint32_t>(colour);
    c.effects = flags & Effects;
    c.minSize = minSize;
    c.maxSize = maxSize;
    const bool ok = commonDialogs()->chooseFont(c, owner);
    m_apiReturn = ok ? 1 : 0;
    if (!ok)
        return false;
    // Results are copied back only on confirm; on cancel font and colour keep their inputs.
    colour = static_cast<int32_t>(c.colour);
    font.Bold = c.bold;
    font.Italic = c.italic;
    font.Strikethrough = c.strikethrough;
    font.Underline = c.underline;
    font.Weight = c.weight;
    font.Size = c.pointSize10 / 10.0;
    font.Name = c.name;
    return true;
}

// Folds the Boolean options into a copy of the caller's flags as fixed bits, forces two bits on
// and clears four, and stores the word in m_sentFlags; flags itself is by value and not returned.
// copies is output only.
bool GCommonDialog::VBPrintDlg(std::shared_ptr<QPrinter> &dc, int32_t &printRange, bool disablePageNumbers,
                               int32_t &fromPage, int32_t &toPage, bool disableSelection, int32_t &copies,
                               bool showPrintToFile, bool disablePrintToFile, bool &printToFile, bool &collate,
                               bool noWarning, QWidget *owner, int32_t flags, bool, ICommonDialogHook *)
{
    m_apiReturn = 0;
    m_extendedError = 0;
    int32_t sent = flags;
    if (disablePageNumbers)
        sent |= 0x8;
    if (disablePrintToFile)
        sent |= 0x80000;
    if (disableSelection)
        sent |= 0x4;
    if (printToFile)
        sent |= 0x20;
    if (!showPrintToFile)
        sent |= 0x100000;
    if (noWarning)
        sent |= 0x80;
    if (collate)
        sent |= 0x10;
    sent |= 0x40000 | 0x100;
    // printRange 1 and 2 each add their own bit; other values add none.
    if (printRange == 1)
        sent |= 0x2;
    else if (printRange == 2)
        sent |= 0x1;
    sent &= ~(0x1000 | 0x4000 | 0x2000 | 0x8000);
    m_sentFlags = sent;

    PrintChoice c;
    c.range = printRange;
    c.fromPage = fromPage;
    c.toPage = toPage;
    c.collate = collate;
    c.printToFile = printToFile;
    c.disablePageNumbers = disablePageNumbers;
    c.disableSelection = disableSelection;
    // Hiding print-to-file also disables it in the request.
    c.disablePrintToFile = disablePrintToFile || !showPrintToFile;
    // setupOnly is read from the caller's flags, not from the adjusted word.
    c.setupOnly = flags & 0x40;
    const bool ok = commonDialogs()->print(c, owner);
    m_apiReturn = ok ? 1 : 0;
    if (!ok)
        return false;
    // On confirm dc takes the printer the dialog produced, replacing what the caller held.
    dc = c.printer;
    printRange = c.range;
    fromPage = c.fromPage;
    toPage = c.toPage;
    printToFile = c.printToFile;
    collate = c.collate;
    copies = c.copies;
    return true;
}

// Margins travel as whole numbers: hundredths of a millimetre when millimetres is set, thousandths
// of the caller's unit otherwise, rounded half to even. For example 0.75 becomes 750 and returns
// as 0.75.
bool GCommonDialog::VBPageSetupDlg2(QWidget *owner, bool disableMargins, bool disableOrientation, bool disablePaper,
                                    bool disablePrinter, std::array<double, 8> &margins, int32_t &paperSize,
                                    int32_t &orientation, int32_t &printQuality, bool millimetres, bool,
                                    ICommonDialogHook *)
{
    m_apiReturn = 0;
    m_extendedError = 0;
    const double factor = millimetres ? 100 : 1000;
    PageSetupChoice c;
    c.millimetres = millimetres;
    c.disableMargins = disableMargins;
    c.disableOrientation = disableOrientation;
    c.disablePaper = disablePaper;
    c.disablePrinter = disablePrinter;
    auto units = [&](double v) { return static_cast<int32_t>(roundHalfEven(v * factor)); };
    // left, top, right, bottom from the interleaved list.
    c.margins = {units(margins[0]), units(margins[4]), units(margins[2]), units(margins[6])};
    // The odd positions of the interleaved list are the minimum margins.
    c.minMargins = {units(margins[1]), units(margins[5]), units(margins[3]), units(margins[7])};
    if (!commonDialogs()->pageSetup(c, owner))
        return false;
    // Written back in the same interleaved order: c.margins holds left, top, right, bottom, so
    // index 1 (top) lands at position 4.
    margins = {c.margins[0] / factor, c.minMargins[0] / factor, c.margins[2] / factor, c.minMargins[2] / factor,
               c.margins[1] / factor, c.minMargins[1] / factor, c.margins[3] / factor, c.minMargins[3] / factor};
    paperSize = c.paperSize;
    orientation = c.orientation;
    printQuality = c.printQuality;
    return true;
}

} // namespace zz
