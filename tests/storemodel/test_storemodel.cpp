// The store against a model of what a catalogue holds: seeded random
// sequences of the program's changes, a cache of a few pages, every crash
// state of the transactions that record them and a failing call in others
// (StoreModel.h). A failure prints its seed and the shortest sequence that
// still fails, to be kept below as a case once mended.

#include "StoreModel.h"

#include "support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace zz::storemodel;

namespace {

// The cache from two pages up, with and without its read-ahead.
Settings settingsFor(uint64_t seed)
{
    Settings s;
    s.resident = 2 + seed % 5;
    s.readAhead = seed % 2 == 1;
    return s;
}

// Runs the seed's sequence; on a failure, the seed, the shortest sequence
// that still fails and its failure.
void runSeed(uint64_t seed, int transactions, const Settings &s, Result *total = nullptr)
{
    QTemporaryDir dir;
    const Sequence seq = generate(seed, transactions, s);
    const Result r = run(seq, s, dir.path());
    if (total) {
        total->transactions += r.transactions;
        total->crashStates += r.crashStates;
        total->faults += r.faults;
    }
    if (r.ok)
        return;
    Result last = r;
    const Sequence shortest = shrink(seq, s, dir.path(), last);
    ADD_FAILURE() << "seed " << seed << " (pages " << s.resident << ", read-ahead " << s.readAhead << "): "
                  << r.failure.toStdString() << "\nshortest sequence that fails (" << last.failure.toStdString()
                  << "):\n"
                  << describe(shortest).toStdString();
}

} // namespace

