// A search run over a small catalogue: the order of the hits, the scope,
// zip entries, and the refusals that keep a typo from listing everything.

#include "SearchFixture.h"
#include "support/TestSupport.h"
#include "search/SearchRun.h"
#include "shellbase/CatalogueHold.h"
#include "search/basRegExp.h"
#include "search/basSearch.h"
#include "platform/OleTypes.h"
#include "platform/basError.h"
#include "platform/ShownText.h"
#include "scan/ScanEngine.h"
#include "scan/StoreScanCatalog.h"
#include "store/CatalogFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using zz::search::SearchCriteria;
using zz::search::SearchHit;
using zz::search::SearchRun;

struct RecordingSink : zz::search::ISearchSink
{
    void hit(SearchHit &&h) override { hits.push_back(std::move(h)); }
    void progressShow(int32_t m) override { maximum = m; }
    void progressNext() override { ++steps; }
    void yield() override { ++yields; }
    QStringList names() const
    {
        QStringList out;
        for (const SearchHit &h : hits)
            out << h.rowText;
        return out;
    }
    std::vector<SearchHit> hits;
    int32_t maximum = -1;
    int steps = 0;
    int yields = 0;
};

// A medium whose root folder holds the names a case needs, searched by file
// name alone.
class FileNameSearchTest : public zz::test::SearchCatalogueTest
{
protected:
    void addNames(const QStringList &names)
    {
        std::vector<zz::test::FixtureFile> files;
        for (const QString &n : names)
            files.push_back({n, {}, {}});
        addMedium(QStringLiteral("disc"), 0, {{QStringLiteral("dir"), QStringLiteral("\\"), files}});
    }

    // The names found, in the order found.
    static QStringList fileNamesFound(const QString &text)
    {
        SearchCriteria c;
        c.text = text;
        c.categoryText = QStringLiteral("All");
        c.cdNames = c.pathNames = c.comments = c.extra = false;
        c.fileNames = true;
        SearchRun r;
        RecordingSink sink;
        EXPECT_EQ(r.run(c, sink), SearchRun::Outcome::Completed) << qPrintable(text.right(60)) << " "
                                                                  << qPrintable(r.message());
        return sink.names();
    }
};

class SearchRunTest : public zz::test::SearchCatalogueTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        fill();
    }

    // The categories and media every case starts from, into the catalogue
    // at zz::CatalogPath.
    void fill()
    {
        music = addCategory(QStringLiteral("Music"));
        rock = addCategory(QStringLiteral("Rock"), music);
        other = addCategory(QStringLiteral("Other"));
        discA = addMedium(QStringLiteral("alpha"), music,
                          {{QString(), QString(), {{QStringLiteral("alpha one.mp3"), {}, {}}}},
                           {QStringLiteral("alpha songs"), QStringLiteral("\\"),
                            {{QStringLiteral("song.zip"), {}, {QStringLiteral("alpha inner.txt"), QStringLiteral("b.txt")}},
                             {QStringLiteral("alpha two.mp3"), QStringLiteral("memo"), {}}}}});
        discB = addMedium(QStringLiteral("beta"), rock,
                          {{QString(), QString(), {{QStringLiteral("alpha three.txt"), {}, {}}}}});
        discC = addMedium(QStringLiteral("gamma"), 0,
                          {{QString(), QString(), {{QStringLiteral("alpha loose.txt"), {}, {}}}}});
        discD = addMedium(QStringLiteral("delta"), other,
                          {{QString(), QString(), {{QStringLiteral("alpha other.txt"), {}, {}}}}});
    }

    SearchCriteria criteria(const QString &text, int32_t category = 0)
    {
        SearchCriteria c;
        c.text = text;
        c.categoryId = category;
        c.categoryText = QStringLiteral("All");
        return c;
    }

    int32_t music = 0, rock = 0, other = 0;
    int32_t discA = 0, discB = 0, discC = 0, discD = 0;
};

TEST_F(SearchRunTest, HitsComeMediumThenEachDirectoryWithItsFilesThenZipEntries)
{
    SearchRun run;
    RecordingSink sink;
    SearchCriteria c = criteria(QStringLiteral("alpha"));
    c.zip = true;
    EXPECT_EQ(run.run(c, sink), SearchRun::Outcome::Completed);
    EXPECT_EQ(sink.names(), (QStringList {"alpha", "alpha one.mp3", "alpha songs", "alpha inner.txt", "alpha two.mp3",
                                          "alpha three.txt", "alpha loose.txt", "alpha other.txt"}));
    // The zip entry is listed although its zip file is no hit, under the
    // zip file's path, with all five ids.
    const SearchHit &entry = sink.hits[3];
    EXPECT_EQ(entry.path, QStringLiteral("alpha songs\\song.zip"));
    EXPECT_EQ(entry.catId, music);
    EXPECT_EQ(entry.cdId, discA);
    EXPECT_GT(entry.zipId, 0);
    EXPECT_GT(entry.fileId, 0);
    // The medium row: volume label, base path; ids stop at the medium.
    EXPECT_EQ(sink.hits[0].cdName, QStringLiteral("ALPHA"));
    EXPECT_EQ(sink.hits[0].path, QStringLiteral("/media/alpha"));
    EXPECT_EQ(sink.hits[0].dirId, 0);
    EXPECT_TRUE(sink.hits[0].hasDate);
    // Progress counts every file and zip entry of the scope.
    EXPECT_EQ(sink.maximum, 6);
    EXPECT_EQ(sink.steps, 8);
}

TEST_F(SearchRunTest, ScopeTakesSubCategoriesAndAllTakesUncategorisedMedia)
{
    struct Row
    {
        int32_t *category;
        QStringList media;
    };
    int32_t all = 0;
    const Row rows[] = {
        {&music, {"alpha", "beta"}},
        {&rock, {"beta"}},
        {&other, {"delta"}},
        {&all, {"alpha", "beta", "gamma", "delta"}},
    };
    for (const Row &r : rows) {
        SearchRun run;
        RecordingSink sink;
        SearchCriteria c = criteria(QStringLiteral("a"), *r.category);
        c.matchMode = Anywhere;
        c.comments = c.extra = c.pathNames = false;
        c.fileNames = false;
        run.run(c, sink);
        QStringList media;
        for (const SearchHit &h : sink.hits)
            if (h.dirId == 0)
                media << h.rowText;
        EXPECT_EQ(media, r.media) << *r.category;
    }
}

TEST_F(SearchRunTest, FilenamesAloneSearchFileAndZipEntryNamesOnly)
{
    SearchRun run;
    RecordingSink sink;
    SearchCriteria c = criteria(QStringLiteral("alpha"));
    c.cdNames = c.pathNames = c.comments = c.extra = false;
    c.zip = true;
    ASSERT_TRUE(SearchRun::check(c).isEmpty());
    run.run(c, sink);
    EXPECT_EQ(sink.names(), (QStringList {"alpha one.mp3", "alpha inner.txt", "alpha two.mp3", "alpha three.txt",
                                          "alpha loose.txt", "alpha other.txt"}));
}

TEST_F(SearchRunTest, ChecksAndRefusalsRunNothing)
{
    SearchCriteria c = criteria(QString());
    EXPECT_EQ(SearchRun::check(c), QStringLiteral("Nothing To Search For"));
    c.text = QStringLiteral("  ");
    EXPECT_TRUE(SearchRun::check(c).isEmpty());
    c.cdNames = c.pathNames = c.fileNames = c.comments = c.extra = false;
    c.zip = c.caseSensitive = true;
    EXPECT_EQ(SearchRun::check(c), QStringLiteral("You have to select something to search within"));

    for (const char *typo : {"x (a", "x)", "(x", ")x(", "((a or b) and c"}) {
        SearchRun run;
        RecordingSink sink;
        EXPECT_EQ(run.run(criteria(QString::fromUtf8(typo)), sink), SearchRun::Outcome::Refused) << typo;
        EXPECT_TRUE(sink.hits.empty());
        EXPECT_FALSE(run.message().isEmpty());
    }
}

