// The password cipher, the extra parts, the edits of the properties dialog
// and the views, and the questions the store asks the icon library.

#include "StoreTestSupport.h"

#include "platform/Password.h"
#include "store/ExtraParts.h"
#include "store/PasswordCipher.h"
#include "store/StoreErrors.h"
#include "store/basDatabase.h"

#include <QtCore/QTextStream>
#include "store/classData.h"

using namespace zz::test;
using namespace zz::store::cipher;

// Each password is ciphered twice. The two forms must differ, and both must decipher to the same
// trimmed text. The length of the ciphered form must break down into lead filler, fixed filler,
// two characters per password character and trail filler, each within its bounds.
TEST(PasswordCipher, RoundTripsAndNeverRepeats)
{
    // The cases are the empty password, one character, a mixed one, and every printable ASCII
    // character led by a blank, so trimming takes that leading blank.
    for (const QString &pw : {QString(), QStringLiteral("a"), QStringLiteral("Secret 123!~"),
                              QString::fromLatin1(" !\"#$%&'()*+,-./0123456789:;<=>?@AZ[\\]^_`az{|}~\x7f")}) {
        const QString one = basCommon::CipherPassword(pw);
        const QString two = basCommon::CipherPassword(pw);
        EXPECT_FALSE(one.isEmpty());
        // Two ciphers of the same password never match, so the form is randomised on every call,
        // even for the empty password.
        EXPECT_NE(one, two) << pw.toStdString();
        const QString trimmed = pw.trimmed() == pw ? pw : pw.mid(1); // the leading blank goes
        // The second argument is left empty here; the deciphered text loses the blank that
        // trimming removes, never any other character.
        EXPECT_EQ(basCommon::DecipherPassword(one, {}), trimmed);
        EXPECT_EQ(basCommon::DecipherPassword(two, {}), trimmed);
        // 1 + k + 1 + fixed filler + 2n + m, with k and m in their ranges.
        const int k = (one[0].unicode() - kCountBase) / kCountStep;
        // m is whatever length is left over after the markers, the fixed filler and two characters
        // per password character. For "a" that is the size minus (k + 2 + kFixedFiller + 2).
        const int m = int(one.size()) - (1 + k + 1 + kFixedFiller + 2 * int(trimmed.size()));
        EXPECT_GE(k, kLeadMin);
        EXPECT_LE(k, kLeadMax);
        EXPECT_GE(m, kTrailMin);
        EXPECT_LE(m, kTrailMax);
        // The stored form must stay within 1 to 127.
        for (QChar c : one)
            EXPECT_TRUE(c.unicode() > 0 && c.unicode() < 128); // one byte each in the file
    }
    // Blanks go from both ends, not only the leading one.
    EXPECT_EQ(basCommon::DecipherPassword(basCommon::CipherPassword("  pad  "), {}), "pad");
    // A character outside ASCII cannot be ciphered and raises ZError rather than being stored
    // wrongly.
    EXPECT_THROW(basCommon::CipherPassword(QStringLiteral("héllo")), zz::ZError);
    EXPECT_FALSE(zz::isValidPassword(QStringLiteral("tab\t")));
    EXPECT_TRUE(zz::isValidPassword(QString()));
    // Stored forms that do not decode are errors, not crashes.
    for (const char *bad : {"", "\x7f", "J"})
        EXPECT_THROW(basCommon::DecipherPassword(QString::fromLatin1(bad), {}), zz::ZError) << bad;
}

TEST_F(StoreTest, PasswordIsStoredEnciphered)
{
    classData d;
    // The password is written to the catalogue as soon as it is set.
    d.SetDataPassword(QStringLiteral("letmein"));
    // The raw file bytes must not hold the plain text anywhere.
    EXPECT_FALSE(bytes().contains("letmein"));
    // A second classData reads it back from the file and deciphers it.
    classData e;
    EXPECT_EQ(e.GetDataPassword(), "letmein");
}

