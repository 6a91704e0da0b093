#pragma once
// Asks which optical drive now holds a catalogued disc, when a file of it is
// not found where it was scanned. The answer is the drive's mount point (or
// its device node when nothing is mounted); the caller puts it in place of
// the stored path's mount part and looks again.

#include <QtWidgets/QDialog>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class frmChangeBaseCd : public QDialog
{
    Q_OBJECT
public:
    explicit frmChangeBaseCd(QWidget *parent = nullptr);

    // The chosen drive, or an empty text when the user gave up. strOldCd is
    // the drive the medium was expected in; its entry starts ticked.
    static QString AskNewCd(const QString &strMsg, const QString &strOldCd);

    // Fills the prompt and the list of drives present now (AskNewCd's first half).
    void load(const QString &strMsg, const QString &strOldCd);

    QString strNewDrive;
    QLabel *Label1 = nullptr;
    QListWidget *List1 = nullptr;
    QPushButton *btnChange = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void btnChange_Click();
    void btnCancel_Click();
    void List1_DblClick();
    void List1_ItemCheck(QListWidgetItem *item);

private:
    QStringList m_paths;
    bool lInItemCheck = false;
};
