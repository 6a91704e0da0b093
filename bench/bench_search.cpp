// links: zz_search zz_scan zz_store
// Search over a catalogue scanned from a tree of real shape (about 10 files
// a folder, see BenchTree.h), each against a baseline measured in the same
// run, in interleaved rounds (min and median; ZZ_BENCH_ROUNDS, ZZ_BENCH_FILES):
//  - a plain-text search with few hits, against strstr over the same names
//    laid out in one buffer;
//  - an expression search, against the same compiled QRegularExpression run
//    over the names in memory;
//  - both as a user meets them first: a fresh process that opens the
//    catalogue and runs its first search, against a fresh process that
//    reads the names from a file and runs the baseline over them. Both
//    files sit in the system's cache (written, then read every round), so
//    each side pays for bringing its bytes into the process and no side
//    pays for the disk. The baseline reads through one reused 64 KiB
//    buffer rather than into one buffer of all the names: fresh memory of
//    that size costs a page fault per 4 KiB before strstr sees a byte,
//    which would flatter the search. Each is timed from the start of main
//    to its result (the same shared libraries load before either), and
//    its whole life is printed too;
//  - a search with 10,000 hits filling the result model, against the plain
//    bound plus filling the model with as many rows alone;
//  - "*" (every record with a name, each a hit) on every field and on the
//    notes alone (which few records have), against the store's walk;
//  - a text of 4,500 "or" terms of three letters (near the field's 32,767
//    characters): the longest the window waits for a yield while the
//    engine is built and the walk begins, and the time from a stop asked
//    for at a yield to the end of the run (the engine freed), once while
//    the engine is built and once in the walk;
//  - groups side by side in one term (thirteen and more "(a or b)", a
//    thousand terms beside ten), beside the plain "or" of the same terms
//    and the same pattern as one regex over the names;
//  - "and" over the same names: an "and" of k operands against its k
//    operands searched one by one (goal: no more), and an "and" beside
//    text against the same "and" alone (goal: at most twice), also over a
//    catalogue of long notes;
//  - every text of the search fuzz corpus (and the long "and" chains and
//    bracket texts each stands for) on its names: the slowest name, per
//    name, and the slowest per seed;
//  - a character's edges over long fields (a run of flags, a CJK term
//    inside words of other scripts), each beside the same search over as
//    many ASCII characters;
//  - terms of "?" alone over the names and over Thai notes, each beside
//    the same search of the text's regular expression ("@@" and the
//    pattern), and the same pattern as one regex over the fields in memory.

#include "BenchSupport.h"
#include "BenchTree.h"
#include "SearchFuzz.h"
#include "search/SearchResultsModel.h"
#include "search/SearchRun.h"
#include "search/basRegExp.h"
#include "shellbase/CatalogueHold.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <algorithm>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>

#include <chrono>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct CountingSink : zz::search::ISearchSink
{
    void hit(zz::search::SearchHit &&) override { ++hits; }
    int64_t hits = 0;
};

// Batches hits into the result model as the window does.
struct ModelSink : zz::search::ISearchSink
{
    explicit ModelSink(zz::search::SearchResultsModel &m) : model(m) {}
    void hit(zz::search::SearchHit &&h) override
    {
        pending.push_back(zz::search::SearchResultsModel::makeRow(std::move(h)));
        if (pending.size() >= 4096)
            flush();
    }
    void flush()
    {
        model.appendRows(std::move(pending));
        pending.clear();
    }
    zz::search::SearchResultsModel &model;
    std::vector<zz::search::ResultRow> pending;
};

// The store's walk alone, reading each file's name as the search does: the
// floor under any search.
double timeWalk(int64_t &chars)
{
    const auto t0 = Clock::now();
    classData data;
    for (classCd &cd = data.GetCdFirst(); !cd.isEof(); data.GetCdNext())
        for (classDir &dir = cd.GetDirFirst(); !cd.GetDirEof(); cd.GetDirNext())
            for (ClassFile &f = dir.GetFileFirst(); !dir.GetFileEof(); dir.GetFileNext())
                chars += f.fileNameView().size();
    return seconds(t0, Clock::now());
}

double timeRun(const QString &text, zz::search::ISearchSink &sink)
{
    zz::search::SearchCriteria c;
    c.text = text;
    c.categoryText = QStringLiteral("All");
    zz::search::SearchRun run;
    const auto t0 = Clock::now();
    run.run(c, sink);
    return seconds(t0, Clock::now());
}

// Times the yields of a run: the longest wait for one (from the start of the
// run on) and the moment a stop was asked for, at the first yield (while
// the engine is built) or at the first once it is open (in the walk).
struct YieldClock : zz::search::ISearchSink
{
    enum class StopAt { FirstYield, InTheWalk };
    YieldClock(zz::search::SearchRun &r, StopAt at) : run(r), stopAt(at) {}
    void hit(zz::search::SearchHit &&) override {}
    void yield() override
    {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, seconds(last, now));
        last = now;
        if (!run.stopRequested() && (stopAt == StopAt::FirstYield || basRegExp::engineOpen())) {
            run.stop();
            stopped = now;
        }
    }
    zz::search::SearchRun &run;
    StopAt stopAt;
    Clock::time_point last = Clock::now(), stopped = Clock::now();
    double longest = 0;
};

