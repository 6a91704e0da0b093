#pragma once
// The export progress as the user sees it: the animated progress window's
// lines and Cancel, the main window's status bar, and a throttled yield to
// the message loop; and the file picker both export dialogs share.

#include "export/ExportTypes.h"

#include <QtCore/QElapsedTimer>

#include <functional>

class QLineEdit;
class QWidget;

namespace zz::exp
{

class GuiExportProgress : public IExportProgress
{
public:
    // dialogStatus shows its text in the dialog's status line.
    explicit GuiExportProgress(std::function<void(const QString &)> dialogStatus = {});
    bool cancelRequested() override;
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
};

// "Select the name of the file to export", starting in the field's folder;
// the chosen name goes into the field.
void chooseExportFile(QWidget *owner, QLineEdit *field);

} // namespace zz::exp
