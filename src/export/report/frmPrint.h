#pragma once
// The print options dialog: printer, pages (current, all, a range), copies
// and collation. The caller sets the flags and the page numbers, shows it
// and reads the choices back.

#include <QtWidgets/QDialog>

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zz::report {

class frmPrint : public QDialog
{
    Q_OBJECT
public:
    // Flags: 1 shows the printer list, 2 the copies.
    explicit frmPrint(int32_t flags, int16_t pageCurrent, int16_t pageMax, QWidget *parent = nullptr);

    bool PrintDoc() const { return m_printDoc; }
    int16_t PageStart() const { return m_pageStart; }
    int16_t PageEnd() const { return m_pageEnd; }
    bool Collate() const { return m_collate; }
    int16_t Copies() const { return m_copies; }
    int16_t PrinterNumber() const { return m_printerNumber; }

    void optPrint_Click(int index);
    void cmdPrint_Click();
    void cmdCancel_Click();

    QComboBox *cboPrinter() const { return m_cboPrinter; }
    QRadioButton *optPrint(int i) const { return m_opt[size_t(i)]; }
    QLineEdit *txtStart() const { return m_txtStart; }
    QLineEdit *txtEnd() const { return m_txtEnd; }
    QLineEdit *txtCopies() const { return m_txtCopies; }
    QCheckBox *chkCollate() const { return m_chkCollate; }
    QLabel *lblPages() const { return m_lblPages; }
    QGroupBox *fraPrinter() const { return m_fraPrinter; }
    QGroupBox *fraCopies() const { return m_fraCopies; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Copies_ShowImage();

    int16_t m_pageCurrent, m_pageMax;
    bool m_printDoc = false;
    int16_t m_pageStart = 0, m_pageEnd = 0, m_copies = 0, m_printerNumber = 0;
    bool m_collate = false;
    bool m_loading = true;

    QGroupBox *m_fraPrinter, *m_fraOptions, *m_fraCopies;
    QComboBox *m_cboPrinter;
    std::array<QRadioButton *, 3> m_opt{};
    QLineEdit *m_txtStart, *m_txtEnd, *m_txtCopies;
    QLabel *m_lblPages, *m_picCopies;
    QCheckBox *m_chkCollate;
};

} // namespace zz::report
