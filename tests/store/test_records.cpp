// Whole items through the transfer records and the cursors: every field
// comes back from a new root object, appends chain and count as they should.

#include "StoreTestSupport.h"

#include "platform/TextCodec.h"
#include "store/ExtraParts.h"
#include "store/Records.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <cstring>

using namespace zz::test;

namespace {
// Names with letters of two and three bytes in UTF-8, appended in this order and expected back in
// this order; the last one's id is kept as fileId, and the first two also name the zip entries.
const QString kNames[] = {QStringLiteral("café.txt"), QStringLiteral("€ prices.csv"), QStringLiteral("Straße"),
                          QStringLiteral("日本.doc")};

// Compares doubles bit for bit, so a stored value must come back exactly as written; == alone
// would let 0.0 and -0.0 pass as the same.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
} // namespace

TEST_F(StoreTest, RoundTripOfEveryFieldThroughNewRootObjects)
{
    int32_t topCat, subCat, cdId, dirId, fileId, zipFileId;
    // Values with many significant digits, so any precision lost on the way to the file and back
    // changes their bits.
    const double date = 45123.123456789012, size = 9007199254740993.0 / 3, big = 1234567890123.0;
    QString extra;
    // One Extra text with two parts, reused on the category, medium, folder, file and zip records
    // so each kind's Extra field must round-trip the same string.
    basCommon::PutExtraPart(extra, epExtra1, QStringLiteral("one"));
    basCommon::PutExtraPart(extra, epAudioArtist, QStringLiteral("Ärtist"));
    {
        classData d;
        d.SetDataNotes(QStringLiteral("catalogue notes ß"));
        d.SetDataExtra(extra);
        CategoryTransfer c;
        c.Name = QStringLiteral("Music");
        c.Notes = QStringLiteral("top");
        c.IconKey = QStringLiteral("i_0003");
        topCat = basClasses::recCatAppend(d, c);
        c.Name = QStringLiteral("日本");
        // The second category hangs under the first, giving the two-level key path and base path
        // checked after reopening.
        c.ParentId = topCat;
        c.Extra = extra;
        subCat = basClasses::recCatAppend(d, c);

        CdTransfer cd;
        cd.Name = QStringLiteral("Disc é");
        cd.Notes = QStringLiteral("cd notes");
        cd.Label = QStringLiteral("LABEL");
        cd.BasePath = QStringLiteral("/media/cdrom");
        cd.Extra = extra;
        cd.TotalSize = big;
        cd.FreeSpace = size;
        cd.LastScanned = date;
        // MediaType 5 and TypeExt 105 both come back in the transfer record, while the medium's
        // own record holds 105 in MediaType, as checked below.
        cd.MediaType = 5;
        cd.TypeExt = 105;
        cd.Category = subCat;
        cd.DiskId = -123456789;
        cd.NumOfFiles = 5;
        cd.NumOfSubdirs = 1;
        cd.IconKey = QStringLiteral("i_0002");
        cdId = basClasses::recCdAppend(d, cd);

        DirTransfer dir;
        dir.Name = QStringLiteral("Rock €");
        dir.Path = QStringLiteral("\\Music");
        dir.Notes = QStringLiteral("dir notes");
        dir.Extra = extra;
        dir.Attr = 16;
        dir.Date = date;
        dir.Size = size;
        dirId = basClasses::recDirAppend(d, dir);
        // The size and the two 4s come back below as the folder's Size, CountOfFiles and
        // CountOfFilesDirect.
        d.GetCdGoto(0).GetDirGoto(0).updateDirSize(size, 0, 4, 4);
        classDir &dc = d.GetCdGoto(0).GetDirGoto(0);
        // File appends run between GetFileAppendStart and GetFileAppendFinish; the zip appends
        // below nest inside that span, with their own start and finish.
        dc.GetFileAppendStart();
        for (const QString &n : kNames) {
            FileTransfer f;
            f.Name = n;
            f.Notes = n + QStringLiteral(" notes");
            f.Extra = extra;
            f.Attr = 32;
            f.Date = date;
            f.Size = size;
            // Overwritten each pass, so fileId ends as the id of the last name in kNames.
            fileId = basClasses::recFileAppend(d, f);
        }
        FileTransfer zf;
        zf.Name = QStringLiteral("archive.zip");
        zf.Date = date;
        zipFileId = basClasses::recFileAppend(d, zf);
        // The zip entries appended next are expected under archive.zip, the file appended last,
        // when read back.
        ClassFile &fc = dc.GetFileGoto(0);
        fc.GetZipAppendStart();
        for (int i = 0; i < 2; ++i) {
            ZipTransfer z;
            z.Name = kNames[i];
            z.Path = QStringLiteral("sub/dir");
            z.Notes = QStringLiteral("zip notes");
            z.Extra = extra;
            z.SizeActual = size + i;
            z.SizeCompressed = big;
            z.Date = date;
            // The first entry is marked encrypted and the second not, so the read-back loop can
            // tell them apart by position.
            z.Encrypted = int16_t(i == 0 ? 1 : 0);
            basClasses::recZipAppend(d, z);
        }
        fc.GetZipAppendFinish();
        dc.GetFileAppendFinish();
        // Ends the medium's append before the scope closes the writing root object.
        d.GetCdCommit(cdId);
    }

    // A new root object, so every value below is read from the file and not from the writer's
    // cursors.
    classData d;
    EXPECT_EQ(d.GetDataNotes(), "catalogue notes ß");
    EXPECT_EQ(d.GetDataExtra(), extra);
    const CategoryTransfer sub = basClasses::recCatGet(d, subCat);
    EXPECT_EQ(sub.Name, "日本");
    EXPECT_EQ(sub.ParentId, topCat);
    EXPECT_EQ(sub.Extra, extra);
    EXPECT_EQ(sub.IconKey, "i_0003");
    // The key path is built from the category ids, outermost first, each as "\T:.Category" plus
    // the id.
    EXPECT_EQ(sub.KeyPath, QStringLiteral("\\T:.Category%1\\T:.Category%2").arg(topCat).arg(subCat));
    EXPECT_EQ(d.GetZozivoBasePath(subCat), QStringLiteral("R:\\T:%1\\T:%2").arg(topCat).arg(subCat));

    const CdTransfer cd = basClasses::recCdGet(d, cdId);
    EXPECT_EQ(cd.Name, "Disc é");
    // With true, the medium's name gains " - " and the audio artist taken from its Extra text.
    EXPECT_EQ(d.GetCdGoto(cdId).GetCdName(true), "Disc é - Ärtist");
    EXPECT_EQ(cd.Label, "LABEL");
    EXPECT_EQ(cd.BasePath, "/media/cdrom");
    EXPECT_EQ(cd.Notes, "cd notes");
    EXPECT_EQ(cd.Extra, extra);
    EXPECT_TRUE(sameBits(cd.TotalSize, big));
    EXPECT_TRUE(sameBits(cd.FreeSpace, size));
    EXPECT_TRUE(sameBits(cd.LastScanned, date));
    EXPECT_EQ(cd.MediaType, 5);
    EXPECT_EQ(cd.TypeExt, 105);
    EXPECT_EQ(d.GetCdGoto(cdId).record().MediaType, 105);
    EXPECT_EQ(cd.Category, subCat);
    EXPECT_EQ(cd.CategoryPath, QStringLiteral("R:\\T:%1\\T:%2").arg(topCat).arg(subCat));
    EXPECT_EQ(cd.DiskId, -123456789);
    EXPECT_EQ(cd.NumOfFiles, 5);
    EXPECT_EQ(cd.IconKey, "i_0002");

    const DirTransfer dir = basClasses::recDirGet(d, dirId);
    EXPECT_EQ(dir.Name, "Rock €");
    // The folder path was given as "\Music" and is stored without its leading backslash; the full
    // name then joins path and name with a backslash.
    EXPECT_EQ(dir.Path, "Music");
    EXPECT_EQ(dir.CdId, cdId);
    EXPECT_EQ(dir.Notes, "dir notes");
    EXPECT_EQ(dir.Extra, extra);
    EXPECT_EQ(dir.Attr, 16);
    EXPECT_TRUE(sameBits(dir.Date, date));
    EXPECT_TRUE(sameBits(dir.Size, size));
    EXPECT_EQ(dir.CountOfFiles, 4);
    EXPECT_EQ(dir.CountOfFilesDirect, 4);
    EXPECT_EQ(d.GetCdGoto(0).GetDirGoto(dirId).GetDirFullName(false), "Music\\Rock €");

    // Walk the directory's files in append order.
    QStringList names;
    classDir &dc = d.GetCdGoto(cdId).GetDirFirst();
    ASSERT_FALSE(dc.isEof());
    for (ClassFile &f = dc.GetFileFirst(); !f.isEof(); f.MoveNext()) {
        names << f.GetFileName();
        EXPECT_TRUE(sameBits(f.GetFileDate(), date));
        EXPECT_EQ(f.GetFileDirId(), dirId);
        EXPECT_EQ(f.GetFileCdId(), cdId);
    }
    EXPECT_EQ(names, QStringList({kNames[0], kNames[1], kNames[2], kNames[3], "archive.zip"}));
    const FileTransfer f = basClasses::recFileGet(d, fileId);
    EXPECT_EQ(f.Name, kNames[3]);
    EXPECT_EQ(f.Notes, kNames[3] + " notes");
    // The extension is taken from the name: "日本.doc" gives "doc".
    EXPECT_EQ(f.Extension, "doc");
    EXPECT_EQ(f.Attr, 32);
    EXPECT_TRUE(sameBits(f.Size, size));

    ClassFile &zf = d.GetCdGoto(0).GetDirGoto(dirId).GetFileGoto(zipFileId);
    int n = 0;
    for (classZip &z = zf.GetZipFirst(); !z.isEof(); z.MoveNext(), ++n) {
        EXPECT_EQ(z.GetZipName(), kNames[n]);
        EXPECT_EQ(z.GetZipPath(), "sub/dir");
        EXPECT_EQ(z.GetZipNotes(), "zip notes");
        EXPECT_EQ(z.GetZipExtra(), extra);
        EXPECT_EQ(z.GetZipEncrypted(), n == 0 ? 1 : 0);
        EXPECT_TRUE(sameBits(z.GetZipSizeActual(), size + n));
        EXPECT_TRUE(sameBits(z.GetZipSizeCompressed(), big));
        EXPECT_TRUE(sameBits(z.GetZipDate(), date));
        EXPECT_EQ(z.GetZipFileId(), zipFileId);
        EXPECT_EQ(z.GetZipDirId(), dirId);
        EXPECT_EQ(z.GetZipCdId(), cdId);
    }
    EXPECT_EQ(n, 2);
}

