/*
 * Runs the standard file, colour, font, print and help dialogs from properties held on the object.
 * Each Show method reads its flags and fields, hands them to a GCommonDialog made on first use,
 * and on failure goes through pCommonDialogError, which throws a ZError for a system error or,
 * when CancelError is set, for a cancel. A HookAdapter passed with each call turns the dialog's
 * callbacks into this object's signals. m_fileDialog records whether the last dialog was a file
 * dialog, which CentreDialog uses to pick the window to move.
 */
#include "services/cCommonDialog.h"

#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "platform/ZError.h"
#include "platform/basError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

class cCommonDialog::HookAdapter : public zz::ICommonDialogHook
{
public:
    explicit HookAdapter(cCommonDialog *owner) : m_owner(owner) {}
    // Each callback emits the matching signal and always answers 0.
    int32_t InitDialog(QWidget *d) override
    {
        emit m_owner->InitDialog(d);
        return 0;
    }
    int32_t FileChange(QWidget *d) override
    {
        emit m_owner->FileChange(d);
        return 0;
    }
    int32_t FolderChange(QWidget *d) override
    {
        emit m_owner->FolderChange(d);
        return 0;
    }
    int32_t TypeChange(QWidget *d) override
    {
        emit m_owner->TypeChange(d);
        return 0;
    }
    bool ConfirmOK() override
    {
        // A DialogOK slot sets cancel to true to veto the OK; false is passed back as "do not
        // confirm".
        bool cancel = false;
        emit m_owner->DialogOK(&cancel);
        return !cancel;
    }
    void DialogClose() override { emit m_owner->DialogClose(); }

private:
    cCommonDialog *m_owner;
};

// The adapter keeps a raw pointer back to this object and is owned by it, so it never outlives it.
cCommonDialog::cCommonDialog(QObject *parent) : QObject(parent), m_hook(std::make_unique<HookAdapter>(this)) {}

cCommonDialog::~cCommonDialog() = default;

zz::GCommonDialog &cCommonDialog::functions()
{
    // Created on first use; every Show method goes through here.
    if (!m_functions)
        m_functions = std::make_unique<zz::GCommonDialog>();
    return *m_functions;
}

zz::StdFont &cCommonDialog::Font()
{
    if (!m_font)
        m_font = std::make_unique<zz::StdFont>();
    return *m_font;
}

int32_t cCommonDialog::FontSize()
{
    return static_cast<int32_t>(zz::roundHalfEven(Font().Size));
}

QString cCommonDialog::errorSource()
{
    // Example: an executable /opt/app.bin gives the source "app.cCommonDialog".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".cCommonDialog");
}

void cCommonDialog::pCommonDialogError()
{
    basError::trap("cCommonDialog.pCommonDialogError", zz::LogAndPassOn, {}, [&] {
        // A system error comes first: the extended code is combined bitwise with 13450. Only when
        // the API reported none does a cancel raise 20001, and only when CancelError is set;
        // otherwise a cancel returns quietly.
        if (functions().APIReturn() != 0)
            throw zz::ZError(functions().ExtendedError() | 13450, QString(), errorSource());
        if (m_cancelError)
            throw zz::ZError(20001, QStringLiteral("User selected cancel."), errorSource());
    });
}

void cCommonDialog::ShowOpen()
{
    basError::trap("cCommonDialog.ShowOpen", zz::LogAndPassOn, {}, [&] {
        m_fileDialog = true;
        const bool mustExist = FlagSet(m_flags, zz::ofn::FileMustExist);
        const bool multi = FlagSet(m_flags, zz::ofn::AllowMultiSelect);
        bool readOnly = FlagSet(m_flags, zz::ofn::ReadOnly);
        const bool hideReadOnly = FlagSet(m_flags, zz::ofn::HideReadOnly);
        // The template flag is dropped when no instance handle is set (below 1), so the dialog is
        // not asked for a template it cannot load.
        if ((m_flags & zz::ofn::EnableTemplate) && m_hInstance < 1)
            m_flags &= ~zz::ofn::EnableTemplate;
        // Filter index 0 is raised to 1 for the open dialog only; ShowSave passes it as it stands.
        if (m_filterIndex == 0)
            m_filterIndex = 1;
        const bool ok = functions().VBGetOpenFileName2(m_filename, m_fileTitle, mustExist, multi, readOnly, hideReadOnly,
                                                       m_filter, m_filterIndex, m_initDir, m_dialogTitle, m_defaultExt,
                                                       m_owner, m_flags, m_hookDialog, m_hInstance, m_templateName,
                                                       m_hook.get());
        if (!ok)
            pCommonDialogError();
    });
}

void cCommonDialog::ShowSave()
{
    basError::trap("cCommonDialog.ShowSave", zz::LogAndPassOn, {}, [&] {
        m_fileDialog = true;
        const bool overwrite = FlagSet(m_flags, zz::ofn::OverwritePrompt);
        if ((m_flags & zz::ofn::EnableTemplate) && m_hInstance < 1)
            m_flags &= ~zz::ofn::EnableTemplate;
        const bool ok = functions().VBGetSaveFileName2(m_filename, m_fileTitle, overwrite, m_filter, m_filterIndex,
                                                       m_initDir, m_dialogTitle, m_defaultExt, m_owner, m_flags,
                                                       m_hookDialog, m_hInstance, m_templateName, m_hook.get());
        if (!ok)
            pCommonDialogError();
    });
}

