/*
 * Holds every dialog setting and result in plain fields that the Show methods read and write; only
 * the custom colours go through the helper that functions() returns, and the font settings go
 * through the zz::StdFont that Font() returns. The font colour is not part of that font: it has
 * its own field. Signals reach listeners only for a hooked dialog, through the nested adapter,
 * which is a friend so that it can emit them. The file and print results stay in the fields until
 * the next Show call or setter changes them.
 */
#pragma once
// The common-dialog object: set properties, call a Show method, read the
// results back. Every file choice of the program goes through it.

#include "services/CommonDialogs.h"
#include "services/GCommonDialog.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>

class QPrinter;
class QWidget;

class cCommonDialog : public QObject
{
    Q_OBJECT
public:
    explicit cCommonDialog(QObject *parent = nullptr);
    // Declared here and defined out of line because m_hook holds an incomplete type, and
    // unique_ptr needs the complete type where it is destroyed.
    ~cCommonDialog() override;

    bool CancelError() const { return m_cancelError; }
    void setCancelError(bool v) { m_cancelError = v; }
    QString Filename() const { return m_filename; }
    void setFilename(const QString &v) { m_filename = v; }
    QString FileTitle() const { return m_fileTitle; }
    void setFileTitle(const QString &v) { m_fileTitle = v; }
    QString Filter() const { return m_filter; }
    void setFilter(const QString &v) { m_filter = v; }
    // Starts at 1 (the member initializer), not 0.
    int32_t FilterIndex() const { return m_filterIndex; }
    void setFilterIndex(int32_t v) { m_filterIndex = v; }
    int32_t flags() const { return m_flags; }
    void setFlags(int32_t v) { m_flags = v; }
    QString DefaultExt() const { return m_defaultExt; }
    void setDefaultExt(const QString &v) { m_defaultExt = v; }
    QString DialogTitle() const { return m_dialogTitle; }
    void setDialogTitle(const QString &v) { m_dialogTitle = v; }
    QString InitDir() const { return m_initDir; }
    void setInitDir(const QString &v) { m_initDir = v; }
    // The owner is held in a QPointer, so this reads null once that widget has been destroyed,
    // never a dangling pointer.
    QWidget *hwnd() const { return m_owner; }
    void setHwnd(QWidget *owner) { m_owner = owner; }
    int32_t Color() const { return m_color; }
    void setColor(int32_t v) { m_color = v; }
    // Not kept in this object: read and written straight through functions(), so any index check
    // happens there.
    int32_t CustomColor(int32_t index) { return functions().CustomColor(index); }
    void setCustomColor(int32_t index, int32_t v) { functions().setCustomColor(index, v); }
    // Non-const because it hands out a mutable reference; each Font* accessor below reads or
    // writes a field of it.
    zz::StdFont &Font();
    QString FontName() { return Font().Name; }
    void setFontName(const QString &v) { Font().Name = v; }
    // Out of line, unlike its setter, which writes Font().Size directly.
    int32_t FontSize();
    void setFontSize(int32_t v) { Font().Size = v; }
    bool FontBold() { return Font().Bold; }
    void setFontBold(bool v) { Font().Bold = v; }
    bool FontItalic() { return Font().Italic; }
    void setFontItalic(bool v) { Font().Italic = v; }
    bool FontUnderline() { return Font().Underline; }
    void setFontUnderline(bool v) { Font().Underline = v; }
    bool FontStrikethru() { return Font().Strikethrough; }
    void setFontStrikethru(bool v) { Font().Strikethrough = v; }
    // Kept in m_fontColor, apart from the StdFont that the other font properties use.
    int32_t FontColor() const { return m_fontColor; }
    void setFontColor(int32_t v) { m_fontColor = v; }
    int32_t Min() const { return m_min; }
    void setMin(int32_t v) { m_min = v; }
    int32_t Max() const { return m_max; }
    void setMax(int32_t v) { m_max = v; }
    int32_t FromPage() const { return m_fromPage; }
    void setFromPage(int32_t v) { m_fromPage = v; }
    int32_t ToPage() const { return m_toPage; }
    void setToPage(int32_t v) { m_toPage = v; }
    int32_t Copies() const { return m_copies; }
    void setCopies(int32_t v) { m_copies = v; }
    QString HelpFile() const { return m_helpFile; }
    void setHelpFile(const QString &v) { m_helpFile = v; }
    int32_t HelpCommand() const { return m_helpCommand; }
    void setHelpCommand(int32_t v) { m_helpCommand = v; }
    QString HelpContext() const { return m_helpContext; }
    void setHelpContext(const QString &v) { m_helpContext = v; }
    QString HelpKey() const { return m_helpKey; }
    void setHelpKey(const QString &v) { m_helpKey = v; }
    int32_t MaxFileSize() const { return m_maxFileSize; }
    void setMaxFileSize(int32_t v) { m_maxFileSize = v; }
    bool PrinterDefault() const { return m_printerDefault; }
    void setPrinterDefault(bool v) { m_printerDefault = v; }
    bool HookDialog() const { return m_hookDialog; }
    void setHookDialog(bool v) { m_hookDialog = v; }
    int32_t hInstance() const { return m_hInstance; }
    void setHInstance(int32_t v) { m_hInstance = v; }
    int32_t TemplateName() const { return m_templateName; }
    void setTemplateName(int32_t v) { m_templateName = v; }
    // The printer chosen by the last confirmed print dialog (its device context).
    std::shared_ptr<QPrinter> printer() const { return m_printer; }

