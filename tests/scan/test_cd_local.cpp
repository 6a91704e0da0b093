// Lookup in a local CDDB database folder made by the test.
#include "scan/cd/uFreeDb.h"

#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

// The table of contents of a three-track disc: the start frames of tracks 1 to 3, then the
// lead-out, at 75 frames a second.
const QString kToc = QStringLiteral("150 18477 32100 48765");
// The CDDB disc id of kToc; entry files must be named after it. Traced: the seconds 2, 246 and 428
// have digit sums 2, 12 and 14, which add to 28 = 0x1c; 650 - 2 = 648 = 0x288 seconds of play; 3
// tracks; so 1c 0288 03.
const QString kId = QStringLiteral("1c028803");

// Builds an xmcd entry with the given DTITLE, and eol lets a test write CRLF files. DISCID has
// trailing blanks, so lookups must trim lines. DGENRE is empty, so the genre has to come from
// elsewhere. The last empty element makes the text end with eol.
QByteArray entryText(const QByteArray &title, const QByteArray &eol = "\n")
{
    const QList<QByteArray> lines = {"# xmcd",
                                     "# Track frame offsets: 150 18477 32100",
                                     "DISCID=1c028803   ",
                                     "DTITLE=" + title,
                                     "DYEAR=2001",
                                     "DGENRE=",
                                     "TTITLE0=One",
                                     "TTITLE1=Two",
                                     "TTITLE2=Three",
                                     "EXTD=Notes",
                                     "PLAYORDER=",
                                     ""};
    return lines.join(eol);
}

// One lookup client pointed at a fresh cddb folder in a sandbox, with every ProtocolError code it
// emits kept in errors. Members are built in declaration order, so sandbox must stay above root,
// whose initializer uses it.
struct LocalDb
{
    zz::test::SandboxDir sandbox;
    QString root = sandbox.file(QStringLiteral("cddb"));
    uFreeDb db;
    QList<int32_t> errors;