TEST_F(SearchRunTest, StopEndsTheWalkAndKeepsTheRowsFound)
{
    struct StoppingSink : RecordingSink
    {
        SearchRun *run = nullptr;
        void hit(SearchHit &&h) override
        {
            RecordingSink::hit(std::move(h));
            run->stop();
        }
    } sink;
    SearchRun run;
    sink.run = &run;
    EXPECT_EQ(run.run(criteria(QStringLiteral("alpha")), sink), SearchRun::Outcome::Stopped);
    EXPECT_EQ(sink.names(), QStringList {"alpha"});
}

TEST_F(SearchRunTest, RunYieldsByTimeAtEveryRecordAndStopsAtOnce)
{
    // Yielding is due at every record of an expression search: each
    // medium, directory, file and zip entry asks the clock, not every 64th
    // file.
    {
        SearchRun run;
        run.setYieldInterval(0);
        RecordingSink sink;
        SearchCriteria c = criteria(QStringLiteral("alpha*"));
        c.zip = true;
        EXPECT_EQ(run.run(c, sink), SearchRun::Outcome::Completed);
        EXPECT_GE(sink.yields, 4 + 5 + 6 + 2);
    }
    // A stop asked for at the first yield ends the walk before the next record.
    struct StopAtYield : RecordingSink
    {
        SearchRun *run = nullptr;
        void yield() override
        {
            RecordingSink::yield();
            run->stop();
        }
    } sink;
    SearchRun run;
    run.setYieldInterval(0);
    sink.run = &run;
    EXPECT_EQ(run.run(criteria(QStringLiteral("alpha*")), sink), SearchRun::Outcome::Stopped);
    EXPECT_EQ(sink.yields, 1);
    EXPECT_TRUE(sink.hits.empty());
}

// Thousands of "or" terms take seconds to compile, one part after another:
// the run yields between the parts, shows them on the bar once a yield is
// due, and a stop asked for at that yield ends the run before the rest are
// built.
TEST_F(SearchRunTest, ALongOrTextIsBuiltBetweenYields)
{
    auto orText = [](int count, const QString &extra) {
        // Three letters each, "and" left out: an operator is no term.
        QStringList terms;
        for (int i = 0; terms.size() < count; ++i) {
            const QString term = QString(QChar(u'a' + i / 676)) + QChar(u'a' + i / 26 % 26) + QChar(u'a' + i % 26);
            if (term != u"and")
                terms << term;
        }
        if (!extra.isEmpty())
            terms << extra;
        return terms.join(QStringLiteral(" or "));
    };
    struct BarSink : RecordingSink
    {
        SearchRun *run = nullptr;
        bool stopAtYield = false;
        std::vector<int32_t> shown;
        void progressShow(int32_t m) override { shown.push_back(m); }
        void yield() override
        {
            RecordingSink::yield();
            if (stopAtYield)
                run->stop();
        }
    };
    {
        const QString text = orText(4500, QString());
        ASSERT_LE(text.size(), 32767);
        SearchRun run;
        run.setYieldInterval(0);
        BarSink sink;
        sink.run = &run;
        sink.stopAtYield = true;
        EXPECT_EQ(run.run(criteria(text), sink), SearchRun::Outcome::Stopped);
        EXPECT_EQ(sink.yields, 1);
        // The bar counted the parts; none was built when the stop came
        // (the long pattern they fold into was still being compiled), and
        // the walk never began.
        EXPECT_EQ(sink.shown, std::vector<int32_t> {4500});
        EXPECT_EQ(sink.steps, 0);
        EXPECT_TRUE(sink.hits.empty());
    }
    // Run to its end, the same text finds what its one matching term finds.
    SearchRun run;
    run.setYieldInterval(0);
    BarSink sink;
    EXPECT_EQ(run.run(criteria(orText(600, QStringLiteral("alpha"))), sink), SearchRun::Outcome::Completed);
    EXPECT_EQ(sink.names(), (QStringList {"alpha", "alpha one.mp3", "alpha songs", "alpha two.mp3", "alpha three.txt",
                                          "alpha loose.txt", "alpha other.txt"}));
    EXPECT_EQ(sink.shown, (std::vector<int32_t> {601, 6}));
    EXPECT_GE(sink.yields, 601);
}

TEST_F(SearchRunTest, SizeRefusalsSayWhy)
{
    // Forty terms joined by AND are searched: each is one look-ahead.
    QStringList forty;
    for (int i = 0; i < 40; ++i)
        forty << QStringLiteral("word%1").arg(i);
    {
        SearchRun run;
        RecordingSink sink;
        EXPECT_EQ(run.run(criteria(forty.join(QStringLiteral(" AND "))), sink), SearchRun::Outcome::Completed);
        EXPECT_TRUE(sink.hits.empty());
    }
    const QString longMessage = QStringLiteral("The search text is too long. Use a shorter text; nothing was searched.");
    const struct
    {
        QString text;
        QString message;
    } rows[] = {
        {QStringLiteral("*") + QStringLiteral("?").repeated(17000), longMessage},
        {QStringLiteral("(a) ").repeated(500000), longMessage},
    };
    for (const auto &r : rows) {
        SearchRun run;
        RecordingSink sink;
        EXPECT_EQ(run.run(criteria(r.text), sink), SearchRun::Outcome::Refused) << qPrintable(r.text.left(40));
        EXPECT_EQ(run.message(), r.message) << qPrintable(r.text.left(40));
        EXPECT_TRUE(sink.hits.empty());
    }
}

TEST_F(SearchRunTest, ARecordTheEngineCannotDecideEndsTheRunWithAReason)
{
    // A raw pattern that backtracks without end on one name: the run says so
    // rather than go on as if that name were no hit.
    addMedium(QStringLiteral("slow"), 0,
              {{QString(), QString(), {{QStringLiteral("a").repeated(40) + QStringLiteral("c b"), {}, {}}}}});
    SearchRun run;
    RecordingSink sink;
    SearchCriteria c = criteria(QStringLiteral("@@(a+)+b|alpha"));
    c.pathNames = c.comments = c.extra = false;
    EXPECT_EQ(run.run(c, sink), SearchRun::Outcome::TooComplex);
    EXPECT_EQ(run.message(), QStringLiteral("The search text is too complex to decide for some names. Use fewer or "
                                            "simpler terms; the search ended there."));
    // The names before it were decided and listed.
    EXPECT_EQ(sink.names(), (QStringList {"alpha", "alpha one.mp3", "alpha songs", "alpha two.mp3", "alpha three.txt",
                                          "alpha loose.txt", "alpha other.txt"}));
}

TEST_F(SearchRunTest, AudioCdShowsNoDateAndMarksItsSizes)
{
    addMedium(QStringLiteral("album"), 0, {{QString(), QString(), {{QStringLiteral("Track 01.cda"), {}, {}}}}}, true,
              QStringLiteral("AAGreatest|`|ARSinger|`|ACrock|`|AM42:10"));
    SearchRun run;
    RecordingSink sink;
    run.run(criteria(QStringLiteral("Singer or Track*")), sink);
    ASSERT_EQ(sink.names(), (QStringList {"album - Singer", "Track 01.cda"}));
    EXPECT_EQ(sink.hits[0].dateText, QStringLiteral("..."));
    EXPECT_FALSE(sink.hits[0].hasDate);
    EXPECT_EQ(sink.hits[0].size, -101);
    EXPECT_EQ(sink.hits[1].size, -102);
    EXPECT_EQ(sink.hits[1].dateText, QStringLiteral("..."));
}