TEST_F(StoreTest, AppendSequencesCountTheirBytes)
{
    classData d;
    classCd &cd = d.GetCdAppend();
    const int32_t cdId = cd.GetCdId();
    cd.SetCdName(QStringLiteral("abcd"), true);
    int32_t dirs[3];
    const char *dirNames[] = {"abc", "", "abcde"};
    for (int i = 0; i < 3; ++i) {
        classDir &dir = cd.GetDirAppend();
        dirs[i] = dir.GetDirId();
        dir.SetDirName(QString::fromLatin1(dirNames[i]));
        dir.RecordUpdate();
    }
    classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
    // Three folder records of 92 bytes each, plus their names of 3, 0 and 5 bytes: 276 + 8 = 284.
    EXPECT_EQ(dir.GetSpaceUsed(), 3 * 92 + 8);
    // Reading the folder's counter does not clear it, unlike the zip counter below.
    EXPECT_EQ(dir.GetSpaceUsed(), 3 * 92 + 8); // not cleared by reading

    // Three files named 5, 0 and 7 bytes; three zip entries the same.
    dir.GetFileAppendStart();
    const char *names[] = {"abcde", "", "abcdefg"};
    ClassFile *file = nullptr;
    for (const char *n : names) {
        file = &dir.GetFileAppend();
        file->SetFileName(QString::fromLatin1(n), false);
        file->RecordUpdate();
    }
    file->GetZipAppendStart();
    classZip *zip = nullptr;
    for (const char *n : names) {
        zip = &file->GetZipAppend();
        zip->SetZipName(QString::fromLatin1(n));
        zip->uRecordUpdate();
    }
    // Three zip records of 82 bytes and names of 5, 0 and 7 bytes: 246 + 12 = 258; reading hands
    // the count over, so a second read gives 0.
    EXPECT_EQ(zip->uGetSpaceUsed(), 3 * 82 + 12);
    EXPECT_EQ(zip->uGetSpaceUsed(), 0);
    // The zip bytes were taken; the file's own counter is 3 × 80 + 12.
    file->GetZipAppendFinish();
    EXPECT_EQ(file->uGetSpaceUsed(), 3 * 80 + 12);
    dir.GetFileAppendFinish(); // nothing left to add: counted above
    d.GetCdCommit(cdId);
    // The medium's 116-byte record, its 4-byte name "abcd" and the 284 bytes of its folders; the
    // file and zip bytes counted above are not in this total.
    EXPECT_EQ(d.GetCdGoto(cdId).GetBytesUsed(), 116 + 4 + 3 * 92 + 8);

    // The directory chain runs first → second → third.
    classData r;
    std::vector<int32_t> seen;
    for (classDir &x = r.GetCdGoto(cdId).GetDirFirst(); !x.isEof(); x.MoveNext())
        seen.push_back(x.GetDirId());
    // The ids collected on reopening must match the append order exactly, empty-named folder
    // included.
    EXPECT_EQ(seen, std::vector<int32_t>(std::begin(dirs), std::end(dirs)));
}

