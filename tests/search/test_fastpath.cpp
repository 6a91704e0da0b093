// The quick ways of a plain-text search give the answers of the full way:
// names tested on their stored bytes (with and without room to load them in
// blocks) against the decoded comparison, a run over a catalogue of mixed
// names against a walk that decodes every name, and the row key built
// digit by digit against its plain composition.

#include "SearchFixture.h"
#include "search/ResultKey.h"
#include "search/SearchRun.h"
#include "search/basSearch.h"
#include "store/CatalogFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

using zz::search::NameBytesMatcher;

const QStringList &names()
{
    static const QStringList list = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("Readme.TXT"),
        QStringLiteral("readme.txt"),
        QStringLiteral("README"),
        QStringLiteral("Résumé.txt"),
        QStringLiteral("RÉSUMÉ"),
        QStringLiteral("Straße.doc"),
        QStringLiteral("日本語 readme.txt"),
        QString::fromUtf8("\u212A file.txt"), // KELVIN SIGN folds to k
        QString::fromUtf8("\u017Ftop"),      // LONG S folds to s
        QStringLiteral("stop"),
        QStringLiteral("@home_`quoted`"),
        QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"),
        QStringLiteral("0123456789abcdeTXT"),     // a match across the first block
        QStringLiteral("0123456789abcdefTXT"),    // at the second block's start
        QStringLiteral("A long name of a file that goes on past thirty-two bytes.TXT"),
        QStringLiteral("long name with ümlauts past sixteen bytes then Needle"),
        QStringLiteral("x"),
        QChar(0xFEFF) + QStringLiteral("Readme.TXT"), // decoding drops the leading byte order mark
        QString(QChar(0xFEFF)),                       // and so decodes to no name at all
        // A prepend character joins the character after it: a match may not
        // begin right after one, nor within the first block.
        QChar(0x0600) + QStringLiteral("readme.txt"),
        QStringLiteral("0123456789abcd") + QChar(0x0600) + QStringLiteral("TXT needle"),
        QString::fromUcs4(U"\U000110BDstop"), // KAITHI NUMBER SIGN, outside the BMP
        QStringLiteral("line\r\nbreak.txt"),  // CR LF is one character
    };
    return list;
}

const QStringList &patterns()
{
    static const QStringList list = {
        QStringLiteral("a"),      QStringLiteral("txt"),  QStringLiteral(".TXT"),   QStringLiteral("readme.txt"),
        QStringLiteral("README"), QStringLiteral("k"),    QStringLiteral("K file"), QStringLiteral("s"),
        QStringLiteral("STOP"),   QStringLiteral("ab"),   QStringLiteral("needle"), QStringLiteral("@"),
        QStringLiteral("`"),      QStringLiteral("_`"),   QStringLiteral("é"),      QStringLiteral("Straße"),
        QStringLiteral("fTXT"),   QStringLiteral("0123456789abcdeTXT"),
        QStringLiteral("*"),      QStringLiteral(" ** "), // any name that is not empty
        QStringLiteral("\nbreak"), QStringLiteral("line\r"),
    };
    return list;
}

void setSearch(const QString &text, bool caseSensitive, int32_t mode)
{
    basSearch::SetSearchParamaters(text, caseSensitive, true, false, false, false, mode, QStringLiteral("All"), true);
}

} // namespace