// A read the disk refuses during the walk (an I/O error) is a refusal: told
// once, by the window where it tells it (it may build its views again),
// never followed by a box of the run's own.
TEST_F(SearchRunTest, ARefusedReadIsToldOnceAndTheRunAddsNoBoxOfItsOwn)
{
    std::vector<zz::test::FixtureFile> files;
    for (int i = 0; i < 300; ++i)
        files.push_back({QStringLiteral("alpha late %1.txt").arg(i), QStringLiteral("a note to take room"), {}});
    addMedium(QStringLiteral("last"), 0, {{QString(), QString(), files}});
    zz::store::CatalogFile::flushAll();
    zz::installCatalogueTexts(); // the store's refusals told as the program tells them
    struct Restore
    {
        ~Restore() { zz::setErrorWording(nullptr); }
    } restore;
    struct Window : zz::IErrorHost
    {
        bool catalogueMoved(const zz::ZError &error) override
        {
            told << zz::userText(error);
            return true;
        }
        QStringList told;
    } window;
    zz::setErrorHost(&window);
    zz::test::ScriptedMsgBox box;
    static int reads = 0;
    reads = 0;
    zz::store::CatalogFile::setPageReadCall([](int fd, void *buf, size_t n, off_t offset) -> ssize_t {
        ++reads;
        errno = EIO;
        return -1;
    });
    SearchRun run;
    RecordingSink sink;
    const SearchRun::Outcome outcome = run.run(criteria(QStringLiteral("alpha")), sink);
    zz::store::CatalogFile::setPageReadCall(nullptr);
    zz::setErrorHost(nullptr);
    ASSERT_GT(reads, 0) << "no page was read from the disk";
    EXPECT_EQ(outcome, SearchRun::Outcome::Refused);
    EXPECT_TRUE(run.message().isEmpty()) << qPrintable(run.message());
    ASSERT_EQ(window.told.size(), 1) << qPrintable(window.told.join(u'|'));
    EXPECT_TRUE(window.told[0].contains(QString::fromLocal8Bit(std::strerror(EIO)))) << qPrintable(window.told[0]);
    EXPECT_TRUE(box.asked.empty());
}

// A catalogue whose last 4 KiB were cut off: the run reads what lies before
// the damage and then says what happened, not only the log.
TEST_F(SearchRunTest, ADamagedCatalogueEndsTheRunWithAReasonAndKeepsTheRowsFound)
{
    std::vector<zz::test::FixtureFile> files;
    for (int i = 0; i < 300; ++i)
        files.push_back({QStringLiteral("alpha late %1.txt").arg(i), QStringLiteral("a note to take room"), {}});
    addMedium(QStringLiteral("last"), 0, {{QString(), QString(), files}});
    QFile file(zz::CatalogPath);
    ASSERT_TRUE(file.resize(file.size() - 4096));

    SearchRun run;
    RecordingSink sink;
    EXPECT_EQ(run.run(criteria(QStringLiteral("alpha")), sink), SearchRun::Outcome::Failed);
    EXPECT_TRUE(run.message().startsWith(QLatin1String("The catalog is damaged: part of it cannot be read")))
        << qPrintable(run.message());
    // Opening the file again checks only its category tree, which is whole:
    // the way on is a backup.
    EXPECT_TRUE(run.message().contains(QLatin1String("open a backup of the catalog"))) << qPrintable(run.message());
    EXPECT_FALSE(run.message().contains(QLatin1String("integrity check"))) << qPrintable(run.message());
    // The media before the damage were searched whole.
    ASSERT_GE(sink.hits.size(), 8u);
    EXPECT_EQ(sink.names().mid(0, 8), (QStringList {"alpha", "alpha one.mp3", "alpha songs", "alpha two.mp3",
                                                     "alpha three.txt", "alpha loose.txt", "alpha other.txt",
                                                     "alpha late 0.txt"}));
}

TEST(SearchDates, SortTextIsTheCalendarDateAndTimeInDigits)
{
    // A stored number that is no date (NaN, an infinity, beyond any calendar) sorts as none.
    for (double d : {2.0, 0.5, 44000.25, 45000.999999, 36525.0 + 1.0 / 86400.0, 73050.75, double(NAN),
             double(INFINITY), -1e19, 1e300}) {
        EXPECT_EQ(SearchRun::sortDateText(d), zz::fromOleDate(d).toString(QStringLiteral("yyyyMMddHHmmss"))) << d;
    }
    // Before 1899-12-30 the day counts back and the time of day forward; the
    // last half millisecond of a day is the next day.
    const struct {
        double ole;
        const char *text;
    } cases[] = {
        {-1.25, "18991229060000"},
        {-18109 - 45296 / 86400.0, "18500601123456"},
        {-1.99999999999, "18991230000000"},
        {-2.99999999999, "18991229000000"},
        {45413.99999999999, "20240502000000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchRun::sortDateText(c.ole).toStdString(), c.text) << c.ole;
}

} // namespace

namespace {

// Names whose stored bytes a plain search may test without decoding: ASCII
// around non-ASCII, characters that fold to ASCII letters (KELVIN SIGN, LONG
// S), the bytes '@' and '`' that differ only in the letter-case bit, and
// matches that start past the first sixteen bytes.
class SearchBytesTest : public FileNameSearchTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        addNames(kNames);
    }

    const QStringList kNames = {QStringLiteral("Kelvin.txt"),
                                QString(QChar(0x212A)) + QStringLiteral("elvin.txt"),
                                QString(QChar(0x17F)) + QStringLiteral("traße.doc"),
                                QStringLiteral("Straße"),
                                QStringLiteral("école Photo.JPG"),
                                QStringLiteral("日本 photo"),
                                QStringLiteral("PHOTO"),
                                QStringLiteral("photo"),
                                QStringLiteral("a@b"),
                                QStringLiteral("a`b"),
                                QStringLiteral("x[y]{z}"),
                                QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz needle NEEDLE"),
                                QStringLiteral("0123456789abcdef needlE")};
};

TEST_F(SearchBytesTest, PlainTextAgreesWithQtForEveryModeAndCase)
{
    const QString needles[] = {QStringLiteral("k"),      QStringLiteral("kelvin"), QStringLiteral("KELVIN.TXT"),
                               QStringLiteral("st"),     QStringLiteral("photo"),  QStringLiteral("PHOTO"),
                               QStringLiteral("`b"),     QStringLiteral("@B"),     QStringLiteral("[Y]{"),
                               QStringLiteral("needle"), QStringLiteral("ß"),      QStringLiteral("é"),
                               QStringLiteral("0123456789ABCDEF NEEDLE")};
    for (const QString &n : needles)
        for (const bool caseSensitive : {false, true})
            for (const int32_t mode : {WholeWord, Beginning, Anywhere}) {
                const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
                QStringList expected;
                for (const QString &h : kNames)
                    if (mode == WholeWord   ? h.compare(n, cs) == 0
                        : mode == Beginning ? h.startsWith(n, cs)
                                            : h.contains(n, cs))
                        expected << h;
                SearchCriteria c;
                c.text = n;
                c.categoryText = QStringLiteral("All");
                c.cdNames = c.pathNames = c.comments = c.extra = false;
                c.fileNames = true;
                c.caseSensitive = caseSensitive;
                c.matchMode = mode;
                SearchRun run;
                RecordingSink sink;
                run.run(c, sink);
                EXPECT_EQ(sink.names(), expected) << n.toStdString() << " case " << caseSensitive << " mode " << mode;
            }
}

} // namespace

