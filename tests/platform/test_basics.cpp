#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "platform/Settings.h"
#include "platform/ShownText.h"
#include "platform/TextCodec.h"
#include "platform/ZError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

using namespace zz;

TEST(TextCodec, Utf8AndWindows1252Fallback)
{
    const QString s = QString::fromUtf8("é€ß日本");
    EXPECT_EQ(decodeText(encodeText(s)), s);
    // 0xE9 alone is not UTF-8: read as Windows-1252 "é"; 0x80 is the euro sign.
    EXPECT_EQ(decodeText(QByteArray("caf\xE9 \x80")), QString::fromUtf8("café €"));
    // Overlong encodings are not accepted as UTF-8.
    EXPECT_EQ(decodeText(QByteArray("\xC0\xAF")).size(), 2);
    EXPECT_EQ(decodeText(QByteArray()), QString());
}

TEST(OleTypes, RoundingIsHalfToEven)
{
    const struct { double in; int64_t out; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
    EXPECT_EQ(twipsToPixels(22.5), 2);   // 1.5 -> 2
    EXPECT_EQ(twipsToPixels(37.5), 2);   // 2.5 -> 2
    EXPECT_EQ(pixelsToTwips(10), 150);
}

TEST(OleTypes, DatesRoundTrip)
{
    const QDateTime dt(QDate(2006, 7, 15), QTime(13, 45, 30));
    const double ole = toOleDate(dt);
    EXPECT_DOUBLE_EQ(std::trunc(ole), 38913.0);
    EXPECT_EQ(fromOleDate(ole), dt);
    EXPECT_EQ(fromOleDate(0.0).date(), QDate(1899, 12, 30));
    EXPECT_EQ(fromOleDate(2.25), QDateTime(QDate(1900, 1, 1), QTime(6, 0)));
    // A POSIX time goes through the local zone exactly as a QDateTime would.
    const int64_t secs = dt.toSecsSinceEpoch();
    EXPECT_NEAR(oleDateFromUnix(secs), ole, 1e-9);
}

// A catalogue someone else wrote may hold any number as a date: what is no
// date turns into none, never into a cast past what the types hold.
TEST(OleTypes, StoredNumbersThatAreNoDate)
{
    for (double ole : {double(NAN), double(INFINITY), double(-INFINITY), 1e19, -1e19, 1e300, 1e11, -1.5e11}) {
        EXPECT_FALSE(fromOleDateFields(ole).isValid()) << ole;
        EXPECT_FALSE(fromOleDate(ole).isValid()) << ole;
    }
    // The format's own range keeps its dates.
    EXPECT_EQ(fromOleDateFields(2958465.5), QDateTime(QDate(9999, 12, 31), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(fromOleDateFields(-657434.0).date(), QDate(100, 1, 1));
}

TEST(OleTypes, Colours)
{
    EXPECT_EQ(colorToOle(QColor(0x11, 0x22, 0x33)), 0x00332211u);
    EXPECT_EQ(oleToColor(0x00332211u), QColor(0x11, 0x22, 0x33));
    EXPECT_TRUE(oleToColor(0x8000000Fu).isValid());
}

TEST(Settings, TextBoolsAndBadNumbers)
{
    test::SandboxDir box;
    auto &s = settings();
    s.saveBool("Switches", "lNotifyBackup", true);
    EXPECT_EQ(s.get("Switches", "lNotifyBackup"), "True");
    s.save("Switches", "lOther", "fALSE");
    EXPECT_FALSE(s.getBool("Switches", "lOther", true));
    s.save("Switches", "lJunk", "maybe");
    EXPECT_TRUE(s.getBool("Switches", "lJunk", true));
    s.save("Defaults", "frmMenu_width", "12x");
    EXPECT_EQ(s.getInt("Defaults", "frmMenu_width", 9000), 9000);
    s.save("History", "File1", "/a, b/c.cd");
    EXPECT_EQ(s.get("History", "File1"), "/a, b/c.cd");
}

TEST(ZError, ErrnoNumbers)
{
    const struct { int e; int32_t n; } cases[] = {
        {ENOSPC, 61}, {EACCES, 70}, {EROFS, 75}, {ENOENT, 53}, {EIO, 57}, {EMFILE, 67},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errnoToNumber(c.e), c.n);
    try {
        throwErrno(ENOSPC, "basTest.Write");
        FAIL();
    } catch (const ZError &e) {
        EXPECT_EQ(e.number(), 61);
        EXPECT_EQ(e.source(), "basTest.Write");
    }
}

TEST(ShownText, PathsAndNames)
{
    const QChar fw(0xFF3C);
    const QString mark{QChar(kLineBreakMark)};
    // Windows mark a line break; exports keep it, as the real name has it.
    const struct { QString stored, name, path, writtenName, writtenPath; } cases[] = {
        {QStringLiteral("usr\\share\\doc"), QStringLiteral("usr\\share\\doc"), QStringLiteral("usr/share/doc"),
         QStringLiteral("usr\\share\\doc"), QStringLiteral("usr/share/doc")},
        {QStringLiteral("a") + fw + QStringLiteral("b"), QStringLiteral("a\\b"), QStringLiteral("a\\b"),
         QStringLiteral("a\\b"), QStringLiteral("a\\b")},
        {QStringLiteral("one\r\ntwo\nthree\rfour"), QStringLiteral("one") + mark + QStringLiteral("two") + mark
             + QStringLiteral("three") + mark + QStringLiteral("four"),
         QStringLiteral("one") + mark + QStringLiteral("two") + mark + QStringLiteral("three") + mark
             + QStringLiteral("four"),
         QStringLiteral("one\r\ntwo\nthree\rfour"), QStringLiteral("one\r\ntwo\nthree\rfour")},
        {QStringLiteral("dir\\x") + fw + QStringLiteral("y\\two\nlines"),
         QStringLiteral("dir\\x\\y\\two") + mark + QStringLiteral("lines"),
         QStringLiteral("dir/x\\y/two") + mark + QStringLiteral("lines"),
         QStringLiteral("dir\\x\\y\\two\nlines"), QStringLiteral("dir/x\\y/two\nlines")},
        {QString(), QString(), QString(), QString(), QString()},
        {QStringLiteral("plain.txt"), QStringLiteral("plain.txt"), QStringLiteral("plain.txt"),
         QStringLiteral("plain.txt"), QStringLiteral("plain.txt")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shownName(c.stored), c.name) << c.stored.toStdString();
        EXPECT_EQ(shownPath(c.stored), c.path) << c.stored.toStdString();
        EXPECT_EQ(writtenName(c.stored), c.writtenName) << c.stored.toStdString();
        // Below a medium's root, here the system's own.
        EXPECT_EQ(MediumPlace().written(c.stored), "/" + c.writtenPath) << c.stored.toStdString();
        EXPECT_EQ(showsAsStored(c.stored), c.name == c.stored) << c.stored.toStdString();
        EXPECT_EQ(writesAsStored(c.stored), c.writtenName == c.stored) << c.stored.toStdString();
    }
    // Notes are free text: their breaks are marked and every other character,
    // a backslash or a full-width one, is the user's own.
    EXPECT_EQ(shownOneLine(QStringLiteral("a\\b\r\n\r\nc") + fw),
              QStringLiteral("a\\b") + mark + mark + QStringLiteral("c") + fw);
    EXPECT_EQ(shownOneLine(QStringLiteral("x\ry\n")), QStringLiteral("x") + mark + QStringLiteral("y") + mark);
}

// Stored paths run from the mount point the scan read; the medium's first
// directory holds the base path's part below it. Each case: the base path,
// the first directory's full name, a stored path and where it lies.
TEST(ShownText, MediumPathsRunFromTheSystemRoot)
{
    const QChar fw(0xFF3C);
    const QString mark{QChar(kLineBreakMark)};
    const struct {
        QString base, first, stored, written, shown;
    } cases[] = {
        // A folder scanned on the root file system.
        {"/srv/media/data/weird", "srv\\media\\data\\weird", "srv\\media\\data\\weird\\camera fam-116379",
         "/srv/media/data/weird/camera fam-116379", "/srv/media/data/weird/camera fam-116379"},
        {"/srv/media/data/weird", "srv\\media\\data\\weird", "srv\\media\\data\\weird",
         "/srv/media/data/weird", "/srv/media/data/weird"},
        // The scanned folder's parent, as a search lists a directory's path.
        {"/srv/media/data/weird", "srv\\media\\data\\weird", "srv\\media\\data\\",
         "/srv/media/data", "/srv/media/data"},
        // A folder on a mounted disc: the stored part starts below the mount.
        {"/media/usb/photos", "photos", "photos\\2024\\a.jpg", "/media/usb/photos/2024/a.jpg",
         "/media/usb/photos/2024/a.jpg"},
        // A whole disc: its root directory has no name.
        {"/media/cdrom", "", "docs\\readme.txt", "/media/cdrom/docs/readme.txt", "/media/cdrom/docs/readme.txt"},
        {"/media/cdrom/", "\\", "", "/media/cdrom", "/media/cdrom"},
        // The root of the system scanned.
        {"/", "", "etc\\fstab", "/etc/fstab", "/etc/fstab"},
        // A "\" in a name, stored as U+FF3C, in the base path and below it.
        {"/home/a\\b", QString("home\\a") + fw + "b", QString("home\\a") + fw + "b\\x" + fw + "y",
         "/home/a\\b/x\\y", "/home/a\\b/x\\y"},
        // Not ASCII, and a line break (marked where shown).
        {"/home/ann", "home\\ann", "home\\ann\\日本語\\café\\two\nlines", "/home/ann/日本語/café/two\nlines",
         "/home/ann/日本語/café/two" + mark + "lines"},
        {"/data/two\nlines", "data\\two\nlines", "data\\two\nlines\\x", "/data/two\nlines/x",
         "/data/two" + mark + "lines/x"},
        // A base path that no longer ends with the scanned folder (edited
        // since): the scanned folder stands at the base path.
        {"/mnt/new", "old\\place", "old\\place\\sub", "/mnt/new/sub", "/mnt/new/sub"},
        // A Windows catalogue's base paths: drive letter dropped, "/" between parts.
        {"C:\\Data\\Photos", "Data\\Photos", "Data\\Photos\\x.jpg", "/Data/Photos/x.jpg", "/Data/Photos/x.jpg"},
        {"D:\\", "", "setup.exe", "/setup.exe", "/setup.exe"},
        // No base path known.
        {"\\", "", "a\\b", "/a/b", "/a/b"},
        {"", "", "", "/", "/"},
    };
    for (const auto &c : cases) {
        const MediumPlace place(c.base, c.first);
        EXPECT_EQ(place.written(c.stored), c.written) << c.base.toStdString() << " | " << c.stored.toStdString();
        EXPECT_EQ(place.shown(c.stored), c.shown) << c.base.toStdString() << " | " << c.stored.toStdString();
        // Leading and trailing separators of the stored form change nothing.
        EXPECT_EQ(place.written("\\" + c.stored + "\\"), c.written) << c.stored.toStdString();
    }
    EXPECT_EQ(MediumPlace(QStringLiteral("/home/ann/"), QString()).writtenBase(), QStringLiteral("/home/ann"));
    EXPECT_EQ(MediumPlace(QStringLiteral("/two\nlines"), QString()).shownBase(), "/two" + mark + "lines");
    EXPECT_EQ(MediumPlace().written(QStringLiteral("usr\\share")), QStringLiteral("/usr/share"));
}