// Every name against every plain pattern, in each mode, with and without
// letter case: the bytes either answer as the decoded name does or leave it
// to the full way; ASCII names are always answered.
TEST(NameBytes, AnswerAsTheDecodedNameDoes)
{
    for (const QString &pattern : patterns())
        for (int32_t mode = WholeWord; mode <= Anywhere; ++mode)
            for (bool caseSensitive : {false, true}) {
                setSearch(pattern, caseSensitive, mode);
                const NameBytesMatcher &bytes = zz::search::nameBytes();
                bool ascii = true;
                for (QChar c : pattern)
                    ascii = ascii && c.unicode() < 0x80;
                ASSERT_EQ(bytes.usable(), ascii) << qPrintable(pattern);
                if (!ascii)
                    continue;
                for (const QString &name : names()) {
                    // The name as stored and as the store decodes it again.
                    const QByteArray stored = name.toUtf8();
                    const auto n = int32_t(stored.size());
                    zz::store::TextBuffer decoder;
                    const bool full = basSearch::SearchFor(decoder.decode(stored.constData(), n), QStringView(),
                                                           QStringView(), QStringView(), true);
                    // The bytes after the name are the pattern's own, so a
                    // block that read past the name would find it there.
                    QByteArray padded = stored;
                    for (int i = 0; i < NameBytesMatcher::kSlack; ++i)
                        padded += pattern.toLatin1().at(i % pattern.size());
                    const int exact = bytes.match(stored.constData(), n, false);
                    const int blocks = bytes.match(padded.constData(), n, true);
                    const int inlined = bytes.matchPadded(padded.constData(), n);
                    const QString what = QStringLiteral("'%1' in '%2' mode %3 case %4")
                                             .arg(pattern, name)
                                             .arg(mode)
                                             .arg(caseSensitive);
                    for (int got : {exact, blocks, inlined}) {
                        if (got >= 0)
                            EXPECT_EQ(got == 1, full) << qPrintable(what);
                        else
                            EXPECT_FALSE(stored.size() == name.size()) << "an ASCII name left undecided: "
                                                                       << qPrintable(what);
                    }
                    EXPECT_EQ(exact, blocks) << qPrintable(what);
                    EXPECT_EQ(blocks, inlined) << qPrintable(what);
                }
            }
}

// A run over names of every kind gives the hits of a walk that decodes
// each name and asks the full comparison, in the same order.
class QuickRunTest : public zz::test::SearchCatalogueTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        std::vector<zz::test::FixtureFile> files;
        for (const QString &n : names())
            if (!n.isEmpty())
                files.push_back({n, {}, {}});
        // A name that does not match but whose notes do.
        files.push_back({QStringLiteral("plain.bin"), QStringLiteral("notes say README and stop"), {}});
        addMedium(QStringLiteral("mixed"), 0,
                  {{QString(), QString(), files}, {QStringLiteral("Sub"), QStringLiteral("\\"), files}});
    }

    // The file hits of the general path, in catalogue order.
    QStringList expected(const zz::search::SearchCriteria &c)
    {
        basSearch::SetSearchParamaters(c.text, c.caseSensitive, c.cdNames, c.pathNames, c.comments, c.extra,
                                       c.matchMode, c.categoryText, c.fileNames);
        QStringList out;
        classData data;
        for (classCd &cd = data.GetCdFirst(); !cd.isEof(); data.GetCdNext())
            for (classDir &dir = cd.GetDirFirst(); !cd.GetDirEof(); cd.GetDirNext())
                for (ClassFile &f = dir.GetFileFirst(); !dir.GetFileEof(); dir.GetFileNext())
                    if (basSearch::SearchFor(f.GetFileName(), QStringView(), f.GetFileNotes(),
                                             basSearch::ExtraSearchText(f.GetFileExtra()), true))
                        out << QStringLiteral("%1/%2").arg(f.GetFileName()).arg(f.GetFileId());
        return out;
    }
};

struct FileHits : zz::search::ISearchSink
{
    void hit(zz::search::SearchHit &&h) override
    {
        if (h.fileId != 0)
            names << QStringLiteral("%1/%2").arg(h.rowText).arg(h.fileId);
    }
    QStringList names;
};

TEST_F(QuickRunTest, HitsEqualTheFullWays)
{
    int nonEmpty = 0;
    for (const QString &pattern : patterns())
        for (int32_t mode = WholeWord; mode <= Anywhere; ++mode)
            for (bool caseSensitive : {false, true})
                for (bool notes : {false, true}) {
                    zz::search::SearchCriteria c;
                    c.text = pattern;
                    c.caseSensitive = caseSensitive;
                    c.matchMode = mode;
                    c.comments = notes;
                    c.categoryText = QStringLiteral("All");
                    const QStringList want = expected(c);
                    zz::search::SearchRun run;
                    FileHits sink;
                    ASSERT_EQ(run.run(c, sink), zz::search::SearchRun::Outcome::Completed);
                    EXPECT_EQ(sink.names, want) << qPrintable(pattern) << " mode " << mode << " case "
                                                << caseSensitive << " notes " << notes;
                    nonEmpty += !want.isEmpty();
                }
    // The table finds something in most of its cases.
    EXPECT_GT(nonEmpty, 100);
}