void benchLongOr(int rounds)
{
    // Three letters each, "and" left out: an operator is no term.
    QStringList terms;
    for (int i = 0; terms.size() < 4500; ++i) {
        const QString term =
            QString(QChar(u'a' + i / 676 % 26)) + QChar(u'a' + i / 26 % 26) + QChar(u'a' + i % 26);
        if (term != u"and")
            terms << term;
    }
    zz::search::SearchCriteria c;
    c.text = terms.join(QStringLiteral(" or "));
    c.categoryText = QStringLiteral("All");
    zz::bench::Samples waitBuilding, stopBuilding, waitWalking, stopWalking;
    for (int r = 0; r < rounds; ++r) {
        for (const auto at : { YieldClock::StopAt::FirstYield, YieldClock::StopAt::InTheWalk }) {
            zz::search::SearchRun run;
            YieldClock sink(run, at);
            sink.last = Clock::now();
            run.run(c, sink);
            const double toEnd = seconds(sink.stopped, Clock::now());
            (at == YieldClock::StopAt::FirstYield ? waitBuilding : waitWalking).add(sink.longest);
            (at == YieldClock::StopAt::FirstYield ? stopBuilding : stopWalking).add(toEnd);
        }
    }
    std::printf("a text of 4,500 \"or\" terms (%lld characters):\n", (long long)c.text.size());
    zz::bench::printMs("longest wait for a yield, stop at the first", waitBuilding);
    zz::bench::printMs("from that stop to the end of the run", stopBuilding);
    zz::bench::printMs("longest wait for a yield, build and walk", waitWalking);
    zz::bench::printMs("from a stop in the walk to the end of the run", stopWalking);
}

// The texts and names of one seed, read as its fuzz target reads it.
struct SeedCase
{
    QString seed;
    QString text;
    QStringList names;
    bool caseSensitive = false;
};

std::vector<SeedCase> corpus()
{
    std::vector<SeedCase> cases;
    const QStringList samples = {QString(), QStringLiteral("holiday photo 2021.jpg"),
                                 QStringLiteral("Game Car Fast\r\nsecond line"), QStringLiteral("album|artist|cat")};
    for (const char *target : {"search_expression", "search_names"}) {
        const QDir dir(QStringLiteral(ZZ_FUZZ_SEEDS) + u'/' + QLatin1String(target));
        for (const QString &f : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(f));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QByteArray data = file.readAll();
            SeedCase c;
            c.seed = QLatin1String(target) + u'/' + f;
            if (qstrcmp(target, "search_names") == 0) {
                if (data.size() < 2)
                    continue;
                c.caseSensitive = (data[0] & 4) != 0;
                data = data.mid(1);
            }
            const qsizetype lf = data.indexOf('\n');
            c.text = QString::fromUtf8(lf < 0 ? data : data.left(lf));
            c.names = samples;
            c.names << c.text.left(256);
            if (lf >= 0)
                c.names << QString::fromUtf8(data.mid(lf + 1));
            const QString text = c.text;
            cases.push_back(c);
            for (const QString &derived : zz::fuzz::derivedSearchTexts(text)) {
                c.text = derived;
                cases.push_back(c);
            }
        }
    }
    return cases;
}

// Each name's test by the search's engine, best of the rounds per name.
void benchCorpus(int rounds)
{
    double slowest = 0;
    QString slowestWhat;
    QString lastSeed;
    double seedSlowest = 0;
    auto printSeed = [&] {
        if (!lastSeed.isEmpty())
            std::printf("  %-40s slowest name %.3f ms\n", qPrintable(lastSeed), seedSlowest * 1e3);
    };
    std::printf("search fuzz corpus, per name (best of %d):\n", rounds);
    for (const SeedCase &c : corpus()) {
        if (c.seed != lastSeed) {
            printSeed();
            lastSeed = c.seed;
            seedSlowest = 0;
        }
        if (!basRegExp::IsComplexSearch(c.text))
            continue;
        const QString pattern = basRegExp::ConvertToRegExp(c.text);
        if (basRegExp::lastConversionError() != basRegExp::ConversionError::None)
            continue;
        const zz::search::ExpressionMatcher engine(basRegExp::ParseExpression(c.text), pattern, c.caseSensitive);
        if (!engine.isValid())
            continue;
        for (const QString &name : c.names) {
            double best = 1e9;
            for (int r = 0; r < rounds; ++r) {
                const auto t0 = Clock::now();
                (void)engine.test(name);
                best = std::min(best, seconds(t0, Clock::now()));
            }
            seedSlowest = std::max(seedSlowest, best);
            if (best > slowest) {
                slowest = best;
                slowestWhat = QStringLiteral("%1, text \"%2\" (%3 chars), name \"%4\"")
                                  .arg(c.seed, c.text.left(30))
                                  .arg(c.text.size())
                                  .arg(name.left(30));
            }
        }
    }
    printSeed();
    std::printf("slowest name of the corpus: %.3f ms: %s\n", slowest * 1e3, qPrintable(slowestWhat));
}

// strstr over a buffer of names, NUL after each: the plain baseline.
int64_t strstrCount(const std::string &buffer, const char *needle)
{
    int64_t hits = 0;
    for (const char *p = buffer.data(), *end = p + buffer.size(); p < end; p += std::strlen(p) + 1)
        hits += std::strstr(p, needle) != nullptr;
    return hits;
}