TEST_F(StoreTest, NewRecordsHaveTheirDefaults)
{
    classData d;
    classCd &cd = d.GetCdAppend();
    // A new medium counts just its own 116-byte record, with no texts yet.
    EXPECT_EQ(cd.GetBytesUsed(), 116);
    EXPECT_EQ(cd.GetCdLastScanned(), 2.0);
    EXPECT_EQ(cd.GetCdBasepath(), "\\");
    classDir &dir = cd.GetDirAppend();
    EXPECT_EQ(dir.GetDirCdId(), cd.GetCdId());
    EXPECT_EQ(dir.GetDirPath(false), "\\");
    EXPECT_EQ(dir.GetDirFullName(false), "");
    dir.GetFileAppendStart();
    ClassFile &f = dir.GetFileAppend();
    EXPECT_EQ(f.GetFileDate(), 2.0);
    EXPECT_EQ(f.yyGetFilePath(), "\\");
    EXPECT_EQ(f.GetFileDirId(), dir.GetDirId());
    f.GetZipAppendStart();
    classZip &z = f.GetZipAppend();
    EXPECT_EQ(z.GetZipDate(), 2.0);
    EXPECT_EQ(z.GetZipFileId(), f.GetFileId());
    classCat &cat = d.GetCatAppend();
    // A category record is 61 bytes, the end of its last field, BytesUsed at offset 57 with width
    // 4.
    EXPECT_EQ(cat.GetCatBytesUsed(), 61);
    EXPECT_EQ(cat.record().RecordMark, 2);
    EXPECT_EQ(cat.GetCategoryPath(), "");
    // An unpositioned cursor reads as all zeros.
    classData fresh;
    EXPECT_EQ(fresh.GetCdGoto(0).GetCdId(), 0);
    // Unpositioned, the path of the category reads as a lone backslash, while the path that
    // includes the category itself reads empty.
    EXPECT_EQ(fresh.GetCatGoto(0).GetCategoryPath(), "\\");
    EXPECT_EQ(fresh.GetCatGoto(0).GetCategoryPathIncludingMine(), "");
}