TEST(ExtraParts, PutAndGetFollowTheTaggedText)
{
    const QString sep = basCommon::ExtraPartSeparator();
    QString x;
    // Put edits x in place and also returns the new text, so x carries "T1abc" into the next call.
    EXPECT_EQ(basCommon::PutExtraPart(x, epExtra1, "abc"), "T1abc");
    EXPECT_EQ(basCommon::PutExtraPart(x, epExtra2, "x"), "T1abc" + sep + "T2x");
    // Replacing an existing part keeps its place in the order.
    EXPECT_EQ(basCommon::PutExtraPart(x, epExtra1, "z"), "T1z" + sep + "T2x");
    x = "T1abc" + sep + "T2x";
    // An empty value removes the tagged part from where it stood and appends a bare tag at the
    // end.
    EXPECT_EQ(basCommon::PutExtraPart(x, epExtra1, ""), "T2x" + sep + "T1");
    // A bare tag reads as an empty value.
    EXPECT_EQ(basCommon::GetExtraPart(x, epExtra1), "");
    // A further empty put does not reuse the bare tag; it appends another one.
    EXPECT_EQ(basCommon::PutExtraPart(x, epExtra1, ""), "T2x" + sep + "T1" + sep + "T1");
    EXPECT_EQ(basCommon::GetExtraPart(QString(), epExtra1), "");
    EXPECT_EQ(basCommon::GetExtraPart(x, 27), "");
    QString y = x;
    // An index below the table returns an empty string and leaves the text untouched.
    EXPECT_EQ(basCommon::PutExtraPart(y, -1, "v"), "");
    EXPECT_EQ(y, x);
    x.clear();
    basCommon::PutExtraPart(x, epExtra1, "a" + sep + "b");
    // The separator is stripped out of a value, so it cannot split the value into a second part.
    EXPECT_EQ(basCommon::GetExtraPart(x, epExtra1), "ab"); // the separator cannot forge a part
    // Nor can a value's end join the separator that follows it.
    for (const QString &end : {QStringLiteral("|`"), QStringLiteral("|")}) {
        x.clear();
        // The value ends with characters that could run into the separator placed after it.
        basCommon::PutExtraPart(x, epExtra1, "ab" + end);
        basCommon::PutExtraPart(x, epExtra2, "x");
        EXPECT_EQ(basCommon::GetExtraPart(x, epExtra2), "x") << end.toStdString();
        // The trailing fragment is dropped from the stored value, so it reads back as "ab".
        EXPECT_EQ(basCommon::GetExtraPart(x, epExtra1), "ab") << end.toStdString();
        basCommon::PutExtraPart(x, epExtra1, "cd" + end);
        EXPECT_EQ(basCommon::GetExtraPart(x, epExtra2), "x") << end.toStdString();
    }
    x = "T1one" + sep + "T1two";
    // With a tag repeated, Get returns the first occurrence.
    EXPECT_EQ(basCommon::GetExtraPart(x, epExtra1), "one");
    // Put rewrites every occurrence of the tag.
    EXPECT_EQ(basCommon::PutExtraPart(x, epExtra1, "n"), "T1n" + sep + "T1n");
    x = sep + "T2x" + sep + sep;
    // The leading empty part is dropped, the trailing empty parts stay, and the new part is
    // appended after them.
    EXPECT_EQ(basCommon::PutExtraPart(x, epExtra3, "q"), "T2x" + sep + sep + sep + "T3q");
    EXPECT_EQ(basCommon::FindExtraPart(epTrackNumber), "AN");
    EXPECT_EQ(basCommon::FindExtraPart(epIF), "IF");
}

namespace {
// Appends and commits a medium named "Disc" with one directory carrying the given notes, and
// returns the medium's id. The classData closes when the function returns.
int32_t makeCdWithDir(QString notes = {})
{
    classData d;
    CdTransfer t;
    t.Name = QStringLiteral("Disc");
    const int32_t id = basClasses::recCdAppend(d, t);
    DirTransfer dt;
    dt.Name = QStringLiteral("dir");
    dt.Notes = notes;
    basClasses::recDirAppend(d, dt);
    d.GetCdCommit(id);
    return id;
}
// A fresh classData reads the directory id from the file, not from an earlier object's state.
int32_t firstDir(int32_t cdId)
{
    classData d;
    return d.GetCdGoto(cdId).GetDirFirst().GetDirId();
}
int32_t bytesUsed(int32_t cdId)
{
    classData d;
    return d.GetCdGoto(cdId).GetBytesUsed();
}
} // namespace