// The regex over the same names held as strings: the expression baseline.
int64_t regexCount(const std::vector<QString> &names, const QRegularExpression &re)
{
    int64_t hits = 0;
    for (const QString &n : names)
        hits += re.match(n).hasMatch();
    return hits;
}

QRegularExpression compiled(const QString &expression)
{
    // With the word rules the search's engine compiles it with.
    bool unicode = false;
    const QString pattern = zz::search::unicodeWordPattern(basRegExp::ConvertToRegExp(expression), unicode);
    return QRegularExpression(pattern,
        unicode ? QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption
                : QRegularExpression::CaseInsensitiveOption);
}

// Groups side by side in one term, over the catalogue's names (some hold
// thirteen words of "a" and "b" in a row), each beside the plain search of
// the same terms ("or" of them all) and, where the engine takes it, the
// same expression's pattern as one regex over the names in memory. Just
// under and past the size where groups side by side were once expanded
// into a pattern per phrase (8,192), a thousand terms beside ten, and two
// long groups with "?" between them in both orders.
void benchSideBySide(int rounds, const std::vector<QString> &names)
{
    const QStringList fillers = [] {
        QStringList out;
        for (const char first : {'q', 'w'})
            for (char a = 'a'; a <= 'z'; ++a)
                for (char b = 'a'; b <= 'z'; ++b)
                    out << QString::fromLatin1(std::string{first, a, b});
        return out;
    }();
    const auto groups = [](int k) {
        QStringList g;
        for (int i = 0; i < k; ++i)
            g << QStringLiteral("(a or b)");
        return g.join(u' ');
    };
    const QStringList treeWords = {QStringLiteral("日本語"), QStringLiteral("photo"), QStringLiteral("café"),
                                   QStringLiteral("holiday"), QStringLiteral("report")};
    const QString thousand = (treeWords + fillers.mid(0, 1000 - int(treeWords.size()))).join(QStringLiteral(" or "));
    const QString ten = (QStringList{QStringLiteral("notes"), QStringLiteral("2021"), QStringLiteral("draft")}
                         + fillers.mid(1000, 7))
                            .join(QStringLiteral(" or "));
    const QString a63 = (QStringList{QStringLiteral("photo")} + fillers.mid(0, 62)).join(QStringLiteral(" or "));
    const QString b65 = (QStringList{QStringLiteral("2021")} + fillers.mid(100, 64)).join(QStringLiteral(" or "));
    const struct
    {
        const char *what;
        QString text;
        QString plain; // the same terms, an "or" of them
    } cases[] = {
        {"13 x (a or b) side by side", groups(13), QStringLiteral("a or b")},
        {"14 x (a or b) side by side", groups(14), QStringLiteral("a or b")},
        {"40 x (a or b) side by side", groups(40), QStringLiteral("a or b")},
        {"(1,000 terms) (10 terms)", u'(' + thousand + QStringLiteral(") (") + ten + u')',
         thousand + QStringLiteral(" or ") + ten},
        {"(A63)?(B65) and (B65)?(A63)",
         u'(' + a63 + QStringLiteral(")?(") + b65 + QStringLiteral(") and (") + b65 + QStringLiteral(")?(") + a63
             + u')',
         a63 + QStringLiteral(" or ") + b65},
    };
    std::printf("groups side by side over %zu names (%d rounds):\n", names.size(), rounds);
    for (const auto &c : cases) {
        zz::bench::Samples tExpr, tPlain, tRegex, ratio;
        int64_t exprHits = 0, plainHits = 0, regexHits = -1;
        double peak = 0;
        const QRegularExpression re = compiled(c.text);
        for (int r = 0; r < rounds; ++r) {
            double exprNow = 0, plainNow = 0;
            zz::bench::inTurn(r, {[&] {
                                      CountingSink s;
                                      zz::bench::resetPeakMemory();
                                      exprNow = timeRun(c.text, s);
                                      peak = std::max(peak, zz::bench::peakMemoryMb());
                                      exprHits = s.hits;
                                  },
                                  [&] {
                                      CountingSink s;
                                      plainNow = timeRun(c.plain, s);
                                      plainHits = s.hits;
                                  },
                                  [&] {
                                      if (re.isValid())
                                          tRegex.add(zz::bench::timed([&] { regexHits = regexCount(names, re); }));
                                  }});
            tExpr.add(exprNow);
            tPlain.add(plainNow);
            ratio.add(exprNow / plainNow);
        }
        std::printf(" %s (%lld characters): %lld hits; the plain \"or\" of its terms %lld hits; regex %s\n", c.what,
                    (long long)c.text.size(), (long long)exprHits, (long long)plainHits,
                    re.isValid() ? qPrintable(QString::number(regexHits) + QStringLiteral(" hits"))
                                 : "refused by the engine with the terms' edges");
        printMs("search", tExpr);
        printMs("plain \"or\" of the same terms", tPlain);
        if (re.isValid())
            printMs("same pattern as one regex over the names", tRegex);
        std::printf("  %-44s min %6.2fx  median %6.2fx\n", "search / plain \"or\"", ratio.min(), ratio.median());
        std::printf("  %-44s %.0f MB\n", "peak memory of the process", peak);
    }
}