namespace {

// Names at the edges of what a folder holds: quotes alone and inside a
// name, 254 and 255 bytes of three- and four-byte characters, and names with
// no word in them.
class SearchNameEdgesTest : public FileNameSearchTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        addNames(kNames);
        for (const QString &n : kNames)
            ASSERT_LE(n.toUtf8().size(), 255) << qPrintable(n);
    }

    static QString times(const QString &s, int n) { return s.repeated(n); }

    const QString kDay = QStringLiteral("日");
    const QString kAstral = QStringLiteral("\U00020000");
    const QString kQuotes = QStringLiteral("\"\"\"");
    const QString kQuote = QStringLiteral("\"");
    const QString kQuoteInside = QStringLiteral("a\"b.txt");
    const QString kQuoted = QStringLiteral("\"quoted\".txt");
    const QString kDays255 = times(kDay, 85);
    const QString kDays254 = times(kDay, 84) + QStringLiteral("ab");
    const QString kAbDays254 = QStringLiteral("ab") + times(kDay, 84);
    const QString kAstral255 = times(kAstral, 63) + kDay;
    const QString kEmoji255 = times(QStringLiteral("\U0001F600"), 63) + QStringLiteral("!#%");
    const QString kDashes = QStringLiteral("---");
    const QString kPlain = QStringLiteral("plain.txt");
    const QStringList kNames = {kQuotes, kQuote,      kQuoteInside, kQuoted, kDays255, kDays254, kAbDays254,
                                kAstral255, kEmoji255, kDashes, kPlain};
};

TEST_F(SearchNameEdgesTest, EveryNameIsFoundByWhatItHolds)
{
    const struct
    {
        QString text;
        int32_t mode;
        QStringList found;
    } rows[] = {
        {QStringLiteral("*"), Anywhere, kNames},
        {QStringLiteral("*  or  nothing"), Anywhere, kNames},
        {kQuote, Anywhere, {kQuotes, kQuote, kQuoteInside, kQuoted}},
        {kQuotes, WholeWord, {kQuotes}},
        {kQuote, WholeWord, {kQuote}},
        {kDays255, WholeWord, {kDays255}},
        {kAstral255, WholeWord, {kAstral255}},
        {kEmoji255, WholeWord, {kEmoji255}},
        {kDay, Anywhere, {kDays255, kDays254, kAbDays254, kAstral255}},
        // No boundary between two Han characters: a run of them begins a
        // word at each.
        {QStringLiteral("日*"), Anywhere, {kDays255, kDays254, kAbDays254, kAstral255}},
        {QStringLiteral("*日"), Anywhere, {kDays255, kDays254, kAbDays254, kAstral255}},
        {kDays255 + QStringLiteral(" or x"), Anywhere, {kDays255}},
        {times(kAstral, 63) + QStringLiteral("* or x"), Anywhere, {kAstral255}},
        {QStringLiteral("*?*"), Anywhere, kNames},
    };
    for (const auto &r : rows) {
        SearchCriteria c;
        c.text = r.text;
        c.categoryText = QStringLiteral("All");
        c.cdNames = c.pathNames = c.comments = c.extra = false;
        c.fileNames = true;
        c.matchMode = r.mode;
        SearchRun run;
        RecordingSink sink;
        EXPECT_EQ(run.run(c, sink), SearchRun::Outcome::Completed) << qPrintable(r.text.left(20));
        EXPECT_EQ(sink.names(), r.found) << qPrintable(r.text.left(20)) << " mode " << r.mode << " found "
                                         << qPrintable(sink.names().join(u'|').left(600));
    }
}

} // namespace

namespace {

// Names a long "or" lost while one of its terms held a pattern symbol, and
// raw patterns the engine takes.
class SearchLongOrTest : public FileNameSearchTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        addNames(kNames);
    }

    QStringList run(const QString &text) { return fileNamesFound(text); }

    const QStringList kNames = {
        QStringLiteral("photo #tag.jpg"),    QStringLiteral("sale 50%.txt"),      QStringLiteral("日本語ファイル.txt"),
        QStringLiteral("日本語2024.txt"),    QStringLiteral("C++ primer.pdf"),    QStringLiteral("notes [draft].txt"),
        QStringLiteral("cafe\u0301.txt"),    QStringLiteral("photograph.jpg"),    QStringLiteral("report_2024.doc"),
        QStringLiteral("tokyo東京.png"),     QStringLiteral("time 12:30.txt"),    QStringLiteral("plain.txt")};
};

TEST_F(SearchLongOrTest, ALongOrListsWhatItsTermsListOneByOne)
{
    const QStringList fillers = zz::test::fillerTerms();
    const QStringList terms = {QStringLiteral("#tag"), QStringLiteral("50%"),  QStringLiteral("日本語"),
                               QStringLiteral("東京"), QStringLiteral("caf?"), QStringLiteral("[draft]"),
                               QStringLiteral("C++")};
    // Each term's own run ("t or t" is an expression of it alone); the
    // fillers ("qab", "wxy") are in none of the names.
    QStringList expected;
    for (const QString &t : terms)
        for (const QString &n : run(t + QStringLiteral(" or ") + t))
            if (!expected.contains(n))
                expected << n;
    expected.sort();
    EXPECT_GE(expected.size(), 7);
    QStringList found = run((fillers + terms).join(QStringLiteral(" or ")));
    found.sort();
    EXPECT_EQ(found, expected);
}

TEST_F(SearchLongOrTest, RawPatternsTheEngineTakesAreSearched)
{
    const struct
    {
        const char *text;
        QStringList found;
    } rows[] = {
        // A class of ":" and digits; of "=" and blanks (brackets make a
        // text an expression, and "@@" a raw one).
        {"@@([:[:digit:]:])", {"report_2024.doc", "sale 50%.txt", "time 12:30.txt", "日本語2024.txt"}},
        {"@@([=[:space:]=])", {"C++ primer.pdf", "notes [draft].txt", "photo #tag.jpg", "sale 50%.txt", "time 12:30.txt"}},
    };
    for (const auto &r : rows) {
        QStringList found = run(QString::fromUtf8(r.text));
        found.sort();
        EXPECT_EQ(found, r.found) << r.text;
    }
}

} // namespace

namespace {

// Names that hold pattern symbols, letters of scripts written without
// blanks beside others, words inside words, accents stored as separate
// marks and emoji with their modifiers: a term finds the same names alone,
// among 1,200 other terms of a long "or", in brackets and after "and".
class SearchTermEdgesTest : public FileNameSearchTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        addNames(kNames);
    }

    QStringList run(const QString &text)
    {
        QStringList names = fileNamesFound(text);
        names.sort();
        return names;
    }

    const QStringList kNames = {
        QStringLiteral("smile ^^.txt"),        QStringLiteral("cost $5.txt"),         QStringLiteral("v1..v2.txt"),
        QStringLiteral("a || b.txt"),          QStringLiteral("a|b.txt"),             QStringLiteral("日本語ファイル.txt"),
        QStringLiteral("किताब.txt"),           QStringLiteral("नया ताब.txt"),         QStringLiteral("cafe\u0301.txt"),
        QStringLiteral("menu cafe\u0301"),     QStringLiteral("menu café"),           QStringLiteral("cafe latte.txt"),
        QStringLiteral("qa\u0301zb.txt"),      QStringLiteral("qa\u200Dzb.txt"),      QStringLiteral("qa😀😀zb.txt"),
        QStringLiteral("qa😀zb.txt"),          QStringLiteral("qaxzb.txt"),           QStringLiteral("👍🏽.png"),
        QStringLiteral("🏽 swatch.png"),       QStringLiteral("plain.txt"),           QStringLiteral("notes.doc")};
};