void cCommonDialog::ShowColor()
{
    basError::trap("cCommonDialog.ShowColor", zz::LogAndPassOn, {}, [&] {
        m_fileDialog = false;
        // The colour is put through the OLE conversion both ways before the dialog sees it, and
        // written back only when the dialog succeeds.
        int32_t colour = static_cast<int32_t>(zz::colorToOle(zz::oleToColor(static_cast<uint32_t>(m_color))));
        const bool ok = functions().VBChooseColor(colour, FlagSet(m_flags, 0x100), FlagSet(m_flags, 0x2),
                                                  FlagSet(m_flags, 0x4), m_owner, m_hookDialog, m_hook.get());
        if (!ok) {
            pCommonDialogError();
            return;
        }
        m_color = colour;
    });
}

void cCommonDialog::ShowFont()
{
    basError::trap("cCommonDialog.ShowFont", zz::LogAndPassOn, {}, [&] {
        m_fileDialog = false;
        const bool ok =
            functions().VBChooseFont(Font(), m_owner, m_fontColor, m_min, m_max, m_flags, m_hookDialog, m_hook.get());
        if (!ok)
            pCommonDialogError();
    });
}

void cCommonDialog::ShowPrinter()
{
    basError::trap("cCommonDialog.ShowPrinter", zz::LogAndPassOn, {}, [&] {
        m_fileDialog = false;
        int32_t range = 0;
        bool printToFile = FlagSet(m_flags, 0x20);
        bool collate = FlagSet(m_flags, 0x10);
        int32_t copies = 0;
        // Filled by the dialog; kept in m_printer only on success.
        std::shared_ptr<QPrinter> dc;
        const bool ok = functions().VBPrintDlg(dc, range, !FlagSet(m_flags, 0x2), m_fromPage, m_toPage,
                                               FlagSet(m_flags, 0x4), copies, !FlagSet(m_flags, 0x100000),
                                               FlagSet(m_flags, 0x80000), printToFile, collate, FlagSet(m_flags, 0x80),
                                               m_owner, m_flags, m_hookDialog, m_hook.get());
        // A cancelled or failed print dialog raises nothing, whatever CancelError says.
        if (ok) {
            m_printer = dc;
            // Only the low 16 bits of the count are kept: 0x10003 gives 3 copies.
            m_copies = copies & 0xFFFF;
        }
    });
}

void cCommonDialog::ShowHelp()
{
    basError::trap("cCommonDialog.ShowHelp", zz::LogAndPassOn, {}, [&] {
        m_fileDialog = false;
        // These two commands are refused before any help is shown; this error's source is the
        // executable's name alone, without ".cCommonDialog".
        if (m_helpCommand == 0x201 || m_helpCommand == 0x203)
            throw zz::ZError(13705, QStringLiteral("Invalid WinHelp Command Passed to ShowHelp function."),
                             QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
        // A help file that cannot be shown is reported as error 2.
        if (!zz::commonDialogs()->showHelp(m_helpFile, m_helpCommand))
            throw zz::ZError(2, QStringLiteral("The system cannot find the file specified."), errorSource());
    });
}

void cCommonDialog::ParseMultiFileName(QString &folder, QStringList &files, int32_t &count) const
{
    const QChar nul(0);
    const QString doubleNul = QString(nul) + nul;
    const qsizetype end = m_filename.indexOf(doubleNul);
    // A multi-selection holds NUL-separated parts ending in two NULs: the first part is the
    // folder, the rest file names. Files and count are appended to, not reset, and folder is set
    // only while it is empty, so callers pass them empty.
    if (end >= 0) {
        const QStringList parts = m_filename.left(end).split(nul);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const bool last = i == parts.size() - 1;
            if (!last && folder.isEmpty()) {
                folder = parts[i];
                continue;
            }
            files.append(parts[i]);
            ++count;
        }
        return;
    }
    // A single name: the folder is what stands before its last separator.
    count = 1;
    files = QStringList();
    const qsizetype slash = m_filename.lastIndexOf(QLatin1Char('/'));
    if (slash >= 1) {
        folder = m_filename.left(slash);
        files.append(m_filename.mid(slash + 1));
    } else {
        folder.clear();
        files.append(m_filename);
    }
}

void cCommonDialog::CentreDialog(QWidget *dialog, QWidget *centreOn) const
{
    if (!dialog)
        return;
    // For a file dialog the widget's parent, when there is one, is the window moved rather than
    // the widget itself.
    QWidget *window = m_fileDialog && dialog->parentWidget() ? dialog->parentWidget() : dialog;
    QRect target;
    if (centreOn)
        target = centreOn->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        target = screen->availableGeometry();
    // An empty target, as when there is no screen, leaves the window where it is.
    if (target.right() <= 0 || target.bottom() <= 0)
        return;
    const QRect r = window->frameGeometry();
    // Example: a 1920 by 1080 target at 0,0 and a 600 by 400 window puts its corner at 660,340.
    window->move(target.left() + (target.width() - r.width()) / 2, target.top() + (target.height() - r.height()) / 2);
}