// Each NUL-ended name of the file, read 64 KiB at a time into one reused
// buffer: a fresh process's baseline touches no more memory than a search.
template <class F>
bool forEachName(const char *path, F &&f)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<char> buf(size_t(64 * 1024));
    size_t have = 0;
    for (ssize_t n; (n = ::read(fd, buf.data() + have, buf.size() - have)) > 0;) {
        have += size_t(n);
        const char *p = buf.data(), *end = p + have;
        for (const char *z; (z = static_cast<const char *>(std::memchr(p, 0, size_t(end - p)))) != nullptr;
             p = z + 1)
            f(p, size_t(z - p));
        have = size_t(end - p);
        std::memmove(buf.data(), p, have); // a name cut by the read's end
        if (have == buf.size())
            buf.resize(buf.size() * 2);
    }
    ::close(fd);
    return true;
}

// The child processes of the fresh-process case; each prints its hits and
// the seconds from the start of main to its result (the loading of the
// shared libraries, the same for every child, left out).
int child(int argc, char **argv)
{
    const auto t0 = Clock::now();
    const auto done = [&](int64_t hits) { std::printf("%lld %.9f\n", (long long)hits, seconds(t0, Clock::now())); };
    const std::string mode = argv[1];
    if (mode == "--child-strstr" && argc == 4) {
        // A user's baseline: the names come off the disk and strstr runs.
        int64_t hits = 0;
        if (!forEachName(argv[2], [&](const char *name, size_t) { hits += std::strstr(name, argv[3]) != nullptr; }))
            return 1;
        done(hits);
        return 0;
    }
    if (mode == "--child-regex" && argc == 4) {
        // Each name decoded into one reused buffer and matched as a view:
        // no string made per name.
        const QRegularExpression re = compiled(QString::fromUtf8(argv[3]));
        std::vector<QChar> chars(4096);
        int64_t hits = 0;
        QStringDecoder utf8(QStringDecoder::Utf8);
        const bool read = forEachName(argv[2], [&](const char *name, size_t n) {
            if (chars.size() < n + 1)
                chars.resize(n + 1);
            const QChar *stop = utf8.appendToBuffer(chars.data(), QByteArrayView(name, qsizetype(n)));
            hits += re.match(QStringView(chars.data(), stop - chars.data())).hasMatch();
        });
        if (!read)
            return 1;
        done(hits);
        return 0;
    }
    if (mode == "--child-search" && argc == 4) {
        QCoreApplication app(argc, argv);
        zz::CatalogPath = QString::fromLocal8Bit(argv[2]);
        // Held as a window holds it: viewed while another process has it for
        // changes (another of these children, say).
        zz::CatalogReadOnly = zz::holdCatalogue(zz::CatalogPath) != zz::CatalogueHold::ForChanges;
        zz::search::SearchCriteria c;
        c.text = QString::fromUtf8(argv[3]);
        c.categoryText = QStringLiteral("All");
        zz::search::SearchRun run;
        CountingSink sink;
        // A search that did not end is no count of hits.
        if (run.run(c, sink) != zz::search::SearchRun::Outcome::Completed) {
            std::fprintf(stderr, "the search did not end: %s\n", qPrintable(run.message()));
            return 1;
        }
        done(sink.hits);
        zz::releaseCatalogue();
        zz::CatalogPath.clear();
        return 0;
    }
    return 2;
}

} // namespace

double timeText(const QString &text, bool notesOnly, int64_t &hits)
{
    CountingSink sink;
    zz::search::SearchCriteria c;
    c.text = text;
    c.categoryText = QStringLiteral("All");
    if (notesOnly)
        c.cdNames = c.pathNames = c.fileNames = c.extra = false;
    const double t = zz::bench::timed([&] { zz::search::SearchRun().run(c, sink); });
    hits = sink.hits;
    return t;
}

// One disc of `count` files in one folder, file i noted with noteOf(i).
void writeNotedFiles(const QString &disc, const QString &basePath, int64_t count,
                     const std::function<QString(int64_t)> &noteOf)
{
    classData d;
    CdTransfer cd;
    cd.Name = disc;
    cd.Label = cd.Name;
    cd.BasePath = basePath;
    cd.MediaType = 3;
    cd.TypeExt = 3;
    cd.NumOfFiles = int32_t(count);
    cd.NumOfSubdirs = 1;
    const int32_t cdId = basClasses::recCdAppend(d, cd);
    DirTransfer dt;
    dt.Name = QStringLiteral("notes");
    dt.Path = QStringLiteral("\\");
    basClasses::recDirAppend(d, dt);
    classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
    dir.GetFileAppendStart();
    for (int64_t i = 0; i < count; ++i) {
        FileTransfer ft;
        ft.Name = QStringLiteral("note %1.txt").arg(i);
        ft.Notes = noteOf(i);
        ft.Size = 1234;
        ft.Attr = 32;
        basClasses::recFileAppend(d, ft);
    }
    dir.GetFileAppendFinish();
    d.GetCdCommit(cdId);
}

// A catalogue of `count` files with notes of about 4,000 characters of the
// tree's words, a few holding "report 2021 final draft" and the like.
void writeNotesCatalogue(int64_t count)
{
    zz::bench::TreeNames words(73);
    writeNotedFiles(QStringLiteral("Notes disc"), QStringLiteral("/media/notes"), count, [&](int64_t i) {
        QString notes;
        while (notes.size() < 4000)
            notes += words.name(QString(), QStringLiteral(". "));
        if (i % 50 == 3)
            notes.insert(2000, QStringLiteral(" report 2021 final draft "));
        if (i % 50 == 9)
            notes.insert(1000, QStringLiteral(" report final 2021 draft "));
        return notes;
    });
}

