#pragma once
// The export progress as the user sees it: the animated progress window's
// lines and Cancel, the main window's status bar, and a throttled yield to
// the message loop; and the file picker both export dialogs share.

#include "export/ExportTypes.h"
#include "store/ViewPause.h"

#include <QtCore/QElapsedTimer>

#include <functional>

class QLineEdit;
class QWidget;

namespace zz::exp
{

class GuiExportProgress : public IExportProgress
{
public:
    // dialogStatus shows its text in the dialog's status line. The export
    // reads the catalogue as it is now.
    explicit GuiExportProgress(std::function<void(const QString &)> dialogStatus = {});
    // The same, reading the state `read` marked (where the dialog read the
    // media's ids), which the export's yields carry on.
    GuiExportProgress(zz::store::LongRead &read, std::function<void(const QString &)> dialogStatus);
    // Runs the window's events with no view of the catalogue holding its
    // lock (another window may write meanwhile), at once on the first call;
    // a catalogue changed since its mark stops the export (stopReason), as
    // its rows would mix two states of the file or name media that are
    // gone. One this window holds for changes was changed by another
    // program: the yield throws that refusal, told as every command tells
    // it.
    bool cancelRequested() override;
    QString stopReason() const override { return m_stopReason; }
    void labelCd(const QString &text) override;
    void labelFile(const QString &text) override;
    void dialogStatus(const QString &text) override;
    void mainStatus(const QString &text) override;
    void progressNext() override;
    void progressLoop() override;

private:
    bool due();
    std::function<void(const QString &)> m_dialogStatus;
    QElapsedTimer m_sinceYield;
    QElapsedTimer m_sinceLabel;
    zz::store::LongRead m_ownRead;
    zz::store::LongRead &m_read; // the catalogue as the export reads it
    QString m_stopReason;
};

// Why a long read of the catalogue (`during`: "the export") stopped, its
// state having gone from `before` to `now`: in another program's words
// wherever no Zozivo window stamped the change (and the views reading the
// file again then tell it no more), else as another window's; `stopped`
// says what became of the command, as "the export stopped ... Export again".
QString stoppedFor(const zz::store::CatalogProbe &before, const zz::store::CatalogProbe &now,
                   const QString &during, const QString &stopped);

// "Select the name of the file to export", starting in the field's folder;
// the chosen name goes into the field.
void chooseExportFile(QWidget *owner, QLineEdit *field);

} // namespace zz::exp