// Folder names are tested on their bytes too: the folder hits of a run are
// those of the full comparison of each decoded name, in the same order.
class QuickDirRunTest : public zz::test::SearchCatalogueTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        std::vector<zz::test::FixtureDir> dirs{{QString(), QString(), {{QStringLiteral("x.bin"), {}, {}}}}};
        for (const QString &n : names())
            if (!n.isEmpty())
                dirs.push_back({n, QStringLiteral("\\"), {{QStringLiteral("x.bin"), {}, {}}}});
        addMedium(QStringLiteral("folders"), 0, dirs);
    }

    QStringList expected(const zz::search::SearchCriteria &c)
    {
        basSearch::SetSearchParamaters(c.text, c.caseSensitive, c.cdNames, c.pathNames, c.comments, c.extra,
                                       c.matchMode, c.categoryText, c.fileNames);
        QStringList out;
        classData data;
        for (classCd &cd = data.GetCdFirst(); !cd.isEof(); data.GetCdNext())
            for (classDir &dir = cd.GetDirFirst(); !cd.GetDirEof(); cd.GetDirNext())
                if (basSearch::SearchFor(dir.GetDirName(), QStringView(), dir.GetDirNotes(),
                                         basSearch::ExtraSearchText(dir.GetDirExtra())))
                    out << QStringLiteral("%1/%2").arg(dir.GetDirName()).arg(dir.GetDirId());
        return out;
    }
};

struct DirHits : zz::search::ISearchSink
{
    void hit(zz::search::SearchHit &&h) override
    {
        if (h.dirId != 0 && h.fileId == 0)
            names << QStringLiteral("%1/%2").arg(h.rowText).arg(h.dirId);
    }
    QStringList names;
};

TEST_F(QuickDirRunTest, FolderHitsEqualTheFullWays)
{
    int nonEmpty = 0;
    for (const QString &pattern : patterns())
        for (int32_t mode = WholeWord; mode <= Anywhere; ++mode)
            for (bool caseSensitive : {false, true})
                for (bool cdNames : {false, true}) {
                    zz::search::SearchCriteria c;
                    c.text = pattern;
                    c.caseSensitive = caseSensitive;
                    c.matchMode = mode;
                    c.cdNames = cdNames; // the gate of folder names
                    c.categoryText = QStringLiteral("All");
                    const QStringList want = expected(c);
                    zz::search::SearchRun run;
                    DirHits sink;
                    ASSERT_EQ(run.run(c, sink), zz::search::SearchRun::Outcome::Completed);
                    EXPECT_EQ(sink.names, want) << qPrintable(pattern) << " mode " << mode << " case "
                                                << caseSensitive << " names " << cdNames;
                    nonEmpty += !want.isEmpty();
                }
    EXPECT_GT(nonEmpty, 50);
}

TEST(ResultKey, DigitsAsTheNumbersAre)
{
    auto plain = [](int32_t t, int32_t c, int32_t d, int32_t f, int32_t z) {
        QString k = QStringLiteral("T:") + QString::number(t);
        if (c)
            k += QStringLiteral("\\C:") + QString::number(c);
        if (d)
            k += QStringLiteral("\\D:") + QString::number(d);
        if (f)
            k += QStringLiteral("\\F:") + QString::number(f);
        if (z)
            k += QStringLiteral("\\Z:") + QString::number(z);
        return k;
    };
    const int32_t rows[][5] = {
        {0, 0, 0, 0, 0},          {0, 7, 0, 0, 0},       {3, 7, 9, 11, 0}, {3, 7, 9, 11, 4},
        {-1, 0, 5, 0, 0},         {INT32_MAX, INT32_MIN, 10, 100, 1000000000},
        {12, 0, 0, 0, 13},
    };
    for (const auto &r : rows)
        EXPECT_EQ(zz::search::resultRowKey(r[0], r[1], r[2], r[3], r[4]), plain(r[0], r[1], r[2], r[3], r[4]));
}