TEST(StoreModel, FixedSeedsMatchTheModel)
{
    std::vector<uint64_t> seeds{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // ZZ_MODEL_SEEDS="6 9": those instead, to see one again (ZZ_MODEL_TRACE
    // set: a line for every failing call judged, scan stopped, whole-file
    // operation recorded).
    if (qEnvironmentVariableIsSet("ZZ_MODEL_SEEDS")) {
        seeds.clear();
        for (const QString &s : qEnvironmentVariable("ZZ_MODEL_SEEDS").split(u' ', Qt::SkipEmptyParts))
            seeds.push_back(s.toULongLong());
    }
    Result total;
    for (uint64_t seed : seeds) {
        SCOPED_TRACE(seed);
        runSeed(seed, 32, settingsFor(seed), &total);
        if (HasFailure())
            return;
    }
    std::printf("%d transactions, %lld crash states, %d failing calls judged\n", total.transactions,
                static_cast<long long>(total.crashStates), total.faults);
    // The crash states and the faults were met, not skipped.
    EXPECT_GT(total.crashStates, 0);
    EXPECT_GT(total.faults, 0);
}

// Sequences that once failed, shrunk, each with the cache it failed with.
TEST(StoreModel, KeptCasesMatchTheModel)
{
    struct Case
    {
        const char *what;
        size_t resident;
        bool readAhead;
        const char *sequence;
    };
    const Case cases[] = {
        // A walk's release gave back a page edited again after it was
        // written: the later delete's unlink was lost (3 media counted, 1
        // chained).
        {"an edit of a written page lost to a walk", 3, false,
         "T0 outer: scan(833284734,1789260712,209364407)\n"
         "T1 outer: scan(1018314467,277489016,1905586303) rescan(1322377996,3363273541,1419798839) "
         "rescan(3234657417,2881524550,435871023)"},
        // A delete that changes the header alone (one sector, written
        // without a journal) meeting a short write and then a disk that
        // refuses every write, its undo's too: refused, and the next
        // opening finds the medium.
        {"a header change refused by a failing disk", 5, false,
         "T0 outer: scan(1950476815,3416213424,1162104515)\n"
         "T1 outer fault3@4185524311: delete(1324722767,379559571,1948629557)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        s.resident = c.resident;
        s.readAhead = c.readAhead;
        QTemporaryDir dir;
        const Result r = run(parse(QString::fromLatin1(c.sequence)), s, dir.path());
        EXPECT_TRUE(r.ok) << r.failure.toStdString();
    }
}

// A change larger than the cache of the usual size: a medium given a note,
// 24 media far from it renamed, the medium renamed, the media after it read;
// the rename must reach the file.
TEST(StoreModel, ARenameInAChangeLargerThanTheCacheReachesTheFile)
{
    Sequence seq;
    Txn setup;
    for (uint32_t i = 0; i < 60; ++i)
        setup.ops.push_back({Kind::Scan, 10 + 16 * 1700, 1 + 4 * i, i});
    seq.push_back(setup);
    Txn change;
    change.ops.push_back({Kind::CdNotes, 0, 5, 1});
    for (uint32_t i = 30; i < 54; ++i)
        change.ops.push_back({Kind::Rename, i, 1, 0});
    change.ops.push_back({Kind::Rename, 0, 2, 0});
    change.ops.push_back({Kind::Tree, 1, 0, 0});
    change.ops.push_back({Kind::Tree, 2, 0, 0});
    seq.push_back(change);
    for (bool readAhead : {false, true}) {
        Settings s;
        s.resident = 16;
        s.readAhead = readAhead;
        QTemporaryDir dir;
        const Result r = run(seq, s, dir.path());
        EXPECT_TRUE(r.ok) << r.failure.toStdString();
    }
}

// Every kind of call failing, early, midway and late, in each whole-file
// operation and in a merge, each also with its crash states: the catalogues
// whole, the refusal plain, nothing told done that is not.
TEST(StoreModel, EveryCallFailingInTheWholeFileOperations)
{
    const Kind whole[] = {Kind::Compact, Kind::Backup, Kind::SaveAs, Kind::Merge};
    Sequence seq;
    Txn setup;
    for (uint32_t i = 0; i < 3; ++i)
        setup.ops.push_back({Kind::Scan, 10 + 16 * (40 + 90 * i), 3 + 4 * i, i});
    setup.ops.push_back({Kind::CatAdd, 0, 1, 0});
    setup.ops.push_back({Kind::Move, 1, 5, 0});
    seq.push_back(setup);
    uint32_t at = 1;
    for (Kind k : whole) {
        for (int f = 1; f <= int(Fault::Last); ++f) {
            Txn t;
            t.ops.push_back({k, 7 + at, 100 + at, 3 * at});
            t.outer = false;
            t.crash = f == int(Fault::SyncFails);
            t.fault = Fault(f);
            // The call among those of its kind, and the system's words.
            t.faultAt = (at * 0x9e3779b9u) ^ (uint32_t(f) << 24);
            seq.push_back(t);
            ++at;
        }
    }
    // Names that cannot be exchanged (EINVAL, as some network and user-space
    // file systems answer): the file replaced is kept by a copy instead;
    // and the exchange refused outright. Each crashed at every call.
    for (uint32_t pick : {3u, 0u}) {
        Txn t{{{Kind::Compact, 2 * pick, 1, 2}}, false};
        t.crash = true;
        t.fault = Fault::RenameFails;
        t.faultAt = pick << 24; // the first rename: the exchange
        seq.push_back(t);
    }
    Settings s;
    s.resident = 3;
    QTemporaryDir dir;
    const Result r = run(seq, s, dir.path());
    EXPECT_TRUE(r.ok) << r.failure.toStdString();
    EXPECT_GT(r.crashStates, 0);
    EXPECT_GT(r.faults, 0);
}

// Scans through the scan engine over a small tree on disk, Stop pressed at
// every point in turn (and at the last moment, and never): added whole when
// not stopped, not at all when stopped; a rescan stopped keeps the medium
// it would replace.
TEST(StoreModel, AScanStoppedAnywhereAddsNothingAndOneNotStoppedAddsTheMedium)
{
    // files 9, folders 3: (a >> 4) % 40 and 1 + (a >> 10) % 5.
    const uint32_t a = (9u << 4) | (2u << 10);
    for (uint32_t k = 0; k < 9 + 3 + 6; ++k) {
        SCOPED_TRACE(k);
        Sequence seq;
        seq.push_back({{{Kind::EngineScan, a, 0, 1}}, false});
        seq.push_back({{{Kind::DirInfo, 0, 1, 7}, {Kind::FileInfo, 0, 2, 8}}, true});
        // A new scan, then a rescan of the first medium (c % 4 == 0).
        Txn scan{{{Kind::EngineScan, a, k << 12, 3}}, false};
        scan.crash = k % 4 == 1;
        scan.fault = k % 3 == 2 ? Fault(1 + k % uint32_t(Fault::Last)) : Fault::None;
        scan.faultAt = k * 977;
        seq.push_back(scan);
        Txn rescan{{{Kind::EngineScan, a, k << 12, 8}}, false};
        seq.push_back(rescan);
        seq.push_back({{{Kind::Tree, 0, 0, 0}, {Kind::Tree, 1, 0, 0}}, true});
        Settings s;
        s.resident = 2 + k % 3;
        QTemporaryDir dir;
        const Result r = run(seq, s, dir.path());
        EXPECT_TRUE(r.ok) << r.failure.toStdString() << "\n" << describe(seq).toStdString();
    }
}

// scripts/soak: new seeds for ZZ_SOAK_SECONDS seconds (from ZZ_SOAK_SEED,
// else the clock), larger scans and every crash state; skipped otherwise.
TEST(StoreModel, Soak)
{
    const int seconds = qEnvironmentVariableIntValue("ZZ_SOAK_SECONDS");
    if (seconds <= 0)
        GTEST_SKIP() << "set ZZ_SOAK_SECONDS (scripts/soak)";
    bool given = false;
    uint64_t seed = qEnvironmentVariable("ZZ_SOAK_SEED").toULongLong(&given);
    if (!given)
        seed = uint64_t(QDateTime::currentMSecsSinceEpoch());
    QElapsedTimer clock;
    clock.start();
    Result total;
    int seeds = 0;
    while (clock.elapsed() < int64_t(seconds) * 1000 && !HasFailure()) {
        Settings s = settingsFor(seed);
        s.bigFiles = 60000;
        s.maxPrefixes = 400;
        std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
        std::fflush(stdout);
        runSeed(seed, 40, s, &total);
        ++seed;
        ++seeds;
    }
    std::printf("soak: %d seeds, %d transactions, %lld crash states, %d faults in %lld s\n", seeds,
                total.transactions, static_cast<long long>(total.crashStates), total.faults,
                static_cast<long long>(clock.elapsed() / 1000));
}
