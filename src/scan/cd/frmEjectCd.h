#pragma once
// The eject dialog: lists the optical drives with their volume labels and
// opens the trays of the marked ones.

#include <QtWidgets/QDialog>

class QListWidget;
class QPushButton;

class frmEjectCd : public QDialog
{
    Q_OBJECT

public:
    explicit frmEjectCd(QWidget *parent = nullptr);

    // One line per optical drive: the device, ": " and the volume label.
    static QStringList driveLines();

    QListWidget *List1() const { return m_list; }
    QPushButton *btnEject() const { return m_eject; }
    QPushButton *btnCancel() const { return m_cancel; }

    // With no drive tells the user so and closes; with one drive ejects it
    // and closes; with more waits for the user. Runs once, when first shown.
    void Form_Activate();
    void btnEject_Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ejectLine(int row);

    QListWidget *m_list;
    QPushButton *m_eject;
    QPushButton *m_cancel;
    bool m_activated = false;
};
