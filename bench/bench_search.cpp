// links: zz_search zz_store
// Search over a catalogue of many files, each against a baseline measured in
// the same run:
//  - a plain-text search with few hits, against strstr over the same names
//    laid out in one buffer;
//  - an expression search, against the same compiled QRegularExpression run
//    over the names in memory;
//  - a search with 10,000 hits filling the result model, against the plain
//    bound plus filling the model with as many rows alone;
//  - every text of the search fuzz corpus (and the long "and" chains and
//    bracket texts each stands for) on its names: the slowest name, per
//    name, and the slowest per seed.
// Each figure is the best of the rounds; the ratios are also formed round by
// round (min and median), as the machines are shared. ZZ_BENCH_ROUNDS sets
// the number of rounds.

#include "BenchSupport.h"
#include "SearchFuzz.h"
#include "search/SearchResultsModel.h"
#include "search/SearchRun.h"
#include "search/basRegExp.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Every hitEvery-th name holds "hitrow"; ten names hold "needle".
QString nameOf(int i, int total, int hitEvery)
{
    static const char *const stems[] = {"IMG_", "Track ", "report-2021-", "Résumé ", "holiday photo ",
                                        "setup_", "Straße ", "invoice #", "日本 ", "backup.part"};
    static const char *const exts[] = {".JPG", ".mp3", ".docx", ".pdf", ".jpeg", ".exe", ".txt", ".xlsx", ".zip", ""};
    QString n = QString::fromUtf8(stems[i % 10]) + QString::number(int64_t(i) * 7919 % 100000);
    if (i % hitEvery == 7)
        n += QStringLiteral(" hitrow");
    if (i % (total / 10) == 3)
        n += QStringLiteral(" needle");
    return n + QString::fromLatin1(exts[(i / 10) % 10]);
}

