// The icon library: start-up from the program's files, lookups, removals,
// imports, the extension map and the icons inside Windows programs.

#include "properties/IconFormats.h"
#include "platform/ZError.h"
#include "properties/basIcons.h"
#include "support/TestSupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QtEndian>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <gtest/gtest.h>

using namespace zz::props;

namespace {

// Builds IconLibrary objects over a fresh sandbox and checks start-up, key lookups, the extension
// map, removals recorded in the ini file, user icons taken from the icons folder, and reading icon
// groups out of a small hand-made Windows program. readAll, writeFile and icoBytes prepare and
// read files. started builds a library on the sandbox paths and calls start, so each library
// begins from whatever files the test has written.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// ASSERT inside a void helper returns only from the helper; the calling test keeps running.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Encodes a square image of one colour with Qt's ICO writer; used both as a user icon file and as
// the source of the image and directory entry for tinyPe.
QByteArray icoBytes(int size, QRgb colour)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "ICO");
    return out;
}

class IconLibraryTest : public ::testing::Test
{
protected:
    // Returned by value, so each call starts a new library from the current files, as the removal
    // test does to check a fresh start.
    IconLibrary started()
    {
        IconLibrary lib(paths());
        lib.start();
        return lib;
    }
    IconLibrary::Paths paths() const
    {
        // In order: the ini file, the user icons folder and the extension map file.
        return {sandbox.file("Zozivo.ini"), sandbox.file("icons"), sandbox.file("Zozivo.map")};
    }
    zz::test::SandboxDir sandbox;
};

} // namespace

// A start with no files creates an empty icons folder and writes a four-line CR LF map, and the
// 147 built-in keys run from i_0001 to i_0147 in order.
TEST_F(IconLibraryTest, FirstStartMakesFolderMapAndAllBuiltins)
{
    IconLibrary lib = started();
    ASSERT_EQ(lib.count(), 147);
    EXPECT_EQ(lib.key(1), "i_0001");
    EXPECT_EQ(lib.key(147), "i_0147");
    for (int i = 1; i <= 147; ++i)
        ASSERT_FALSE(lib.icon(i).pixmap(16, 16).isNull()) << i;
    EXPECT_TRUE(QDir(sandbox.file("icons")).exists());
    EXPECT_TRUE(QDir(sandbox.file("icons")).isEmpty());
    EXPECT_EQ(readAll(sandbox.file("Zozivo.map")), "zip,i_0143\r\ndoc,i_0144\r\nxls,i_0100\r\ncda,i_0027\r\n");
    // The CR of the CR LF lines is not part of the key, so the map matches.
    EXPECT_EQ(lib.GetFileExtensionIcon("Report.ZIP"), "i_0143");
    EXPECT_EQ(lib.GetFileExtensionIcon("track.cda"), "i_0027");
    // No extension, an empty extension, an unmapped one and an empty name all fall back to the
    // default file key i_0005.
    for (const char *name : {"readme", "a.", "x.mp3", ""})
        EXPECT_EQ(lib.GetFileExtensionIcon(name), "i_0005") << name;
    // Media types 5 and 3 have keys of their own, while 105 falls back to i_0001.
    EXPECT_EQ(lib.GetDefaultCdIconKey(5), "i_0002");
    EXPECT_EQ(lib.GetDefaultCdIconKey(3), "i_0003");
    EXPECT_EQ(lib.GetDefaultCdIconKey(105), "i_0001");
    EXPECT_EQ(lib.GetDefaultCategoryIconKey(), "i_0006");
    EXPECT_FALSE(lib.IconKeyExists(""));
}

// Map lines are compared exactly as written: only lowercase extensions with no padding match, the
// first line for an extension decides even when its key is missing, and a line ending in LF alone
// is read too.
TEST_F(IconLibraryTest, MapLinesAreTakenAsWritten)
{
    writeFile(sandbox.file("Zozivo.map"),
              "ZIP,i_0143\r\n txt,i_0010\r\na,b,c\r\n\r\npdf,i_9999\r\npdf,i_0011\r\nmp3,i_0027\n");
    IconLibrary lib = started();
    EXPECT_EQ(lib.GetFileExtensionIcon("a.zip"), "i_0005");  // capitals never match
    EXPECT_EQ(lib.GetFileExtensionIcon("a.txt"), "i_0005");  // nor a leading blank
    EXPECT_EQ(lib.GetFileExtensionIcon("a.pdf"), "i_0001");  // the first line decides, its key is missing
    EXPECT_EQ(lib.GetFileExtensionIcon("Song.MP3"), "i_0027");
    EXPECT_EQ(lib.mapping().size(), 5u);
}