    LocalDb()
    {
        QDir().mkpath(root);
        db.setQueryLocalDatabase(true);
        db.setCDDBFilePath(root);
        QObject::connect(&db, &uFreeDb::ProtocolError, [this](int32_t n, const QString &) { errors << n; });
    }
    // Writes text to root/category/name. ASSERT_TRUE only leaves this void helper, so after a
    // failed open the calling test goes on with the file missing.
    void write(const QString &category, const QString &name, const QByteArray &text)
    {
        QDir().mkpath(root + QLatin1Char('/') + category);
        QFile f(root + QLatin1Char('/') + category + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

} // namespace

TEST(CdLocalDb, SingleEntryIsTheExactMatch)
{
    // The same lookup with the folder path bare, with a trailing slash and with a trailing
    // backslash; each form must find the entry.
    for (const QString &suffix : {QString(), QStringLiteral("/"), QStringLiteral("\\")}) {
        SCOPED_TRACE(suffix.toStdString());
        LocalDb l;
        l.write(QStringLiteral("jazz"), kId, entryText("Band / Record"));
        l.db.setCDDBFilePath(l.root + suffix);
        // 2 is the result for a single exact match; SeveralCategoriesTakeTheFirstInSearchOrder
        // gets 1 when more than one category holds the id.
        EXPECT_EQ(l.db.LookupMediaByToc(kToc), 2);
        EXPECT_EQ(l.db.GetAlbumCategory(), QStringLiteral("jazz"));
        EXPECT_EQ(l.db.GetArtistName(), QStringLiteral("Band"));
        EXPECT_EQ(l.db.GetAlbumName(), QStringLiteral("Record"));
        EXPECT_EQ(l.db.GetAlbumYear(), QStringLiteral("2001"));
        // DGENRE is empty in the entry, so the genre expected here is the category folder's name.
        EXPECT_EQ(l.db.GetAlbumGenre(), QStringLiteral("jazz"));
        // Track numbers count from 1, so 3 reads TTITLE2.
        EXPECT_EQ(l.db.GetTrackName(3), QStringLiteral("Three"));
        EXPECT_EQ(l.db.GetAlbumNotes(), QStringLiteral("Notes"));
    }
}

TEST(CdLocalDb, SeveralCategoriesTakeTheFirstInSearchOrder)
{
    LocalDb l;
    l.write(QStringLiteral("rock"), kId, entryText("Rock / One"));
    l.write(QStringLiteral("misc"), kId, entryText("Misc / One", "\r\n"));
    // Both folders hold the id, so the result is 1, and misc is taken over rock. The misc entry
    // also has CRLF line ends, which must parse as plain newlines do.
    EXPECT_EQ(l.db.LookupMediaByToc(kToc), 1);
    EXPECT_EQ(l.db.GetAlbumCategory(), QStringLiteral("misc"));
    EXPECT_EQ(l.db.GetArtistName(), QStringLiteral("Misc"));
    EXPECT_EQ(l.db.GetMediaID(), kId);
    EXPECT_EQ(l.db.GetTrackName(1), QStringLiteral("One"));
}

TEST(CdLocalDb, EntriesThatDoNotMatch)
{
    struct Case
    {
        const char *name;
        QString fileName;
        QByteArray text;
    };
    // Each file sits where the lookup looks but must count as no entry: a name other than the bare
    // id, a wrong id, no PLAYORDER end key, a DISCID with no line before it, no DTITLE, or nothing
    // at all.
    const std::vector<Case> cases = {
        {"name with an extension", kId + QStringLiteral(".txt"), entryText("A / B")},
        {"other disc id", QStringLiteral("1c028804"), entryText("A / B")},
        {"no PLAYORDER line", kId, "# xmcd\nDISCID=1c028803\nDTITLE=A / B\nTTITLE0=x\n"},
        {"id only on the first line", kId, "DISCID=1c028803\nDTITLE=A / B\nPLAYORDER=\n"},
        {"no title line", kId, "# xmcd\nDISCID=1c028803\nTTITLE0=x\nPLAYORDER=\n"},
        {"empty file", kId, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalDb l;
        l.write(QStringLiteral("rock"), c.fileName, c.text);
        EXPECT_EQ(l.db.LookupMediaByToc(kToc), 0);
        EXPECT_EQ(l.db.GetAlbumName(), QString());
        // A file that does not match is silence, not a protocol error.
        EXPECT_TRUE(l.errors.isEmpty());
    }
}

// An entry runs from the line after its disc-id line to the end key; the
// disc-id line's own text never ends it, and nothing after the end counts.
TEST(CdLocalDb, EntryRunsFromItsDiscIdLineToTheEndKey)
{
    const struct
    {
        const char *name;
        QByteArray text;
        QString album;
    } cases[] = {
        {"end key on the disc-id line", "# xmcd\nDISCID=1c028803 PLAYORDER=\nDTITLE=A / B\nPLAYORDER=\n", "B"},
        {"lines after the end key", "# xmcd\nDISCID=1c028803\nDTITLE=A / B\nPLAYORDER=\nDTITLE=C\n", "B"},
        {"blanks closing the lines", "# xmcd  \nDISCID=1c028803\t\nDTITLE=A / B  \nPLAYORDER=  \n", "B"},
    };
    // Each text has one DTITLE before PLAYORDER, so album B shows which lines were read:
    // PLAYORDER= on the DISCID line did not end the entry, the later DTITLE=C was ignored, and
    // trailing blanks and tabs were trimmed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LocalDb l;
        l.write(QStringLiteral("rock"), kId, c.text);
        EXPECT_EQ(l.db.LookupMediaByToc(kToc), 2);
        EXPECT_EQ(l.db.GetArtistName(), QStringLiteral("A"));
        EXPECT_EQ(l.db.GetAlbumName(), c.album);
        EXPECT_TRUE(l.errors.isEmpty());
    }
}

TEST(CdLocalDb, MissingFolderIsReported)
{
    LocalDb l;
    l.db.setCDDBFilePath(l.root + QStringLiteral("/nowhere"));
    EXPECT_EQ(l.db.LookupMediaByToc(kToc), 0);
    // Nothing is found, and errNoLocalFolder is emitted exactly once.
    EXPECT_EQ(l.errors, QList<int32_t>{uFreeDb::errNoLocalFolder});
}

TEST(CdLocalDb, OversizedEntryIsNoEntry)
{
    LocalDb l;
    l.db.setReplySizeLimit(4096);
    // The entry plus 8192 filler bytes is well past the 4096-byte limit set above, so the file
    // counts as no entry.
    l.write(QStringLiteral("rock"), kId, entryText("A / B") + QByteArray(8192, '#'));
    EXPECT_EQ(l.db.LookupMediaByToc(kToc), 0);
}