TEST_F(StoreTest, RemovingFilesAndZipEntriesRelinksTheChain)
{
    classData d;
    const int32_t cdId = d.GetCdAppend().GetCdId();
    classDir &dir = d.GetCdGoto(0).GetDirAppend();
    const int32_t dirId = dir.GetDirId();
    dir.GetFileAppendStart();
    int32_t files[3];
    for (int32_t &id : files)
        id = dir.GetFileAppend().GetFileId();
    ClassFile &last = dir.GetFileGoto(0);
    last.GetZipAppendStart();
    const int32_t onlyZip = last.GetZipAppend().GetZipId();
    last.GetZipAppendFinish();
    dir.GetFileAppendFinish();
    d.GetCdCommit(cdId);

    classData e;
    classDir &ed = e.GetCdGoto(0).GetDirGoto(dirId);
    // Positions the cursor on the last file first; the GetFileGoto(0) that follows is expected to
    // act on that file, whose zip chain must then be empty at both ends.
    ed.GetFileGoto(files[2]);
    ed.GetFileGoto(0).GetZipRemove(onlyZip);
    EXPECT_EQ(ed.GetFileGoto(files[2]).record().FirstZipId, 0);
    EXPECT_EQ(ed.GetFileGoto(0).record().LastZipId, 0);

    // Removing the last file moves the folder's LastFileId back to the middle file and clears that
    // file's next link.
    ed.GetFileRemove(files[2]);
    classDir &again = e.GetCdGoto(0).GetDirGoto(dirId);
    EXPECT_EQ(again.record().LastFileId, files[1]);
    EXPECT_EQ(again.GetFileGoto(files[1]).GetFileNextId(), 0);
    // Removing the first file as well must leave a chain of exactly one, walked from the folder's
    // first link.
    ed.GetFileRemove(files[0]);
    std::vector<int32_t> left;
    classDir &w = e.GetCdGoto(0).GetDirGoto(dirId);
    for (ClassFile &f = w.GetFileFirst(); !f.isEof(); f.MoveNext())
        left.push_back(f.GetFileId());
    EXPECT_EQ(left, std::vector<int32_t>{files[1]});
}

TEST_F(StoreTest, PathTextsAndTheirNormalisation)
{
    classData d;
    classCd &cd = d.GetCdAppend();
    // A single leading backslash before a relative name is dropped; a share path, a drive root, a
    // lone backslash and a slash path are stored as given.
    const struct {
        const char *in, *stored;
    } basePaths[] = {{"\\photos", "photos"}, {"\\\\server\\share", "\\\\server\\share"}, {"C:\\", "C:\\"},
                     {"\\", "\\"}, {"/media/cdrom", "/media/cdrom"}};
    for (const auto &c : basePaths) {
        cd.SetCdBasepath(QString::fromLatin1(c.in));
        EXPECT_EQ(cd.GetCdBasepath(), QString::fromLatin1(c.stored)) << c.in;
    }
    // The plain full name joins path and name with a backslash, dropping a leading backslash and a
    // root path; the key form (true) uses slashes and turns spaces into underscores, so "My Music"
    // and "Live Sets" give "My_Music/Live_Sets".
    const struct {
        const char *path, *name, *full, *key;
    } dirs[] = {{"\\", "", "", ""},
                {"\\", "Music", "Music", "Music"},
                {"Music", "Rock", "Music\\Rock", "Music/Rock"},
                {"\\Music\\Rock", "Live", "Music\\Rock\\Live", "Music/Rock/Live"},
                {"My Music", "Live Sets", "My Music\\Live Sets", "My_Music/Live_Sets"}};
    for (const auto &c : dirs) {
        classDir &dir = cd.GetDirAppend();
        dir.SetDirPath(QString::fromLatin1(c.path));
        dir.SetDirName(QString::fromLatin1(c.name));
        EXPECT_EQ(dir.GetDirFullName(false), QString::fromLatin1(c.full)) << c.path;
        EXPECT_EQ(dir.GetDirFullName(true), QString::fromLatin1(c.key)) << c.path;
    }
    EXPECT_EQ(cd.GetDirGoto(0).GetDirPath(true), "My_Music");
    classDir &dir = cd.GetDirGoto(0);
    dir.GetFileAppendStart();
    ClassFile &f = dir.GetFileAppend();
    f.SetFileName(QStringLiteral("a.txt"), false);
    // A prefix gains a backslash before the name only when it is neither empty nor a lone
    // backslash and does not already end in one.
    EXPECT_EQ(f.GetFileFullName(""), "a.txt");
    EXPECT_EQ(f.GetFileFullName("\\"), "a.txt");
    EXPECT_EQ(f.GetFileFullName("Music\\"), "Music\\a.txt");
    EXPECT_EQ(f.GetFileFullName("Music"), "Music\\a.txt");
}

