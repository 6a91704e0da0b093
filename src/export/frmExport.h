#pragma once
// The export dialog: the media to export (picker), the kind, the output
// file and, for HTML, what the pages show. A thin form over the writers.

#include "export/CdPicker.h"
#include "export/ExportTypes.h"
#include "store/ViewPause.h"

#include <QtWidgets/QDialog>

#include <array>
#include <cstdint>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class uStatusBar;
namespace zz::exp
{
class GuiExportProgress;
}

class frmExport : public QDialog
{
    Q_OBJECT
public:
    explicit frmExport(QWidget *parent = nullptr);
    ~frmExport() override;

    // Opens the dialog modally on the given category or medium.
    static void ShowExport(int32_t categoryId, int32_t cdId, QWidget *parent = nullptr);
    // Prepares the dialog as ShowExport does, without showing it (tests).
    void prepare(int32_t categoryId, int32_t cdId);

    void ResetFonts();
    void SaveSettings();
    int32_t GetExportType() const;
    zz::exp::ExportOptions options() const;

    // Controls, for tests and screenshots.
    QLineEdit *txtFilename() const { return m_txtFilename; }
    QPushButton *btnExport() const { return m_btnExport; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    QPushButton *btnSelect() const { return m_btnSelect; }
    QRadioButton *Option1(int index) const { return m_option[size_t(index)]; }
    QCheckBox *check(int index) const { return m_checks[size_t(index)]; }
    QTabWidget *tabs() const { return m_tabs; }
    zz::exp::ICdPicker *picker() const { return m_picker.get(); }
    QString statusText() const;

public slots:
    void btnExport_Click();
    void btnSelect_Click();

    // Every way out (Export, Cancel, Escape, the close box) saves the settings.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void SetFileExtension();
    void SetTabs(bool options);
    void RestoreSettings();
    void AnimationStart(const QString &cancelPrompt, const QString &caption, int32_t total);
    void AnimationStop();
    bool runWriter(const QString &fileName, const QString &folder, const std::vector<int32_t> &ids,
        zz::exp::GuiExportProgress &progress);

    std::unique_ptr<zz::exp::ICdPicker> m_picker;
    // The catalogue as the picker read its ids: the export reads that state
    // or none (another window may change the file while the dialog is up).
    zz::store::LongRead m_read;
    QTabWidget *m_tabs;
    QWidget *m_picExport;
    QWidget *m_picOptions;
    QLabel *m_lblFrame;
    QLabel *m_lblFile;
    std::array<QRadioButton *, 7> m_option {};
    std::array<QCheckBox *, 7> m_checks {};
    QLineEdit *m_txtFilename;
    QPushButton *m_btnSelect;
    QPushButton *m_btnExport;
    QPushButton *m_btnCancel;
    uStatusBar *m_status;
    bool m_saved = false;
};
