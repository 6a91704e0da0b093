/*
 * Puts the common dialogs behind ICommonDialogs using Qt's dialogs, and lets an installed answerer
 * replace them. The file dialog is a subclass that asks the request's hook before it accepts,
 * reports file, folder and filter changes to that hook while open, and calls DialogClose after
 * every run. Each modal run happens under a view pause. Each answer is converted back to the
 * request's units: 1-based filter numbers, OLE colours, tenths of a point, and hundredths of a
 * millimetre or thousandths of an inch.
 */
#include "services/CommonDialogs.h"

#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "store/ViewPause.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFontDialog>

namespace zz {

namespace {

// A file dialog that asks its hook before it accepts.
class HookedFileDialog : public QFileDialog
{
public:
    HookedFileDialog(QWidget *owner, ICommonDialogHook *hook) : QFileDialog(owner), m_hook(hook) {}

    // A hook that answers false returns before the base accept, so the dialog stays open with its
    // selection. With no hook, every confirmation is accepted.
    void accept() override
    {
        if (m_hook && !m_hook->ConfirmOK())
            return;
        QFileDialog::accept();
    }

private:
    ICommonDialogHook *m_hook;
};

class QtCommonDialogs : public ICommonDialogs
{
public:
    bool getFileName(const FileDialogRequest &r, FileDialogAnswer &answer) override
    {
        HookedFileDialog dlg(r.owner, r.hook);
        dlg.setWindowTitle(r.title);
        if (!r.initDir.isEmpty())
            dlg.setDirectory(r.initDir);
        if (r.save) {
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setFileMode(QFileDialog::AnyFile);
            if (!r.overwritePrompt)
                dlg.setOption(QFileDialog::DontConfirmOverwrite);
        } else {
            dlg.setAcceptMode(QFileDialog::AcceptOpen);
            // Multiple selection requires existing files. A single file must exist only when
            // fileMustExist is set; otherwise any name, including a new one, is accepted.
            dlg.setFileMode(r.multiSelect ? QFileDialog::ExistingFiles
                                          : (r.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
        }
        if (!r.defaultExt.isEmpty())
            dlg.setDefaultSuffix(r.defaultExt);
        QStringList filters;
        for (const auto &f : r.filters)
            filters << qtNameFilter(f.first, f.second);
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            // filterIndex is 1-based, and 0 or less also selects the first filter. An index past
            // the end makes value() give an empty text.
            dlg.selectNameFilter(filters.value(std::max(0, r.filterIndex - 1)));
        }
        if (!r.fileName.isEmpty())
            dlg.selectFile(r.fileName);
        if (r.hook) {
            QObject::connect(&dlg, &QFileDialog::currentChanged, [&] { r.hook->FileChange(&dlg); });
            QObject::connect(&dlg, &QFileDialog::directoryEntered, [&] { r.hook->FolderChange(&dlg); });
            QObject::connect(&dlg, &QFileDialog::filterSelected, [&] { r.hook->TypeChange(&dlg); });
            r.hook->InitDialog(&dlg);
        }
        // The pause lives only inside this lambda, so it has ended before DialogClose is called
        // and before the answer is read.
        const bool ok = [&] {
            zz::store::ViewPause pause; // no view's lock kept while the user chooses
            return dlg.exec() == QDialog::Accepted;
        }();
        if (r.hook)
            r.hook->DialogClose();
        if (!ok)
            return false;
        answer.files = dlg.selectedFiles();
        // Qt reports the filter as text, and its position plus one is the 1-based number. An
        // unknown text or an empty filter list gives -1 from indexOf, which falls back to 1.
        answer.filterIndex = static_cast<int32_t>(filters.indexOf(dlg.selectedNameFilter())) + 1;
        if (answer.filterIndex < 1)
            answer.filterIndex = 1;
        return !answer.files.isEmpty();
    }

    // The 16 custom colours go into Qt's shared slots before the dialog and are read back after
    // it, so edits to them are kept even on cancel. A cancelled dialog returns an invalid colour,
    // which leaves chosen untouched.
    bool chooseColor(const ColorDialogRequest &r, std::array<uint32_t, 16> &custom, uint32_t &chosen) override
    {
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, oleToColor(custom[i]));
        const QColor c = QColorDialog::getColor(oleToColor(r.colour), r.owner);
        for (int i = 0; i < 16; ++i)
            custom[i] = colorToOle(QColorDialog::customColor(i));
        if (!c.isValid())
            return false;
        chosen = colorToOle(c);
        return true;
    }

