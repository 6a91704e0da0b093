// Disc id, disc length and track lengths of a TOC text, with libcddb's disc
// id as an independent check.
#include "scan/cd/uFreeDb.h"

#include <cddb/cddb.h>
#include <gtest/gtest.h>

#include <QtCore/QStringList>

namespace {

// libcddb's id for the same addresses (track offsets, lead-out second).
QString libcddbDiscId(const QString &toc)
{
    // The text is trimmed and split on single blanks. Every piece but the last is a track start
    // frame, and the last is the lead-out.
    const QStringList pieces = toc.trimmed().split(QLatin1Char(' '));
    cddb_disc_t *disc = cddb_disc_new();
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        cddb_track_t *track = cddb_track_new();
        cddb_track_set_frame_offset(track, pieces.at(i).toInt());
        cddb_disc_add_track(disc, track);
    }
    // libcddb takes the disc length in whole seconds: 48765 / 75 gives 650.
    cddb_disc_set_length(disc, static_cast<unsigned>(pieces.last().toInt() / 75));
    cddb_disc_calc_discid(disc);
    const unsigned id = cddb_disc_get_discid(disc);
    cddb_disc_destroy(disc);
    return QString::asprintf("%08x", id);
}

// Builds tracks + 1 addresses starting at frame 150, with the last acting as the lead-out. For
// example, evenlySpaced(99, 3000) ends at 297150, which is second 3962, so the album lasts 3962 -
// 2 = 3960 seconds.
QString evenlySpaced(int tracks, int step)
{
    QStringList pieces;
    for (int i = 0; i <= tracks; ++i)
        pieces << QString::number(150 + i * step);
    return pieces.join(QLatin1Char(' '));
}

struct DiscCase
{
    const char *name;
    QString toc;
    QString id;      // empty: only checked against libcddb
    int32_t seconds;
    QString lengths;
};

} // namespace

TEST(CdDiscId, TableOfTocsAgreesWithLibcddb)
{
    // The id packs a digit-sum byte, the length in seconds and the track count. For "150 18477
    // 32100 48765" the start seconds 2, 246 and 428 give 2 + 12 + 14 = 28 = 0x1c, the length 648 =
    // 0x288, and 3 tracks give 03.
    const std::vector<DiscCase> cases = {
        {"one track", QStringLiteral("150 2000"), QStringLiteral("02001801"), 24, QStringLiteral("24")},
        {"three tracks", QStringLiteral("150 18477 32100 48765"), QStringLiteral("1c028803"), 648,
         QStringLiteral("244 181 222")},
        {"blanks around", QStringLiteral("   150 18477 32100 48765  "), QStringLiteral("1c028803"), 648,
         QStringLiteral("244 181 222")},
        // Start second 246 adds 2 + 4 + 6, not the digits of its frame address 18450.
        {"digit sum per second", QStringLiteral("18450 30000"), QStringLiteral("0c009a01"), 154, QStringLiteral("154")},
        {"data track first", QStringLiteral("0 22000 185000 260000"), {}, 3466, QStringLiteral("293 2173 1000")},
        {"full length disc", QStringLiteral("150 60000 150000 359999"), {}, 4797, QStringLiteral("798 1200 2799")},
        {"ninety-nine tracks", evenlySpaced(99, 3000), {}, 3960, {}},
        {"checksum past 255", evenlySpaced(40, 7000), {}, 3733, {}},
    };
    for (const DiscCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = uFreeDb::CalMediaID(c.toc);
        // Matching libcddb covers the cases without a fixed id, among them forty tracks whose
        // digit sums pass 255.
        EXPECT_EQ(id, libcddbDiscId(c.toc));
        if (!c.id.isEmpty()) {
            EXPECT_EQ(id, c.id);
        }
        EXPECT_EQ(uFreeDb::CalAlbumlength(c.toc), c.seconds);
        if (!c.lengths.isEmpty()) {
            EXPECT_EQ(uFreeDb::CalTracklength(c.toc), c.lengths);
        }
        // Every id has eight characters, the same width as libcddb's %08x text.
        EXPECT_EQ(id.size(), 8);
    }
}

TEST(CdDiscId, TooShortTocsGiveNothing)
{
    // With fewer than two numbers there is no track: no id, a length of 0 and no track list.
    for (const QString &toc : {QString(), QStringLiteral("   "), QStringLiteral("150"), QStringLiteral(" 150 ")}) {
        SCOPED_TRACE(toc.toStdString());
        EXPECT_EQ(uFreeDb::CalMediaID(toc), QString());
        EXPECT_EQ(uFreeDb::CalAlbumlength(toc), 0);
        EXPECT_EQ(uFreeDb::CalTracklength(toc), QString());
    }
}

TEST(CdDiscId, MalformedPiecesCountAsZeroOrTheirLeadingNumber)
{
    // "x" reads as 0, "2000.6" rounds to 2001 before any division.
    EXPECT_EQ(uFreeDb::CalTracklength(QStringLiteral("x 2000.6")), QStringLiteral("26"));
    // "150abc" counts as 150, so the id equals that of "150 2000": start second 2, length 26 - 2 =
    // 24 = 0x18, and one track.
    EXPECT_EQ(uFreeDb::CalMediaID(QStringLiteral("150abc 2000")), QStringLiteral("02001801"));
}

TEST(CdDiscId, TimeTextAndPadding)
{
    EXPECT_EQ(uFreeDb::SecondsToTimeString(125), QStringLiteral("2:05"));
    EXPECT_EQ(uFreeDb::SecondsToTimeString(648), QStringLiteral("10:48"));
    EXPECT_EQ(uFreeDb::SecondsToTimeString(0), QStringLiteral("0:00"));
    EXPECT_EQ(uFreeDb::SecondsToTimeString(4797), QStringLiteral("79:57"));
    EXPECT_EQ(uFreeDb::LeftZeroPad(QStringLiteral("1c"), 4), QStringLiteral("001c"));
    EXPECT_EQ(uFreeDb::LeftZeroPad(QStringLiteral("12345"), 4), QStringLiteral("12345"));
}