// Removal asks first. No and Cancel must leave the file unchanged apart from the header bytes
// before 118, and only Yes removes the medium.
TEST_F(StoreTest, CdRemoveAsksAndOnlyYesRemoves)
{
    const int32_t id = makeCdWithDir();
    ScriptedMsgBox box;
    for (int32_t answer : {int32_t(zz::ResultNo), int32_t(zz::ResultCancel)}) {
        const QByteArray before = bytes();
        box.answer(answer);
        EXPECT_FALSE(basDatabase::CdRemove(id, QStringLiteral("Disc")));
        EXPECT_EQ(bytes().mid(118), before.mid(118)); // LastOpened aside, nothing changed
        // The little-endian value at byte 34 reads 1 after each refused removal.
        EXPECT_EQ(qFromLittleEndian<int32_t>(bytes().constData() + 34), 1);
    }
    // Each refused removal asked exactly once, with no follow-up message.
    ASSERT_EQ(box.asked.size(), 2u);
    EXPECT_EQ(box.asked[0].prompt, "Remove Cd\r\n[Disc]");
    EXPECT_EQ(box.asked[0].style, zz::YesNoCancel);
    EXPECT_EQ(box.asked[0].fontSize, 14);
    box.answer(zz::ResultYes);
    EXPECT_TRUE(basDatabase::CdRemove(id, QStringLiteral("Disc")));
    // Yes adds two entries, the question and then the "CD removed" message at index 3.
    ASSERT_EQ(box.asked.size(), 4u);
    EXPECT_EQ(box.asked[3].prompt, "CD removed");
    classData d;
    EXPECT_EQ(d.GetCdCount(), 0);
    // A call with id 0 and an empty name returns false.
    EXPECT_FALSE(basDatabase::CdRemove(0, QString()));
}

TEST_F(StoreTest, NotesEditsMoveTheCdsBytesUsedByTheChangeOnly)
{
    const int32_t cd = makeCdWithDir(QStringLiteral("0123456789"));
    const int32_t dir = firstDir(cd);
    const int32_t start = bytesUsed(cd);
    basDatabase::UpdateDirNotes(dir, QString(25, u'n'));
    // Notes going from 10 to 25 characters raise the medium's bytes used by exactly 15.
    EXPECT_EQ(bytesUsed(cd), start + 15);
    const double len = QFileInfo(path).size();
    basDatabase::UpdateDirNotes(dir, QString(25, u'n'));
    // Saving the same notes again leaves bytes used as it was.
    EXPECT_EQ(bytesUsed(cd), start + 15);
    // The file still grows by the 25 characters, because the notes are written again as a new
    // copy.
    EXPECT_EQ(QFileInfo(path).size(), len + 25); // a second copy all the same
    basDatabase::UpdateDirInfo(dir, QString(10, u'n'), QString());
    // Shrinking back to 10 characters returns bytes used to its starting value.
    EXPECT_EQ(bytesUsed(cd), start);
    EXPECT_EQ(basDatabase::cmdGetDirInfo(dir).Notes, QString(10, u'n'));
    EXPECT_EQ(basDatabase::cmdGetCdInfo(0).Id, 0);
    // The medium has no files appended, so its size reads 0.0.
    EXPECT_EQ(basDatabase::GetCdSize(cd), 0.0);
}

TEST_F(StoreTest, PropertiesSaveWritesOnlyWhatChanged)
{
    CategoryTransfer c;
    c.Name = QStringLiteral("Cat");
    int32_t id;
    {
        classData d;
        id = basClasses::recCatAppend(d, c);
    }
    const qint64 len = QFileInfo(path).size();
    basDatabase::UpdateCatInfo(id, "Cat", "", "", basClasses::GetCatIconKey(id));
    // Saving unchanged category fields writes nothing, so the file length stays the same.
    EXPECT_EQ(QFileInfo(path).size(), len);
    basDatabase::UpdateCatInfo(id, "Cat", "new notes", "", basClasses::GetCatIconKey(id));
    // Only the new notes are appended, 9 characters for "new notes".
    EXPECT_EQ(QFileInfo(path).size(), len + 9);
    EXPECT_EQ(basDatabase::cmdGetCatInfo(id).Notes, "new notes");

    classData d0;
    const QString name = d0.GetDataName(), notes = d0.GetDataNotes(), font = d0.GetDataFont();
    const qint64 len2 = QFileInfo(path).size();
    basDatabase::UpdateDataInfo(name, notes, font, "", d0.GetDataIconKey());
    // Unchanged catalogue properties add no bytes either.
    EXPECT_EQ(QFileInfo(path).size(), len2);
    basDatabase::UpdateDataInfo(name, notes, font, "", "i_0004");
    // A changed icon key adds its 6 characters.
    EXPECT_EQ(QFileInfo(path).size(), len2 + 6);
    // Category id 0 answers with the catalogue's own icon key.
    EXPECT_EQ(basClasses::GetCatIconKey(0), "i_0004");
}