TEST_F(SearchTermEdgesTest, ATermFindsTheSameNamesAloneInALongOrInBracketsAndAfterAnd)
{
    const QStringList fillers = zz::test::fillerTerms();
    const QString longOr = fillers.join(QStringLiteral(" or "));
    const struct
    {
        QString term;
        QStringList found;
    } rows[] = {
        // Pattern symbols are the characters themselves, however many.
        {QStringLiteral("^^"), {QStringLiteral("smile ^^.txt")}},
        {QStringLiteral("$$"), {}},
        {QStringLiteral("$5"), {QStringLiteral("cost $5.txt")}},
        {QStringLiteral(".."), {QStringLiteral("v1..v2.txt")}},
        {QStringLiteral("||"), {QStringLiteral("a || b.txt")}},
        {QStringLiteral("a|"), {QStringLiteral("a|b.txt")}},
        // Words of their own edges.
        {QStringLiteral("日本語"), {QStringLiteral("日本語ファイル.txt")}},
        {QStringLiteral("ताब"), {QStringLiteral("नया ताब.txt")}},
        {QStringLiteral("cafe"), {QStringLiteral("cafe latte.txt")}},
        // A letter keeps its marks; "?" is one character as a user sees it.
        {QStringLiteral("cafe?"), {QStringLiteral("cafe latte.txt")}},
        {QStringLiteral("caf?"), {QStringLiteral("cafe latte.txt"), QStringLiteral("cafe\u0301.txt"),
                                  QStringLiteral("menu cafe\u0301"), QStringLiteral("menu café")}},
        {QStringLiteral("menu caf??"), {}},
        {QStringLiteral("cafe*"), {QStringLiteral("cafe latte.txt")}},
        {QStringLiteral("qa?zb"), {QStringLiteral("qa😀zb.txt"), QStringLiteral("qaxzb.txt")}},
        {QStringLiteral("qa??zb"), {QStringLiteral("qa😀😀zb.txt")}},
        {QStringLiteral("🏽"), {QStringLiteral("🏽 swatch.png")}},
        {QStringLiteral("👍🏽"), {QStringLiteral("👍🏽.png")}},
        {QStringLiteral("👍"), {}},
    };
    for (const auto &r : rows) {
        QStringList found = r.found;
        found.sort();
        QStringList withTxt;
        for (const QString &n : found)
            if (n.endsWith(QLatin1String(".txt")))
                withTxt << n;
        const QString t = r.term;
        const struct
        {
            QString text;
            QStringList found;
        } forms[] = {
            {t + QStringLiteral(" or zzqq"), found},
            {longOr + QStringLiteral(" or ") + t, found},
            {u'(' + longOr + QStringLiteral(" or ") + t + u')', found},
            {QStringLiteral("txt and (") + longOr + QStringLiteral(" or ") + t + u')', withTxt},
            {u'(' + t + QStringLiteral(" or zzqq) and txt"), withTxt},
        };
        for (const auto &f : forms)
            EXPECT_EQ(run(f.text).join(QStringLiteral(" | ")).toStdString(),
                      f.found.join(QStringLiteral(" | ")).toStdString())
                << qPrintable(t) << " in " << qPrintable(f.text.left(20)) << "…" << qPrintable(f.text.right(20));
    }
}

} // namespace

namespace {

// Brackets inside brackets, a "*" at a term's edge inside brackets, and
// groups side by side in one term, through the real search run over names.
class SearchNestingTest : public FileNameSearchTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        addNames(kNames);
    }

    // The names found, sorted, as one line.
    static std::string run(const QString &text)
    {
        QStringList names = fileNamesFound(text);
        names.sort();
        return names.join(QStringLiteral(" | ")).toStdString();
    }
    static std::string line(QStringList names)
    {
        names.sort();
        return names.join(QStringLiteral(" | ")).toStdString();
    }

    const QStringList kNames = {
        QStringLiteral("report draft.txt"),     QStringLiteral("photo draft.txt"),
        QStringLiteral("report.txt"),           QStringLiteral("photo.txt"),
        QStringLiteral("report final.txt"),     QStringLiteral("photo final.txt"),
        QStringLiteral("holiday 2023.txt"),     QStringLiteral("photo 2024.txt"),
        QStringLiteral("photo 2023.jpg"),       QStringLiteral("final draft 2024.png"),
        QStringLiteral("holidays 2021.jpg"),    QStringLiteral("vacation.png"),
        QStringLiteral("export.txt"),           QStringLiteral("IMG_1234 holiday.jpg"),
        QStringLiteral("DSC_0001 beach.jpg"),   QStringLiteral("cafeteria menu.txt"),
        QStringLiteral("music 1999.mp3"),       QStringLiteral("photo-2023.txt"),
        QStringLiteral("photo_2023.txt"),       QStringLiteral("report 2023 draft.doc")};
};

// A nest of "and", "or" and brackets over whole words, read term by term:
// where each term lies in a name, and the spans the nest covers there. An
// "and" takes its operands in any order with anything between them, one
// inside another too, so its span runs from the first to the last of them.
struct Nest
{
    QString word; // a term, or empty for an operator
    bool isAnd = false;
    std::vector<Nest> parts;

    QString text() const
    {
        if (!word.isEmpty())
            return word;
        QStringList out;
        for (const Nest &p : parts)
            out << (p.word.isEmpty() ? u'(' + p.text() + u')' : p.text());
        return out.join(isAnd ? QStringLiteral(" and ") : QStringLiteral(" or "));
    }

    using Spans = std::vector<std::pair<qsizetype, qsizetype>>;
    Spans spans(const QString &name) const
    {
        Spans out;
        if (!word.isEmpty()) {
            const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9_])") + word + QStringLiteral("(?![A-Za-z0-9_])"),
                                        QRegularExpression::CaseInsensitiveOption);
            for (auto it = re.globalMatch(name); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                out.push_back({m.capturedStart(), m.capturedEnd()});
            }
            return out;
        }
        out = parts.front().spans(name);
        for (size_t k = 1; k < parts.size(); ++k) {
            const Spans b = parts[k].spans(name);
            Spans next;
            if (isAnd) {
                for (const auto &x : out)
                    for (const auto &y : b)
                        next.push_back({std::min(x.first, y.first), std::max(x.second, y.second)});
            } else {
                next = out;
                next.insert(next.end(), b.begin(), b.end());
            }
            out = std::move(next);
        }
        return out;
    }
};

