// The properties fillers per item kind, the change test and the write-back.

#include "CatalogFixture.h"

#include "properties/PropertiesModel.h"
#include "store/basDatabase.h"

using namespace zz::props;
using zz::test::CatalogFixture;

namespace {

// Counts the update calls and passes them on to the catalogue.
class WriterSpy : public IPropertiesWriter
{
public:
    // Counts every Update call, so a test can tell an OK that writes nothing from one that writes.
    int writes = 0;
    // Holds the Extra text of the last call that has one. UpdateZipFileNotes takes no Extra and
    // leaves this field as it was.
    QString lastExtra;
    void UpdateDataInfo(const QString &n, const QString &no, const QString &f, const QString &e,
                        const QString &i) override
    {
        ++writes;
        lastExtra = e;
        // Passes the call on, so the catalogue really changes and the tests can read the result
        // back through basDatabase.
        IPropertiesWriter::UpdateDataInfo(n, no, f, e, i);
    }
    void UpdateCatInfo(int32_t id, const QString &n, const QString &no, const QString &e, const QString &i) override
    {
        ++writes;
        lastExtra = e;
        IPropertiesWriter::UpdateCatInfo(id, n, no, e, i);
    }
    void UpdateCdInfo(int32_t id, const QString &n, const QString &no, const QString &e, const QString &i) override
    {
        ++writes;
        lastExtra = e;
        IPropertiesWriter::UpdateCdInfo(id, n, no, e, i);
    }
    void UpdateDirInfo(int32_t id, const QString &no, const QString &e) override
    {
        ++writes;
        lastExtra = e;
        IPropertiesWriter::UpdateDirInfo(id, no, e);
    }
    void UpdateFileInfo(int32_t id, const QString &n, const QString &no, const QString &e) override
    {
        ++writes;
        lastExtra = e;
        IPropertiesWriter::UpdateFileInfo(id, n, no, e);
    }
    void UpdateZipFileNotes(int32_t id, const QString &no) override
    {
        ++writes;
        IPropertiesWriter::UpdateZipFileNotes(id, no);
    }
};

// The installed fonts. fontIndex is a position in this list, or -1 when the UI font is not in it.
const QStringList kFonts {"Arial", "DejaVu Sans"};

} // namespace

// The kind codes run 0 for the data root, 1 for a category, 2 and 4 for CDs, 5 for a directory, 6
// for a file and -1 for a zipped entry. A kind-6 item gets different pages depending on the file:
// the lower-case MP3 gets MP3 Info, SONG.MP3 gets the general pages, and a track gets Audio Track
// Info.
TEST_F(CatalogFixture, EveryKindGetsItsTabsAndCaption)
{
    // Tab captions by page: General, Ratio, Audio, MP3 Info, Track, Others.
    const struct { int16_t kind; int32_t id; const char *tabs; const char *caption; } cases[] = {
        {0, 0, "General,Ratio,,,,Others", "Data File Properties : My Discs"},
        {1, music, "General,,,,,Others", "Category Properties : Music"},
        {2, dataCd, "General,Ratio,,,,Others", "CD Properties : beta"},
        {4, audioCd, ",,Audio,,,Others", "Audio CD Properties : Alpha"},
        {5, dirId, "General,Ratio,,,,Others", "Directory Properties : Docs"},
        {6, plainFile, "General,Ratio,,,,Others", "File Properties : readme.txt"},
        {6, upperMp3, "General,Ratio,,,,Others", "File Properties : SONG.MP3"},
        {6, mp3, ",,,MP3 Info,,Others", "MP3 File Properties : song.mp3"},
        {6, track, ",,,,Audio Track Info,Others", "Audio Track Properties : Track 01"},
        {-1, zipEntry, "General,Graph,,,,", "Zipped File Properties : inner.doc"},
    };
    for (const auto &c : cases) {
        const PropertiesForm f = fillProperties(c.kind, c.id, kFonts, "Arial");
        QStringList tabs;
        // Copies the page captions into a QStringList, so that join gives one string to compare,
        // with empty pages kept as empty fields.
        for (const QString &t : f.tabs)
            tabs << t;
        EXPECT_EQ(tabs.join(','), c.tabs) << c.caption;
        EXPECT_EQ(f.caption, c.caption);
    }
}

