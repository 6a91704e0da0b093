// Disc-change notices and ejecting, with drives that answer from a table.
#include "test_cd_fakes.h"

#include "platform/Volumes.h"
#include "scan/cd/basEjectCd.h"
#include "scan/cd/cCdChanger.h"
#include "scan/cd/frmEjectCd.h"

#include "support/TestSupport.h"

#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using zz::test::FakeCdromDevice;

TEST(CdChanger, RaisesInsertedAndRemovedPerDrive)
{
    // The probe reads this map, so editing it between polls changes what each drive holds.
    std::map<QString, bool> drives{{QStringLiteral("/dev/sr0"), true}};
    cCdChanger changer;
    changer.setProbe([&] { return drives; });
    QList<int32_t> kinds;
    QObject::connect(&changer, &cCdChanger::CDROMChanged, [&](int32_t kind) { kinds << kind; });
    QObject window;

    changer.Attach(&window);
    changer.setEnableCdChanger(true);
    changer.poll(); // a disc that was already in raises nothing
    drives[QStringLiteral("/dev/sr0")] = false;
    // A removal followed by an insertion: each one raises CDROMChanged, giving the kinds 2 and
    // then 1.
    changer.poll();
    drives[QStringLiteral("/dev/sr0")] = true;
    changer.poll();
    // A new drive appearing, even with a disc, is no medium change.
    drives[QStringLiteral("/dev/sr1")] = true;
    changer.poll();
    // Only the removal (2) and the insertion (1) were raised; the new drive added nothing.
    EXPECT_EQ(kinds, (QList<int32_t>{2, 1}));

    // Disabled: changes pass silently and are not raised later either.
    changer.setEnableCdChanger(false);
    drives[QStringLiteral("/dev/sr1")] = false;
    changer.poll();
    changer.setEnableCdChanger(true);
    // Drive state is still tracked while disabled, so this poll finds sr1 already empty and raises
    // nothing.
    changer.poll();
    EXPECT_EQ(kinds.size(), 2);

    changer.Detach();
    changer.Detach(); // detaching twice does nothing
    EXPECT_FALSE(changer.isAttached());
}

TEST(CdChanger, ProbeSeesDiscsThroughDriveStatus)
{
    FakeCdromDevice device;
    device.drives = {QStringLiteral("/dev/sr0"), QStringLiteral("/dev/sr1"), QStringLiteral("/dev/sr2")};
    device.status[QStringLiteral("/dev/sr0")] = zz::cd::DriveStatus::DiscOk;
    device.status[QStringLiteral("/dev/sr1")] = zz::cd::DriveStatus::TrayOpen;
    // probeDrives asks the device for its drives and their status, and only DiscOk counts as a
    // disc. TrayOpen counts as empty, and so does sr2, which has no recorded status and reads as
    // Unknown.
    const auto present = cCdChanger::probeDrives();
    EXPECT_TRUE(present.at(QStringLiteral("/dev/sr0")));
    EXPECT_FALSE(present.at(QStringLiteral("/dev/sr1")));
    EXPECT_FALSE(present.at(QStringLiteral("/dev/sr2")));
}

TEST(CdEject, EjectCdReportsFailures)
{
    FakeCdromDevice device;
    device.ejectFailures[QStringLiteral("/dev/sr1")] = QStringLiteral("Device or resource busy");
    QString reason;
    EXPECT_TRUE(basEjectCd::EjectCd(QStringLiteral("/dev/sr0"), &reason));
    // An empty device name returns true and ejects nothing, as the ejected list shows.
    EXPECT_TRUE(basEjectCd::EjectCd(QString(), &reason));
    EXPECT_EQ(device.ejected, QStringList{QStringLiteral("/dev/sr0")});
    EXPECT_FALSE(basEjectCd::EjectCd(QStringLiteral("/dev/sr1"), &reason));
    EXPECT_EQ(reason, QStringLiteral("Device or resource busy"));
    // A relative path is refused.
    EXPECT_FALSE(basEjectCd::EjectCd(QStringLiteral("relative/path"), &reason));
}