    void ShowOpen();
    void ShowSave();
    void ShowColor();
    void ShowFont();
    void ShowPrinter();
    void ShowHelp();

    // Splits Filename: a multi-select answer into its folder and names; a
    // single path into folder and name. files is filled from index 0.
    void ParseMultiFileName(QString &folder, QStringList &files, int32_t &count) const;
    // Centres a dialog on a window, or on the work area without one.
    void CentreDialog(QWidget *dialog, QWidget *centreOn) const;

    // True only when every bit of flag is set: flags 0x5 with flag 0x3 gives 0x1, so false; a flag
    // of 0 is always true.
    static bool FlagSet(int32_t flags, int32_t flag) { return (flags & flag) == flag; }

signals:
    void InitDialog(QWidget *dialog);
    void FileChange(QWidget *dialog);
    void FolderChange(QWidget *dialog);
    // A slot writes its answer through the pointer, which the emitter sees only with a direct
    // connection, where the slot runs before emit returns.
    void DialogOK(bool *cancel);
    void TypeChange(QWidget *dialog);
    void DialogClose();

private:
    // Returns the object owned by m_functions; the custom colours live there.
    zz::GCommonDialog &functions();
    void pCommonDialogError();
    static QString errorSource();

    // Turns a hooked dialog's notifications into this object's signals.
    class HookAdapter;
    friend class HookAdapter;
    std::unique_ptr<HookAdapter> m_hook;

    std::unique_ptr<zz::GCommonDialog> m_functions;
    std::unique_ptr<zz::StdFont> m_font;
    std::shared_ptr<QPrinter> m_printer;
    QPointer<QWidget> m_owner;
    bool m_fileDialog = false;
    bool m_cancelError = false;
    QString m_filename;
    QString m_fileTitle;
    QString m_filter;
    int32_t m_filterIndex = 1;
    int32_t m_flags = 0;
    QString m_defaultExt;
    QString m_dialogTitle;
    QString m_initDir;
    int32_t m_color = 0;
    int32_t m_fontColor = 0;
    int32_t m_min = 0;
    int32_t m_max = 0;
    int32_t m_fromPage = 0;
    int32_t m_toPage = 0;
    int32_t m_copies = 0;
    QString m_helpFile;
    int32_t m_helpCommand = 0;
    QString m_helpContext;
    QString m_helpKey;
    int32_t m_maxFileSize = 0;
    bool m_printerDefault = false;
    bool m_hookDialog = false;
    int32_t m_hInstance = 0;
    int32_t m_templateName = 0;
};