TEST_F(CatalogFixture, FillersShowWhatEachKindHolds)
{
    const PropertiesForm root = fillProperties(0, 12345, kFonts, "Arial");
    // The counts cover the whole catalogue: the three categories Music, Jazz and Work, and the
    // three media.
    EXPECT_EQ(root.lblField[0], "Number Of Categories : 3");
    EXPECT_EQ(root.lblField[1], "Number Of Cds : 3");
    EXPECT_EQ(root.fontIndex, 0);
    // A UI font missing from kFonts selects no entry and gives -1, not 0.
    EXPECT_EQ(fillProperties(0, 0, kFonts, "Not Here").fontIndex, -1);

    const PropertiesForm cat = fillProperties(1, jazz, kFonts, "Arial");
    // Jazz has no categories under it and holds only the audio CD.
    EXPECT_EQ(cat.lblField[0], "No Sub-Categories Defined!");
    EXPECT_EQ(cat.lblField[1], "Number Of Cds : 1");
    EXPECT_TRUE(cat.iconChangeable[ChooserGeneral]);

    const PropertiesForm dir = fillProperties(5, dirId, kFonts, "Arial");
    // The directory summary joins its two lines with CR LF, and a directory's name and icon cannot
    // be changed.
    EXPECT_EQ(dir.lblField[3], "Total number of files [3]\r\nNo subdirectories under this directory");
    EXPECT_FALSE(dir.nameEditable);
    EXPECT_FALSE(dir.iconChangeable[ChooserGeneral]);

    const PropertiesForm cd = fillProperties(2, dataCd, kFonts, "Arial");
    // The size is shown with a thousands separator. The graph's 250 free out of 1000 total comes
    // from the same CD.
    EXPECT_EQ(cd.lblField[0], "1,000");
    EXPECT_EQ(cd.graphFree, 250);
    EXPECT_EQ(cd.graphTotal, 1000);

    const PropertiesForm audio = fillProperties(4, audioCd, kFonts, "Arial");
    EXPECT_EQ(audio.audio[0], "Alpha");
    EXPECT_EQ(audio.audio[1], "Miles");
    EXPECT_EQ(audio.iconKey[ChooserAudio], "i_0001"); // no stored key: the default of an audio CD

    const PropertiesForm t = fillProperties(6, track, kFonts, "Arial");
    // A track reports the type "cda", its number and its time as mm:ss, and takes the CD's name as
    // its album.
    EXPECT_EQ(t.fileType, "cda");
    EXPECT_EQ(t.trackNumber, "1");
    EXPECT_EQ(t.trackTime, "03:20");
    EXPECT_EQ(t.trackAlbum, "Alpha");

    const PropertiesForm m = fillProperties(6, mp3, kFonts, "Arial");
    EXPECT_EQ(m.mp3Title, "Old Title");
    EXPECT_EQ(m.mp3Artist, "Band");
    EXPECT_EQ(fillProperties(6, upperMp3, kFonts, "Arial").fileType, "MP3");

    const PropertiesForm z = fillProperties(-1, zipEntry, kFonts, "Arial");
    EXPECT_EQ(z.iconKey[ChooserGeneral], "i_0144"); // .doc through the map
    EXPECT_FALSE(z.nameEditable);
    // The entry's size follows its label after 13 spaces of padding.
    EXPECT_EQ(z.lblCdFreeSpace, "Actual File Size : " + QString(13, ' ') + "500");
}

TEST_F(CatalogFixture, OkWithoutEditsWritesNothingForEveryKind)
{
    // Kind 3 with the loose medium appears only here, so every kind the filler knows goes through
    // the no-edit check.
    const std::pair<int16_t, int32_t> items[] = {{0, 0}, {1, music}, {2, dataCd}, {3, looseCd}, {4, audioCd},
                                                 {5, dirId}, {6, plainFile}, {6, mp3}, {6, track}, {-1, zipEntry}};
    // A snapshot of the catalogue file, compared after all the OKs to show that nothing at all was
    // written, not just that no Update call was made.
    const QByteArray before = bytes();
    for (const auto &[kind, id] : items) {
        // Each item is tried with the UI font installed and with it missing. A font that gives
        // fontIndex -1 must not count as a font change.
        for (const QString &ui : {QStringLiteral("Arial"), QStringLiteral("Font Not Installed")}) {
            const PropertiesForm filled = fillProperties(kind, id, kFonts, ui);
            PropertiesForm edited = filled;
            // Blanks around the texts are no edit.
            edited.name = "  " + edited.name + " ";
            edited.notes += "  ";
            // A field that may have been empty, set to a blank: the comparison trims before it
            // compares, so blank and empty are equal.
            edited.attrib[2] = " ";
            edited.mp3Notes = " " + edited.mp3Notes;
            edited.audio[1] += " ";
            WriterSpy spy;
            EXPECT_FALSE(writeBack(filled, edited, ui, spy)) << kind << " " << ui.toStdString();
            EXPECT_EQ(spy.writes, 0) << kind;
        }
    }
    const QByteArray after = bytes();
    // A length change would mean a record was written even where the Update calls were all
    // skipped.
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i)
        if (i < 42 || i >= 50) { // the header's last-opened stamp
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
}

