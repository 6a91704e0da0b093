#pragma once
// The search-result export dialog: kind, file name, Export and Cancel.
// The search window hands over its rows and the last search's parameters.

#include "export/SearchExport.h"

#include <QtWidgets/QDialog>

#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class frmExport_Search : public QDialog
{
    Q_OBJECT
public:
    explicit frmExport_Search(zz::exp::SearchExportData data, QWidget *parent = nullptr);
    ~frmExport_Search() override;

    // Opens the dialog modally; the search window's own refusal of an empty
    // list stays with the search window.
    static void ShowExport(zz::exp::SearchExportData data, QWidget *searchWindow = nullptr);

    void ResetFonts();
    void SaveSettings();
    int32_t GetExportType() const;

    QLineEdit *txtFilename() const { return m_txtFilename; }
    QPushButton *btnExport() const { return m_btnExport; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    QRadioButton *Option1(int index) const { return m_option[size_t(index)]; }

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
    void RestoreSettings();
    void toSearchWindow();

    zz::exp::SearchExportData m_data;
    QTabWidget *m_tabs;
    QLabel *m_lblFrame;
    QLabel *m_label1;
    std::array<QRadioButton *, 4> m_option {};
    QLineEdit *m_txtFilename;
    QPushButton *m_btnSelect;
    QPushButton *m_btnExport;
    QPushButton *m_btnCancel;
    bool m_saved = false;
};
