#pragma once
// The Options dialog: three pages of a tab strip ("General", "Misc" and the
// freedb page) and the buttons OK, Cancel and Defaults. The window mirrors
// OptionsModel, which holds the values and the rules.

#include "shell/frmOptionsModel.h"

#include <QtCore/QSize>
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
class cFormSize;
class uFolderBrowser;

namespace zz
{
class uTabStrip;
}

class frmOptions : public QDialog
{
    Q_OBJECT

public:
    explicit frmOptions(QWidget *parent = nullptr);
    ~frmOptions() override;

    // Shows the dialog modally (on the main window unless a parent is given)
    // and returns OptionsResult: after OK the sum of 1 (fonts), 2 (defaults
    // restored), 4 (background changed) and 8 (skin support changed); 256
    // when it closed without OK. Also stored in zz::OptionsResult.
    static int16_t ShowOptions(QWidget *parent = nullptr);

    void ResetFonts();
    void SaveSettings();

    zz::OptionsModel &model() { return m_model; }

    // The controls, for the caller's tests and pictures.
    QCheckBox *checkBox(zz::OptionBox box) const { return m_check[size_t(box)]; }
    QLabel *label(zz::OptionBox box) const { return m_label[size_t(box)]; }
    zz::uTabStrip *uTabStrip1() const { return m_tabs; }
    QWidget *picGeneral() const { return m_picGeneral; }
    QWidget *picDisplay() const { return m_picDisplay; }
    QWidget *picFreeDb() const { return m_picFreeDb; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    QPushButton *btnRestoreDefaults() const { return m_btnRestoreDefaults; }
    QComboBox *cboBackground() const { return m_cboBackground; }
    QComboBox *cboFontName() const { return m_cboFontName; }
    QComboBox *fldFreeDbUrl() const { return m_fldFreeDbUrl; }
    QLineEdit *fldFreeDbEmail() const { return m_fldFreeDbEmail; }
    uFolderBrowser *fldFreeDbPath() const { return m_fldFreeDbPath; }
    QLineEdit *fldFreeDbBefore() const { return m_fldFreeDbBefore; }
    QLineEdit *fldFreeDbAfter() const { return m_fldFreeDbAfter; }
    QRadioButton *optFreeDbIntExt(int index) const { return m_opt[size_t(index)]; }
    QLabel *lblFreeDbIntExt(int index) const { return m_optLabel[size_t(index)]; }

    // The preparation ShowOptions runs before showing the dialog.
    void formPrepare();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void buildPages();
    QWidget *buildGeneral();
    QWidget *buildDisplay();
    QWidget *buildFreeDb();
    void addOptionRow(class QGridLayout *grid, int row, zz::OptionBox box, int indent);
    void Form_Load();
    void SetTabs(const QString &first, const QString &second, const QString &third);
    void RestoreSettings();
    void Form_Resize();
    void fBackFill();
    void pageResize(QWidget *page);
    QSize contentMinimum() const;
    void syncFromModel();
    void btnOk_Click();
    void btnRestoreDefaults_Click();

    zz::OptionsModel m_model;
    std::array<QCheckBox *, zz::kOptionBoxCount> m_check {};
    std::array<QLabel *, zz::kOptionBoxCount> m_label {};
    std::array<QRadioButton *, 2> m_opt {};
    std::array<QLabel *, 2> m_optLabel {};
    zz::uTabStrip *m_tabs = nullptr;
    QWidget *m_picGeneral = nullptr;
    QWidget *m_picDisplay = nullptr;
    QWidget *m_picFreeDb = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPushButton *m_btnRestoreDefaults = nullptr;
    QComboBox *m_cboBackground = nullptr;
    QComboBox *m_cboFontName = nullptr;
    QComboBox *m_fldFreeDbUrl = nullptr;
    QLineEdit *m_fldFreeDbEmail = nullptr;
    uFolderBrowser *m_fldFreeDbPath = nullptr;
    QLineEdit *m_fldFreeDbBefore = nullptr;
    QLineEdit *m_fldFreeDbAfter = nullptr;
    QLabel *m_lblFreeDbUrl = nullptr;
    QLabel *m_lblFreeDbEmail = nullptr;
    QLabel *m_lblFreeDbPath = nullptr;
    std::unique_ptr<cFormSize> m_formSize;
    bool m_skinAttached = false;
    bool m_syncing = false;
    bool m_closed = false;
    QSize m_openedSize;
};
