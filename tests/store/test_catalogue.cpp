// The root object: creating, refusing and sizing catalogues, the chains of
// CDs and categories, and the faults the file format invites.

#include "StoreTestSupport.h"

#include "store/PasswordCipher.h"
#include "store/StoreErrors.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QDir>

#include <unistd.h>

using namespace zz::test;

namespace {

int32_t appendCd(classData &d, const QString &name, int dirs = 0)
{
    CdTransfer t;
    t.Name = name;
    const int32_t id = basClasses::recCdAppend(d, t);
    for (int i = 0; i < dirs; ++i) {
        DirTransfer dt;
        dt.Name = QStringLiteral("d%1").arg(i);
        basClasses::recDirAppend(d, dt);
    }
    return id;
}

int32_t storeErr(const std::function<void()> &f)
{
    try {
        f();
    } catch (const zz::ZError &e) {
        return e.number();
    }
    return 0;
}

} // namespace

TEST_F(StoreTest, NewCatalogueIsHeaderNameAndEncipheredEmptyPassword)
{
    zz::UiFontName.clear();
    classData d;
    ASSERT_EQ(d.GetError(), 0);
    EXPECT_EQ(d.GetDataName(), "Zozivo");
    EXPECT_EQ(d.GetDataPassword(), "");
    EXPECT_EQ(d.GetCdCount(), 0);
    EXPECT_EQ(d.GetCatCount(), 0);
    EXPECT_EQ(zz::UiFontName, "Arial");

    const QByteArray b = bytes();
    ASSERT_GE(b.size(), 118 + 6 + 1);
    EXPECT_EQ(b.left(4), "PELK");
    EXPECT_EQ(qFromLittleEndian<int16_t>(b.constData() + 4), 2);
    EXPECT_EQ(qFromLittleEndian<int16_t>(b.constData() + 6), 1);
    // Name points just behind the header; the password follows it.
    EXPECT_EQ(i32(b, 78), 119);
    EXPECT_EQ(i32(b, 82), 6);
    EXPECT_EQ(b.mid(118, 6), "Zozivo");
    const int32_t pwLen = i32(b, 114);
    EXPECT_EQ(i32(b, 110), 125);
    EXPECT_GT(pwLen, 0);
    EXPECT_EQ(b.size(), 118 + 6 + pwLen);
    for (int field : {70, 86, 94, 102})
        EXPECT_EQ(i32(b, field) | i32(b, field + 4), 0) << field;
    EXPECT_EQ(i32(b, 66), 118 + 6 + pwLen); // BytesUsed
    EXPECT_EQ(i32(b, 18) | i32(b, 22) | i32(b, 26) | i32(b, 30) | i32(b, 34) | i32(b, 38), 0);
    EXPECT_EQ(d.CalcDataSize(), 118 + 6 + pwLen);
    EXPECT_EQ(d.CalcPhysicalSize(), b.size());
}

TEST_F(StoreTest, EmptyPathIsRefusedAsNoCatalogueOpenAndCreatesNothing)
{
    zz::CatalogPath.clear();
    for (const bool readOnly : {false, true}) {
        zz::CatalogReadOnly = readOnly;
        try {
            classData d;
            ADD_FAILURE() << "opened with no path, read-only " << readOnly;
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::NoneOpen) << readOnly;
        }
    }
    zz::CatalogReadOnly = false;
    EXPECT_EQ(QDir(sandbox.path()).entryList(QDir::Files).filter(".cd").size(), 0);
}