namespace {
// Keeps every name it is asked about. It answers "i_0003" for names ending ".cda" and
// "f_unknown.ico" for any other name.
class RecordingIcons : public zz::store::IIconLibrary
{
public:
    QStringList asked;
    QString GetFileExtensionIcon(const QString &name) override
    {
        asked << name;
        return name.endsWith(".cda") ? QStringLiteral("i_0003") : QStringLiteral("f_unknown.ico");
    }
};
} // namespace

TEST_F(StoreTest, FileIconKeysUseTheMediumWithoutReopening)
{
    RecordingIcons icons;
    zz::store::setIconLibrary(&icons);
    int32_t audioFile, dataFile;
    {
        classData d;
        CdTransfer t;
        // TypeExt 105 on the first medium and 5 on the second make the difference between the two
        // lookups checked below.
        t.MediaType = 5;
        t.TypeExt = 105;
        const int32_t audio = basClasses::recCdAppend(d, t);
        basClasses::recDirAppend(d, DirTransfer());
        d.GetCdGoto(0).GetDirGoto(0).GetFileAppendStart();
        FileTransfer f;
        f.Name = QStringLiteral("Track01.wav");
        // A track number marks the file, so its icon is asked for as "*.cda" instead of by its own
        // name.
        basCommon::PutExtraPart(f.Extra, epTrackNumber, "1");
        audioFile = basClasses::recFileAppend(d, f);
        d.GetCdGoto(0).GetDirGoto(0).GetFileAppendFinish();
        d.GetCdCommit(audio);
        t.TypeExt = 5;
        const int32_t data = basClasses::recCdAppend(d, t);
        basClasses::recDirAppend(d, DirTransfer());
        d.GetCdGoto(0).GetDirGoto(0).GetFileAppendStart();
        f.Name = QStringLiteral("readme.txt");
        f.Extra.clear();
        dataFile = basClasses::recFileAppend(d, f);
        d.GetCdGoto(0).GetDirGoto(0).GetFileAppendFinish();
        d.GetCdCommit(data);
    }
    classData d;
    // The snapshot taken before the lookups lets the test check that reading icon keys writes
    // nothing to the file.
    const QByteArray before = bytes();
    const FileTransfer a = basClasses::recFileGet(d, audioFile);
    EXPECT_EQ(a.IconKey, "i_0003");
    EXPECT_EQ(a.Extension, "cda");
    // "f_unknown.ico" is not a library key, so the store replaces it with "i_0005".
    EXPECT_EQ(basClasses::recFileGet(d, dataFile).IconKey, "i_0005"); // unknown key: the default
    // The library is asked once per file: "*.cda" for the track, the real name for the other file.
    EXPECT_EQ(icons.asked, QStringList({"*.cda", "readme.txt"}));
    EXPECT_EQ(bytes(), before); // no header was rewritten
    // The library is reset before the local icons object goes out of scope.
    zz::store::setIconLibrary(nullptr);
}