namespace {

// Keys by extension; "exe" has no icon, so its files take the default.
struct ExtensionIcons : zz::store::IIconLibrary
{
    bool IconKeyExists(const QString &key) override
    {
        return key.startsWith(QLatin1String("ext:")) ? key != QLatin1String("ext:exe")
                                                      : zz::store::IIconLibrary::IconKeyExists(key);
    }
    QString GetFileExtensionIcon(const QString &name) override
    {
        const qsizetype dot = name.lastIndexOf(u'.');
        return dot < 0 ? GetDefaultFileIconKey() : QStringLiteral("ext:") + name.mid(dot + 1).toLower();
    }
};

} // namespace

// The icon keys of file hits, taken from what the walk knows of the medium,
// are the file cursor's own, on an ordinary medium and on an audio CD.
TEST_F(QuickRunTest, FileIconsAreTheCursorsOwn)
{
    ExtensionIcons icons;
    zz::store::setIconLibrary(&icons);
    struct Restore
    {
        ~Restore() { zz::store::setIconLibrary(nullptr); }
    } restore;
    addMedium(QStringLiteral("tracks"), 0,
              {{QString(), QString(), {{QStringLiteral("Track 01.cda"), {}, {}}, {QStringLiteral("Track 02"), {}, {}}}}},
              true);
    addMedium(QStringLiteral("programs"), 0,
              {{QString(), QString(),
                {{QStringLiteral("setup.exe"), {}, {}}, {QStringLiteral("Notes.TXT"), {}, {}},
                 {QStringLiteral("no extension"), {}, {}}}}});
    for (const QString &text : {QStringLiteral("t"), QStringLiteral("é"), QStringLiteral("*e*")}) {
        zz::search::SearchCriteria c;
        c.text = text;
        c.categoryText = QStringLiteral("All");
        struct Sink : zz::search::ISearchSink
        {
            void hit(zz::search::SearchHit &&h) override
            {
                if (h.fileId != 0)
                    hits.push_back(std::move(h));
            }
            std::vector<zz::search::SearchHit> hits;
        } sink;
        zz::search::SearchRun run;
        ASSERT_EQ(run.run(c, sink), zz::search::SearchRun::Outcome::Completed);
        ASSERT_FALSE(sink.hits.empty());
        QSet<QString> keys;
        classData data;
        for (const zz::search::SearchHit &h : sink.hits) {
            ClassFile &f = data.GetCdGoto(h.cdId).GetDirGoto(h.dirId).GetFileGoto(h.fileId);
            EXPECT_EQ(h.iconKey, f.GetFileIconKey()) << qPrintable(h.rowText);
            keys << h.iconKey;
        }
        if (text == QLatin1String("t")) {
            EXPECT_TRUE(keys.contains(QStringLiteral("ext:cda")) && keys.contains(QStringLiteral("ext:txt")));
        }
    }
}