TEST_F(StoreTest, TextStoreAppendsEveryCopyAndEmptyTakesNothing)
{
    classData d;
    classCd &cd = d.GetCdAppend();
    const double len0 = d.CalcPhysicalSize();
    cd.SetCdNotes(QStringLiteral("same"), false);
    cd.SetCdNotes(QStringLiteral("same"), false);
    // Two equal notes take 8 bytes in the file: each 4-byte copy is appended, none shared.
    EXPECT_EQ(d.CalcPhysicalSize(), len0 + 8);
    // The medium's count holds only the text it now points at: 116 + 4.
    EXPECT_EQ(cd.GetBytesUsed(), 116 + 4);
    // Clearing the notes leaves an empty TextRef and gives the 4 bytes back to the count, while
    // the file keeps its length.
    cd.SetCdNotes(QString(), false);
    EXPECT_EQ(cd.record().Notes, zz::store::TextRef{});
    EXPECT_EQ(d.CalcPhysicalSize(), len0 + 8);
    EXPECT_EQ(cd.GetBytesUsed(), 116);
    // Texts count their bytes; each comes back as it went in.
    classDir &dir = d.GetCdGoto(0).GetDirAppend();
    // The setter returns the text's stored length: 2 bytes for é and 3 for € in UTF-8, so 5.
    EXPECT_EQ(dir.SetDirNotes(QStringLiteral("é€"), false), 5);
    // Also ASCII runs around other characters, runs of two-byte letters
    // shorter and longer than eight and at the edge of three-byte ones
    // (U+07FF, U+0800), and the longest short text whose every unit takes
    // three bytes.
    const QString texts[] = {QStringLiteral("plain"), QStringLiteral("é € ß 日本"), QString::fromUtf8("smile 😀"),
                             QString(300, u'€'), QStringLiteral("Straße 1234567890 invoice 日本 2021.pdf"),
                             QStringLiteral("Ελληνικά_Живопись-Müller café.flac"),
                             QStringLiteral("ab\u00e9\u07ff\u0800\u00ffxyzΩΩΩΩΩΩΩΩΩ日本語 Résumé IMG 2021.jpg"),
                             QStringLiteral("ЖЖЖЖЖЖЖa") + QString::fromUtf8("\xf0\x9f\x98\x80") + QStringLiteral("ЖЖЖЖЖЖЖЖЖ"),
                             QString(170, u'\u00e9'), QString(170, u'日'), QString(171, u'日'),
                             // Mixed scripts ending at, just past and across
                             // sixteen and thirty-two units.
                             QStringLiteral("Résumé 日本語 abc.h"), QStringLiteral("Résumé 日本語 abc.h日"),
                             QStringLiteral("abcdefghijklmnoЖ日ß") + QString(14, u'x') + QStringLiteral("é日"),
                             QStringLiteral("x") + QString::fromUtf8("\xf0\x9f\x98\x80") + QString(15, u'e')};
    // Each text is set as the folder's name; its stored length must match encodeText's byte count,
    // and the name must read back unchanged.
    for (const QString &t : texts) {
        dir.SetDirName(t);
        EXPECT_EQ(dir.record().Name.len, zz::encodeText(t).size());
        EXPECT_EQ(dir.GetDirName(), t);
    }
}

