/*
 * Implements IExportProgress for the GUI exports. It yields to the event loop at most every 40 ms
 * through a store::LongRead, and a changed catalogue becomes a lasting stop reason. It forwards
 * status text to the dialog callback and to main window panel 1, and throttles the per-file label.
 * chooseExportFile fills the dialog's file field from a save dialog.
 */
#include "export/GuiProgress.h"

#include "services/CommonDialogs.h"
#include "services/basApiProgress.h"
#include "services/frmAnimation2.h"
#include "shellbase/WindowFunctions.h"
#include "store/CatalogChange.h"
#include "store/StoreHost.h"
#include "store/StoreNotice.h"
#include "store/ViewPause.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QLineEdit>

namespace zz::exp
{

namespace
{
    // Yield and relabel at most this often: a per-line yield would cost more
    // than the writing on big catalogues.
    constexpr qint64 kYieldMs = 40;
    // Only labelFile is held to this interval; labelCd updates on every call.
    constexpr qint64 kLabelMs = 100;
} // namespace

QString stoppedFor(const store::CatalogProbe &before, const store::CatalogProbe &now, const QString &during,
                   const QString &stopped)
{
    // An empty answer is taken to mean the change came from inside the program, so the text asks
    // the user to wait for that window.
    const QString other = store::otherProgramsChange(before, now);
    if (other.isEmpty())
        return QStringLiteral("The catalog was changed in another Zozivo window during %1, so %2 when that window "
                              "has finished.")
            .arg(during, stopped);
    // The views that read the file again say it no more: this is the box.
    store::toldOtherProgram(CatalogPath);
    return QStringLiteral("The catalog %1 was %2 by another program during %3, so %4.")
        .arg(CatalogPath, other, during, stopped);
}

// Owns a LongRead over CatalogPath, and m_read refers to it.
GuiExportProgress::GuiExportProgress(std::function<void(const QString &)> dialogStatus)
    : m_dialogStatus(std::move(dialogStatus)), m_ownRead(CatalogPath), m_read(m_ownRead)
{
    m_sinceLabel.start();
}

// Borrows the caller's LongRead, which must outlive this object.
GuiExportProgress::GuiExportProgress(zz::store::LongRead &read, std::function<void(const QString &)> dialogStatus)
    : m_dialogStatus(std::move(dialogStatus)), m_read(read)
{
    m_sinceLabel.start();
}

bool GuiExportProgress::cancelRequested()
{
    // The stop reason is latched: after one detected change, every later call answers yes without
    // yielding again.
    if (!m_stopReason.isEmpty())
        return true;
    // The first call checks at once: the file may have changed before the
    // export read anything.
    if (!m_sinceYield.isValid() || m_sinceYield.elapsed() >= kYieldMs) {
        const store::CatalogProbe before = m_read.state();
        const store::LongRead::Slice slice = m_read.yield([] { QCoreApplication::processEvents(); });
        m_sinceYield.restart();
        // Any slice other than Same means the catalogue moved under the read, so the reason is
        // built from the state before and after the yield.
        if (slice != store::LongRead::Slice::Same) {
            m_stopReason = stoppedFor(before, m_read.state(), QStringLiteral("the export"),
                                      QStringLiteral("the export stopped and no file was written. Export again"));
            return true;
        }
    }
    // Between yields, only the animation window's Cancel button is consulted.
    return frmAnimation2::isLoaded() && frmAnimation2::instance().Cancel();
}

bool GuiExportProgress::due()
{
    // The timer starts in the constructor, so nothing is shown until 100 ms have passed, then at
    // most once per 100 ms.
    if (m_sinceLabel.elapsed() < kLabelMs)
        return false;
    m_sinceLabel.restart();
    return true;
}

void GuiExportProgress::labelCd(const QString &text)
{
    if (frmAnimation2::isLoaded())
        frmAnimation2::instance().setLabelCd(text);
}

void GuiExportProgress::labelFile(const QString &text)
{
    if (frmAnimation2::isLoaded() && due())
        frmAnimation2::instance().setLabelFile(text);
}

void GuiExportProgress::dialogStatus(const QString &text)
{
    if (m_dialogStatus)
        m_dialogStatus(text);
}

void GuiExportProgress::mainStatus(const QString &text)
{
    basCommon::cPanel(1, text, 0);
}

void GuiExportProgress::progressNext()
{
    basApiProgress::ProgressNext();
}

void GuiExportProgress::progressLoop()
{
    basApiProgress::ProgressLoop();
}

void chooseExportFile(QWidget *owner, QLineEdit *field)
{
    FileDialogRequest r;
    r.save = true;
    r.title = QStringLiteral("Select the name of the file to export");
    r.filters = { { QStringLiteral("Comma Delimited (*.csv)"), QStringLiteral("*.csv") },
        { QStringLiteral("XML File (*.xml)"), QStringLiteral("*.xml") },
        { QStringLiteral("Excel Sheet (*.xlsx)"), QStringLiteral("*.xlsx") },
        { QStringLiteral("Web Page (*.html)"), QStringLiteral("*.html") } };
    r.overwritePrompt = true;
    r.hideReadOnly = true;
    r.owner = owner;
    // A relative or empty field resolves against the current directory, and a folder that does not
    // exist is not offered.
    const QString folder = QFileInfo(field->text().trimmed()).absolutePath();
    if (QFileInfo(folder).isDir())
        r.initDir = folder;
    FileDialogAnswer a;
    // A cancelled dialog or an empty answer leaves the field as it was.
    if (commonDialogs()->getFileName(r, a) && !a.files.isEmpty())
        field->setText(a.files.front());
}

} // namespace zz::exp