// Folders of thousands of files, their chains running across the cache's
// pages and past files taken out, some with notes or zip entries: a plain
// run, which passes most files by on their names in place, lists the hits of
// the full comparison in the same order, counts every record it walks once,
// and asks the clock (and so yields, with no interval) as often as a walk
// that tests every record in full.
class QuickLongChainTest : public zz::test::SearchCatalogueTest
{
protected:
    static constexpr int kFolders = 3;
    static constexpr int kFiles = 3000;
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        std::vector<zz::test::FixtureDir> dirs;
        for (int d = 0; d < kFolders; ++d) {
            zz::test::FixtureDir dir{QStringLiteral("folder %1").arg(d), QStringLiteral("\\"), {}};
            for (int i = 0; i < kFiles; ++i) {
                zz::test::FixtureFile f{QStringLiteral("%1 %2-%3.txt").arg(i % 97 == 5 ? "Match" : "plain").arg(d).arg(i),
                                        {}, {}};
                if (i % 50 == 7)
                    f.notes = QStringLiteral("a note with match in it");
                if (i % 200 == 9)
                    f.zipEntries = {QStringLiteral("inner match.txt"), QStringLiteral("other.txt")};
                dir.files.push_back(f);
            }
            dirs.push_back(dir);
        }
        cdId = addMedium(QStringLiteral("long"), 0, dirs);
        // Every seventh file taken out: the chains jump over their records.
        classData data;
        for (int d = 0; d < kFolders; ++d) {
            classDir &dir = data.GetCdGoto(cdId).GetDirGoto(dirIds[size_t(d)]);
            for (int i = 3; i < kFiles; i += 7)
                dir.GetFileRemove(fileIds[size_t(d * kFiles + i)]);
        }
    }

    // The hits of a walk testing every record in full, and how many records
    // it walks.
    QStringList expected(const zz::search::SearchCriteria &c, int64_t &records)
    {
        basSearch::SetSearchParamaters(c.text, c.caseSensitive, c.cdNames, c.pathNames, c.comments, c.extra,
                                       c.matchMode, c.categoryText, c.fileNames);
        QStringList out;
        records = 0;
        classData data;
        for (classCd &cd = data.GetCdFirst(); !cd.isEof(); data.GetCdNext())
            for (classDir &dir = cd.GetDirFirst(); !cd.GetDirEof(); cd.GetDirNext())
                for (ClassFile &f = dir.GetFileFirst(); !dir.GetFileEof(); dir.GetFileNext()) {
                    ++records;
                    if (basSearch::SearchFor(f.GetFileName(), QStringView(), f.GetFileNotes(), QString(), true))
                        out << QStringLiteral("%1/%2").arg(f.GetFileName()).arg(f.GetFileId());
                    if (c.zip)
                        for (classZip &z = f.GetZipFirst(); !f.GetZipEof(); f.GetZipNext()) {
                            ++records;
                            if (basSearch::SearchFor(z.GetZipName(), QStringView(), QString(), QString(), true))
                                out << QStringLiteral("%1/%2").arg(z.GetZipName()).arg(z.GetZipId());
                        }
                }
        return out;
    }

    int32_t cdId = 0;
};

TEST_F(QuickLongChainTest, HitsCountsAndYieldsEqualTheFullWays)
{
    struct Sink : zz::search::ISearchSink
    {
        void hit(zz::search::SearchHit &&h) override
        {
            if (h.fileId != 0)
                names << QStringLiteral("%1/%2").arg(h.rowText).arg(h.zipId ? h.zipId : h.fileId);
        }
        void progressAdvance(int32_t steps) override { walked += steps; }
        void yield() override { ++yields; }
        QStringList names;
        int64_t walked = 0;
        int yields = 0;
    };
    struct Case
    {
        const char *text;
        bool notes;
        bool zip;
        bool caseSensitive;
    };
    const Case cases[] = {
        {"match", false, false, false}, {"match", true, false, false}, {"match", true, true, false},
        {"Match", false, true, true},   {"zzz", false, false, false},  {"zzz", true, true, false},
        {".txt", false, false, false},
    };
    for (const Case &k : cases) {
        zz::search::SearchCriteria c;
        c.text = QString::fromLatin1(k.text);
        c.comments = k.notes;
        c.zip = k.zip;
        c.caseSensitive = k.caseSensitive;
        c.categoryText = QStringLiteral("All");
        int64_t records = 0;
        const QStringList want = expected(c, records);
        zz::search::SearchRun run;
        run.setYieldInterval(0);
        Sink sink;
        ASSERT_EQ(run.run(c, sink), zz::search::SearchRun::Outcome::Completed);
        const QString what = QStringLiteral("%1 notes %2 zip %3").arg(c.text).arg(k.notes).arg(k.zip);
        EXPECT_EQ(sink.names, want) << qPrintable(what);
        EXPECT_EQ(sink.walked, records) << qPrintable(what);
        // The clock is asked at every 64th step: the medium, each folder,
        // each file and each zip entry walked.
        EXPECT_EQ(sink.yields, (1 + kFolders + records) / 64) << qPrintable(what);
    }
}