// "and" against its operands one by one, and beside text against alone.
void benchAnd(int rounds, bool tiny)
{
    const auto operandsOf = [](const QString &text) {
        QStringList out = text.split(QStringLiteral(" and "));
        for (QString &o : out)
            o = u'(' + o + u')'; // one term alone, as an expression
        return out;
    };
    const QString fifty = [] {
        QStringList ops = {QStringLiteral("photo"), QStringLiteral("2021")};
        for (char a = 'a'; ops.size() < 50; ++a)
            for (char b = 'a'; b <= 'z' && ops.size() < 50; ++b)
                ops << QString::fromLatin1(std::string{'q', a, b});
        return ops.join(QStringLiteral(" and "));
    }();
    std::printf("\"and\" over the same names (%d rounds):\n", rounds);
    for (const QString &text : {QStringLiteral("photo and 2021"), QStringLiteral("photo and 2021 and final"),
                                QStringLiteral("photo and 2021 and final and draft")}) {
        zz::bench::Samples ratio, tAnd;
        int64_t hits = 0, unused = 0;
        for (int r = 0; r < rounds; ++r) {
            const double both = timeText(text, false, hits);
            double each = 0;
            for (const QString &o : operandsOf(text))
                each += timeText(o, false, unused);
            tAnd.add(both);
            ratio.add(both / each);
        }
        std::printf(" %s: %lld hits\n", qPrintable(text), (long long)hits);
        zz::bench::printMs("the \"and\"", tAnd);
        zz::bench::printRatio("\"and\" / its operands one by one", ratio, 1.0);
    }
    const auto beside = [&](const char *what, const QString &text, const QString &alone, bool notes) {
        zz::bench::Samples ratio, tBeside;
        int64_t hits = 0, aloneHits = 0;
        for (int r = 0; r < rounds; ++r) {
            const double b = timeText(text, notes, hits);
            const double a = timeText(alone, notes, aloneHits);
            tBeside.add(b);
            ratio.add(b / a);
        }
        std::printf(" %s: %lld hits (the \"and\" alone %lld)\n", what, (long long)hits, (long long)aloneHits);
        zz::bench::printMs("beside text", tBeside);
        zz::bench::printRatio("beside text / the \"and\" alone", ratio, 2.0);
    };
    beside("photo (2021 and final) draft", QStringLiteral("photo (2021 and final) draft"),
           QStringLiteral("2021 and final"), false);
    beside("(50 operands) *", u'(' + fifty + QStringLiteral(") *"), fifty, false);
    // Long notes, in a catalogue of their own.
    const QString names = zz::CatalogPath;
    QTemporaryDir tmp;
    zz::CatalogPath = tmp.filePath(QStringLiteral("notes.cd"));
    writeNotesCatalogue(tiny ? 200 : 10000);
    beside("report (2021 and final) draft, notes of 4,000 characters", QStringLiteral("report (2021 and final) draft"),
           QStringLiteral("2021 and final"), true);
    zz::CatalogPath = names;
}

// A catalogue of one file per notes text.
void writeNotesFiles(const std::vector<QString> &notes)
{
    writeNotedFiles(QStringLiteral("Characters disc"), QStringLiteral("/media/characters"), int64_t(notes.size()),
                    [&](int64_t i) { return notes[size_t(i)]; });
}