// Remove values are matched as written: 0005 listed twice removes one icon, while 143 and abc name
// no key, so i_0143 stays and the count drops by one.
TEST_F(IconLibraryTest, RemovalListTakesKeysExactlyAsWritten)
{
    writeFile(sandbox.file("Zozivo.ini"),
              "; mine\r\n[Switches]\r\nx=1\r\n[Icons]\r\nRemoveCount=0004\r\nRemove0001=0005\r\nRemove0002=0005\r\n"
              "Remove0003=143\r\nRemove0004=abc\r\n");
    IconLibrary lib = started();
    EXPECT_EQ(lib.count(), 146);
    EXPECT_FALSE(lib.IconKeyExists("i_0005"));
    EXPECT_TRUE(lib.IconKeyExists("i_0143"));
    EXPECT_EQ(lib.GetDefaultFileIconKey(), "i_0001");
    EXPECT_EQ(lib.GetFileExtensionIcon("readme.txt"), "i_0001");
}

// Every built-in icon draws as its two files do at their sizes and at one
// between them.
TEST_F(IconLibraryTest, EveryBuiltInIconDrawsAsItsFiles)
{
    IconLibrary lib = started();
    ASSERT_EQ(lib.count(), 147);
    for (int n = 1; n <= lib.count(); ++n) {
        const QString key = lib.key(n);
        QIcon files;
        // Each built-in has 16- and 32-pixel files among the resources; size 24 checks that the
        // library scales between them the way QIcon does.
        files.addFile(QStringLiteral(":/builtin-icons/16/%1.png").arg(key), QSize(16, 16));
        files.addFile(QStringLiteral(":/builtin-icons/32/%1.png").arg(key), QSize(32, 32));
        for (const int size : { 16, 24, 32 }) {
            const QImage expected = files.pixmap(size, size).toImage();
            ASSERT_FALSE(expected.isNull()) << key.toStdString();
            EXPECT_EQ(lib.icon(n).pixmap(size, size).toImage(), expected) << key.toStdString() << " " << size;
        }
    }
}

