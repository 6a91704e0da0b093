// Reading the table of contents from recorded drive responses.
#include "test_cd_fakes.h"

#include "scan/cd/CdDevice.h"
#include "scan/cd/CdToc.h"
#include "scan/cd/uFreeDb.h"
#include "platform/Volumes.h"

#include <gtest/gtest.h>

using zz::test::Descriptor;
using zz::test::FakeCdromDevice;
using zz::test::mmcResponse;

namespace {

const QString kDrive = QStringLiteral("/dev/sr0");

// Three audio tracks at 150, 18477 and 32100, lead-out 48765.
QByteArray threeAudioTracks(uint8_t adrControl = 0x10)
{
    // First track 1, last track 3. Each entry reads as control byte, track number (0xAA the
    // lead-out), minute, second, frame. At 75 frames a second, 4:06:27 gives 246 × 75 + 27 =
    // 18477, and 10:50:15 gives 48765.
    return mmcResponse(1, 3,
                       {{adrControl, 1, 0, 2, 0},
                        {adrControl, 2, 4, 6, 27},
                        {adrControl, 3, 7, 8, 0},
                        {adrControl, 0xAA, 10, 50, 15}});
}

} // namespace

TEST(CdToc, ReadTocCommandBlock)
{
    // The command block of the pass-through reader; ReaderChoiceOfGetMediaToc checks that the fake
    // drive got exactly these bytes.
    EXPECT_EQ(zz::cd::readTocCdb().toHex(' '), QByteArray("43 02 00 00 00 00 00 03 24 00"));
}

TEST(CdToc, ParserOverRecordedResponses)
{
    struct Case
    {
        const char *name;
        QByteArray response;
        QString toc;
    };
    // An empty text means the parser declined the response. For audio then data, 3:00:00 and
    // 30:00:00 give 13500 and 135000, and the 40:00:00 lead-out gives 180000. Control 0x14 on
    // every track is declined, and so is 0x11 on the otherwise plain disc. With first track 5 and
    // last track 3, the count 3 - 5 + 1 wraps. A three-byte reply is too short.
    const std::vector<Case> cases = {
        {"three audio tracks", threeAudioTracks(), QStringLiteral("150 18477 32100 48765")},
        // Enhanced CD: audio tracks, then a data session; the data track's
        // address still belongs to the text.
        {"audio then data",
         mmcResponse(1, 3, {{0x10, 1, 0, 2, 0}, {0x10, 2, 3, 0, 0}, {0x14, 3, 30, 0, 0}, {0x14, 0xAA, 40, 0, 0}}),
         QStringLiteral("150 13500 135000 180000")},
        {"data tracks only", mmcResponse(1, 1, {{0x14, 1, 0, 2, 0}, {0x14, 0xAA, 60, 0, 0}}), QString()},
        {"pre-emphasis is not plain audio", threeAudioTracks(0x11), QString()},
        {"empty disc", mmcResponse(0, 0, {}), QString()},
        {"first above last wraps to too many", mmcResponse(5, 3, {}), QString()},
        {"short response", QByteArray(3, '\x01'), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zz::cd::tocFromMmcResponse(c.response), c.toc);
    }
}

TEST(CdToc, ReaderChoiceOfGetMediaToc)
{
    FakeCdromDevice drive;
    uFreeDb db;
    const QString plainAudio = QStringLiteral("150 18477 32100 48765");

    // Automatic: pass-through answers, the driver's TOC is not asked.
    drive.responses[kDrive] = threeAudioTracks();
    EXPECT_EQ(db.GetMediaTOC(kDrive), plainAudio);
    EXPECT_TRUE(drive.ioctlCalls.isEmpty());
    // The pass-through reader sent exactly readTocCdb().
    EXPECT_EQ(drive.lastCdb, zz::cd::readTocCdb());

    // Automatic with a disc the pass-through reader declines: the driver's
    // TOC makes no audio test.
    drive.responses[kDrive] = threeAudioTracks(0x11);
    EXPECT_EQ(db.GetMediaTOC(kDrive), plainAudio);
    // ioctlCalls is never cleared, so a size of 1 means only this call went to the driver.
    EXPECT_EQ(drive.ioctlCalls.size(), 1);

    // Without pass-through the driver answers, unless only pass-through is allowed.
    drive.responses[kDrive] = threeAudioTracks();
    drive.passThroughWorks = false;
    EXPECT_EQ(db.GetMediaTOC(kDrive), plainAudio);
    // With pass-through failing, interface 1 gets nothing and 2 gets the driver's text. 7 is a
    // value outside these and also gets nothing.
    db.setCDDBInterface(1);
    EXPECT_EQ(db.GetMediaTOC(kDrive), QString());
    db.setCDDBInterface(2);
    EXPECT_EQ(db.GetMediaTOC(kDrive), plainAudio);
    db.setCDDBInterface(7);
    EXPECT_EQ(db.GetMediaTOC(kDrive), QString());

    // No disc at all, and no drive.
    db.setCDDBInterface(0);
    drive.passThroughWorks = true;
    // A header with first 0 and last 0 is declined. /dev/sr9 has no response in the fake, and an
    // empty path names no drive.
    drive.responses[kDrive] = mmcResponse(0, 0, {});
    EXPECT_EQ(db.GetMediaTOC(kDrive), QString());
    EXPECT_EQ(db.GetMediaTOC(QStringLiteral("/dev/sr9")), QString());
    EXPECT_EQ(db.GetMediaTOC(QString()), QString());
}

TEST(CdToc, DriveTextResolvesToTheDevice)
{
    // A mount table with the root on /dev/sda1, /dev/sr0 at a path whose space is written \040,
    // and a proc mount whose source is no device path. The reset() at the end of this test clears
    // it before later tests read the volumes.
    zz::volumes().setMountInfoText(QStringLiteral(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 11:0 / /media/ann/MY\\040DISC ro,nosuid shared:9 - iso9660 /dev/sr0 ro\n"
        "41 22 0:5 / /proc rw - proc proc rw\n"));
    EXPECT_EQ(zz::cd::resolveCdDevice(QStringLiteral("/media/ann/MY DISC")), QStringLiteral("/dev/sr0"));
    // Blanks around the text and a folder below the mount point still give the mount's device.
    EXPECT_EQ(zz::cd::resolveCdDevice(QStringLiteral(" /media/ann/MY DISC/Music/ ")), QStringLiteral("/dev/sr0"));
    EXPECT_EQ(zz::cd::resolveCdDevice(QStringLiteral("/dev/sr1")), QStringLiteral("/dev/sr1"));
    // MY DISCO only shares a prefix with MY DISC, so it falls under the root mount on /dev/sda1.
    EXPECT_EQ(zz::cd::resolveCdDevice(QStringLiteral("/media/ann/MY DISCO")), QStringLiteral("/dev/sda1"));
    // /proc/self lies under the proc mount, whose source is no device, and D: is not an absolute
    // path; both give nothing.
    EXPECT_EQ(zz::cd::resolveCdDevice(QStringLiteral("/proc/self")), QString());
    EXPECT_EQ(zz::cd::resolveCdDevice(QStringLiteral("D:")), QString());
    EXPECT_EQ(zz::cd::mountPointOf(QStringLiteral("/dev/sr0")), QStringLiteral("/media/ann/MY DISC"));
    EXPECT_EQ(zz::cd::mountPointOf(QStringLiteral("/dev/sr1")), QString());
    // Not a CD file system: no serial number.
    EXPECT_EQ(uFreeDb().GetMediaInfo(QStringLiteral("/")), QString());
    zz::volumes().reset();
}