// An opening that fails throws, as a read of the file would: no walk ever
// takes such a file for an empty catalogue. The file is left as it is.
TEST_F(StoreTest, RefusedOpenThrowsLeavesFileByteIdenticalAndWalksNothing)
{
    QByteArray v11(200, '\0');
    v11.replace(0, 4, "PELK");
    v11[4] = 1;
    v11[6] = 1;
    QByteArray damagedPassword;
    {
        classData d;
        d.SetDataPassword(QStringLiteral("secret"));
    }
    damagedPassword = bytes();
    damagedPassword[i32(damagedPassword, 110) - 1] = char(0xF0); // a count far beyond the text
    const QByteArray whole = bytes();

    const struct {
        const char *name;
        QByteArray content;
        bool damaged; // told as a damaged file, naming it
    } cases[] = {
        {"foreign", QByteArray("Hello, this is not a catalogue at all; just some text.").repeated(4), true},
        {"zeros", QByteArray(4096, '\0'), true},
        {"version 1.1", v11, true},
        {"cut inside its header (8)", whole.left(8), true},
        {"cut inside its header (117)", whole.left(117), true},
        {"damaged password", damagedPassword, false},
    };
    for (const auto &c : cases) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (readOnly ? ", read-only" : ", for changes"));
            writeBytes(c.content);
            zz::CatalogReadOnly = readOnly;
            try {
                classData d;
                ADD_FAILURE() << "opened";
            } catch (const zz::ZError &e) {
                if (c.damaged) {
                    EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Damaged);
                    EXPECT_EQ(e.paths().value(2), path);
                }
            }
            // Walkers that never asked whether the opening worked.
            EXPECT_THROW(basClasses::AlLeastOneCd(), zz::ZError);
            EXPECT_THROW(basClasses::GetCdsInCat(0), zz::ZError);
            zz::CatalogReadOnly = false;
            EXPECT_EQ(bytes(), c.content);
        }
    }
}

TEST_F(StoreTest, TheLastOpenedDateIsWrittenByTheWindowsOpeningAndNotByEveryRootObject)
{
    { classData d; } // made, and dated
    const QByteArray made = bytes();
    const double first = qFromLittleEndian<double>(made.constData() + 42);
    EXPECT_GT(first, 0.0);
    usleep(20000);
    { classData d; }
    EXPECT_EQ(bytes(), made);
    ASSERT_TRUE(classData::StampLastOpened(path));
    const QByteArray stamped = bytes();
    EXPECT_GT(qFromLittleEndian<double>(stamped.constData() + 42), first);
    EXPECT_EQ(stamped.left(42), made.left(42));
    // The date, and the spare bytes where every change leaves its stamp.
    EXPECT_NE(stamped.mid(50, 16), made.mid(50, 16));
    EXPECT_EQ(stamped.mid(66), made.mid(66));
    // Nothing is made where there is no catalogue, and a foreign file is
    // left as it is.
    const QString missing = sandbox.file(QStringLiteral("missing.cd"));
    EXPECT_FALSE(classData::StampLastOpened(missing));
    EXPECT_FALSE(QFile::exists(missing));
    const QByteArray foreign = QByteArray("Not a catalogue, only text.").repeated(8);
    writeBytes(foreign);
    EXPECT_FALSE(classData::StampLastOpened(path));
    EXPECT_EQ(bytes(), foreign);
}

TEST_F(StoreTest, CommitLinksAndDeleteUnlinksWithoutErasing)
{
    classData d;
    const double emptySize = d.CalcDataSize();
    const int32_t a = appendCd(d, QStringLiteral("Disc"), 3);
    d.GetCdCommit(a);
    // Worked numbers: 116 + a 4-byte name + 3 directories of 92 bytes whose
    // names take 2 bytes each here.
    EXPECT_EQ(d.GetCdGoto(a).GetBytesUsed(), 116 + 4 + 3 * 92 + 6);
    const int32_t b = appendCd(d, QStringLiteral("Second"));
    d.GetCdCommit(b);
    EXPECT_EQ(d.GetCdCount(), 2);
    EXPECT_EQ(d.GetCdGoto(a).CdGetPrevRecord(), 0);
    EXPECT_EQ(d.GetCdGoto(b).CdGetPrevRecord(), a);
    const double before = d.CalcDataSize();
    const double physical = d.CalcPhysicalSize();
    EXPECT_EQ(before, emptySize + 116 + 4 + 3 * 92 + 6 + 116 + 6);

    const int32_t bytesA = d.GetCdGoto(a).GetBytesUsed();
    d.GetCdDelete(a);
    EXPECT_EQ(d.GetCdCount(), 1);
    EXPECT_EQ(d.header().FirstCdId, b);
    EXPECT_EQ(d.CalcDataSize(), before - bytesA);
    EXPECT_EQ(d.CalcPhysicalSize(), physical);
    // Still readable by id, directories and all.
    classData other;
    EXPECT_EQ(other.GetCdGoto(a).GetCdName(), "Disc");
    int dirs = 0;
    for (classDir &dir = other.GetCdGoto(a).GetDirFirst(); !dir.isEof(); dir.MoveNext())
        ++dirs;
    EXPECT_EQ(dirs, 3);

    // Deleting what is no longer linked, or id 0, changes nothing.
    const QByteArray snapshot = bytes();
    d.GetCdDelete(a);
    d.GetCdDelete(0);
    EXPECT_EQ(bytes(), snapshot);
    d.GetCdDelete(b);
    EXPECT_EQ(d.header().FirstCdId, 0);
    EXPECT_EQ(d.header().LastCdId, 0);
    EXPECT_EQ(d.GetCdCount(), 0);
}