TEST_F(SearchNestingTest, NestedBracketsFindWhatTheirTermsFindTermByTerm)
{
    // The faults as met, each with its right answer.
    const struct
    {
        const char *text;
        QStringList found;
    } rows[] = {
        {"((report and draft) or photo)",
         {"photo 2023.jpg", "photo 2024.txt", "photo draft.txt", "photo final.txt", "photo-2023.txt", "photo.txt",
          "report 2023 draft.doc", "report draft.txt"}},
        {"((report or photo) and (draft or final))",
         {"photo draft.txt", "photo final.txt", "report 2023 draft.doc", "report draft.txt", "report final.txt"}},
        {"((report and final) or (photo and draft))", {"photo draft.txt", "report final.txt"}},
        {"txt and ((report or photo) and draft)", {"photo draft.txt", "report draft.txt"}},
        {"(holiday and (2023 or 2024))", {"holiday 2023.txt"}},
        {"((jpg or png) and (2023 or 2024))", {"final draft 2024.png", "photo 2023.jpg"}},
        {"(((report)))", {"report 2023 draft.doc", "report draft.txt", "report final.txt", "report.txt"}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(run(QString::fromUtf8(r.text)), line(r.found)) << r.text;

    // Random nests of and, or and brackets to three levels over distinct
    // words (a word twice in an "and" wants two of it), against the same
    // text read term by term.
    const QStringList words = {QStringLiteral("report"), QStringLiteral("photo"), QStringLiteral("draft"),
                               QStringLiteral("final"),  QStringLiteral("txt"),   QStringLiteral("2023")};
    std::mt19937 random(64);
    std::function<Nest(QStringList &, int)> make = [&](QStringList &left, int depth) -> Nest {
        if (depth == 0 || left.size() < 2 || random() % 4 == 0)
            return Nest{left.takeAt(int(random() % left.size())), false, {}};
        Nest out;
        out.isAnd = random() % 2 == 0;
        const int count = std::min<int>(int(left.size()), 2 + int(random() % 2));
        for (int k = 0; k < count && !left.isEmpty(); ++k)
            out.parts.push_back(make(left, depth - 1));
        return out.parts.size() == 1 ? out.parts.front() : out;
    };
    int hits = 0;
    for (int i = 0; i < 80; ++i) {
        QStringList left = words;
        const Nest n = make(left, 3);
        // Brackets around the whole, or a word alone, make it an expression.
        const QString text = n.word.isEmpty() && random() % 2 ? n.text() : u'(' + n.text() + u')';
        QStringList expected;
        for (const QString &name : kNames)
            if (!n.spans(name).empty())
                expected << name;
        hits += int(expected.size());
        EXPECT_EQ(run(text), line(expected)) << qPrintable(text);
    }
    EXPECT_GT(hits, 100);
}

TEST_F(SearchNestingTest, AStarAtATermsEdgeMeansTheSameInsideBrackets)
{
    const struct
    {
        const char *text;
        QStringList found;
    } rows[] = {
        {"holiday* or vacation*", {"holiday 2023.txt", "holidays 2021.jpg", "IMG_1234 holiday.jpg", "vacation.png"}},
        {"*port or x", {"export.txt", "report 2023 draft.doc", "report draft.txt", "report final.txt", "report.txt"}},
        {"IMG* and holiday*", {"IMG_1234 holiday.jpg"}},
        {"cafe* or x", {"cafeteria menu.txt"}},
        {"*oto* or x",
         {"photo 2023.jpg", "photo 2024.txt", "photo draft.txt", "photo final.txt", "photo-2023.txt", "photo.txt",
          "photo_2023.txt"}},
    };
    for (const auto &r : rows) {
        QStringList found = r.found;
        found.sort();
        const QString t = QString::fromUtf8(r.text);
        EXPECT_EQ(run(t), line(found)) << r.text;
        // The same in brackets, in brackets in brackets and beside "and".
        EXPECT_EQ(run(u'(' + t + u')'), line(found)) << r.text;
        EXPECT_EQ(run(QStringLiteral("((") + t + QStringLiteral("))")), line(found)) << r.text;
        EXPECT_EQ(run(QStringLiteral("* and (") + t + u')'), line(found)) << r.text;
    }
    EXPECT_EQ(run(QStringLiteral("(IMG* or DSC*) and holiday*")), "IMG_1234 holiday.jpg");
    // A "*" beside a group stands at the edge of the phrases it spells.
    EXPECT_EQ(run(QStringLiteral("*(oto or x)")), run(QStringLiteral("*oto or *x")));
    EXPECT_EQ(run(QStringLiteral("(phot or x)*")), run(QStringLiteral("phot* or x*")));
    EXPECT_NE(run(QStringLiteral("*(oto or x)")), "");
}

TEST_F(SearchNestingTest, GroupsSideBySideFindWhatTheirPhrasesFind)
{
    const struct
    {
        const char *text;
        QStringList found;
    } rows[] = {
        {"(report or photo) (draft or final)",
         {"photo draft.txt", "photo final.txt", "report draft.txt", "report final.txt"}},
        {"(report or photo) (2023 or 2024)", {"photo 2023.jpg", "photo 2024.txt", "report 2023 draft.doc"}},
        // The phrases' edges lie at their ends: "?" takes the "_" between.
        {"(photo or report)?(2023 or 2024)", {"photo 2023.jpg", "photo 2024.txt", "photo-2023.txt",
                                              "photo_2023.txt", "report 2023 draft.doc"}},
        {"(photo or report)*(draft or 2024)", {"photo 2024.txt", "photo draft.txt", "report 2023 draft.doc",
                                               "report draft.txt"}},
        {"txt and (report or photo) (draft or final)",
         {"photo draft.txt", "photo final.txt", "report draft.txt", "report final.txt"}},
        {"((report or photo) (draft or final) and txt) or music",
         {"music 1999.mp3", "photo draft.txt", "photo final.txt", "report draft.txt", "report final.txt"}},
        {"(final or photo) (draft or 2023) (2024 or jpg)", {"final draft 2024.png"}},
    };
    for (const auto &r : rows) {
        QStringList found = r.found;
        found.sort();
        EXPECT_EQ(run(QString::fromUtf8(r.text)), line(found)) << r.text;
    }
}

// Names of words "a", "b" and "x" with blanks between: k groups of
// "(a or b)" side by side find the names with k words of a and b in a row.
class SearchSideBySideTest : public FileNameSearchTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        std::mt19937 random(3);
        for (int i = 0; i < 60; ++i) {
            QStringList words;
            const int length = 1 + int(random() % 18);
            for (int k = 0; k < length; ++k)
                words << QString(QChar(u"abbaax"[random() % 6]));
            names << words.join(u' ') + QStringLiteral(".txt");
        }
        names << QStringLiteral("a b a b a b a b a b a b a b a b.txt");
        names.removeDuplicates();
        addNames(names);
    }

    static int longestRun(const QString &name)
    {
        int best = 0, run = 0;
        for (const QString &w : name.chopped(4).split(u' ')) {
            run = w == u"a" || w == u"b" ? run + 1 : 0;
            best = std::max(best, run);
        }
        return best;
    }

    QStringList names;
};

TEST_F(SearchSideBySideTest, ThirteenAndMoreGroupsSideBySideFindTheirPhrases)
{
    for (int k = 1; k <= 16; ++k) {
        QStringList groups;
        for (int g = 0; g < k; ++g)
            groups << QStringLiteral("(a or b)");
        QStringList expected;
        for (const QString &n : names)
            if (longestRun(n) >= k)
                expected << n;
        expected.sort();
        QStringList found = fileNamesFound(groups.join(u' '));
        found.sort();
        EXPECT_EQ(found.join(u'|').toStdString(), expected.join(u'|').toStdString()) << k << " groups";
        // Beside an "and", and in a group of an "or".
        found = fileNamesFound(QStringLiteral("txt and ") + groups.join(u' '));
        found.sort();
        EXPECT_EQ(found.join(u'|').toStdString(), expected.join(u'|').toStdString()) << k << " groups after and";
        found = fileNamesFound(u'(' + groups.join(u' ') + QStringLiteral(" or zzqq)"));
        found.sort();
        EXPECT_EQ(found.join(u'|').toStdString(), expected.join(u'|').toStdString()) << k << " groups in brackets";
    }
}

// A thousand terms beside ten, each with its own edges: a word of a script
// written without blanks inside a run of them, and no word inside another.
class SearchLongGroupsTest : public FileNameSearchTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        addNames(kNames);
    }

    const QStringList kNames = {
        QStringLiteral("ファイル日本語 notes.txt"), QStringLiteral("किताब notes.txt"), QStringLiteral("नया ताब notes.txt"),
        QStringLiteral("cafe notes.txt"),           QStringLiteral("cafe\u0301 notes.txt"),
        QStringLiteral("notes cafe.txt"),           QStringLiteral("€.txt"),           QStringLiteral("^^.txt"),
        QStringLiteral("$5.txt"),                   QStringLiteral("$5 .txt"),         QStringLiteral("plain.txt")};
};

