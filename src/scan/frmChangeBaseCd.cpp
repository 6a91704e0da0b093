/*
 * Asks the user to pick one of the optical drives present now, as a modal dialog with a prompt, a
 * checkable list and OK and Cancel. AskNewCd builds the dialog, load fills the list from
 * driveChoices and keeps each entry's path in m_paths under the same row, and exec runs it.
 * strNewDrive carries the answer back: the path at the current row on OK, and empty on Cancel or
 * close. Ticking an entry unticks the rest and makes it the current row, so the tick and OK's
 * choice agree. lInItemCheck keeps the tick handler from reacting to check changes the code makes
 * itself.
 */
#include "scan/frmChangeBaseCd.h"

#include "scan/ScanDialogLogic.h"
#include "scan/ScanServices.h"
#include "shellbase/WindowFunctions.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

frmChangeBaseCd::frmChangeBaseCd(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Change Original Scanned Cd Location"));
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    List1 = new QListWidget(this);
    btnChange = new QPushButton(QStringLiteral("OK"), this);
    btnChange->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnChange);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(List1, 1);
    layout->addLayout(buttons);
    resize(420, 260);
    connect(btnChange, &QPushButton::clicked, this, &frmChangeBaseCd::btnChange_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmChangeBaseCd::btnCancel_Click);
    connect(List1, &QListWidget::itemDoubleClicked, this, &frmChangeBaseCd::List1_DblClick);
    connect(List1, &QListWidget::itemChanged, this, &frmChangeBaseCd::List1_ItemCheck);
    try {
        basCommon::CenterForm(this);
    } catch (const std::exception &e) {
        zz::scan::logError(QStringLiteral("frmChangeBaseCd.Form_Load"), e, 0);
    }
}

// The exec result is not read: strNewDrive alone tells a choice from giving up, because load
// clears it and only OK sets it.
QString frmChangeBaseCd::AskNewCd(const QString &strMsg, const QString &strOldCd)
{
    frmChangeBaseCd form;
    form.load(strMsg, strOldCd);
    form.exec(); // shown also when no optical drive was found
    return form.strNewDrive;
}

void frmChangeBaseCd::load(const QString &strMsg, const QString &strOldCd)
{
    strNewDrive.clear();
    // CR LF pairs in the message become single newlines before the label shows them.
    Label1->setText(QString(strMsg).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    const zz::scan::DriveChoices choices
        = zz::scan::driveChoices(zz::scan::driveList().opticalDrives(), strOldCd);
    m_paths = choices.paths;
    // Adding items and setting their check states emits itemChanged; with the flag set,
    // List1_ItemCheck ignores those signals instead of running its untick loop during filling.
    lInItemCheck = true;
    List1->clear();
    // Entry i pairs with m_paths[i], and btnChange_Click relies on that to turn the current row
    // into a path.
    for (int i = 0; i < choices.entries.size(); ++i) {
        auto *item = new QListWidgetItem(choices.entries[i], List1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(i == choices.ticked ? Qt::Checked : Qt::Unchecked);
        if (i == choices.ticked)
            List1->setCurrentItem(item);
    }
    lInItemCheck = false;
}

void frmChangeBaseCd::btnChange_Click()
{
    const int row = List1->currentRow();
    // No current row (-1), or a row past the end of m_paths, gives empty text, which the caller
    // reads as giving up.
    strNewDrive = row >= 0 && row < m_paths.size() ? m_paths[row] : QString();
    accept();
}

void frmChangeBaseCd::btnCancel_Click()
{
    strNewDrive.clear();
    reject();
}

void frmChangeBaseCd::List1_DblClick()
{
    btnChange_Click();
}

void frmChangeBaseCd::List1_ItemCheck(QListWidgetItem *item)
{
    // Only a change to Checked acts, so unticking the ticked entry leaves the list with no tick.
    // The flag also stops the handler from re-entering through its own setCheckState calls.
    if (lInItemCheck || !item || item->checkState() != Qt::Checked)
        return;
    lInItemCheck = true;
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i) != item)
            List1->item(i)->setCheckState(Qt::Unchecked);
    // The ticked entry is the one OK takes.
    List1->setCurrentItem(item);
    lInItemCheck = false;
}