// A disc mounted by the desktop is unmounted first, then the tray opens; a
// refused unmount is reported with its reason and the tray stays shut.
TEST(CdEject, MountedDiscIsUnmountedBeforeEject)
{
    FakeCdromDevice device;
    // Two mounts given in mountinfo form: the mount point comes before the "-", and the device
    // comes after the filesystem type.
    zz::volumes().setMountInfoText(
        QStringLiteral("36 25 11:0 / /media/ann/DISC ro,nosuid,nodev - iso9660 /dev/sr0 ro\n"
                       "37 25 11:1 / /media/ann/BUSY ro,nosuid,nodev - iso9660 /dev/sr1 ro\n"));
    // The fake refuses to eject either drive until it has been unmounted.
    device.busyWhileMounted = {QStringLiteral("/dev/sr0"), QStringLiteral("/dev/sr1")};
    device.unmountFailures[QStringLiteral("/dev/sr1")] = QStringLiteral("target is busy");
    QString reason;
    EXPECT_TRUE(basEjectCd::EjectCd(QStringLiteral("/dev/sr0"), &reason)) << reason.toStdString();
    // The unmount received both the device and the mount point read from the table.
    EXPECT_TRUE(device.unmounted.contains(QStringLiteral("/dev/sr0 /media/ann/DISC")));
    EXPECT_EQ(device.ejected, QStringList{QStringLiteral("/dev/sr0")});
    // Named by its mount point, the same.
    device.ejected.clear();
    EXPECT_TRUE(basEjectCd::EjectCd(QStringLiteral("/media/ann/DISC"), &reason));
    EXPECT_EQ(device.ejected, QStringList{QStringLiteral("/dev/sr0")});

    EXPECT_FALSE(basEjectCd::EjectCd(QStringLiteral("/dev/sr1"), &reason));
    EXPECT_EQ(reason, QStringLiteral("target is busy"));
    EXPECT_FALSE(device.ejected.contains(QStringLiteral("/dev/sr1")));
    // The mount table is reset so later code sees none of these mounts.
    zz::volumes().reset();
}

TEST(CdEject, DialogByNumberOfDrives)
{
    // The scripted box records every prompt instead of showing it.
    zz::test::ScriptedMsgBox box;
    {
        SCOPED_TRACE("no drive");
        FakeCdromDevice device;
        frmEjectCd dialog;
        dialog.Form_Activate();
        ASSERT_EQ(box.asked.size(), 1u);
        EXPECT_EQ(box.asked[0].prompt, QStringLiteral("No CDROMs Found!!"));
        EXPECT_EQ(box.asked[0].fontSize, 14);
    }
    {
        SCOPED_TRACE("one drive is ejected at once");
        FakeCdromDevice device;
        device.drives = {QStringLiteral("/dev/sr0")};
        frmEjectCd dialog;
        // No status is recorded for sr0, so it reads as Unknown and the list shows it as not
        // ready.
        EXPECT_EQ(dialog.List1()->item(0)->text(), QStringLiteral("/dev/sr0: ..Disk Not Ready.."));
        // With a single drive, activating the dialog ejects it without any click.
        dialog.Form_Activate();
        EXPECT_EQ(device.ejected, QStringList{QStringLiteral("/dev/sr0")});
    }
    {
        SCOPED_TRACE("marked drives in list order; a failure is told and the next goes on");
        FakeCdromDevice device;
        device.drives = {QStringLiteral("/dev/sr0"), QStringLiteral("/dev/sr1"), QStringLiteral("/dev/sr2")};
        device.ejectFailures[QStringLiteral("/dev/sr0")] = QStringLiteral("Device or resource busy");
        frmEjectCd dialog;
        dialog.Form_Activate();
        // With several drives, activation ejects nothing and leaves the choice to the check marks.
        EXPECT_TRUE(device.ejected.isEmpty());
        dialog.List1()->item(0)->setCheckState(Qt::Checked);
        dialog.List1()->item(2)->setCheckState(Qt::Checked);
        const size_t before = box.asked.size();
        // sr0 fails and its reason is shown in one message, yet sr2 is still ejected; the button
        // is disabled afterwards.
        dialog.btnEject_Click();
        EXPECT_EQ(device.ejected, QStringList{QStringLiteral("/dev/sr2")});
        ASSERT_EQ(box.asked.size(), before + 1);
        EXPECT_TRUE(box.asked.back().prompt.contains(QStringLiteral("Device or resource busy")));
        EXPECT_FALSE(dialog.btnEject()->isEnabled());
    }
}