// A character's edges read over long fields, each search beside its floor:
// the same search over as many ASCII characters, in a catalogue of its own.
//  - one note of 75,000 flags, searched for a text that lies across every
//    pair (each place found and passed over), beside a note of as many CR
//    LF searched for LF CR (which splits every pair in the same way);
//  - "*日本*" over 10,000 notes of 4,000 characters of words of other
//    scripts, holding it inside two words (one where a mark follows, so
//    not whole), beside "*jp*" over the same notes with every letter an
//    ASCII one.
void benchCharacters(int rounds, bool tiny)
{
    const QString before = zz::CatalogPath;
    const auto line = [&](const char *what, const std::vector<QString> &notes, const QString &text,
                          const std::vector<QString> &floorNotes, const QString &floorText, double goal) {
        QTemporaryDir tmp;
        const QString catalogue = tmp.filePath(QStringLiteral("characters.cd"));
        const QString floorCatalogue = tmp.filePath(QStringLiteral("ascii.cd"));
        zz::CatalogPath = catalogue;
        writeNotesFiles(notes);
        zz::CatalogPath = floorCatalogue;
        writeNotesFiles(floorNotes);
        const auto timeIn = [](const QString &path, const QString &t, int64_t &hits) {
            zz::CatalogPath = path;
            return timeText(t, true, hits);
        };
        zz::bench::Samples tSearch, tFloor, ratio;
        int64_t hits = 0, floorHits = 0;
        for (int r = 0; r < rounds; ++r) {
            double now = 0, floorNow = 0;
            zz::bench::inTurn(r, {[&] { now = timeIn(catalogue, text, hits); },
                                  [&] { floorNow = timeIn(floorCatalogue, floorText, floorHits); }});
            tSearch.add(now);
            tFloor.add(floorNow);
            ratio.add(now / floorNow);
        }
        std::printf(" %s: %lld hits (the floor %lld)\n", what, (long long)hits, (long long)floorHits);
        zz::bench::printMs("search", tSearch);
        zz::bench::printMs("the same search over ASCII", tFloor);
        zz::bench::printRatio("search / the same over ASCII", ratio, goal);
    };
    std::printf("a character's edges over long fields (%d rounds):\n", rounds);
    const int flags = tiny ? 7500 : 75000;
    line("a note of 75,000 flags, plain \"🇸🇺\"", {QStringLiteral("🇺🇸").repeated(flags)}, QStringLiteral("🇸🇺"),
         {QStringLiteral("\r\n").repeated(2 * flags)}, QStringLiteral("\n\r"), 4.0);
    static const char *const words[] = {"Живопись", "Ελληνικά", "ภาษาไทย", "हिन्दी", "Москва", "한국어", "Straße",
                                        "বাংলা", "Ἀθῆναι", "ქართული"};
    zz::bench::TreeNames random(79);
    std::vector<QString> other, ascii;
    const int count = tiny ? 200 : 10000;
    for (int i = 0; i < count; ++i) {
        QString note;
        while (note.size() < 4000) {
            if (!note.isEmpty())
                note += u' ';
            note += QString::fromUtf8(words[random.next(std::size(words))]);
        }
        // Inside a Devanagari word before its vowel sign, and inside a
        // Cyrillic word near the end.
        note += QStringLiteral(" हि日本न्दी Мос日本ква");
        QString plain = note;
        for (QChar &c : plain)
            if (c != u' ')
                c = QChar(u'a' + c.unicode() % 9);
        for (qsizetype at = note.indexOf(QStringLiteral("日本")); at >= 0; at = note.indexOf(QStringLiteral("日本"), at + 1))
            plain.replace(at, 2, QStringLiteral("jp"));
        other.push_back(note);
        ascii.push_back(plain);
    }
    line("\"*日本*\", 10,000 notes of 4,000 characters of other scripts", other, QStringLiteral("*日本*"), ascii,
         QStringLiteral("*jp*"), 2.0);
    zz::CatalogPath = before;
}

// Terms of "?" alone ("?", ten and two hundred of them) over the names and
// over 10,000 notes of 4,000 characters in Thai (words run together, a
// blank between phrases), each beside the same text's pattern given to the
// search as a regular expression of its own ("@@"): the same walk, the same
// fields read and decoded, the same hits made into rows, only the test of a
// field differs. The same pattern as one regex over the fields in memory is
// printed too: it reads and builds nothing, so it is the floor of the test
// alone, not the search's.
void benchQuestionMarks(int rounds, bool tiny, const std::vector<QString> &names)
{
    static const char *const words[] = {"ภาษาไทย", "ทำงาน", "น้ำ", "ประเทศ", "กรุงเทพมหานคร", "สวัสดี", "ความรัก",
                                        "โรงเรียน", "มหาวิทยาลัย", "คอมพิวเตอร์", "ข้อมูล", "เพลง", "หนังสือ",
                                        "อาหาร", "ที่", "และ", "ของ", "ใน", "เป็น", "จะ", "ได้", "มี", "ไม่", "การ"};
    zz::bench::TreeNames random(91);
    std::vector<QString> notes;
    for (int i = 0, count = tiny ? 200 : 10000; i < count; ++i) {
        QString note;
        while (note.size() < 4000) {
            if (!note.isEmpty())
                note += u' ';
            for (int k = 0, phrase = 2 + int(random.next(6)); k < phrase; ++k)
                note += QString::fromUtf8(words[random.next(std::size(words))]);
        }
        notes.push_back(note);
    }
    const QString before = zz::CatalogPath;
    QTemporaryDir tmp;
    const QString thai = tmp.filePath(QStringLiteral("thai.cd"));
    zz::CatalogPath = thai;
    writeNotedFiles(QStringLiteral("Thai disc"), QStringLiteral("/media/thai"), int64_t(notes.size()),
                    [&](int64_t i) { return notes[size_t(i)]; });
    const auto line = [&](const char *what, const QString &text, const QString &catalogue,
                          const std::vector<QString> &fields, bool notesOnly) {
        const QRegularExpression re = compiled(text);
        const QString raw = QStringLiteral("@@") + re.pattern();
        zz::bench::Samples tSearch, tRaw, tRegex, ratio, share;
        int64_t hits = 0, rawHits = 0, regexHits = 0;
        for (int r = 0; r < rounds; ++r) {
            double now = 0, rawNow = 0, regexNow = 0;
            const auto search = [&] {
                zz::CatalogPath = catalogue;
                now = timeText(text, notesOnly, hits);
            };
            const auto asPattern = [&] {
                zz::CatalogPath = catalogue;
                rawNow = timeText(raw, notesOnly, rawHits);
            };
            const auto regex = [&] { regexNow = zz::bench::timed([&] { regexHits = regexCount(fields, re); }); };
            zz::bench::inTurn(r, {search, asPattern, regex});
            tSearch.add(now);
            tRaw.add(rawNow);
            tRegex.add(regexNow);
            ratio.add(now / rawNow);
            share.add(now / regexNow);
        }
        std::printf(" %s: %lld hits (as a regular expression %lld, regex in memory %lld)\n", what, (long long)hits,
                    (long long)rawHits, (long long)regexHits);
        zz::bench::printMs("search", tSearch);
        zz::bench::printMs("the same search of its regular expression", tRaw);
        zz::bench::printMs("same pattern as one regex over the fields", tRegex);
        zz::bench::printRatio("search / its regular expression", ratio, 2.0);
        zz::bench::printShare("(search / regex in memory)", share);
    };
    std::printf("terms of \"?\" alone (%d rounds):\n", rounds);
    for (const int count : {1, 10, 200}) {
        const QString text = QStringLiteral("?").repeated(count);
        const std::string names_ = std::to_string(count) + " x \"?\" over the names";
        const std::string notes_ = std::to_string(count) + " x \"?\" over Thai notes of 4,000 characters";
        line(names_.c_str(), text, before, names, false);
        line(notes_.c_str(), text, thai, notes, true);
    }
    zz::CatalogPath = before;
}