TEST_F(SearchLongGroupsTest, ThousandsOfTermsSideBySideKeepTheirEdges)
{
    const QStringList fillers = zz::test::fillerTerms();
    const QString thousand =
        (QStringList{QStringLiteral("日本語"), QStringLiteral("ताब"), QStringLiteral("cafe")} + fillers.mid(0, 997))
            .join(QStringLiteral(" or "));
    const QString ten = (QStringList{QStringLiteral("notes")} + fillers.mid(1000, 9)).join(QStringLiteral(" or "));
    const QStringList expected = {QStringLiteral("cafe notes.txt"), QStringLiteral("नया ताब notes.txt"),
                                  QStringLiteral("ファイル日本語 notes.txt")};
    for (const QString &text : {u'(' + thousand + QStringLiteral(") (") + ten + u')',
                                QStringLiteral("txt and (") + thousand + QStringLiteral(") (") + ten + u')'}) {
        QStringList found = fileNamesFound(text);
        found.sort();
        QStringList want = expected;
        want.sort();
        EXPECT_EQ(found.join(u'|').toStdString(), want.join(u'|').toStdString()) << qPrintable(text.left(30));
    }
    // A long list of names before the endings they may have.
    const QString list = (QStringList{QStringLiteral("€"), QStringLiteral("^^"), QStringLiteral("$5")} + fillers)
                             .join(QStringLiteral(" or "));
    QStringList found = fileNamesFound(u'(' + list + QStringLiteral(")(.txt or .doc or .pdf)"));
    found.sort();
    EXPECT_EQ(found.join(u'|').toStdString(), "$5.txt|^^.txt|€.txt");
}

// Names as the program's own scan stores them, searched by file name alone,
// and read as the result list shows them.
class ScannedNamesTest : public zz::test::SearchCatalogueTest
{
protected:
    void scanNames(const QStringList &names)
    {
        const QString folder = sandbox.file(QStringLiteral("disc"));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString &n : names) {
            QFile f(folder + u'/' + n);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(n);
        }
        zz::scan::StoreScanCatalog catalog;
        zz::scan::ScanEngine engine(catalog);
        zz::scan::ScanOptions o;
        o.strPath = folder + u'/';
        o.strLabel = QStringLiteral("disc");
        o.strFileInclude = QStringLiteral("*.*");
        engine.SetVars(o);
        ASSERT_GT(engine.ScanCd(), 0);
        zz::store::CatalogFile::flushAll();
    }

    // The file names found, as shown, sorted.
    static QStringList found(const QString &text, int32_t mode = Anywhere, bool notes = false)
    {
        SearchCriteria c;
        c.text = text;
        c.categoryText = QStringLiteral("All");
        c.cdNames = c.pathNames = c.extra = false;
        c.comments = notes;
        c.fileNames = true;
        c.matchMode = mode;
        SearchRun r;
        RecordingSink sink;
        EXPECT_EQ(r.run(c, sink), SearchRun::Outcome::Completed) << qPrintable(text) << " " << qPrintable(r.message());
        QStringList names;
        for (const SearchHit &h : sink.hits)
            if (h.fileId != 0)
                names << zz::shownName(h.rowText);
        names.sort();
        return names;
    }
};