// Category b is a root beside a, and c1 is a child of a. One medium sits in each of a, c1 and b,
// and one sits in no category.
TEST_F(StoreTest, CategoryMembershipTellsSimilarIdsApart)
{
    int32_t a, b, c1, cdA, cdSub, cdNone;
    {
        classData d;
        CategoryTransfer t;
        a = basClasses::recCatAppend(d, t);
        b = basClasses::recCatAppend(d, t);
        t.ParentId = a;
        c1 = basClasses::recCatAppend(d, t);
        auto cd = [&](int32_t cat) {
            CdTransfer ct;
            ct.Category = cat;
            ct.Name = QStringLiteral("cd%1").arg(cat);
            const int32_t id = basClasses::recCdAppend(d, ct);
            d.GetCdCommit(id);
            return id;
        };
        cdA = cd(a);
        cdSub = cd(c1);
        cdNone = cd(0);
        cd(b);
    }
    const CategoryCdList inA = basClasses::GetCdsInCat(a);
    // Media of a's subcategory c1 count for a, listed after a's own medium.
    ASSERT_EQ(inA.Count, 2);
    EXPECT_EQ(inA.Items[0].Id, cdA);
    EXPECT_EQ(inA.Items[1].Id, cdSub);
    EXPECT_EQ(basClasses::GetCdsInCatCount(c1), 1);
    // Category 0 counts every medium, including the one in no category.
    EXPECT_EQ(basClasses::GetCdsInCatCount(0), 4);
    EXPECT_EQ(basClasses::GetCatsInCatCount(a), 1);
    EXPECT_EQ(basClasses::GetCatsInCatCount(c1), 0);
    // Category 0 counts all three categories; a counts only its direct child c1.
    EXPECT_EQ(basClasses::GetCatsInCatCount(0), 3);
    EXPECT_EQ(basClasses::GetCatForCd(cdNone), 0);
    EXPECT_TRUE(basClasses::AlLeastOneCd());
    EXPECT_EQ(basClasses::GetCatName(0), "Zozivo");

    // Logs each call: "clear", the root as key|text|icon, and each node as parent>key.
    struct Tree : ICategoryTree
    {
        QStringList log;
        void clear() override { log << "clear"; }
        void addRoot(const QString &key, const QString &text, const QString &icon) override
        {
            log << key + "|" + text + "|" + icon;
        }
        void addNode(const QString &parent, const QString &key, const QString &, int32_t, const QString &) override
        {
            log << parent + ">" + key;
        }
    } tree;
    basClasses::FillTreeWithCategories(tree, false);
    // Five entries: clear, the root, and one node per category.
    ASSERT_EQ(tree.log.size(), 5);
    EXPECT_EQ(tree.log[1], "R:|Zozivo|i_0001");
    // Every parent node comes before its children.
    const QString childNode = QStringLiteral("R:\\T:%1>R:\\T:%1\\T:%2").arg(a).arg(c1);
    const QString parentNode = QStringLiteral("R:>R:\\T:%1").arg(a);
    EXPECT_LT(tree.log.indexOf(parentNode), tree.log.indexOf(childNode));
}

namespace {
// Keeps the last arguments joined by "|" and matches names starting with "a".
class RecordingMatcher : public zz::store::ISearchMatcher
{
public:
    QString seen;
    bool matchZip(const QString &name, const QString &notes, const QString &extraLines) override
    {
        seen = name + "|" + notes + "|" + extraLines;
        return name.startsWith("a");
    }
};
} // namespace

TEST_F(StoreTest, ZipEntriesSearchThroughTheMatcher)
{
    classData d;
    d.GetCdAppend();
    classDir &dir = d.GetCdGoto(0).GetDirAppend();
    dir.GetFileAppendStart();
    ClassFile &f = dir.GetFileAppend();
    f.GetZipAppendStart();
    ZipTransfer z;
    z.Name = QStringLiteral("a<b>.txt");
    z.Path = QStringLiteral("docs");
    z.Notes = QStringLiteral("n & m");
    basCommon::PutExtraPart(z.Extra, epExtra2, "two");
    z.SizeActual = 1234;
    z.SizeCompressed = 56.5;
    z.Date = 2.0;
    basClasses::recZipAppend(d, z);
    classZip &zip = f.GetZipGoto(0);

    RecordingMatcher matcher;
    zz::store::setSearchMatcher(&matcher);
    EXPECT_TRUE(zip.Search());
    // Name and notes pass through raw, with no escaping of <, > or &. The extra parts come as
    // CRLF-separated lines, with epExtra2's "two" second, after the empty line for the unset first
    // part.
    EXPECT_EQ(matcher.seen, "a<b>.txt|n & m|\r\ntwo\r\n\r\n\r\n\r\n");
    zz::store::setSearchMatcher(nullptr);
    // With no matcher set, Search finds nothing.
    EXPECT_FALSE(zip.Search());
}
