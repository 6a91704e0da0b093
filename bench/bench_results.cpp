// links: zz_search zz_store
// Sorting the search window's result list, as a click on a header sorts it,
// over lists of 2,000, 20,000 and 193,000 rows of real shape (about 10 files
// a folder, folders three levels deep, one medium), in interleaved rounds
// (min and median; ZZ_BENCH_ROUNDS):
//  - the first sort by Path, the column whose shown text is built from the
//    medium's place and the stored path, per row: the goal is that the time
//    per row grows no faster than log n from the smallest list to the
//    largest (n log n in all);
//  - a second click on the same header (the order reversed), against
//    std::stable_sort of the same keys as plain texts: the keys are made once
//    and kept;
//  - sorting by FileName, then by Path again: a column sorted before costs
//    what the second click costs;
//  - the memory a second sort takes beyond what the list holds (the peak
//    resident size during it less the size before it): the rows stay where
//    they are, only their places in the list move.

#include "BenchSupport.h"
#include "search/SearchResultsModel.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using zz::search::ResultColumn;
using zz::search::SearchResultsModel;

// The rows of a search that listed n files of one medium: names of every
// kind and letter case, in folders three levels deep, about 10 a folder,
// arriving in the walk's order (not sorted by path).
std::vector<zz::search::ResultRow> rowsOf(int n)
{
    static const char *const words[] = {"Photos", "music", "Archive", "projects", "Backup", "docs", "Été", "日本語",
                                        "Work",   "misc",  "Video",   "old"};
    std::vector<zz::search::ResultRow> rows;
    rows.reserve(size_t(n));
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int i = 0; i < n; ++i) {
        const int folder = i / 10;
        zz::search::SearchHit h;
        h.rowText = QStringLiteral("%1 %2.%3").arg(QString::fromUtf8(words[next() % 12])).arg(next()).arg(
            i % 3 ? QStringLiteral("jpg") : QStringLiteral("TXT"));
        h.cdName = QStringLiteral("Backup disc");
        h.path = QStringLiteral("%1 %2\\%3 %4\\%5 %6")
                     .arg(QString::fromUtf8(words[folder % 12]))
                     .arg(folder / 1000)
                     .arg(QString::fromUtf8(words[(folder / 7) % 12]))
                     .arg(folder / 100 % 10)
                     .arg(QString::fromUtf8(words[(folder * 5) % 12]))
                     .arg(folder);
        h.place = zz::MediumPlace(QStringLiteral("/media/ann/Backup/"), QString());
        h.date = 44000.25 + i % 5000;
        h.hasDate = true;
        h.size = double(1000 + next());
        h.attr = 32;
        h.catId = 1;
        h.cdId = 1;
        h.dirId = folder + 1;
        h.fileId = i + 1;
        rows.push_back(SearchResultsModel::makeRow(std::move(h)));
    }
    // The walk's order is not the sorted order of the paths.
    std::vector<zz::search::ResultRow> shuffled;
    shuffled.reserve(rows.size());
    for (size_t step = 0; step < 7; ++step)
        for (size_t i = step; i < rows.size(); i += 7)
            shuffled.push_back(std::move(rows[i]));
    return shuffled;
}

// Whether the list reads in order: each row's shown text not after the
// next one's, letter case ignored.
bool inOrder(const SearchResultsModel &m, int column, bool ascending)
{
    for (int r = 0; r + 1 < m.rowCount(); ++r) {
        const QString a = m.data(m.index(r, column), Qt::DisplayRole).toString();
        const QString b = m.data(m.index(r + 1, column), Qt::DisplayRole).toString();
        const int cmp = a.compare(b, Qt::CaseInsensitive);
        if (ascending ? cmp > 0 : cmp < 0)
            return false;
    }
    return true;
}

struct Size
{
    int rows;
    zz::bench::Samples first, second, again, baseline, perRowFirst, ratioSecond;
    double extraMb = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    std::vector<Size> sizes;
    for (int n : tiny ? std::vector<int>{200, 2000} : std::vector<int>{2000, 20000, 193000})
        sizes.push_back({n});
    const int rounds = zz::bench::rounds(tiny, 5);
    bool ordered = true;
    for (int r = 0; r < rounds; ++r)
        for (Size &s : sizes) {
            SearchResultsModel model;
            model.appendRows(rowsOf(s.rows));
            const double first = zz::bench::timed([&] { model.sortRows(zz::search::ColPath, Qt::AscendingOrder); });
            ordered = ordered && inOrder(model, zz::search::ColPath, true);
            const long before = zz::bench::statusKb("VmRSS");
            zz::bench::resetPeakMemory();
            const double second =
                zz::bench::timed([&] { model.sortRows(zz::search::ColPath, Qt::DescendingOrder); });
            const double extra = (zz::bench::statusKb("VmHWM") - before) / 1024.0;
            ordered = ordered && inOrder(model, zz::search::ColPath, false);
            model.sortRows(zz::search::ColFileName, Qt::AscendingOrder);
            const double again = zz::bench::timed([&] { model.sortRows(zz::search::ColPath, Qt::AscendingOrder); });
            // The floor of any sort of these rows: their keys, made already,
            // sorted as plain texts.
            std::vector<QString> keys;
            for (int i = 0; i < model.rowCount(); ++i)
                keys.push_back(model.data(model.index(i, zz::search::ColPath), Qt::DisplayRole).toString().toLower());
            std::reverse(keys.begin(), keys.end());
            const double baseline = zz::bench::timed([&] {
                std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a < b; });
            });
            s.first.add(first);
            s.second.add(second);
            s.again.add(again);
            s.baseline.add(baseline);
            s.perRowFirst.add(first / s.rows);
            s.ratioSecond.add(second / baseline);
            s.extraMb = std::max(s.extraMb, extra);
        }
    std::printf("sorting the result list by Path, %d interleaved rounds\n", rounds);
    for (const Size &s : sizes) {
        std::printf("%d rows:\n", s.rows);
        zz::bench::printMs("first sort by Path", s.first);
        std::printf("  %-44s min %8.2f us  median %8.2f us\n", "  per row", s.perRowFirst.min() * 1e6,
                    s.perRowFirst.median() * 1e6);
        zz::bench::printMs("second click (order reversed)", s.second);
        zz::bench::printMs("by Path again after FileName", s.again);
        zz::bench::printMs("std::stable_sort of the keys as texts", s.baseline);
        zz::bench::printRatio("second click / stable_sort of the keys", s.ratioSecond, 1.5);
        std::printf("  %-44s %8.1f MB\n", "memory a second click takes", s.extraMb);
    }
    // Per row, the largest list against the smallest, beside log n's growth.
    const Size &small = sizes.front(), &large = sizes.back();
    zz::bench::Samples growth;
    growth.add((large.perRowFirst.median() / small.perRowFirst.median())
               / (std::log(double(large.rows)) / std::log(double(small.rows))));
    zz::bench::printRatio("per-row growth beyond log n (first sort)", growth, 1.5);
    if (!ordered)
        std::printf("a sorted list did not read in order\n");
    zz::bench::printLoad();
    return ordered ? 0 : 1;
}
