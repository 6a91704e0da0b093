#pragma once
// The small modal chooser of a CDDB mirror site.

#include <QtWidgets/QDialog>

#include <cstdint>

class QListWidget;
class QPushButton;

class frmFreeDbServers : public QDialog
{
    Q_OBJECT

public:
    explicit frmFreeDbServers(const QStringList &lines, QWidget *parent = nullptr);

    // Shows the chooser modally; the 1-based index of the chosen line, 1 when
    // the dialog was closed without a choice.
    static int16_t GetSelection(const QStringList &lines);
    int16_t chosenIndex() const { return m_chosen; }
    QListWidget *lstList() const { return m_list; }
    QPushButton *cmdSelect() const { return m_select; }
    // Where the dialog opens: the shared chooser position, 0 centring on the
    // screen along that axis.
    QPoint loadPosition() const;

private:
    void cmdSelect_Click();

    QListWidget *m_list;
    QPushButton *m_select;
    int16_t m_chosen = 1;
};
