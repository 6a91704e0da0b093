/*
 * Builds the eject dialog: one checkable row per optical drive, showing the line from driveLines
 * and holding the device node under kDeviceRole. After the dialog is first shown, Form_Activate
 * closes it at once when there are no drives or exactly one, which it ejects. Otherwise the Eject
 * button opens each checked drive's tray through basEjectCd::EjectCd and closes the dialog, with a
 * message for each drive that would not open.
 */
#include "scan/cd/frmEjectCd.h"

#include "scan/cd/CdDevice.h"
#include "platform/basError.h"
#include "scan/cd/basEjectCd.h"
#include "platform/MsgBox.h"

#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace zz::cd;

namespace {
// Item data role that holds the device node, so ejecting never has to parse the shown text.
constexpr int kDeviceRole = Qt::UserRole + 1;
}

frmEjectCd::frmEjectCd(QWidget *parent)
    : QDialog(parent), m_list(new QListWidget(this)), m_eject(new QPushButton(QStringLiteral("Eject"), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("frmEjectCd"));
    setWindowTitle(QStringLiteral("Eject"));
    m_list->setObjectName(QStringLiteral("List1"));
    m_eject->setObjectName(QStringLiteral("btnEject"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_eject);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    try {
        const QStringList devices = cdromDevice().opticalDrives();
        const QStringList lines = driveLines();
        for (int i = 0; i < lines.size(); ++i) {
            auto *item = new QListWidgetItem(lines.at(i), m_list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setData(kDeviceRole, devices.value(i));
        }
    } catch (...) {
        basError::HandleError(QStringLiteral("frmEjectCd.Form_Load"), 0, QString());
    }
    connect(m_eject, &QPushButton::clicked, this, &frmEjectCd::btnEject_Click);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList frmEjectCd::driveLines()
{
    QStringList lines;
    ICdromDevice &device = cdromDevice();
    for (const QString &drive : device.opticalDrives()) {
        const bool mounted = !mountPointOf(drive).isEmpty();
        QString label;
        // A mounted disc counts as ready even when the status request is refused, the same rule as
        // cCdChanger's probe; an unmounted drive without DiscOk shows as not ready.
        if (!mounted && device.driveStatus(drive) != DriveStatus::DiscOk) {
            label = QStringLiteral("..Disk Not Ready..");
        } else {
            label = volumeLabelOf(drive).trimmed();
            if (label.isEmpty())
                label = QStringLiteral("(no label)");
        }
        // For example "/dev/sr0: (no label)" for a ready disc whose label is blank after trimming.
        lines << drive + QStringLiteral(": ") + label;
    }
    return lines;
}

void frmEjectCd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Deferred to the event loop so the dialog is on screen before Form_Activate may show a
    // message or close it; m_activated keeps later shows from running it again.
    if (!m_activated)
        QTimer::singleShot(0, this, &frmEjectCd::Form_Activate);
}

void frmEjectCd::Form_Activate()
{
    if (m_activated)
        return;
    // Set before the work, so a message box that spins the event loop cannot start a second run.
    m_activated = true;
    try {
        if (m_list->count() == 0) {
            basMsgBox::uMsgBox(QStringLiteral("No CDROMs Found!!"), zz::OkOnly, 14);
            reject();
        } else if (m_list->count() == 1) {
            ejectLine(0);
            accept();
        }
    } catch (...) {
        basError::HandleError(QStringLiteral("frmEjectCd.Form_Activate"), 0, QString());
    }
}

void frmEjectCd::btnEject_Click()
{
    // Disabled so a second click cannot eject again while the loop runs; with nothing checked the
    // dialog simply closes.
    m_eject->setEnabled(false);
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->checkState() == Qt::Checked)
            ejectLine(row);
    }
    accept();
}

void frmEjectCd::ejectLine(int row)
{
    try {
        const QString device = m_list->item(row)->data(kDeviceRole).toString();
        QString reason;
        // On failure the dialog stays as it is; other checked drives are still tried by the
        // caller's loop.
        if (!basEjectCd::EjectCd(device, &reason)) {
            // Say why the tray stays shut (mounted, held open, no drive).
            basMsgBox::uMsgBox(QStringLiteral("The drive ") + device + QStringLiteral(" could not be ejected:\n") + reason,
                               zz::OkOnly, 14);
        }
    } catch (...) {
        basError::HandleError(QStringLiteral("frmEjectCd.btnEject_Click"), 0, QString());
    }
}