    bool chooseFont(FontChoice &font, QWidget *owner) override
    {
        QFont f(font.name);
        // Sizes are kept in tenths of a point: 105 becomes 10.5 pt here, and 10.5 pt gives back
        // 105 below.
        f.setPointSizeF(font.pointSize10 / 10.0);
        f.setBold(font.bold);
        f.setItalic(font.italic);
        f.setUnderline(font.underline);
        f.setStrikeOut(font.strikethrough);
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, f, owner);
        if (!ok)
            return false;
        font.name = chosen.family();
        font.pointSize10 = static_cast<int32_t>(roundHalfEven(chosen.pointSizeF() * 10));
        // Weight is reduced to two values: DemiBold or heavier is stored as bold with 700, and
        // anything lighter, Medium included, as 400.
        font.bold = chosen.weight() >= QFont::DemiBold;
        font.weight = font.bold ? 700 : 400;
        font.italic = chosen.italic();
        font.underline = chosen.underline();
        font.strikethrough = chosen.strikeOut();
        return true;
    }

    bool print(PrintChoice &c, QWidget *owner) override
    {
        // The printer is shared so that it outlives this call; on acceptance it is handed back in
        // the choice for the caller to print on.
        auto printer = std::make_shared<QPrinter>();
        printer->setFromTo(c.fromPage, c.toPage);
        printer->setCopyCount(std::max(1, c.copies));
        printer->setCollateCopies(c.collate);
        QPrintDialog dlg(printer.get(), owner);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, !c.disablePageNumbers);
        dlg.setOption(QAbstractPrintDialog::PrintSelection, !c.disableSelection);
        dlg.setOption(QAbstractPrintDialog::PrintToFile, !c.disablePrintToFile);
        if ([&] {
                zz::store::ViewPause pause; // no view's lock kept while the user chooses
                return dlg.exec();
            }() != QDialog::Accepted)
            return false;
        // A page range maps to 1 and the selection to 2; any other Qt range, including the current
        // page, maps to 0.
        c.range = printer->printRange() == QPrinter::PageRange ? 1 : printer->printRange() == QPrinter::Selection ? 2 : 0;
        c.fromPage = printer->fromPage();
        c.toPage = printer->toPage();
        c.copies = printer->copyCount();
        c.collate = printer->collateCopies();
        c.printToFile = !printer->outputFileName().isEmpty();
        c.printer = printer;
        return true;
    }

    bool pageSetup(PageSetupChoice &c, QWidget *owner) override
    {
        QPrinter printer;
        // This factor converts margin units to millimetres. For example, 1000 thousandths of an
        // inch times 0.0254 is 25.4 mm, and 25.4 times 1/0.0254 gives 1000 back.
        const double toMm = c.millimetres ? 0.01 : 0.0254;
        printer.setPageMargins(QMarginsF(c.margins[0] * toMm, c.margins[1] * toMm, c.margins[2] * toMm,
                                         c.margins[3] * toMm),
                               QPageLayout::Millimeter);
        QPageSetupDialog dlg(&printer, owner);
        if ([&] {
                zz::store::ViewPause pause; // no view's lock kept while the user chooses
                return dlg.exec();
            }() != QDialog::Accepted)
            return false;
        const QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
        const double back = 1.0 / toMm;
        c.margins = {static_cast<int32_t>(roundHalfEven(m.left() * back)),
                     static_cast<int32_t>(roundHalfEven(m.top() * back)),
                     static_cast<int32_t>(roundHalfEven(m.right() * back)),
                     static_cast<int32_t>(roundHalfEven(m.bottom() * back))};
        c.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
        c.paperSize = static_cast<int32_t>(printer.pageLayout().pageSize().windowsId());
        return true;
    }

    bool showHelp(const QString &helpFile, int32_t) override
    {
        // An empty or missing help file returns false without opening anything.
        if (helpFile.isEmpty() || !QFileInfo::exists(helpFile))
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile));
    }
};

ICommonDialogs *g_dialogs = nullptr;

} // namespace

void setCommonDialogs(ICommonDialogs *dialogs)
{
    g_dialogs = dialogs;
}

ICommonDialogs *commonDialogs()
{
    static QtCommonDialogs qt;
    return g_dialogs ? g_dialogs : &qt;
}

QString qtNameFilter(const QString &description, const QString &pattern)
{
    // Semicolons become Qt's space separator, so "Catalogues" with "*.cd;*.cdx" gives "Catalogues
    // (*.cd *.cdx)". A description already ending in that bracket is returned unchanged.
    QString patterns = pattern;
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    if (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
        return description;
    return description + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

} // namespace zz