int main(int argc, char **argv)
{
    if (argc > 1)
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int64_t wanted = zz::bench::benchFiles(tiny, 2000, 1000000);
    // At least every name: a small count by hand must not divide by zero.
    const int64_t hitEvery = std::max<int64_t>(1, wanted / (tiny ? 20 : 10000));

    // Every hitEvery-th name holds "hitrow"; ten names hold "needle".
    std::vector<QString> names;
    names.reserve(size_t(wanted));
    QTemporaryDir tmp;
    const QString tree = tmp.filePath(QStringLiteral("tree"));
    const int64_t total = zz::bench::writeTree(tree, wanted, [&](int64_t i, QString &n) {
        const int dot = n.lastIndexOf(QLatin1Char('.'));
        const int at = dot > 0 ? dot : int(n.size());
        if (i % hitEvery == 7)
            n.insert(at, QStringLiteral(" hitrow"));
        if (i % std::max<int64_t>(1, wanted / 10) == 3)
            n.insert(at, QStringLiteral(" needle"));
        // Thirteen words of "a" and "b" in a row, for groups side by side.
        if (i % std::max<int64_t>(1, wanted / 20) == 5)
            n.insert(at, QStringLiteral(" a b a b a b a b a b a b a"));
        names.push_back(n);
    });
    zz::CatalogPath = tmp.filePath(QStringLiteral("bench.cd"));
    if (zz::bench::scanTree(tree) <= 0) {
        std::printf("the scan of the generated tree failed\n");
        return 1;
    }

    // The names in one buffer, NUL after each, as strstr wants them; also
    // in a file for the fresh-process baseline.
    std::string buffer;
    for (const QString &n : names)
        buffer += n.toUtf8().toStdString() + '\0';
    const QString namesPath = tmp.filePath(QStringLiteral("names.bin"));
    {
        QFile f(namesPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
            return 1;
    }
    const QString expression = QStringLiteral("needle and *.zip or *café 12.pdf");
    const QRegularExpression re = compiled(expression);
    const std::string cat = QFile::encodeName(zz::CatalogPath).toStdString();
    const std::string nameFile = QFile::encodeName(namesPath).toStdString();
    const std::string exprText = expression.toUtf8().toStdString();

    const int rounds = zz::bench::rounds(tiny, 5);
    zz::bench::Samples tStrstr, tWalk, tPlain, tRegex, tExpr, tFill, tHits, tFirstPlain, tFirstStrstr, tFirstExpr,
        tFirstRegex, tAll, tAllNotes;
    zz::bench::Samples rPlain, rWalk, rExpr, rHits, rFirstPlain, rFirstExpr;
    int64_t walked = 0;
    int64_t strstrHits = 0, plainHits = 0, regexHits = 0, exprHits = 0, modelRows = 0, allHits = 0, allNotesHits = 0;
    bool childrenAgree = true;
    // A fresh process's time from main to result (its whole life in
    // `whole`), its printed hits checked against `expect`.
    zz::bench::Samples wholeSearch, wholeStrstr;
    const auto fresh = [&](std::vector<std::string> args, int64_t expect, zz::bench::Samples *whole = nullptr) {
        std::string out;
        const double t = zz::bench::timeFreshProcess(args, &out);
        long long hits = -1;
        double inside = -1;
        childrenAgree = childrenAgree && t > 0 && std::sscanf(out.c_str(), "%lld %lf", &hits, &inside) == 2
            && hits == expect;
        if (whole)
            whole->add(t);
        return inside;
    };
    for (int r = 0; r < rounds; ++r) {
        // The fresh processes first in odd rounds, last in even ones.
        double firstPlain = 0, firstStrstr = 0, firstExpr = 0, firstRegex = 0;
        const auto freshOnes = [&] {
            firstStrstr = fresh({ "--child-strstr", nameFile, "needle" }, strstrHits, &wholeStrstr);
            firstPlain = fresh({ "--child-search", cat, "needle" }, strstrHits, &wholeSearch);
            firstExpr = fresh({ "--child-search", cat, exprText }, regexHits);
            firstRegex = fresh({ "--child-regex", nameFile, exprText }, regexHits);
        };
        if (r % 2 == 1)
            freshOnes();

        double strstrNow = zz::bench::timed([&] { strstrHits = strstrCount(buffer, "needle"); });
        const double walkNow = timeWalk(walked);

        CountingSink plain;
        const double plainNow = timeRun(QStringLiteral("needle"), plain);
        plainHits = plain.hits;

        const double regexNow = zz::bench::timed([&] { regexHits = regexCount(names, re); });

        CountingSink expr;
        const double exprNow = timeRun(expression, expr);
        exprHits = expr.hits;

        // Filling a model with as many rows as the hit search lists, alone.
        std::vector<zz::search::SearchHit> prepared;
        for (int64_t i = 7; i < total; i += hitEvery) {
            zz::search::SearchHit h;
            h.rowText = names[size_t(i)];
            h.cdName = QStringLiteral("Benchmark disc");
            h.path = QStringLiteral("Data\\Set 1\\Folder 12");
            h.date = 44000.25;
            h.hasDate = true;
            h.size = double(1000 + i);
            h.attr = 32;
            prepared.push_back(std::move(h));
        }
        double fillNow = 0;
        {
            zz::search::SearchResultsModel model;
            ModelSink fill(model);
            fillNow = zz::bench::timed([&] {
                for (zz::search::SearchHit &h : prepared)
                    fill.hit(std::move(h));
                fill.flush();
            });
        }
        zz::search::SearchResultsModel model;
        ModelSink hits(model);
        const double hitsNow = zz::bench::timed([&] {
            timeRun(QStringLiteral("hitrow"), hits);
            hits.flush();
        });
        modelRows = model.rowCount();

        CountingSink all;
        tAll.add(timeRun(QStringLiteral("*"), all));
        allHits = all.hits;
        CountingSink allNotes;
        zz::search::SearchCriteria notesOnly;
        notesOnly.text = QStringLiteral("*");
        notesOnly.categoryText = QStringLiteral("All");
        notesOnly.cdNames = notesOnly.pathNames = notesOnly.fileNames = notesOnly.extra = false;
        tAllNotes.add(zz::bench::timed([&] { zz::search::SearchRun().run(notesOnly, allNotes); }));
        allNotesHits = allNotes.hits;
        if (r % 2 == 0)
            freshOnes();

        tStrstr.add(strstrNow);
        tWalk.add(walkNow);
        tPlain.add(plainNow);
        tRegex.add(regexNow);
        tExpr.add(exprNow);
        tFill.add(fillNow);
        tHits.add(hitsNow);
        tFirstPlain.add(firstPlain);
        tFirstStrstr.add(firstStrstr);
        tFirstExpr.add(firstExpr);
        tFirstRegex.add(firstRegex);
        rPlain.add(plainNow / strstrNow);
        rWalk.add(walkNow / strstrNow);
        rExpr.add(exprNow / regexNow);
        rHits.add(hitsNow / (3 * strstrNow + fillNow));
        rFirstPlain.add(firstPlain / firstStrstr);
        rFirstExpr.add(firstExpr / firstRegex);
    }

    using zz::bench::printMs;
    std::printf("files %lld (about 10 a folder), %d interleaved rounds\n", (long long)total, rounds);
    std::printf("hits: plain %lld, strstr %lld; expression %lld, regex %lld; %lld rows in the model\n",
        (long long)plainHits, (long long)strstrHits, (long long)exprHits, (long long)regexHits, (long long)modelRows);
    printMs("strstr over the names in one buffer", tStrstr);
    printMs("plain search", tPlain);
    printMs("the store's walk alone, reading every name", tWalk);
    printMs("same regex over the names in memory", tRegex);
    printMs("expression search", tExpr);
    printMs("filling the model alone", tFill);
    printMs("hit search into the model", tHits);
    std::printf("\"*\": %lld hits on every field, %lld on the notes alone\n", (long long)allHits,
                (long long)allNotesHits);
    printMs("\"*\" on every field", tAll);
    printMs("\"*\" on the notes alone", tAllNotes);
    printMs("fresh process, whole life: strstr", wholeStrstr);
    printMs("fresh process, whole life: plain search", wholeSearch);
    std::printf("  (below: a fresh process from main to result)\n");
    printMs("fresh process: read the names + strstr", tFirstStrstr);
    printMs("fresh process: open + first plain search", tFirstPlain);
    printMs("fresh process: read the names + regex", tFirstRegex);
    printMs("fresh process: open + first expression search", tFirstExpr);
    zz::bench::printRatio("plain search / strstr", rPlain, 1.5);
    zz::bench::printShare("(the store's walk alone / strstr)", rWalk);
    zz::bench::printRatio("expression search / regex over names", rExpr, 1.5);
    zz::bench::printRatio("first plain search, fresh process", rFirstPlain, 1.5);
    zz::bench::printRatio("first expression search, fresh process", rFirstExpr, 1.5);
    zz::bench::printRatio("hits into the model / (3 x strstr + fill)", rHits, 1);
    benchLongOr(rounds);
    benchSideBySide(rounds, names);
    benchAnd(rounds, tiny);
    benchCorpus(rounds);
    benchCharacters(rounds, tiny);
    benchQuestionMarks(rounds, tiny, names);
    zz::bench::printLoad();
    zz::CatalogPath.clear();
    if (!childrenAgree)
        std::printf("a fresh process failed or found other hits\n");
    return plainHits == strstrHits && exprHits == regexHits && childrenAgree ? 0 : 1;
}