TEST_F(StoreTest, CancelledCdIsUnreachable)
{
    double before;
    {
        classData d;
        before = d.CalcDataSize();
        appendCd(d, QStringLiteral("Cancelled"), 2);
        // released without GetCdCommit
    }
    classData d;
    EXPECT_EQ(d.GetCdCount(), 0);
    EXPECT_TRUE(d.GetCdFirst().isEof());
    EXPECT_EQ(d.CalcDataSize(), before);
    EXPECT_GT(d.CalcPhysicalSize(), before);
}

TEST_F(StoreTest, HeaderChangesDoNotUndoAnotherObjectsCommit)
{
    classData writer;
    classData editor; // opened before the commit
    const int32_t id = appendCd(writer, QStringLiteral("New"));
    writer.GetCdCommit(id);
    editor.SetDataNotes(QStringLiteral("notes"));
    CategoryTransfer cat;
    cat.Name = QStringLiteral("Cat");
    basClasses::recCatAppend(editor, cat);
    classData reader;
    EXPECT_EQ(reader.GetCdCount(), 1);
    EXPECT_EQ(reader.header().FirstCdId, id);
    EXPECT_EQ(reader.GetCatCount(), 1);
    EXPECT_EQ(reader.GetDataNotes(), "notes");
}

TEST_F(StoreTest, ReadsThroughAnyRootObjectSeeBufferedAppends)
{
    classData writer;
    const int32_t id = appendCd(writer, QStringLiteral("Buffered"), 1);
    const int32_t dirId = writer.GetCdGoto(0).GetDirGoto(0).GetDirId();
    classData reader;
    EXPECT_EQ(reader.GetCdGoto(id).GetCdName(), "Buffered");
    EXPECT_EQ(reader.GetCdGoto(0).GetDirGoto(dirId).GetDirName(), "d0");
}

TEST_F(StoreTest, DamagedRecordsAndChainsRaiseCorruption)
{
    using zz::store::err::CatalogCorrupt;
    classData d;
    const int32_t cd = appendCd(d, QStringLiteral("X"), 2);
    d.GetCdCommit(cd);
    const int32_t length = int32_t(d.CalcPhysicalSize());
    // Beyond the end, inside the header, at a place that is not a record.
    EXPECT_EQ(storeErr([&] { d.GetCdGoto(length + 10); }), CatalogCorrupt);
    EXPECT_EQ(storeErr([&] { d.GetCdGoto(1); }), CatalogCorrupt);
    EXPECT_EQ(storeErr([&] { d.GetCdGoto(cd + 1); }), CatalogCorrupt);
    // A text that runs past the end of the file.
    const int32_t past = length + 100;
    d.file()->write(cd + 20 + 4, &past, 4); // Name length
    classData r;
    EXPECT_EQ(storeErr([&] { r.GetCdGoto(cd).GetCdName(); }), CatalogCorrupt);

    // A directory chain whose last directory points back at the first.
    classDir &first = r.GetCdGoto(cd).GetDirFirst();
    const int32_t firstId = first.GetDirId();
    first.MoveNext();
    d.file()->write(first.GetDirId() + 8, &firstId, 4);
    EXPECT_EQ(storeErr([&] {
                  for (classDir &x = r.GetCdGoto(0).GetDirFirst(); !x.isEof(); x.MoveNext()) {
                  }
              }),
              CatalogCorrupt);

    // Two categories that name each other as parent.
    CategoryTransfer t;
    const int32_t c1 = basClasses::recCatAppend(d, t);
    t.ParentId = c1;
    const int32_t c2 = basClasses::recCatAppend(d, t);
    d.file()->write(c1 + 53, &c2, 4);
    classData r2;
    EXPECT_EQ(storeErr([&] { r2.GetZozivoBasePath(c2); }), CatalogCorrupt);
}

