// The store against a model of what a catalogue holds: seeded random
// sequences of the program's changes, a cache of a few pages, every crash
// state of the transactions that record them and a failing write in others
// (StoreModel.h). A failure prints its seed and the shortest sequence that
// still fails, to be kept below as a case once mended.

#include "StoreModel.h"

#include "Openings.h"

#include "support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace zz::storemodel;

namespace {

// The cache from two pages up, with and without its read-ahead; a disk
// with and without lasting file numbers and birth times, lock calls
// working and failing. ZZ_MODEL_DISK=lasting or nolasting: that disk only
// (scripts/soak, an hour on each).
Settings settingsFor(uint64_t seed)
{
    Settings s;
    s.resident = 2 + seed % 5;
    s.readAhead = seed % 2 == 1;
    s.noLastingIds = (seed / 2) % 2 == 1;
    s.noLocks = (seed / 4) % 2 == 1;
    const QString disk = qEnvironmentVariable("ZZ_MODEL_DISK");
    if (disk == QLatin1String("lasting"))
        s.noLastingIds = false;
    else if (disk == QLatin1String("nolasting"))
        s.noLastingIds = true;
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
    ADD_FAILURE() << "seed " << seed << " (pages " << s.resident << ", read-ahead " << s.readAhead
                  << (s.noLastingIds ? ", no lasting file numbers" : ", lasting file numbers")
                  << (s.noLocks ? ", lock calls failing" : ", lock calls working") << "): "
                  << r.failure.toStdString() << "\nshortest sequence that fails (" << last.failure.toStdString()
                  << "):\n"
                  << describe(shortest).toStdString();
}

} // namespace

TEST(StoreModel, FixedSeedsMatchTheModel)
{
    // 30: after a crash, on a disk without lasting numbers, a copy put back
    // under the name (its shortest sequence: a copy elsewhere) while the
    // opening under the name takes the journal.
    std::vector<uint64_t> seeds{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 30};
    // ZZ_MODEL_SEEDS="6 9": those instead, to see one again.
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
    const OpeningsTally o = openingsTally();
    std::printf("%d transactions, %lld crash states, %d failing writes refused; openings: %d through the door, %d "
                "through the store alone, %d pairs at once, %d refused\n",
                total.transactions, static_cast<long long>(total.crashStates), total.faults, o.door, o.store,
                o.atOnce, o.refused);
    // The crash states, the faults and the openings were met, not skipped.
    EXPECT_GT(total.crashStates, 0);
    EXPECT_GT(total.faults, 0);
    EXPECT_GT(o.door, 0);
    EXPECT_GT(o.store, 0);
    EXPECT_GT(o.atOnce, 0);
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
        bool noLastingIds = false;
        bool noLocks = false;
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
        // On a disk without lasting numbers nor birth times, after a crash,
        // `mv Zozivo.cd z.cd; cp -a z.cd Zozivo.cd`, the name opened through
        // the program's door: the copy was undone and the journal and its
        // marker removed, though nothing told the copy from the file the
        // journal was written for; z.cd kept the half change for good.
        {"a copy back under the name, undone, takes the journal of its original", 4, false,
         "T0 outer: scan(4031075030,550678103,3747507490)\n"
         "T1 outer crash: dir-info(2767224741,2153887480,3335810010)\n"
         "T2: from(18,0,0) mv(0,1,0) cp-a(1,0,0) open(0,0,0)",
         true},
        // A crashed catalogue whose header's block reads back as zeros beside
        // its whole journal, opened through the program's door: the check
        // before the store called it "not a Zozivo catalog", though the
        // store gives it back.
        {"a header of zeros beside its whole journal through the program's door", 4, false,
         "T0 outer: scan(4031075030,550678103,3747507490)\n"
         "T1 outer crash: dir-info(2767224741,2153887480,3335810010)\n"
         "T2: from(18,0,0) lose-header(0,0,0) open(0,0,0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        s.resident = c.resident;
        s.readAhead = c.readAhead;
        s.noLastingIds = c.noLastingIds;
        s.noLocks = c.noLocks;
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

// The second program of two openings at once (Openings.cpp starts this
// binary for it); skipped otherwise.
TEST(StoreModel, TheSecondProgramOfTwoOpeningsAtOnce)
{
    if (!qEnvironmentVariableIsSet("ZZ_MODEL_OPEN"))
        GTEST_SKIP() << "started by the model's openings";
    openAsTheSecondProgram();
}