// A plain text takes whole characters as the same text does as a term of an
// expression: a match neither ends before a mark, joiner or skin tone that
// belongs to its last character, nor begins at one that belongs to the
// character before it.
TEST_F(ScannedNamesTest, APlainTextTakesWholeCharactersAsItsExpressionTermDoes)
{
    const QStringList names = {
        QStringLiteral("cafe\u0301.txt"),    QStringLiteral("café.txt"),         QStringLiteral("cafeteria.txt"),
        QStringLiteral("👍🏽.png"),          QStringLiteral("👍.png"),           QStringLiteral("🏽 swatch.png"),
        QStringLiteral("👨\u200D👩\u200D👧 family.jpg"), QStringLiteral("👨 man.jpg"),
        QStringLiteral("🇩🇪 flag.png"),        QStringLiteral("🇪🇸 flag.png"),
        QStringLiteral("1\uFE0F\u20E3 first.txt"), QStringLiteral("12 items.txt"),
        QStringLiteral("❤\uFE0F heart.txt"), QStringLiteral("❤\uFE0F\u200D🔥 fire.txt"),
        QStringLiteral("किताब.txt")};
    scanNames(names);
    // Where the plain search split a character, and what it finds now.
    const struct
    {
        QString text;
        int32_t mode;
        QStringList found;
    } rows[] = {
        {QStringLiteral("cafe"), Anywhere, {QStringLiteral("cafeteria.txt")}},
        {QStringLiteral("cafe"), Beginning, {QStringLiteral("cafeteria.txt")}},
        {QStringLiteral("👍"), Anywhere, {QStringLiteral("👍.png")}},
        {QStringLiteral("👍"), Beginning, {QStringLiteral("👍.png")}},
        {QStringLiteral("🏽"), Anywhere, {QStringLiteral("🏽 swatch.png")}},
        {QStringLiteral("1"), Anywhere, {QStringLiteral("12 items.txt")}},
        {QStringLiteral("❤"), Beginning, {QStringLiteral("❤\uFE0F heart.txt")}},
        {QStringLiteral("👨"), Anywhere, {QStringLiteral("👨 man.jpg")}},
        {QStringLiteral("क"), Anywhere, {}},
        {QStringLiteral("cafe\u0301.txt"), WholeWord, {QStringLiteral("cafe\u0301.txt")}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(found(r.text, r.mode), r.found) << qPrintable(r.text) << " mode " << r.mode;
    // Anywhere is the term with a "*" at each end.
    const QStringList texts = {
        QStringLiteral("cafe"), QStringLiteral("caf"),    QStringLiteral("cafe\u0301"), QStringLiteral("café"),
        QStringLiteral("\u0301"), QStringLiteral("e"),   QStringLiteral("👍"),        QStringLiteral("🏽"),
        QStringLiteral("👍🏽"),   QStringLiteral("👨"),   QStringLiteral("👩"),        QStringLiteral("👧"),
        QStringLiteral("\u200D👩"), QStringLiteral("🇩"), QStringLiteral("🇪"),        QStringLiteral("🇩🇪"),
        QStringLiteral("1"),      QStringLiteral("1\uFE0F\u20E3"), QStringLiteral("\uFE0F"), QStringLiteral("\u20E3"),
        QStringLiteral("❤"),      QStringLiteral("❤\uFE0F"), QStringLiteral("🔥"),      QStringLiteral("क"),
        QStringLiteral("कि"),     QStringLiteral("ि"),    QStringLiteral("ताब"),       QStringLiteral("png")};
    int hits = 0;
    for (const QString &t : texts) {
        const QStringList plain = found(t);
        EXPECT_EQ(plain, found(u'*' + t + QStringLiteral("* or zzqq"))) << qPrintable(t);
        hits += int(plain.size());
    }
    EXPECT_GT(hits, 20);
}

// A "\" typed finds what the list shows as "\": inside a scanned name,
// where the catalogue keeps it as another character, and in notes, which
// keep their own; in a plain text and as a literal character of a term.
TEST_F(ScannedNamesTest, ABackslashTypedFindsWhatTheListShowsAsOne)
{
    scanNames({QStringLiteral("k\\m.txt"), QStringLiteral("km.txt"), QStringLiteral("back\\slash\\x.txt")});
    addMedium(QStringLiteral("memos"), 0,
              {{QString(), QString(), {{QStringLiteral("memo.txt"), QStringLiteral("copied from C:\\temp"), {}}}}});
    const QString km = QStringLiteral("k\\m.txt"), slashes = QStringLiteral("back\\slash\\x.txt"),
                  memo = QStringLiteral("memo.txt");
    const struct
    {
        QString text;
        int32_t mode;
        bool notes;
        QStringList found;
    } rows[] = {
        {QStringLiteral("k\\m"), Anywhere, false, {km}},
        {QStringLiteral("\\"), Anywhere, false, {slashes, km}},
        {QStringLiteral("K\\M.TXT"), WholeWord, false, {km}},
        {QStringLiteral("k\\"), Beginning, false, {km}},
        {QStringLiteral("k\\m or zzqq"), Anywhere, false, {km}},
        {QStringLiteral("\\ or zzqq"), Anywhere, false, {slashes, km}},
        {QStringLiteral("*\\*"), Anywhere, false, {slashes, km}},
        {QStringLiteral("back\\slash\\x* and txt"), Anywhere, false, {slashes}},
        // The character the catalogue keeps, typed, is shown as "\" too.
        {QStringLiteral("k\uFF3Cm"), Anywhere, false, {km}},
        {QStringLiteral("\\"), Anywhere, true, {slashes, km, memo}},
        {QStringLiteral("C:\\temp or zzqq"), Anywhere, true, {memo}},
        // A raw pattern reaches the engine as typed: the character the
        // catalogue keeps is itself there, and a "\" escapes.
        {QStringLiteral("@@k\uFF3Cm(.*)"), Anywhere, false, {km}},
        {QStringLiteral("@@k\\\\m(.*)"), Anywhere, false, {km}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(found(r.text, r.mode, r.notes), r.found) << qPrintable(r.text) << " mode " << r.mode;
}

// "*.*" finds every name, one without a dot too, alone and as a term.
TEST_F(ScannedNamesTest, StarDotStarFindsEveryName)
{
    const QStringList names = {QStringLiteral("Makefile"), QStringLiteral("README"), QStringLiteral("a.b.c"),
                               QStringLiteral("notes.txt"), QStringLiteral("v1\\.2.txt")};
    scanNames(names);
    EXPECT_EQ(found(QStringLiteral("*.*")), names);
    EXPECT_EQ(found(QStringLiteral(" *.* ")), names);
    EXPECT_EQ(found(QStringLiteral("*.* or zzqq")), names);
    EXPECT_EQ(found(QStringLiteral("*.* and READ*")), QStringList{QStringLiteral("README")});
    // A dot between other characters is still a dot, and a "\" typed
    // before it is a backslash: "*\.*" is no "*.*".
    EXPECT_EQ(found(QStringLiteral("*.t* or zzqq")), (QStringList{QStringLiteral("notes.txt"), QStringLiteral("v1\\.2.txt")}));
    EXPECT_EQ(found(QStringLiteral("*\\.*")), QStringList{QStringLiteral("v1\\.2.txt")});
    EXPECT_EQ(found(QStringLiteral("*\\.* or zzqq")), QStringList{QStringLiteral("v1\\.2.txt")});
}

} // namespace


#include "support/SecondProgram.h"

namespace {

// Readers do not keep readers waiting: a search runs to its end while
// another process reads the catalogue in the middle of a slice (its view
// holds the lock a reader takes), in a viewing window and in the writing
// one.
TEST_F(SearchRunTest, ASearchEndsWhileAnotherProcessHoldsItsReadSlice)
{
    zz::test::SecondProgram reader({QStringLiteral("view"), zz::CatalogPath});
    ASSERT_EQ(reader.line(), QStringLiteral("viewing"));
    for (const bool viewing : {true, false}) {
        zz::CatalogReadOnly = viewing;
        SearchRun r;
        RecordingSink sink;
        EXPECT_EQ(r.run(criteria(QStringLiteral("alpha")), sink), SearchRun::Outcome::Completed)
            << qPrintable(r.message());
        EXPECT_EQ(sink.names().size(), 7) << viewing;
    }
    zz::CatalogReadOnly = false;
    // The reader was never refused meanwhile: it lets go and takes its view
    // back as the file was.
    reader.go();
    EXPECT_EQ(reader.line(), QStringLiteral("paused"));
    reader.go();
    EXPECT_EQ(reader.line(), QStringLiteral("resumed same"));
}

// Another window puts a compacted copy in the catalogue's place just as
// this viewing window's search has opened it, before the media are listed
// (every record of the copy lies elsewhere): the search reads one file
// throughout, never the copy's ids in the file it opened, and finds what
// both hold.
TEST_F(SearchRunTest, AFilePutInPlaceAsTheSearchOpensItIsNeverReadBesideTheOneOpened)
{
    const QString original = zz::CatalogPath;
    const QString copy = sandbox.file(QStringLiteral("compacted.cd"));
    zz::CatalogPath = copy;
    {
        classData made;
    }
    addMedium(QStringLiteral("zeta"), 0, {{QString(), QString(), {{QStringLiteral("zeta.txt"), {}, {}}}}});
    fill();
    zz::CatalogPath = original;
    static QByteArray from, to;
    static int opens = 0;
    static bool replaced = false;
    from = QFile::encodeName(copy);
    to = QFile::encodeName(original);
    opens = 0;
    replaced = false;
    // The second opening of the catalogue by its name, after the search's
    // own, finds the copy there.
    zz::store::CatalogFile::setOpenCall([](const char *path, int flags, mode_t mode) {
        if (to == path && ++opens == 2)
            replaced = ::rename(from.constData(), path) == 0;
        return ::open(path, flags, mode);
    });
    zz::CatalogReadOnly = true;
    SearchRun run;
    RecordingSink sink;
    const SearchRun::Outcome outcome = run.run(criteria(QStringLiteral("alpha")), sink);
    zz::store::CatalogFile::setOpenCall(nullptr);
    zz::CatalogReadOnly = false;
    EXPECT_EQ(outcome, SearchRun::Outcome::Completed) << qPrintable(run.message());
    EXPECT_EQ(sink.names().size(), 7) << qPrintable(sink.names().join(u'|'));
    // The copy is the catalogue now, and searched as such.
    if (!replaced) {
        ASSERT_EQ(::rename(from.constData(), to.constData()), 0);
    }
    SearchRun again;
    RecordingSink after;
    EXPECT_EQ(again.run(criteria(QStringLiteral("alpha or zeta")), after), SearchRun::Outcome::Completed);
    EXPECT_EQ(after.names().size(), 9) << qPrintable(after.names().join(u'|'));
}

// A program that took no window's hold searches through a writable opening
// while another process holds the catalogue for changes: the refusal is
// told once and the search ends, never waited out as a change being written
// (the other keeps the catalogue for as long as its window is open).
TEST_F(SearchRunTest, ASearchRefusedAWritableOpeningEndsAndSaysWhy)
{
    zz::test::SecondProgram holder({QStringLiteral("hold"), zz::CatalogPath});
    ASSERT_EQ(holder.line(), QStringLiteral("changes"));
    zz::test::ScriptedMsgBox box;
    // A run waiting past a hundred yields is stopped here, so that waiting
    // for good fails the test rather than hanging it.
    struct StoppingSink : RecordingSink
    {
        explicit StoppingSink(SearchRun &r) : run(r) {}
        void yield() override
        {
            if (++yields == 100)
                run.stop();
        }
        SearchRun &run;
    };
    SearchRun run;
    StoppingSink sink(run);
    EXPECT_EQ(run.run(criteria(QStringLiteral("alpha")), sink), SearchRun::Outcome::Refused)
        << sink.yields << " yields";
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_TRUE(box.asked[0].prompt.contains(QStringLiteral("is open for changes in another"), Qt::CaseInsensitive))
        << qPrintable(box.asked[0].prompt);
    holder.go();
}

// A file under a catalogue's name whose header is no catalogue's (zeros, as
// blocks a disk lost read back), searched by a window that views it and by
// one that holds it (neither opened it before): the search says it could
// not read the catalogue, never that it found nothing.
TEST_F(SearchRunTest, AFileWhoseHeaderIsNoCatalogsIsToldNotSearchedAsEmpty)
{
    const QString original = zz::CatalogPath;
    zz::CatalogPath = sandbox.file(QStringLiteral("other.cd"));
    QFile file(zz::CatalogPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(600, '\0')), 600);
    file.close();
    for (const bool viewing : {true, false}) {
        zz::CatalogReadOnly = viewing;
        zz::test::ScriptedMsgBox box;
        SearchRun run;
        RecordingSink sink;
        EXPECT_NE(run.run(criteria(QStringLiteral("alpha")), sink), SearchRun::Outcome::Completed) << viewing;
        EXPECT_TRUE(!run.message().isEmpty() || box.asked.size() == 1) << viewing;
    }
    zz::CatalogReadOnly = false;
    zz::CatalogPath = original;
}

} // namespace