// A file with only a name is appended in one piece; the bytes must be the
// ones the general path (append, set the texts, write the record) leaves,
// for names it takes and names it leaves to that path (a surrogate pair, a
// long name, notes), and where a page of the cache ends.
TEST_F(StoreTest, AFileAppendedInOnePieceHasTheBytesOfTheGeneralPath)
{
    struct Case {
        QString name, notes;
    };
    // The six cases cycle by the file's index, so over 4000 files each lands on both sides of the
    // 256 KiB page edge.
    const Case cases[] = {{QStringLiteral("plain.txt"), {}},
                          {QStringLiteral("Résumé 日本語_Живопись-Müller café 2021.flac"), {}},
                          {QString::fromUtf8("smile \xf0\x9f\x98\x80.png"), {}},
                          {QString(171, u'x'), {}},
                          {QStringLiteral("noted.doc"), QStringLiteral("a note")},
                          {QStringLiteral("Ελληνικά"), {}}};
    const int files = 4000; // past the first 256 KiB page
    // Builds one catalogue at the given file, with files appended either one field at a time or in
    // one piece, and returns its bytes from the medium's record on.
    auto build = [&](const QString &file, bool general) {
        // Set first so the default-built root objects below open this file.
        zz::CatalogPath = file;
        {
            // Without the default texts: the stored password has random filler.
            classData made(classData::NoOpen{});
            made.OpenFiles(file, false, false);
        }
        classData d;
        CdTransfer t;
        t.Name = QStringLiteral("disc");
        const int32_t cdId = basClasses::recCdAppend(d, t);
        DirTransfer dt;
        dt.Name = QStringLiteral("dir");
        basClasses::recDirAppend(d, dt);
        classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
        dir.GetFileAppendStart();
        for (int i = 0; i < files; ++i) {
            const Case &c = cases[size_t(i) % std::size(cases)];
            if (general) {
                ClassFile &f = dir.GetFileAppend();
                f.SetFileName(c.name, false);
                f.SetFileNotes(c.notes, false);
                f.setFileAttr(32);
                f.setFileDate(44000.5 + i);
                f.setFileSize(1000.0 * i);
                f.RecordUpdate();
            } else {
                // The one-piece append takes the same name, notes, size, date and attribute the
                // general branch sets one by one.
                basClasses::recFileAppend(d, c.name, c.notes, QString(), 1000.0 * i, 44000.5 + i, 32);
            }
        }
        dir.GetFileAppendFinish();
        d.GetCdCommit(cdId);
        // Writes cached pages out before QFile reads the file directly; bytes still in the cache
        // would otherwise be missing from the comparison.
        zz::store::CatalogFile::flushAll();
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        // From the medium on (it counts the space its files took): the
        // header carries the clock.
        return f.readAll().mid(cdId - 1);
    };
    const QByteArray onePiece = build(path, false);
    const QByteArray general = build(sandbox.file(QStringLiteral("general.cd")), true);
    // The compared bytes must pass the first cache page, or the page edge was never crossed.
    ASSERT_GT(onePiece.size(), 256 * 1024);
    EXPECT_TRUE(onePiece == general);
    // Restores the fixture's catalogue path for whatever runs next.
    zz::CatalogPath = path;
}

TEST_F(StoreTest, LargeAppendsReachTheDiskWhole)
{
    // Enough records to pass through many cache pages, with records far
    // behind the end changed again after their pages were written.
    const int dirs = 40, files = 800;
    int32_t cdId;
    std::vector<int32_t> dirIds;
    {
        classData d;
        CdTransfer t;
        t.Name = QStringLiteral("Big");
        cdId = basClasses::recCdAppend(d, t);
        for (int i = 0; i < dirs; ++i) {
            DirTransfer dt;
            dt.Name = QStringLiteral("dir %1").arg(i);
            dirIds.push_back(basClasses::recDirAppend(d, dt));
            classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
            dir.GetFileAppendStart();
            for (int f = 0; f < files; ++f) {
                FileTransfer ft;
                ft.Name = QStringLiteral("file %1 of dir %2 %3").arg(f).arg(i).arg(QString(60, u'x'));
                ft.Size = f;
                basClasses::recFileAppend(d, ft);
            }
            dir.GetFileAppendFinish();
            // Written after the folder's files, so the folder record far behind the end changes
            // again once its page may already have been written.
            dir.updateDirSize(1.0 * i, 0, files, files);
        }
        d.GetCdCommit(cdId);
        // Rewrites the medium with a file count of 40 × 800 = 32000, read back by another root
        // object and after reopening.
        basClasses::recCdPut(d, [&] {
            CdTransfer c = basClasses::recCdGet(d, cdId);
            c.NumOfFiles = dirs * files;
            return c;
        }());
        // Another root object sees everything before anything is closed.
        classData peek;
        EXPECT_EQ(peek.GetCdGoto(cdId).GetCdNumOfFiles(), dirs * files);
    }
    // 70 × 65536 = 4587520 bytes.
    EXPECT_GT(QFileInfo(path).size(), 70 * 65536); // more than the cache holds
    classData d;
    // With every root object gone, the size the catalogue reports equals the file's length on
    // disk.
    EXPECT_EQ(d.CalcPhysicalSize(), QFileInfo(path).size());
    int seenDirs = 0, seenFiles = 0;
    for (classDir &dir = d.GetCdGoto(cdId).GetDirFirst(); !dir.isEof(); dir.MoveNext(), ++seenDirs) {
        EXPECT_EQ(dir.GetDirName(), QStringLiteral("dir %1").arg(seenDirs));
        EXPECT_EQ(dir.GetDirSize(), 1.0 * seenDirs);
        EXPECT_EQ(dir.GetDirCountOfFiles(), files);
        int f = 0;
        for (ClassFile &file = dir.GetFileFirst(); !file.isEof(); file.MoveNext(), ++f, ++seenFiles)
            ASSERT_EQ(file.GetFileName(), QStringLiteral("file %1 of dir %2 %3").arg(f).arg(seenDirs).arg(QString(60, u'x')));
    }
    EXPECT_EQ(seenDirs, dirs);
    EXPECT_EQ(seenFiles, dirs * files);
    EXPECT_EQ(d.GetCdGoto(cdId).GetCdNumOfFiles(), dirs * files);
}