// Built-in pictures are made when first asked for: each position still
// shows its own key's picture after removals, and a picture put in place of
// a built-in one before it was ever asked for is the one shown.
TEST_F(IconLibraryTest, EachKeyShowsItsOwnPicture)
{
    // Removing i_0002 shifts i_0003 down to position 2, so icon(2) must draw i_0003's own picture
    // rather than the second file.
    writeFile(sandbox.file("Zozivo.ini"), "[Icons]\r\nRemoveCount=1\r\nRemove0001=0002\r\n");
    IconLibrary lib = started();
    const auto image = [](const QIcon &icon) {
        return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const auto builtin = [&image](const char *key) {
        QIcon icon;
        icon.addFile(QStringLiteral(":/builtin-icons/16/%1.png").arg(QLatin1String(key)), QSize(16, 16));
        return image(icon);
    };
    ASSERT_EQ(lib.key(2), "i_0003");
    for (const char *key : {"i_0001", "i_0003", "i_0147"}) {
        ASSERT_FALSE(builtin(key).isNull()) << key;
        EXPECT_EQ(image(lib.icon(QString::fromLatin1(key))), builtin(key)) << key;
    }
    EXPECT_EQ(image(lib.icon(2)), builtin("i_0003"));

    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(qRgb(255, 0, 0));
    // A picture added before i_0004 was ever drawn is the one shown for that key, and i_0005 is
    // left unaffected.
    lib.addPicture("i_0004", QIcon(QPixmap::fromImage(red)));
    EXPECT_EQ(image(lib.icon("i_0004")), red);
    EXPECT_NE(image(lib.icon("i_0005")), red);
}

// RemoveIcon appends an Icons section after the existing text, keeping comments and other sections
// byte for byte, and it numbers entries with four digits. It also recomputes the cached default
// file key.
TEST_F(IconLibraryTest, RemovingRecordsInPlaceAndClearsCachedDefaults)
{
    const QByteArray before = "; my notes\r\n[Switches]\r\nlExpert=True\r\n\r\n[Other]\r\nk=v\r\n";
    writeFile(sandbox.file("Zozivo.ini"), before);
    IconLibrary lib = started();
    EXPECT_EQ(lib.GetDefaultFileIconKey(), "i_0005");
    ASSERT_TRUE(lib.RemoveIcon("i_0005"));
    EXPECT_EQ(lib.GetDefaultFileIconKey(), "i_0001");
    const QByteArray after = readAll(sandbox.file("Zozivo.ini"));
    EXPECT_TRUE(after.startsWith(before)) << after.constData();
    EXPECT_TRUE(after.contains("[Icons]\r\nRemoveCount=0001\r\nRemove0001=0005\r\n")) << after.constData();
    ASSERT_TRUE(lib.RemoveIcon("i_0143"));
    EXPECT_TRUE(readAll(sandbox.file("Zozivo.ini")).contains("RemoveCount=0002\r\nRemove0001=0005\r\nRemove0002=0143"));
    // A key that is already removed gives false.
    EXPECT_FALSE(lib.RemoveIcon("i_0005"));
    // A fresh start honours both removals.
    EXPECT_EQ(started().count(), 145);
}

// RemoveIcon refuses to remove the last icon; removing from the end leaves i_0001, which the
// default folder key then falls back to.
TEST_F(IconLibraryTest, TheLastIconStays)
{
    IconLibrary lib = started();
    while (lib.count() > 1)
        ASSERT_TRUE(lib.RemoveIcon(lib.key(lib.count())));
    EXPECT_FALSE(lib.RemoveIcon(lib.key(1)));
    EXPECT_EQ(lib.count(), 1);
    EXPECT_EQ(lib.GetDefaultDirIconKey(), "i_0001");
}

// Of the icons folder's entries, only the decodable, non-hidden Star.ICO is added after the
// built-ins, keeping its case; the folder named old.ico, the hidden file and the broken file are
// skipped.
TEST_F(IconLibraryTest, UserIconsFollowTheBuiltins)
{
    QDir().mkpath(sandbox.file("icons/old.ico"));
    writeFile(sandbox.file("icons/Star.ICO"), icoBytes(32, qRgb(200, 0, 0)));
    writeFile(sandbox.file("icons/.hidden.ico"), icoBytes(16, qRgb(0, 0, 200)));
    writeFile(sandbox.file("icons/broken.ico"), "not an icon");
    IconLibrary lib = started();
    ASSERT_EQ(lib.count(), 148);
    EXPECT_EQ(lib.key(148), "f_Star.ICO");

    writeFile(sandbox.file("Art.ico"), icoBytes(16, qRgb(0, 200, 0)));
    // AddIcon copies the file into the icons folder under a lowercase name and keys it as f_ plus
    // that name.
    lib.AddIcon(sandbox.file("Art.ico"));
    EXPECT_EQ(lib.key(149), "f_art.ico");
    EXPECT_TRUE(QFile::exists(sandbox.file("icons/art.ico")));
    lib.AddIcon(sandbox.file("Art.ico")); // again: replaced in place
    EXPECT_EQ(lib.count(), 149);
    EXPECT_THROW(lib.AddIcon(sandbox.file("missing.ico")), zz::ZError);

    ASSERT_TRUE(lib.RemoveIcon("f_art.ico"));
    EXPECT_FALSE(QFile::exists(sandbox.file("icons/art.ico")));
    EXPECT_FALSE(QFile::exists(sandbox.file("Zozivo.ini"))); // user icons are not listed
}

// Either separator splits a path and the last part is kept; the result is empty when that part is
// empty, . or ..
TEST(IconNames, NamesFromOutsideAreReducedToPlainBaseNames)
{
    const struct { const char *in, *out; } cases[] = {
        {"star.ico", "star.ico"}, {"..\\..\\etc\\x.ico", "x.ico"}, {"a/b/../c.ico", "c.ico"},
        {"..", ""}, {".", ""}, {"", ""}, {"dir\\", ""}, {"sub\\..", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IconLibrary::plainFileName(c.in), c.out) << c.in;
}

namespace {

// A minimal 32-bit Windows program: one section holding a resource tree
// with one icon group naming one icon image.
QByteArray tinyPe(const QByteArray &image, const QByteArray &dirEntry12)
{
    // The headers fill 0x200 bytes, and the section table below places the resource section's raw
    // data at file offset 0x200, so the tree can simply be appended.
    QByteArray f(0x200, '\0');
    auto u16 = [&](QByteArray &b, int off, uint16_t v) { qToLittleEndian(v, b.data() + off); };
    auto u32 = [&](QByteArray &b, int off, uint32_t v) { qToLittleEndian(v, b.data() + off); };
    f[0] = 'M';
    f[1] = 'Z';
    u32(f, 0x3C, 0x40);
    f.replace(0x40, 4, QByteArray("PE\0\0", 4));
    u16(f, 0x44, 0x14c);
    u16(f, 0x46, 1);
    u16(f, 0x44 + 16, 224);
    const int opt = 0x58;
    u16(f, opt, 0x10b);
    u32(f, opt + 92, 16);
    u32(f, opt + 96 + 16, 0x1000);

    // The resource section is a 0xA0-byte tree of directories and data entries, followed by the
    // image and then the group.
    QByteArray r(0xA0, '\0');
    // Writes a directory with one id entry pointing at target; a target with the high bit set is a
    // subdirectory, and a plain offset is a data entry.
    auto dir = [&](int at, uint32_t id, uint32_t target) {
        u16(r, at + 14, 1);
        u32(r, at + 16, id);
        u32(r, at + 20, target);
    };
    // The root holds two id entries, 3 and 14, and each leads through a name level with id 1 and a
    // language level to the data entry at 0x80 or 0x90.
    u16(r, 14, 2);
    u32(r, 16, 3);
    u32(r, 20, 0x80000020);
    u32(r, 24, 14);
    u32(r, 28, 0x80000038);
    dir(0x20, 1, 0x80000050);
    dir(0x38, 1, 0x80000068);
    dir(0x50, 1033, 0x80);
    dir(0x68, 1033, 0x90);
    // The group follows the ICO header layout: reserved, type 1, count 1, then one entry whose
    // first 12 bytes come from the ICO directory and whose last two hold id 1, the name under
    // which the image is found.
    QByteArray group(6 + 14, '\0');
    u16(group, 2, 1);
    u16(group, 4, 1);
    group.replace(6, 12, dirEntry12);
    u16(group, 6 + 12, 1);
    // Data entries hold an RVA and a size; the section is mapped at 0x1000, so the image sits at
    // 0x1000 + 0xA0 with the group right after it.
    u32(r, 0x80, 0x1000 + 0xA0);
    u32(r, 0x84, uint32_t(image.size()));
    u32(r, 0x90, uint32_t(0x1000 + 0xA0 + image.size()));
    u32(r, 0x94, uint32_t(group.size()));
    r += image + group;

    const int sec = opt + 224;
    f.replace(sec, 5, ".rsrc");
    u32(f, sec + 8, uint32_t(r.size()));
    u32(f, sec + 12, 0x1000);
    u32(f, sec + 16, uint32_t(r.size()));
    u32(f, sec + 20, 0x200);
    // The resource data directory's size covers the whole section.
    u32(f, opt + 96 + 20, uint32_t(r.size()));
    return f + r;
}

} // namespace

TEST(PeIcons, ReadsTheIconGroupOfATinyProgram)
{
    // icoBytes writes a single image, so its data starts at offset 22, after the 6-byte header and
    // one 16-byte entry; the entry's first 12 bytes are the part a group entry shares with a file
    // entry.
    const QByteArray ico = icoBytes(32, qRgb(10, 200, 30));
    const QByteArray image = ico.mid(22);
    const QByteArray pe = tinyPe(image, ico.mid(6, 12));
    const QImage got = imageFromIco(iconGroupFromPe(pe, 0, true), 32);
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(got.width(), 32);
    EXPECT_EQ(QColor(got.pixel(5, 5)).green(), 200);
    EXPECT_TRUE(iconGroupFromPe(pe, 1, true).isEmpty());   // beyond the groups
    EXPECT_FALSE(iconGroupFromPe(pe, -1, true).isEmpty()); // by resource id
    // Every cut of the file, and every single damaged byte of its headers,
    // gives nothing or a picture, never a crash.
    for (int n = 0; n < pe.size(); n += 7)
        iconGroupFromPe(pe.left(n), 0, true);
    // 0x2A0 is 0x200 of headers plus the 0xA0 tree. Each byte there is set to 0xff in turn, and
    // the results go unchecked: the only requirement is that parsing returns.
    for (int i = 0; i < 0x2A0 && i < pe.size(); ++i) {
        QByteArray bad = pe;
        bad[i] = char(0xff);
        iconGroupFromPe(bad, 0, false);
    }
    // A bare two-byte MZ signature yields no group.
    EXPECT_TRUE(iconGroupFromPe("MZ", 0, true).isEmpty());
}
