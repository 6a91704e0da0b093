// The ID3v1 reader: the last 128 bytes, "TAG", trimming order, extension and
// size rules, genre range, and files it must not read.

#include "ScanFixtures.h"
#include "support/TestSupport.h"

#include "scan/clsID3.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

using scanfix::id3Tag;
using scanfix::writeFile;

TEST(Id3, ReadsFieldsFromTheTrailer)
{
    zz::test::SandboxDir box;
    // The extension is upper case, so the .mp3 check must ignore case.
    const QString p = box.file("song.MP3");
    // 500 filler bytes come before the 128-byte tag, so the reader has to go to the last 128
    // bytes.
    writeFile(p, QByteArray(500, '\x55') + id3Tag("Intro", "Artist  ", "  Album", "1999", "note", 200));
    clsID3 t;
    t.setFileName(p);
    EXPECT_EQ(t.FileName(), p);
    EXPECT_EQ(t.title(), "Intro");
    EXPECT_EQ(t.Artist(), "Artist  "); // blanks before the NUL fill stay
    // Leading blanks are trimmed, unlike the trailing ones kept on Artist.
    EXPECT_EQ(t.Album(), "Album");
    EXPECT_EQ(t.Year(), "1999");
    EXPECT_EQ(t.comment(), "note");
    EXPECT_EQ(t.genre(), 200);
}

TEST(Id3, FilesThatAreNotRead)
{
    zz::test::SandboxDir box;
    const QByteArray tag = id3Tag("T", "A", "B", "2000", "C", 1);
    struct Case {
        const char *name;
        QByteArray data;
        bool read;
    };
    // short.mp3 is 127 bytes, one fewer than a tag. cut.mp3 is 200 bytes, so its last 128 start at
    // byte 72, inside the 100 filler bytes, and hold no TAG there. A file that is not read also
    // leaves FileName empty.
    const Case cases[] = {
        { "song.mp4", QByteArray(10, 'x') + tag, false },
        { "song.wav", tag, false },
        { "short.mp3", tag.left(127), false },
        { "exact.mp3", tag, true },
        { "notag.mp3", QByteArray(300, 'x'), false },
        { "cut.mp3", QByteArray(100, 'x') + tag.left(100), false },
    };
    for (const Case &c : cases) {
        const QString p = box.file(c.name);
        writeFile(p, c.data);
        clsID3 t;
        t.setFileName(p);
        EXPECT_EQ(t.title(), c.read ? "T" : "") << c.name;
        EXPECT_EQ(t.FileName(), c.read ? p : QString()) << c.name;
    }
    const QString fifo = box.file("pipe.mp3");
    // No process writes to this FIFO, so opening it for reading would block.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    clsID3 t;
    t.setFileName(fifo); // must return at once
    EXPECT_EQ(t.FileName(), "");
}

TEST(Id3, SettersAndSave)
{
    zz::test::SandboxDir box;
    const QString p = box.file("a.mp3");
    writeFile(p, QByteArray(200, 'x') + id3Tag("Old", "", "", "", "", 3));
    clsID3 t;
    t.setFileName(p);
    t.setgenre(300);
    // ID3v1 keeps the genre in one byte, so 300 is clamped to 255.
    EXPECT_EQ(t.genre(), 255);
    t.settitle("A title that is much longer than thirty bytes");
    // ID3v1 text fields are 30 bytes, so the title is cut there.
    EXPECT_EQ(t.title(), "A title that is much longer th");
    // An empty text means the save worked.
    EXPECT_EQ(t.SaveTag(), "");
    clsID3 again;
    again.setFileName(p);
    EXPECT_EQ(again.title(), "A title that is much longer th");
    EXPECT_EQ(again.genre(), 255);
    // 200 + 128 bytes: the old tag was overwritten in place, not appended to.
    EXPECT_EQ(QFile(p).size(), 328);

    // Once the file is gone the getters answer empty.
    QFile::remove(p);
    // again had read the file before the removal; these answers show that the getters go back to
    // the file.
    EXPECT_EQ(again.title(), "");
    EXPECT_EQ(again.genre(), 0);
    EXPECT_EQ(again.SaveTag(), "File not found");
}
