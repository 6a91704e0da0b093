#pragma once
// The functions layer over the common dialogs: plain arguments in, results
// back through references and a Boolean, with the flag, filter and buffer
// rules the callers rely on. cCommonDialog is its one user.

#include "services/CommonDialogs.h"

#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <memory>

class QPrinter;
class QWidget;

namespace zz {

// The font object the font dialog edits.
struct StdFont
{
    QString Name = QStringLiteral("Arial");
    double Size = 8.25;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
    int16_t Weight = 400;
};

namespace ofn {
constexpr int32_t ReadOnly = 0x1;
constexpr int32_t OverwritePrompt = 0x2;
constexpr int32_t HideReadOnly = 0x4;
constexpr int32_t EnableHook = 0x20;
constexpr int32_t EnableTemplate = 0x40;
constexpr int32_t AllowMultiSelect = 0x200;
constexpr int32_t FileMustExist = 0x1000;
constexpr int32_t Explorer = 0x80000;
} // namespace ofn

class GCommonDialog
{
public:
    GCommonDialog();

    bool VBGetOpenFileName2(QString &fileName, QString &fileTitle, bool fileMustExist, bool multiSelect,
                            bool &readOnly, bool hideReadOnly, QString &filter, int32_t &filterIndex,
                            const QString &initDir, const QString &title, const QString &defaultExt,
                            QWidget *owner, int32_t &flags, bool hook, int32_t templateModule, int32_t templateId,
                            ICommonDialogHook *hookObject);
    bool VBGetSaveFileName2(QString &fileName, QString &fileTitle, bool overwritePrompt, QString &filter,
                            int32_t &filterIndex, const QString &initDir, const QString &title,
                            const QString &defaultExt, QWidget *owner, int32_t &flags, bool hook,
                            int32_t templateModule, int32_t templateId, ICommonDialogHook *hookObject);
    // The file's name as a file dialog shows it.
    static QString VBGetFileTitle(const QString &path);

    // colour: 0x00BBGGRR in; the chosen colour out, -1 when not confirmed.
    bool VBChooseColor(int32_t &colour, bool anyColor, bool fullOpen, bool preventFullOpen, QWidget *owner,
                       bool hook, ICommonDialogHook *hookObject);
    int32_t CustomColor(int32_t index); // -1 outside 0..15
    void setCustomColor(int32_t index, int32_t colour);

    bool VBChooseFont(StdFont &font, QWidget *owner, int32_t &colour, int32_t minSize, int32_t maxSize,
                      int32_t &flags, bool hook, ICommonDialogHook *hookObject);

    bool VBPrintDlg(std::shared_ptr<QPrinter> &dc, int32_t &printRange, bool disablePageNumbers, int32_t &fromPage,
                    int32_t &toPage, bool disableSelection, int32_t &copies, bool showPrintToFile,
                    bool disablePrintToFile, bool &printToFile, bool &collate, bool noWarning, QWidget *owner,
                    int32_t flags, bool hook, ICommonDialogHook *hookObject);

    // margins: left, min left, right, min right, top, min top, bottom, min bottom.
    bool VBPageSetupDlg2(QWidget *owner, bool disableMargins, bool disableOrientation, bool disablePaper,
                         bool disablePrinter, std::array<double, 8> &margins, int32_t &paperSize,
                         int32_t &orientation, int32_t &printQuality, bool millimetres, bool hook,
                         ICommonDialogHook *hookObject);

    int32_t APIReturn() const { return m_apiReturn; }
    int32_t ExtendedError() const { return m_extendedError; }
    // The flags the last dialog was opened with.
    int32_t sentFlags() const { return m_sentFlags; }

    // "desc|pattern|..." with each "|" and ":" a NUL, and two NULs at the end.
    static QString convertFilter(const QString &filter);
    // The n-th description NUL pattern pair of a converted filter.
    static QString FilterLookup(const QString &converted, int32_t n);
    // "*.cd", ".cd" and "cd" all give "cd".
    static QString normalizedExt(const QString &ext);

private:
    bool fileDialog(bool save, QString &fileName, QString &fileTitle, FileDialogRequest &request, QString &filter,
                    int32_t &filterIndex, int32_t &flags, bool &readOnly);

    int32_t m_apiReturn = 0;
    int32_t m_extendedError = 0;
    int32_t m_sentFlags = 0;
    std::array<uint32_t, 16> m_custom{};
};

} // namespace zz