TEST_F(CatalogFixture, Mp3TitleEditChangesOnlyTheTitlePart)
{
    // A file whose Extra carries parts the dialog does not show.
    QString extra = basDatabase::cmdGetFileInfo(mp3).Extra;
    basCommon::PutExtraPart(extra, epMp3Comment, "kept");
    basCommon::PutExtraPart(extra, epIA, "also kept");
    basDatabase::UpdateFileInfo(mp3, "song.mp3", "  padded  ", extra);

    const PropertiesForm filled = fillProperties(6, mp3, kFonts, "Arial");
    PropertiesForm edited = filled;
    edited.mp3Title = "New Title";
    WriterSpy spy;
    ASSERT_TRUE(writeBack(filled, edited, "Arial", spy));
    // One edit on one item gives exactly one Update call.
    EXPECT_EQ(spy.writes, 1);
    // The expected Extra is the stored one with only the title part replaced. So writeBack edits
    // the Extra in place, and parts the dialog never shows, such as the comment and epIA, survive.
    QString expected = extra;
    basCommon::PutExtraPart(expected, epMp3Title, "New Title");
    EXPECT_EQ(spy.lastExtra, expected);
    const FileTransfer after = basDatabase::cmdGetFileInfo(mp3);
    EXPECT_EQ(after.Extra, expected);
    EXPECT_EQ(basCommon::GetExtraPart(after.Extra, epMp3Comment), "kept");
    EXPECT_EQ(after.Notes, "  padded  "); // untouched: the notes were not edited
}

TEST_F(CatalogFixture, AudioAlbumEditRenamesTheCd)
{
    const PropertiesForm filled = fillProperties(4, audioCd, kFonts, "Arial");
    PropertiesForm edited = filled;
    // On an audio CD the album field is also the CD's name. Editing it changes both the Name and
    // the album part, and leaves the artist part alone.
    edited.audio[0] = "Kind of Blue";
    WriterSpy spy;
    ASSERT_TRUE(writeBack(filled, edited, "Arial", spy));
    const CdTransfer cd = basDatabase::cmdGetCdInfo(audioCd);
    EXPECT_EQ(cd.Name, "Kind of Blue");
    EXPECT_EQ(basCommon::GetExtraPart(cd.Extra, epAudioAlbum), "Kind of Blue");
    EXPECT_EQ(basCommon::GetExtraPart(cd.Extra, epAudioArtist), "Miles");
}

TEST_F(CatalogFixture, EditsOfEachKindReachTheCatalogue)
{
    {
        const PropertiesForm filled = fillProperties(0, 0, kFonts, "Arial");
        PropertiesForm e = filled;
        // The root's font is stored through classData, not through the writer, yet writeBack still
        // reports the change.
        e.fontText = "DejaVu Sans";
        WriterSpy spy;
        EXPECT_TRUE(writeBack(filled, e, "Arial", spy));
        EXPECT_EQ(classData().GetDataFont(), "DejaVu Sans");
    }
    {
        const PropertiesForm filled = fillProperties(6, track, kFonts, "Arial");
        PropertiesForm e = filled;
        e.trackName = "Intro";
        // attrib[0] goes into the epExtra1 part of the track's Extra. The track number and length
        // parts must come through the rewrite unchanged.
        e.attrib[0] = "x";
        WriterSpy spy;
        EXPECT_TRUE(writeBack(filled, e, "Arial", spy));
        const FileTransfer t = basDatabase::cmdGetFileInfo(track);
        EXPECT_EQ(t.Name, "Intro");
        EXPECT_EQ(basCommon::GetExtraPart(t.Extra, epExtra1), "x");
        EXPECT_EQ(basCommon::GetExtraPart(t.Extra, epTrackNumber), "1");
        EXPECT_EQ(basCommon::GetExtraPart(t.Extra, epTrackLength), "03:20");
    }
    {
        const PropertiesForm filled = fillProperties(1, work, kFonts, "Arial");
        PropertiesForm e = filled;
        // A category's icon key is stored in its own record, which cmdGetCatInfo reads back.
        e.iconKey[ChooserGeneral] = "i_0010";
        WriterSpy spy;
        EXPECT_TRUE(writeBack(filled, e, "Arial", spy));
        EXPECT_EQ(basDatabase::cmdGetCatInfo(work).IconKey, "i_0010");
    }
}