void buildCatalogue(const std::vector<QString> &names, int dirs, int filesPerDir)
{
    classData data;
    CdTransfer cd;
    cd.Name = QStringLiteral("Benchmark disc");
    cd.BasePath = QStringLiteral("/media/cdrom");
    cd.NumOfFiles = dirs * filesPerDir;
    const int32_t cdId = basClasses::recCdAppend(data, cd);
    int k = 0;
    for (int d = 0; d < dirs; ++d) {
        DirTransfer dt;
        dt.Name = QStringLiteral("Folder %1").arg(d);
        dt.Path = QStringLiteral("Data\\Set %1").arg(d / 10);
        dt.Date = 45000.5 + d;
        basClasses::recDirAppend(data, dt);
        classDir &dir = data.GetCdGoto(0).GetDirGoto(0);
        dir.GetFileAppendStart();
        for (int f = 0; f < filesPerDir; ++f, ++k) {
            FileTransfer ft;
            ft.Name = names[size_t(k)];
            ft.Size = 1000.0 + k * 13;
            ft.Date = 44000.25 + k * 1e-3;
            ft.Attr = 32;
            basClasses::recFileAppend(data, ft);
        }
        dir.GetFileAppendFinish();
    }
    data.GetCdCommit(cdId);
}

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
        const zz::search::ExpressionMatcher engine(basRegExp::SplitExpression(c.text), pattern, c.caseSensitive);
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int dirs = tiny ? 20 : 1000;
    const int filesPerDir = tiny ? 100 : 1000;
    const int total = dirs * filesPerDir;
    const int hitEvery = total / (tiny ? 20 : 10000);
    std::vector<QString> names;
    names.reserve(size_t(total));
    for (int i = 0; i < total; ++i)
        names.push_back(nameOf(i, total, hitEvery));

    QTemporaryDir tmp;
    zz::CatalogPath = tmp.filePath(QStringLiteral("bench.cd"));
    buildCatalogue(names, dirs, filesPerDir);

    // The names in one buffer, NUL after each, as strstr wants them.
    std::string buffer;
    for (const QString &n : names)
        buffer += n.toUtf8().toStdString() + '\0';
    const QString expression = QStringLiteral("needle and *.zip or *photo 77*");
    const QRegularExpression re(basRegExp::ConvertToRegExp(expression), QRegularExpression::CaseInsensitiveOption);

    const int rounds = zz::bench::rounds(tiny, 3);
    zz::bench::Samples rPlain, rExpr, rHits;
    double tWalk = 1e9;
    int64_t walked = 0;
    double tStrstr = 1e9, tPlain = 1e9, tRegex = 1e9, tExpr = 1e9, tFill = 1e9, tHits = 1e9;
    int64_t strstrHits = 0, plainHits = 0, regexHits = 0, exprHits = 0, modelRows = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        strstrHits = 0;
        for (const char *p = buffer.data(), *end = p + buffer.size(); p < end; p += std::strlen(p) + 1)
            strstrHits += std::strstr(p, "needle") != nullptr;
        const double strstrNow = seconds(t0, Clock::now());
        tStrstr = std::min(tStrstr, strstrNow);

        tWalk = std::min(tWalk, timeWalk(walked));

        CountingSink plain;
        const double plainNow = timeRun(QStringLiteral("needle"), plain);
        tPlain = std::min(tPlain, plainNow);
        plainHits = plain.hits;

        t0 = Clock::now();
        regexHits = 0;
        for (const QString &n : names)
            regexHits += re.match(n).hasMatch();
        const double regexNow = seconds(t0, Clock::now());
        tRegex = std::min(tRegex, regexNow);

        CountingSink expr;
        const double exprNow = timeRun(expression, expr);
        tExpr = std::min(tExpr, exprNow);
        exprHits = expr.hits;

        // Filling a model with as many rows as the hit search lists, alone.
        std::vector<zz::search::SearchHit> prepared;
        for (int i = 7; i < total; i += hitEvery) {
            zz::search::SearchHit h;
            h.rowText = names[size_t(i)];
            h.cdName = QStringLiteral("Benchmark disc");
            h.path = QStringLiteral("Data\\Set 1\\Folder 12");
            h.date = 44000.25;
            h.hasDate = true;
            h.size = 1000 + i;
            h.attr = 32;
            prepared.push_back(std::move(h));
        }
        double fillNow = 0;
        {
            zz::search::SearchResultsModel model;
            t0 = Clock::now();
            ModelSink fill(model);
            for (zz::search::SearchHit &h : prepared)
                fill.hit(std::move(h));
            fill.flush();
            fillNow = seconds(t0, Clock::now());
            tFill = std::min(tFill, fillNow);
        }
        zz::search::SearchResultsModel model;
        ModelSink hits(model);
        t0 = Clock::now();
        timeRun(QStringLiteral("hitrow"), hits);
        hits.flush();
        const double hitsNow = seconds(t0, Clock::now());
        tHits = std::min(tHits, hitsNow);
        modelRows = model.rowCount();
        rPlain.add(plainNow / strstrNow);
        rExpr.add(exprNow / regexNow);
        rHits.add(hitsNow / (3 * strstrNow + fillNow));
    }

    std::printf("files %d, best of %d\n", total, rounds);
    std::printf("plain search %.3f s (%lld hits), strstr %.3f s (%lld), ratio %.2f (goal <= 3)\n", tPlain,
                (long long)plainHits, tStrstr, (long long)strstrHits, tPlain / tStrstr);
    std::printf("  (the store's walk alone, reading every name: %.3f s, %.2f x strstr)\n", tWalk, tWalk / tStrstr);
    std::printf("expression search %.3f s (%lld hits), same regex over names %.3f s (%lld), ratio %.2f (goal <= 3)\n",
                tExpr, (long long)exprHits, tRegex, (long long)regexHits, tExpr / tRegex);
    std::printf("%lld hits into the result model %.3f s, bound 3 x strstr + filling alone %.3f s = %.3f s, "
                "ratio %.2f (goal <= 1)\n",
                (long long)modelRows, tHits, tFill, 3 * tStrstr + tFill, tHits / (3 * tStrstr + tFill));
    std::printf("round by round, %d rounds:\n", rounds);
    zz::bench::printRatio("plain search / strstr", rPlain, 3);
    zz::bench::printRatio("expression search / regex over names", rExpr, 3);
    zz::bench::printRatio("hits into the model / (3 x strstr + fill)", rHits, 1);
    benchCorpus(rounds);
    zz::bench::printLoad();
    zz::CatalogPath.clear();
    return plainHits == strstrHits && exprHits == regexHits ? 0 : 1;
}