namespace {

// A value for a field whose bytes are all different and none zero, and
// those bytes as the file holds them.
template <class T> struct Marker;
template <> struct Marker<uint8_t>
{
    static uint8_t value() { return 0x5a; }
};
template <> struct Marker<int16_t>
{
    static int16_t value() { return 0x0201; }
};
template <> struct Marker<int32_t>
{
    static int32_t value() { return 0x04030201; }
};
template <> struct Marker<double>
{
    static double value()
    {
        // Little-endian, these bits lie in the file as bytes 01 02 03 04 05 06 07 08, none zero
        // and none repeated.
        const uint64_t bits = 0x0807060504030201;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
};
template <> struct Marker<zz::store::TextRef>
{
    // Two 4-byte halves, so the 8-byte text field lies in the file as 01 to 08, first member
    // first.
    static zz::store::TextRef value() { return {0x04030201, 0x08070605}; }
};

template <class R, class T> void set(R &rec, T R::*m) { rec.*m = Marker<T>::value(); }
// Array fields are filled 1, 2, 3 and so on, the same bytes a scalar marker of that width would
// have.
template <class R, size_t N> void set(R &rec, uint8_t (R::*m)[N])
{
    for (size_t i = 0; i < N; ++i)
        (rec.*m)[i] = uint8_t(i + 1);
}
template <class R, class T> bool holds(const R &rec, T R::*m) { return rec.*m == Marker<T>::value(); }
template <class R, size_t N> bool holds(const R &rec, uint8_t (R::*m)[N])
{
    for (size_t i = 0; i < N; ++i)
        if ((rec.*m)[i] != uint8_t(i + 1))
            return false;
    return true;
}
// One field alone set on an empty record encodes to its bytes at its offset
// and nothing else, and those bytes decode to it again.
template <class R, class M> void expectFieldAt(M m, int at, int width, const char *name)
{
    // Expects a default-built record to encode as all zeros, so only the marked field shows up as
    // non-zero.
    R rec;
    set(rec, m);
    QByteArray encoded(R::Size, '\0');
    rec.encode(encoded.data());
    QByteArray expected(R::Size, '\0');
    QByteArray field;
    for (int i = 1; i <= width; ++i)
        field.append(char(i));
    // A one-byte field holds 0x5a, the uint8_t marker, and not 01: RecordMark at 0 must encode as
    // "5a 00 00 ...".
    if (width == 1)
        field = QByteArray(1, char(0x5a));
    expected.replace(at, width, field);
    // Compared as spaced hex so a failure shows which byte moved.
    EXPECT_EQ(encoded.toHex(' '), expected.toHex(' ')) << name << " at " << at;
    R back;
    // Decodes the expected bytes, not the encoded ones, so a fault in decoding is not hidden by a
    // matching fault in encoding.
    back.decode(expected.constData());
    EXPECT_TRUE(holds(back, m)) << name << " read back from " << at;
}

} // namespace

// Every field of every record kind sits at its byte offset in the file, with
// its width, little-endian: the catalogues written before read the same.
TEST(RecordLayout, EveryFieldSitsAtItsOffset)
{
    using namespace zz::store;
// Stringising the record and field names labels each failure with the field that moved.
#define AT(R, field, at, width) expectFieldAt<R>(&R::field, at, width, #R "::" #field)
    // The header's last field, Password, ends at byte 118.
    AT(CatalogHeader, Signature, 0, 4);
    AT(CatalogHeader, VersionMajor, 4, 2);
    AT(CatalogHeader, VersionMinor, 6, 2);
    AT(CatalogHeader, VersionRevision, 8, 2);
    AT(CatalogHeader, Created, 10, 8);
    AT(CatalogHeader, FirstCdId, 18, 4);
    AT(CatalogHeader, LastCdId, 22, 4);
    AT(CatalogHeader, FirstCatId, 26, 4);
    AT(CatalogHeader, LastCatId, 30, 4);
    AT(CatalogHeader, CdCount, 34, 4);
    AT(CatalogHeader, CatCount, 38, 4);
    AT(CatalogHeader, LastOpened, 42, 8);
    AT(CatalogHeader, Spare, 50, 16);
    AT(CatalogHeader, BytesUsed, 66, 4);
    AT(CatalogHeader, Font, 70, 8);
    AT(CatalogHeader, Name, 78, 8);
    AT(CatalogHeader, Notes, 86, 8);
    AT(CatalogHeader, Extra, 94, 8);
    AT(CatalogHeader, IconKey, 102, 8);
    AT(CatalogHeader, Password, 110, 8);

    // A category record starts with a one-byte mark, so its id sits at 1; the other record kinds
    // start with their id at 0.
    AT(CategoryRecord, RecordMark, 0, 1);
    AT(CategoryRecord, Id, 1, 4);
    AT(CategoryRecord, NextId, 5, 4);
    AT(CategoryRecord, PrevId, 9, 4);
    AT(CategoryRecord, Created, 13, 8);
    AT(CategoryRecord, Name, 21, 8);
    AT(CategoryRecord, Notes, 29, 8);
    AT(CategoryRecord, Extra, 37, 8);
    AT(CategoryRecord, IconKey, 45, 8);
    AT(CategoryRecord, ParentId, 53, 4);
    AT(CategoryRecord, BytesUsed, 57, 4);

    // A medium record ends at 116, its BytesUsed at 112 with width 4, the size a new medium counts
    // for itself.
    AT(CdRecord, Id, 0, 4);
    AT(CdRecord, NextId, 4, 4);
    AT(CdRecord, PrevId, 8, 4);
    AT(CdRecord, FirstDirId, 12, 4);
    AT(CdRecord, LastDirId, 16, 4);
    AT(CdRecord, Name, 20, 8);
    AT(CdRecord, Notes, 28, 8);
    AT(CdRecord, Label, 36, 8);
    AT(CdRecord, BasePath, 44, 8);
    AT(CdRecord, TotalSize, 52, 8);
    AT(CdRecord, FreeSpace, 60, 8);
    AT(CdRecord, Extra, 68, 8);
    AT(CdRecord, DiskId, 76, 4);
    AT(CdRecord, IconKey, 80, 8);
    AT(CdRecord, NumOfSubdirs, 88, 4);
    AT(CdRecord, NumOfFiles, 92, 4);
    AT(CdRecord, LastScanned, 96, 8);
    AT(CdRecord, MediaType, 104, 4);
    AT(CdRecord, Category, 108, 4);
    AT(CdRecord, BytesUsed, 112, 4);

    // A folder record ends at 92, the per-folder size counted in the append test.
    AT(DirRecord, Id, 0, 4);
    AT(DirRecord, CdId, 4, 4);
    AT(DirRecord, NextId, 8, 4);
    AT(DirRecord, PrevId, 12, 4);
    AT(DirRecord, FirstFileId, 16, 4);
    AT(DirRecord, LastFileId, 20, 4);
    AT(DirRecord, Size_, 24, 8);
    AT(DirRecord, Date, 32, 8);
    AT(DirRecord, Attr, 40, 4);
    AT(DirRecord, Path, 44, 8);
    AT(DirRecord, Name, 52, 8);
    AT(DirRecord, Notes, 60, 8);
    AT(DirRecord, Extra, 68, 8);
    AT(DirRecord, CountOfFiles, 76, 4);
    AT(DirRecord, CountOfDirs, 80, 4);
    AT(DirRecord, CountOfFilesDirect, 84, 4);
    AT(DirRecord, Spare, 88, 4);

    // A file record ends at 80, the per-file size counted in the append test.
    AT(FileRecord, Id, 0, 4);
    AT(FileRecord, DirId, 4, 4);
    AT(FileRecord, CdId, 8, 4);
    AT(FileRecord, NextId, 12, 4);
    AT(FileRecord, PrevId, 16, 4);
    AT(FileRecord, FirstZipId, 20, 4);
    AT(FileRecord, LastZipId, 24, 4);
    AT(FileRecord, Size_, 28, 8);
    AT(FileRecord, Date, 36, 8);
    AT(FileRecord, Attr, 44, 4);
    AT(FileRecord, Path, 48, 8);
    AT(FileRecord, Name, 56, 8);
    AT(FileRecord, Notes, 64, 8);
    AT(FileRecord, Extra, 72, 8);

    // A zip record ends at 82, the per-entry size counted in the append test; Encrypted is its
    // only 2-byte field.
    AT(ZipRecord, Id, 0, 4);
    AT(ZipRecord, FileId, 4, 4);
    AT(ZipRecord, DirId, 8, 4);
    AT(ZipRecord, CdId, 12, 4);
    AT(ZipRecord, NextId, 16, 4);
    AT(ZipRecord, PrevId, 20, 4);
    AT(ZipRecord, Path, 24, 8);
    AT(ZipRecord, Name, 32, 8);
    AT(ZipRecord, Notes, 40, 8);
    AT(ZipRecord, Extra, 48, 8);
    AT(ZipRecord, Encrypted, 56, 2);
    AT(ZipRecord, SizeActual, 58, 8);
    AT(ZipRecord, SizeCompressed, 66, 8);
    AT(ZipRecord, Date, 74, 8);
#undef AT
}