TEST_F(StoreTest, AppendsThatWouldPassTwoGigabytesAreRefusedWhole)
{
    { classData d; }
    // A sparse file just short of the largest size ids can address.
    const qint64 size = zz::store::CatalogFile::kMaxLength - 100;
    ASSERT_EQ(truncate(QFile::encodeName(path).constData(), size), 0);
    classData d;
    ASSERT_EQ(d.GetError(), 0);
    EXPECT_EQ(storeErr([&] { d.GetCdAppend(); }), zz::store::err::CatalogFull);
    EXPECT_EQ(storeErr([&] { d.SetDataNotes(QString(200, u'x')); }), zz::store::err::CatalogFull);
    EXPECT_EQ(d.CalcPhysicalSize(), size);
    d.SetDataNotes(QStringLiteral("fits")); // what fits still goes in
    EXPECT_EQ(d.CalcPhysicalSize(), size + 4);
}

TEST_F(StoreTest, AFileCutInsideItsHeaderIsRefusedAndLeftAsItIs)
{
    {
        classData d;
    }
    const QByteArray whole = bytes();
    for (int length : {8, 60, 117}) {
        SCOPED_TRACE(length);
        writeBytes(whole.left(length));
        EXPECT_THROW(classData(), zz::ZError);
        {
            classData ro{classData::NoOpen{}};
            EXPECT_FALSE(ro.OpenReadOnly(path));
        }
        EXPECT_EQ(bytes(), whole.left(length));
    }
}

namespace {
void patch32(QByteArray &b, int64_t at, int32_t v) { qToLittleEndian<int32_t>(v, b.data() + at); }
} // namespace

// Counts and lengths read from a damaged file: sums are computed in 64 bits
// and what no catalogue can hold is reported as damage, never wrapped.
TEST_F(StoreTest, ImpossibleCountsAndLengthsAreDamageNotOverflow)
{
    int32_t a = 0, b = 0, cat = 0;
    {
        classData d;
        a = appendCd(d, QStringLiteral("a"));
        d.GetCdCommit(a);
        b = appendCd(d, QStringLiteral("b"));
        d.GetCdCommit(b);
        CategoryTransfer t;
        t.Name = QStringLiteral("c");
        cat = basClasses::recCatAppend(d, t);
        d.GetCdGoto(a).setCdCategory(cat, true);
        d.GetCdGoto(b).setCdCategory(cat, true);
    }
    QByteArray raw = bytes();
    for (int32_t id : {a, b}) {
        patch32(raw, id - 1 + 88, INT32_MAX); // NumOfSubdirs
        patch32(raw, id - 1 + 92, INT32_MAX); // NumOfFiles
    }
    patch32(raw, cat - 1 + 25, INT32_MAX); // the category name's length
    patch32(raw, a - 1 + 32, INT32_MIN);   // the medium's notes' length
    writeBytes(raw);

    EXPECT_EQ(storeErr([&] { basClasses::GetItemsCount({a, b}, true, true, true); }), zz::store::err::CatalogCorrupt);
    EXPECT_EQ(storeErr([&] { basClasses::GetCdsInCat(cat); }), zz::store::err::CatalogCorrupt);
    classData d;
    EXPECT_EQ(storeErr([&] { d.GetCatGoto(cat).GetSpaceUsed(); }), zz::store::err::CatalogCorrupt);
    EXPECT_EQ(storeErr([&] { d.GetCdGoto(a).SetCdNotes(QStringLiteral("x"), true); }),
              zz::store::err::CatalogCorrupt);
}

// The enciphered password is one byte per character, also where its length
// character is 128 or more (passwords of 80 characters and longer).
TEST_F(StoreTest, LongPasswordsAreStoredOneBytePerCharacter)
{
    for (int n : {79, 80, 127, 200}) {
        SCOPED_TRACE(n);
        QString pw;
        for (int i = 0; i < n; ++i)
            pw += QChar(char16_t(33 + i % 90));
        {
            classData d;
            d.SetDataPassword(pw);
        }
        classData d;
        EXPECT_EQ(d.GetError(), 0);
        EXPECT_EQ(d.GetDataPassword(), pw);
        const zz::store::TextRef f = d.header().Password;
        const QByteArray stored = bytes().mid(f.pos - 1, f.len);
        EXPECT_EQ(basCommon::DecipherPassword(QString::fromLatin1(stored), {}), pw);
    }
}
