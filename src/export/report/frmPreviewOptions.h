#pragma once
// The report options dialog: what the printed report holds (media, one
// directory), which fields it shows, and its page (output type, margins or
// position, background, guides, title) with a thumbnail of the paper. OK
// builds the report into the preview window.

#include "export/report/ReportPicker.h"
#include "export/report/ReportSetup.h"
#include "store/ViewPause.h"

#include <QtWidgets/QDialog>

#include <array>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zz {
class uTabStrip;
class ctrlAngleLabel;
} // namespace zz

namespace zz::report {

class ReportThumbnail;

class frmPreviewOptions : public QDialog
{
    Q_OBJECT
public:
    explicit frmPreviewOptions(QWidget *parent = nullptr);
    ~frmPreviewOptions() override;

    // Opens the dialog modally for the current category, medium and
    // directory (dirId < 0: none).
    void AskPreviewOptions(int32_t categoryId, int32_t cdId, int32_t dirId, const QString &path);

    int32_t GetOutputType() const;
    void SaveSettings(bool sizeOnly);
    void RestoreSettings();
    void RedrawShapes();
    QImage GetBackgroundImage() const;
    // The field checks run when a margin field loses the focus; false when
    // the value was refused (the message shown, the focus back in the field).
    bool fldMarginLeft_LostFocus();
    bool fldMarginTop_LostFocus();
    void btnOk_Click();
    bool inProgress() const { return m_inProgress; }
    bool cancelled() const { return m_cancelled; }

    ReportSetup &setup() { return m_setup; }
    IReportPicker *picker() const { return m_picker.get(); }

    // The controls, for tests and pictures.
    zz::uTabStrip *uTabStrip1() const { return m_tabs; }
    QCheckBox *box(ReportBox b) const { return m_box[size_t(b)]; }
    QLabel *boxLabel(ReportBox b) const { return m_boxLabel[size_t(b)]; }
    QRadioButton *optOutputType(int i) const { return m_optType[size_t(i)]; }
    QLabel *lblOutputType(int i) const { return m_lblType[size_t(i)]; }
    QRadioButton *optStartFrom(int i) const { return m_optStart[size_t(i)]; }
    QLabel *lblStartFrom(int i) const { return m_lblStart[size_t(i)]; }
    QLineEdit *fldMarginLeft() const { return m_fldLeft; }
    QLineEdit *fldMarginTop() const { return m_fldTop; }
    QLineEdit *fldPageTitle() const { return m_fldTitle; }
    QLineEdit *fldWatermark() const { return m_fldWatermark; }
    QComboBox *fldBackground() const { return m_fldBackground; }
    QCheckBox *chkPrintGuides() const { return m_chkGuides; }
    QLabel *lblPrintGuides() const { return m_lblGuides; }
    QLabel *lblPrinterName() const { return m_lblPrinter; }
    QPushButton *btnOk() const { return m_btnOk; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    QWidget *picSelection() const { return m_picSelection; }
    QWidget *picOptions() const { return m_picOptions; }
    QWidget *picPage() const { return m_picPage; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void buildSelection();
    void buildOptions();
    void buildPage();
    QLabel *clickLabel(const QString &caption, QWidget *parent, std::function<void()> onClick);
    void chkDirFiles_Click();
    void outputTypeChosen(int index);
    void backgroundChosen();
    void readControls();
    void lockControls(bool locked);
    bool QueryUnload();
    void scopeToDirectory(bool possible);

    ReportSetup m_setup;
    std::unique_ptr<IReportPicker> m_picker;
    int32_t m_categoryId = 0, m_cdId = 0, m_dirId = -1;
    QString m_path;
    // The catalogue as the dialog read the ids it shows: the report reads
    // that state or none.
    zz::store::LongRead m_read;
    bool m_inProgress = false;
    bool m_cancelled = false;
    bool m_checking = false;

    zz::uTabStrip *m_tabs = nullptr;
    QWidget *m_picSelection = nullptr, *m_picOptions = nullptr, *m_picPage = nullptr;
    std::array<QCheckBox *, BoxCount> m_box{};
    std::array<QLabel *, BoxCount> m_boxLabel{};
    std::array<QRadioButton *, 3> m_optType{};
    std::array<QLabel *, 3> m_lblType{};
    std::array<QRadioButton *, 2> m_optStart{};
    std::array<QLabel *, 2> m_lblStart{};
    QLineEdit *m_fldLeft = nullptr, *m_fldTop = nullptr, *m_fldTitle = nullptr, *m_fldWatermark = nullptr;
    QComboBox *m_fldBackground = nullptr;
    QCheckBox *m_chkGuides = nullptr;
    QLabel *m_lblGuides = nullptr, *m_lblPrinter = nullptr, *m_status = nullptr;
    QPushButton *m_btnOk = nullptr, *m_btnCancel = nullptr;
    ReportThumbnail *m_thumb = nullptr;
    zz::ctrlAngleLabel *m_angle = nullptr;
};

} // namespace zz::report
