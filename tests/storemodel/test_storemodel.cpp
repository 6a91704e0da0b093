// The store against a model of what a catalogue holds: seeded random
// sequences of the program's changes, a cache of a few pages, the states a
// power cut may leave of the transactions that record them, a failing call
// or a write the disk loses in others (StoreModel.h, DiskModel.h). A failure
// prints its seed and the shortest sequence that
// still fails, to be kept below as a case once mended.

#include "DiskModel.h"
#include "FormatReader.h"
#include "StoreModel.h"

#include "Openings.h"

#include "support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QtEndian>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace zz::storemodel;

namespace {

// The cache from two pages up, with and without its read-ahead; a disk
// with and without lasting file numbers and birth times, lock calls
// working and failing, alike in both processes of a pair or not. ZZ_MODEL_DISK=lasting or nolasting: that disk only
// (scripts/soak, an hour on each).
Settings settingsFor(uint64_t seed)
{
    Settings s;
    s.resident = 2 + seed % 5;
    s.readAhead = seed % 2 == 1;
    // The states a power cut may leave, up to 96 a transaction.
    s.maxPrefixes = 96;
    // Writes the disk answers and loses too.
    s.lies = true;
    s.noLastingIds = (seed / 2) % 2 == 1;
    s.noLocks = (seed / 4) % 2 == 1;
    // How the two processes of a pair differ in their lock calls: each mix
    // among the first seeds.
    s.lockMix = LockMix((seed / 8 + seed) % uint64_t(LockMix::Count));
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
        total->lies += r.lies;
    }
    if (r.ok)
        return;
    Result last = r;
    const Sequence shortest = shrink(seq, s, dir.path(), last);
    ADD_FAILURE() << "seed " << seed << " (pages " << s.resident << ", read-ahead " << s.readAhead
                  << (s.noLastingIds ? ", no lasting file numbers" : ", lasting file numbers")
                  << ", lock calls " << lockCallsText(s).toStdString() << "): "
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
    const OpeningsTally o = openingsTally();
    std::printf("%d transactions, %lld crash states, %d failing calls judged, %d lost writes; openings: %d through "
                "the door, %d through the store alone, %d pairs at once (%d of one file, one keeping it), %d refused; %d "
                "writers killed holding it (%d mid-change)\n",
                total.transactions, static_cast<long long>(total.crashStates), total.faults, total.lies, o.door,
                o.store, o.atOnce, o.held, o.refused, o.killed, o.killedMidChange);
    // The crash states, the faults, the lost writes and the openings were
    // met, not skipped.
    EXPECT_GT(total.crashStates, 0);
    EXPECT_GT(total.faults, 0);
    EXPECT_GT(total.lies, 0);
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
        int32_t bigFiles = Settings{}.bigFiles;
        LockMix lockMix = LockMix::Alike;
    };
    const Case cases[] = {
        // A walk's release gave back a page edited again after it was
        // written: the later delete's unlink was lost (3 media counted, 1
        // chained).
        {"an edit of a written page lost to a walk", 3, false,
         "T0 outer: scan(833284734,1789260712,209364407)\n"
         "T1 outer: scan(1018314467,277489016,1905586303) rescan(1322377996,3363273541,1419798839) "
         "rescan(3234657417,2881524550,435871023)"},
        // The new journal's sync left out: the pages and header landed
        // before the journal did, and the opening found no whole journal.
        {"a journal not on the disk before the pages", 3, true,
         "T0 outer crash: tree(3945999609,2257658528,1826394649) scan(956730370,2351665557,619836114) "
         "rename(923775055,1863464601,330414348)"},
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
        // The window's date stamp, synced before the change's journal, is
        // no part of that change: a crash state holding the stamp and a
        // journal of nothing written yet opens for changes as it is.
        {"a date stamp before the journal is no part of the change", 6, true,
         "T0 outer crash stamp: scan(1141624487,1009937456,2207005223)\n"
         "T1: from(16,0,0) open(0,1,0)"},
        // A header of zeros whose journal an opening set aside, opened again
        // through the program's door: "not a Zozivo catalog", the kept
        // journal that holds what the change wrote over not named.
        {"a header of zeros beside its kept journal through the program's door", 2, false,
         "T0 outer crash: engine-scan(769345646,4196097526,2259331352)\n"
         "T1: from(22,0,0) lose-header(0,0,0) open(0,0,0) open(0,0,0)"},
        // The same opened by the store alone, as a window's change opens
        // its catalogue: refused as damaged, the kept journal not named.
        {"a header of zeros beside its kept journal, opened by the store", 2, false,
         "T0 outer crash: engine-scan(769345646,4196097526,2259331352)\n"
         "T1: from(22,0,0) lose-header(0,0,0) open(0,0,0) open(0,1,1)"},
        // A header of zeros renamed in its folder: no stamp line and no
        // marker lead to its journal beside the old name; "not a Zozivo
        // catalog", the journal that gives it back not named. One naming
        // the file's lasting number proves it its own, and is found; one
        // written where there are none is named.
        {"a header of zeros renamed in its folder", 6, true,
         "T0 outer crash: cat-add(3106809661,47631599,2173034106)\n"
         "T1: from(51,0,0) lose-header(0,0,0) mv(0,1,0) open(1,0,1)"},
        {"a header of zeros renamed in its folder, its journal naming no lasting number", 6, true,
         "T0 outer crash: cat-add(3106809661,47631599,2173034106)\n"
         "T1: from(51,0,0) lose-header(0,0,0) mv(0,1,0) open(1,0,1)",
         true},
        // A copy taken after a crash, then the catalogue opened through the
        // door on a disk with lasting numbers: undone from its journal,
        // which goes with it, proven its own. The copy holds the change as
        // it reached the disk (the model took the journal for the copy's).
        {"a copy after a crash, then its catalogue opened", 3, false,
         "T0 outer: engine-scan(2064051322,183359334,2933444990)\n"
         "T1 crash: dir-info(2174513163,4060519264,2431400921)\n"
         "T2: from(49,0,0) cp(0,3,0) open(0,0,0)",
         false, true},
        {"the same after a rename, on a disk without lasting numbers", 5, true,
         "T0 outer crash stamp: scan(3777644989,3845839719,1565653238)\n"
         "T1: from(41,0,0) mv(0,2,0) open(2,1,0)",
         true},
        // A read of the commit's check that answered nothing before the
        // file's end, the file's length still as the change left it: told
        // as another program's cut, not as the disk's failed read.
        {"a read answering nothing early told as another program's", 6, false,
         "T0 fault7@3004485477: cat-add(1837390856,3132510451,934422810)", false, true},
        // A backup whose work file's commit the disk did not confirm (its
        // folder could not be opened: no room) puts nothing in place: it
        // was told as a change written to the work file, and the model once
        // took those words for a backup in place.
        {"a backup refused at its work file's commit is told not made", 6, false,
         "T0 fault11@651529763: backup(1830318168,4262804271,3143030909)", false, true},
        // A read of a Save As failing (the disk's EIO) on a catalogue with a
        // password: told as an error of ours to send, "not a catalogue that
        // can be read".
        {"a Save As whose read fails is the disk's refusal", 4, true,
         "T0 outer: scan(4018971184,2665394724,3420122035) engine-scan(1929219972,1309806466,3951589413) "
         "scan(826141810,4100682013,663321203)\n"
         "T1 outer: scan(1737359028,3139260699,1972424855) scan(3827062039,4287974129,3555490132) "
         "rescan(4217975648,4013599369,2584755751) cat-add(3931845406,2438641688,434523607) "
         "engine-scan(1058747494,3277732348,238996911) rescan(2399460759,1515667985,3906381024) "
         "rescan(878317818,558479832,2749663767) rescan(167307,2146726294,2652246034)\n"
         "T2: file-info(4094923273,3844798201,2755654885) cat-rename(4057878149,772333156,2947097562) "
         "file-info(627680618,10050311,3438730005) rename(951807778,3853350942,3584303420) "
         "cat-add(606412116,809258296,111066527) cat-add(304344295,2379994806,3923366324) "
         "scan(4293732794,3298533588,3129112867)\n"
         "T3 outer: password(3042318770,4175673579,623397798)\n"
         "T4 fault6@1827871157: save-as(1995358648,1118981034,779167840)",
         false, false, 60000},
        // A category's notes changed alone, its name as it was: the states
        // before and after read alike through the store, and a power cut
        // once the change was in place was judged by the fields before it.
        {"a change only the file's fields tell, after a power cut", 4, true,
         "T0: cat-add(4008435971,3907156171,589017450)\n"
         "T1 outer: cat-rename(452996307,3769288028,3832863772)\n"
         "T2 outer: cat-add(3129376905,693933978,2989884248)\n"
         "T3: cat-add(3766962264,3524754162,1913922862)\n"
         "T4 crash: cat-rename(1573532001,142376223,3696001723)"},
        // A medium's properties stored with an icon key no icon has (read
        // through the store as the type's own) and an extra empty before and
        // after: the states read alike through the store, and a power cut
        // once the journal's removal lasted was judged by the fields before.
        {"a medium's unknown icon, after a power cut", 6, false,
         "T0 outer: scan(183485042,3014188434,1685939407)\n"
         "T1 outer crash: cd-extra(4184415292,1133512171,2421237537)",
         true},
        // A copy taken after a crash (a text of the change's pointing past
        // the file's end), the catalogue opened through the door and undone,
        // its journal gone with it; then the copy, which opens for changes
        // as the change left it and gets the opening's date (the model took
        // that date for a write into part of a change).
        {"a copy after a crash opened after its catalogue, lock calls failing", 2, true,
         "T0 outer: scan(2868447941,1517937414,2972321767)\n"
         "T1 outer: scan(2082183615,929285078,3974988130)\n"
         "T2 outer: scan(3644850352,3733569081,764371645)\n"
         "T3: scan(2970720631,2342722479,2262883692)\n"
         "T4 outer: delete(701506187,1061176048,321517803) scan(3518802440,3948276574,1440483131) "
         "scan(2880931309,3757111102,659747936) scan(1154059781,1026330735,425878413) "
         "scan(3863643907,968265974,1685422120) delete(1682839599,2068473153,926912154) "
         "scan(388419187,3187604419,1593395128) scan(704666890,3857316726,3419823985) "
         "rescan(2715199183,436401218,4041031719)\n"
         "T5 outer: password(765680759,4246872093,2430970723)\n"
         "T6 outer: scan(2813204218,704136044,2693814012)\n"
         "T7 outer crash: cd-notes(3766573383,1281534973,3823384870) move(4085955262,1862200179,1594441486)\n"
         "T8: from(11,0,0) cp(0,2,0) open(0,0,0) open(2,0,0)",
         false, true, 60000},
        // The same copied beside it with its journal, and alone, in another
        // folder: the pair opened after the catalogue is undone, the journal
        // proven another file's and found by its own name, led to by no
        // marker, kept aside. The copy alone keeps part of the change (the
        // model held that journal for it, though its catalogue had taken its
        // own in an earlier step).
        {"a copy with its journal opened after its catalogue, a copy alone beside", 5, true,
         "T0: scan(1557037081,3092748897,3928692911)\n"
         "T1 outer crash: rename(232708694,520771815,2037766818)\n"
         "T2: from(45,0,0) cp-pair(0,5,0) cp(0,4,0) open(0,0,0) open(5,0,0)",
         false, true},
        // A copy (cp -a) into another folder of a crashed catalogue whose
        // header's block reads as zeros, opened through the program's door:
        // "not a Zozivo catalog", the journal that undoes it not named where
        // the copy's lasting number showed it another file (lock calls
        // alike or not).
        {"a copy of a header of zeros through the program's door", 5, false,
         "T0 outer crash: password(3489917689,2973044211,3804503560)\n"
         "T1: from(25,0,0) lose-header(0,0,0) cp-a(0,2,0) open(2,2,0)"},
        // A copy (cp -a) beside a crashed catalogue, the catalogue opened
        // through the door and undone, its journal gone with it; then the
        // copy through the door: its part of the change fails the integrity
        // walk, and the window's hold had already written the opening's date
        // into it (every lock call interrupted once, as the seed ran; alike,
        // it failed the same).
        {"a copy beside a crashed catalogue opened after it, lock calls interrupted", 2, false,
         "T0 outer: scan(1817620282,2895121273,2115782573)\n"
         "T1 outer: scan(2949029195,1756038512,936245713)\n"
         "T2: password(457774241,3850933049,3643531921)\n"
         "T3: scan(2215635500,2928929104,3587025472)\n"
         "T4 outer crash: cat-add(271111040,2645552021,1135033388) cat-add(3404941541,3795016808,91132129) "
         "rename(1966815177,33022536,2326609775)\n"
         "T5: from(64,0,0) cp-a(0,2,0) open(0,0,0) open(2,0,1)",
         false, false, Settings{}.bigFiles, LockMix::Interrupted},
        // After a crash, the catalogue and its journal copied as a pair
        // into another folder (z.cd, z.cd-journal), then the catalogue moved
        // there beside them: opened by the store, it opened for changes
        // though it holds part of the change the journal beside it undoes
        // (no marker leads there). On either disk.
        {"the catalogue moved beside a copy of itself and its journal", 6, false,
         "T0 outer: engine-scan(4191861295,2288269906,1527185870)\n"
         "T1 crash: cd-notes(3568434158,2475694224,348669524)\n"
         "T2: from(1,0,0) cp-pair(0,5,0) mv(0,4,0) open(4,1,1)",
         true, true, Settings{}.bigFiles, LockMix::OneFailsInterrupted},
        {"the catalogue moved beside a copy of itself and its journal, lasting numbers", 6, false,
         "T0 outer: engine-scan(4191861295,2288269906,1527185870)\n"
         "T1 crash: cd-notes(3568434158,2475694224,348669524)\n"
         "T2: from(1,0,0) cp-pair(0,5,0) mv(0,4,0) open(4,1,1)",
         false, true, Settings{}.bigFiles, LockMix::OneFailsInterrupted},
        // After a crash, `mv Zozivo.cd z.cd; cp z.cd Zozivo.cd`, the marker
        // lost (a copy of the folder that skipped links): the copy under the
        // name, proven another file or told from none, was undone and the
        // journal removed as its own; z.cd, the file it was written for,
        // kept part of the change with nothing to give it back. On either
        // disk, and with `cp -a` through the program's door.
        {"a copy under the name, its journal's marker lost, then its original", 4, false,
         "T0 outer: scan(4031075030,550678103,3747507490)\n"
         "T1 outer crash: dir-info(2767224741,2153887480,3335810010)\n"
         "T2: from(18,0,0) mv(0,1,0) cp(1,0,0) lose-marker(0,0,0) open(0,1,0) open(1,1,0)"},
        {"a copy under the name, its journal's marker lost, then its original, no lasting numbers", 4, false,
         "T0 outer: scan(4031075030,550678103,3747507490)\n"
         "T1 outer crash: dir-info(2767224741,2153887480,3335810010)\n"
         "T2: from(18,0,0) mv(0,1,0) cp(1,0,0) lose-marker(0,0,0) open(0,1,0) open(1,1,0)",
         true},
        {"a copy kept as it was under the name, its journal's marker lost, through the door", 4, false,
         "T0 outer: scan(4031075030,550678103,3747507490)\n"
         "T1 outer crash: dir-info(2767224741,2153887480,3335810010)\n"
         "T2: from(18,0,0) mv(0,1,0) cp-a(1,0,0) lose-marker(0,0,0) open(0,0,0) open(1,0,0)"},
        // A copy (cp -a) beside a crashed catalogue opened through the door
        // for viewing, read through the journal beside it: every read of the
        // window read the whole file afresh, the file as the journal gives
        // it back taken for what the view saw.
        {"a copy beside a crashed catalogue, viewed through its journal", 4, true,
         "T0: scan(3791158932,2665041653,1317263737) scan(401956362,3342577794,596635192)\n"
         "T1 crash: delete(159670819,1909699268,584970870)\n"
         "T2: from(29,0,0) cp-a(0,2,0) open(2,0,0)",
         true, true, Settings{}.bigFiles, LockMix::OneFails},
        // The same of a new catalogue's first change, the file renamed away
        // from its journal.
        {"a new catalogue renamed after its first change was cut off, viewed through its journal", 4, true,
         "T0 outer crash: scan(1817620282,2895121273,2115782573)\n"
         "T1: from(5,0,0) mv(0,1,0) open(1,0,0)",
         false, false},
        // A window killed with a change under way of a copy beside; the
        // opening after it, its asking lock call failing, took the lock file
        // over and then refused the journal as undecidable, the half change
        // left in the file.
        {"a killed writer's journal, the next opening's asking call failing", 6, false,
         "T0: from(38,0,0) cp-a(0,2,0) open(2,0,22)", false, true, Settings{}.bigFiles, LockMix::AskFails},
        // A window killed with a change under way of a copy elsewhere that
        // holds part of an earlier change: given back, it reads as no whole
        // state, as it did before.
        {"a killed writer's change of a copy holding part of an earlier one", 3, true,
         "T0: scan(180559290,2000378171,2798866588)\n"
         "T1 outer: scan(3412357146,2163273571,4229510627)\n"
         "T2 outer: scan(2969742591,395792325,2354777278)\n"
         "T3 outer: scan(1067294319,995324534,1658208546) scan(3541495809,1791820541,2494404260) "
         "scan(3811386172,2566702342,2415788302) delete(1669567132,2548992669,3903416607) "
         "delete(3157143555,914731995,1640663300) scan(3884942124,1263739456,1444137067) "
         "delete(4023746856,2484019722,4138582349) delete(984469629,3404533508,669030996)\n"
         "T4 outer crash: delete(3785562149,580237688,2389142169) cd-notes(2974905852,4205241119,2248306639) "
         "delete(298150371,2021193081,4056184506) rescan(1017329140,3030465722,4229381726)\n"
         "T5: from(63,0,0) cp(0,5,0) open(5,2,62)"},
        // Another catalogue put under the name, a window killed holding it
        // (its opening's date written in), then the door's viewing window:
        // the model wrote that same catalogue, as it was before the date,
        // over it as "another", and took the file put back, which goes on
        // from it as any window's opening does, for a write to tell.
        {"a killed holder's catalogue put back over itself under a viewing window", 5, false,
         "T0: from(1,0,0) put-other(0,1,0) open(0,0,18) open(0,0,0)", false, true},
        // A copy of a crashed catalogue under a work name, the journal's
        // marker lost, on a disk without lasting numbers: the catalogue
        // through the door and its copy by the store at the same moment.
        // The copy's refusal named the journal as it lay beside it; the
        // other opening set it aside as ".kept" meanwhile (the model wanted
        // the words to name the kept name).
        {"a journal set aside by another opening while one names it", 2, true,
         "T0 crash: scan(558413427,2832180745,2386865103)\n"
         "T1: from(26,0,0) cp(0,3,0) lose-marker(0,0,0) open(0,0,1) open(3,1,0)",
         true, false, Settings{}.bigFiles, LockMix::OneFailsInterrupted},
        // A copy under a work name whose writer is gone, held by a window
        // whose lock calls fail, killed, and renamed: the lock file it left
        // was taken for the work file's writer's and removed, and the
        // catalogue opened for changes past it.
        {"a killed window's lock file under a work name, the file renamed", 5, false,
         "T0: from(38,0,0) cp(0,3,0) open(3,0,34)", false, false, Settings{}.bigFiles, LockMix::OneFailsAsking},
        // A change cut off by a crash, the file copied beside it, another
        // catalogue written over the file under the name: its opening set
        // the journal aside as its own file's, without the marker; then the
        // copy, holding part of the change, found nothing leading to the
        // kept journal and opened for changes beside it.
        {"a copy holding part of a change, its journal set aside by the name's new catalogue", 4, true,
         "T0: scan(3508372316,2627606875,2752723480)\n"
         "T1 outer crash: cd-extra(4154322467,875640681,2119076424)\n"
         "T2: from(21,0,0) cp(0,3,0) put-other(0,0,0) open(0,0,0) open(3,0,0)"},
        {"the same opened by the store alone", 4, true,
         "T0: scan(3508372316,2627606875,2752723480)\n"
         "T1 outer crash: cd-extra(4154322467,875640681,2119076424)\n"
         "T2: from(21,0,0) cp(0,3,0) put-other(0,0,0) open(0,1,0) open(3,1,0)"},
        // A new catalogue's first change (its old length within the header's
        // block) cut off, the header's block lost as zeros, copied (cp -a)
        // beside it and opened through the door: "not a Zozivo catalog",
        // the journal that undoes it not named, for the copy ran past that
        // block and so was taken for no copy.
        {"a copy of a grown new catalogue's header of zeros through the program's door", 6, true,
         "T0 outer crash: scan(55905146,1326067949,2617839058)\n"
         "T1: from(56,0,0) lose-header(0,0,0) cp-a(0,2,0) open(2,2,0)",
         true},
        // The name's file undone from its journal, kept aside with its
        // marker on a disk without lasting numbers; the marker lost (a copy
        // of the folder that skipped links): the copy taken after the crash,
        // holding part of the change, opened for changes past it.
        {"a copy after a crash, its kept journal's marker lost", 4, true,
         "T0 outer crash: password(2725535097,3823943299,53623017)\n"
         "T1: from(16,0,0) cp(0,2,0) open(0,0,0) lose-marker(0,0,0) open(2,0,50)",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        s.resident = c.resident;
        s.readAhead = c.readAhead;
        s.noLastingIds = c.noLastingIds;
        s.noLocks = c.noLocks;
        s.bigFiles = c.bigFiles;
        s.lockMix = c.lockMix;
        QTemporaryDir dir;
        const Result r = run(parse(QString::fromLatin1(c.sequence)), s, dir.path());
        EXPECT_TRUE(r.ok) << r.failure.toStdString();
    }
}

// Writes the disk answered and lost (the old bytes or zeros read back),
// shrunk from the suite's seeds, each with the cache it failed with. The
// verdict: the change done exactly, or refused and the file as before it,
// at once or given back by the next opening from its journal.
TEST(StoreModel, LostWritesLeaveTheChangeDoneOrGivenBack)
{
    struct Case
    {
        const char *what;
        size_t resident;
        bool readAhead;
        const char *sequence;
        // The lost write comes; else the undo writes nothing it could lose.
        bool lostMet = true;
    };
    const Case cases[] = {
        // The header's block of a change read back as zeros after the sync:
        // refused as another program's writing, nothing undone, and the next
        // opening finds a header of zeros and no journal it applies.
        {"a change's header lost as zeros", 5, true, "T0 outer lie2@4098009935: cat-add(1994642309,4260333950,2487086702)"},
        // A block of a change read back as it was: refused as another
        // program's, the journal set aside; the next opening reads the
        // folder's new notes beside the old header: part of the change.
        {"a change's block lost, the old bytes read back", 4, false,
         "T0 outer: scan(527502746,2527477800,1944144088)\n"
         "T1 outer lie1@2372383719: dir-info(508341600,2453728555,1411395000)"},
        // A write of the change failing whole, the header's block still as
        // it was: the undo wrote it back, the disk lost that write as zeros
        // and refused the next, and the catalogue (all in its first block)
        // was gone. Where its change kept a journal, the next opening gave it
        // back by the undo's note; where none was kept (a change of the
        // header alone), nothing held it. The undo leaves a block that reads
        // back as its original unwritten: no write comes for the disk to lose.
        {"the undo's header lost as zeros", 3, false, "T0 outer: scan(1,2,3)\nT1 outer fault1@1 lie2@0: cd-notes(0,7,1)",
         false},
        {"a change of the header alone failing, its undo lost as zeros", 5, false,
         "T0: cat-add(3389324852,3099240634,1750221648)\n"
         "T1 outer fault3@2387854742 lie2@1210689915: cat-delete(778357917,1229332903,2831506138)",
         false},
        // A catalogue an earlier build left, its header without a stamp:
        // the stamp's write before the journal read back as it was (zeros)
        // was refused as another program's writing.
        {"an earlier build's catalogue, the stamp before the journal lost", 3, false,
         "T0 outer: scan(1,2,3)\nT1 outer lie2@0 unstamped: cd-notes(0,7,1)"},
        // The window's date stamp (one sector, no journal) read back as
        // zeros: the catalogue's header is gone and nothing holds it.
        {"the date stamp lost as zeros", 2, true, "T0 outer stamp lie2@2690986600: tree(3950165785,2881785133,940272086)"},
        // After a power cut, the opening that gives the journal back loses
        // one of its writes: it sets the journal aside and reads on, and the
        // next opening finds a header of zeros.
        {"the opening's undo lost as zeros", 4, false,
         "T0 outer crash lie4@1588031473: cat-add(3193550764,3716008288,1781174646)"},
        // The same with the old bytes: the next opening finds the media
        // chains disagreeing.
        {"the opening's undo lost, the old bytes read back", 4, false,
         "T0 outer: scan(453365100,2276626739,208683583)\n"
         "T1 outer: scan(3091206157,174626784,1249178452)\n"
         "T2 outer: scan(3339840791,1137052269,488440689)\n"
         "T3 outer crash lie3@3436766241: delete(3730659079,2155708078,2000164255)"},
        // A block the change wrote twice (its page put out of the cache
        // and written again at the commit), the second write lost: the
        // block read back as the change's first write was told as another
        // program's writing.
        {"a block written twice, the second write lost", 2, false,
         "T0 outer: engine-scan(3528332488,2248212779,2593952062) scan(736510957,2957425488,2883573701)\n"
         "T1: rescan(3838153937,2849810576,1576422396)\n"
         "T2 outer: delete(2962590202,1926725407,125733263)\n"
         "T3 outer: rescan(2921112346,3765054678,3815003417)\n"
         "T4 outer lie1@2133053181: rescan(3459587454,2823588275,1078728221) scan(1815734634,513249216,3096354623) "
         "engine-scan(1583403915,1286811032,804210733) rescan(2884130394,1160134879,4004864718) "
         "scan(3372837046,1850104446,1495863829) cd-notes(610480646,4261784509,3922650779) "
         "cd-extra(580590848,3261290983,2907537040) engine-scan(4258176458,3918104187,2845850154) "
         "engine-scan(3269592445,1824607718,1459783055) delete(3438042084,675106113,3318686117)"},
        // A write of two blocks cut short after the first, the call that
        // writes the rest answered and lost: the first block read back as
        // written and the second as it was (or zeros) was no loss to the
        // read-back, and the next write's check told the old block as
        // another program's writing.
        {"a short write's rest lost, the old bytes read back", 5, true,
         "T0 outer: engine-scan(2287569203,1052257930,1307144392) rescan(563613081,3403667296,2466961121)\n"
         "T1: merge(978567615,2623911446,1166116911)\n"
         "T2 outer: engine-scan(1087948511,932692541,2650659793)\n"
         "T3 outer fault3@2764258146 lie1@1372707993: dir-info(1152665653,386239003,2989782661)"},
        {"a short write's rest lost as zeros", 5, true,
         "T0 outer: engine-scan(2287569203,1052257930,1307144392) rescan(563613081,3403667296,2466961121)\n"
         "T1: merge(978567615,2623911446,1166116911)\n"
         "T2 outer: engine-scan(1087948511,932692541,2650659793)\n"
         "T3 outer fault3@2764258146 lie2@0: dir-info(1152665653,386239003,2989782661)"},
        // A change of the header alone (no journal: one sector) whose
        // write landed and whose sync failed: its undo's write of the
        // header the disk answered and lost, and lost again when the undo
        // wrote it once more. Nothing on disk held the header the change
        // found: as zeros the catalogue never opened again; as the old
        // bytes it stood changed though refused.
        {"a change of the header alone, its sync failing, its undo lost twice as zeros", 5, false,
         "T0: cat-add(3389324852,3099240634,1750221648)\n"
         "T1 outer fault5@0 lie2@1 again: cat-delete(778357917,1229332903,2831506138)"},
        {"a change of the header alone, its sync failing, its undo lost twice", 5, false,
         "T0: cat-add(3389324852,3099240634,1750221648)\n"
         "T1 outer fault5@0 lie1@1 again: cat-delete(778357917,1229332903,2831506138)"},
        // The same of the window's date stamp, whose refusal is the date's
        // alone: the next step's opening undid it from the journal the undo
        // kept and lost its write again; unnoted, the opening after found a
        // header of zeros and set the journal aside.
        {"the date stamp's sync failing, its undo lost as zeros at each write", 3, false,
         "T0 outer: scan(1,2,3)\nT1 outer stamp fault5@0 lie2@1 again: tree(1,2,3)"},
        // A change with a journal, its sync failing, its undo's header lost
        // at both writes: the note beside the journal gives it back.
        {"a change's sync failing, its undo lost as zeros at each write", 3, false,
         "T0 outer: scan(1,2,3)\nT1 outer fault5@3 lie2@0 again: cd-notes(0,7,1)"},
        // Every sync failing from the date stamp's on, its undo's write lost
        // as zeros each time: the journal that keeps the header went with
        // its failing sync, and the undo's own failing sync left no note.
        {"the date stamp's syncs all failing, its undo lost as zeros at each write", 6, true,
         "T0 fault5@1607480310 stamp lie2@2218515730 again: move(3230212470,3225479898,348422497)"},
    };
    // On a disk with lasting file numbers and on one without (where nothing
    // tells the file from a copy of it, and a journal undone stays for its
    // owner).
    for (const Case &c : cases) {
        for (const bool noLastingIds : {false, true}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(noLastingIds ? "no lasting file numbers" : "lasting file numbers");
            Settings s;
            s.resident = c.resident;
            s.readAhead = c.readAhead;
            s.noLastingIds = noLastingIds;
            QTemporaryDir dir;
            const Result r = run(parse(QString::fromLatin1(c.sequence)), s, dir.path());
            EXPECT_TRUE(r.ok) << r.failure.toStdString();
            if (r.ok && c.lostMet) {
                EXPECT_GT(r.lies, 0) << "the lost write was never met";
            } else if (r.ok) {
                EXPECT_EQ(r.lies, 0) << "the undo wrote over a block it found as it was";
            }
        }
    }
}

// Two programs opening one catalogue whose lock calls answer differently:
// one's working and the other's failing (every opening runs with the sides
// swapped too: each order), the failing one's asking call failing, answering
// or interrupted by a signal first; the asking call failing where the lock
// was taken; every call interrupted. One of the pair keeps the catalogue
// while the other opens it (b's second bit: a window that has it, or with
// the store's call alone a change under way): never two writers, and a
// refusal in its own words.
TEST(StoreModel, TwoProgramsWhoseLockCallsDifferKeepOneWriter)
{
    struct Case
    {
        const char *what;
        LockMix mix;
        const char *sequence;
        bool noLastingIds = false;
    };
    const char *const windowKeeps = "T0 outer: scan(1,2,3)\nT1: from(0,0,0) open(0,0,1) open(0,2,0)";
    const char *const changeKeeps = "T0 outer: scan(1,2,3)\nT1: from(0,0,0) open(0,2,1) open(0,3,0)";
    const char *const afterCrash =
        "T0 outer: scan(1,2,3)\nT1 outer crash: cd-notes(0,7,1)\nT2: from(3,0,0) open(0,0,1) open(0,2,0)";
    const Case cases[] = {
        // The other, whose calls fail, setting and asking, sees no lock: the
        // lock file the writer whose calls work keeps too keeps it out (it
        // once made its own and opened for changes beside it).
        {"a window keeps it, the other's lock calls all fail", LockMix::OneFails, windowKeeps},
        {"a change keeps it, the other's lock calls all fail", LockMix::OneFails, changeKeeps},
        {"a window keeps it, the other's asking call answers", LockMix::OneFailsAsking, windowKeeps},
        // The asking call a signal interrupted was once taken for "nobody
        // holds it".
        {"a window keeps it, the other's asking call interrupted", LockMix::OneFailsInterrupted, windowKeeps},
        {"a change keeps it, the other's asking call interrupted", LockMix::OneFailsInterrupted, changeKeeps},
        {"the asking call failing, the lock taken, after a crash", LockMix::AskFails, afterCrash},
        {"every lock call interrupted once, after a crash", LockMix::Interrupted, afterCrash},
        {"a header of zeros beside its journal, the asking call failing", LockMix::AskFails,
         "T0 outer crash: scan(174750736,1729653729,1429802260)\nT1: from(62,0,0) lose-header(0,0,0) open(0,0,0)"},
        // A copy beside a crashed catalogue kept through the door by a
        // window whose lock calls fail (its lock file keeps it), opened by
        // the store meanwhile: refused as open in another window, the words
        // not saying it holds part of a change Zozivo.cd-journal undoes.
        {"a copy beside a crashed catalogue kept by a window, opened by the store", LockMix::OneFailsInterrupted,
         "T0 outer: scan(3307586122,69804905,3962186190)\n"
         "T1 outer crash: rename(3623397390,3889880744,1978874066)\n"
         "T2: from(11,0,0) cp(0,2,0) open(2,2,1) open(2,1,1)",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        s.lockMix = c.mix;
        s.noLastingIds = c.noLastingIds;
        QTemporaryDir dir;
        const Result r = run(parse(QString::fromLatin1(c.sequence)), s, dir.path());
        EXPECT_TRUE(r.ok) << r.failure.toStdString();
    }
}

// A window killed (SIGKILL) while it holds the catalogue for changes, with
// part of a change in the file or none, then an opening: where lock calls
// work on both sides it takes the lock file over and gives the change back;
// where either side's fail it views, writes nothing and names the lock file,
// and once the user removes that, an opening opens for changes and gives
// the change back. On both disks.
TEST(StoreModel, AWindowKilledHoldingTheCatalogueLeavesALockFileTakenOverOnlyWhereLocksWork)
{
    struct Sides
    {
        const char *what;
        bool noLocks;
        LockMix mix;
    };
    const Sides sides[] = {
        {"lock calls working", false, LockMix::Alike},
        {"lock calls failing", true, LockMix::Alike},
        {"the killed window's lock calls failing", false, LockMix::OneFails},
        {"the next opening's lock calls failing", true, LockMix::OneFails},
        {"the next opening's setting call failing, its asking call answering", true, LockMix::OneFailsAsking},
        // Its setting call working, the asking one failing: it takes the lock
        // file over, and once refused to judge the journal beside the file
        // for want of an answer about that journal's lock.
        {"the next opening's asking call failing", true, LockMix::AskFails},
    };
    // open(0, b, c): b odd, the killed window's opening by the store's call
    // alone; c 2 killed holding, +4 a change under way, +8 the lock file
    // removed by hand when it keeps the next opening out, +16 that opening
    // by the store's call alone, +32 the file renamed before it (with no
    // change under way): its lock file is found under the old name.
    const char *const sequences[] = {
        "T0 outer: scan(1,2,3)\nT1: from(0,0,0) open(0,0,2) open(0,0,0)",
        "T0 outer: scan(1,2,3)\nT1: from(0,0,0) open(0,0,6)",
        "T0 outer: scan(1,2,3)\nT1: from(0,0,0) open(0,1,22) open(0,1,0)",
        "T0 outer: scan(1,2,3)\nT1: from(0,0,0) open(0,1,10) open(0,0,0)",
        "T0 outer: scan(1,2,3)\nT1: from(0,0,0) open(0,0,34) open(1,0,0)",
        "T0 outer: scan(1,2,3)\nT1: from(0,0,0) open(0,1,58) open(1,1,0)",
        "T0 outer: scan(1,2,3)\nT1 outer crash: cd-notes(0,7,1)\nT2: from(3,0,0) open(0,0,6) open(0,0,0)",
    };
    const int before = openingsTally().killedMidChange;
    for (const bool noLastingIds : {false, true})
        for (const Sides &side : sides)
            for (const char *sequence : sequences) {
                SCOPED_TRACE(QStringLiteral("%1, %2: %3")
                                 .arg(QLatin1String(noLastingIds ? "no lasting file numbers" : "lasting file numbers"),
                                      QLatin1String(side.what), QLatin1String(sequence))
                                 .toStdString());
                Settings s;
                s.noLastingIds = noLastingIds;
                s.noLocks = side.noLocks;
                s.lockMix = side.mix;
                QTemporaryDir dir;
                const Result r = run(parse(QString::fromLatin1(sequence)), s, dir.path());
                EXPECT_TRUE(r.ok) << r.failure.toStdString();
            }
    // The kills met a change half written, its journal beside it.
    EXPECT_GT(openingsTally().killedMidChange, before);
}

// The disk model itself: what a sync made durable never goes, what was not
// may; a name made or removed lasts only with its folder's sync; a write
// tears only at a sector's edge.
TEST(StoreModel, ThePowerCutsKeepWhatWasSyncedAndNothingElseForSure)
{
    const std::string cat = "/d/c", jnl = "/d/c-journal";
    DiskModel disk;
    disk.reset({{cat, QByteArray(2048, 'o')}}, {{cat, 1}});
    disk.create(jnl, 2);
    disk.write(2, 0, QByteArray(100, 'j'));
    disk.sync(2);
    disk.write(1, 0, QByteArray(1536, 'n')); // three sectors
    disk.remove(jnl);
    const size_t end = disk.events();
    std::set<QByteArray> cats, jnls;
    bool torn = false;
    for (const DiskModel::Landing &l : disk.landings(end, 400, 7)) {
        const DiskModel::Files f = disk.crashState(end, l);
        ASSERT_TRUE(f.count(cat));
        const QByteArray &c = f.at(cat);
        cats.insert(c);
        for (qsizetype s = 0; s < 3; ++s) // each sector old or new, whole
            EXPECT_TRUE(c.mid(s * 512, 512) == QByteArray(512, 'o') || c.mid(s * 512, 512) == QByteArray(512, 'n'));
        torn = torn || (c.count('n') != 0 && c.count('n') != 1536);
        jnls.insert(f.count(jnl) ? f.at(jnl) : QByteArray("none"));
    }
    // The catalogue's unsynced write landed, did not, and tore; the journal,
    // synced but its name never, is there whole or not at all.
    EXPECT_TRUE(cats.count(QByteArray(2048, 'o')) && cats.count(QByteArray(1536, 'n') + QByteArray(512, 'o')));
    EXPECT_TRUE(torn);
    EXPECT_EQ(jnls, (std::set<QByteArray>{QByteArray(100, 'j'), QByteArray("none")}));
    // Once the folder is synced the name lasts, and its synced bytes with it.
    disk.syncFolder();
    for (const DiskModel::Landing &l : disk.landings(disk.events(), 400, 7))
        EXPECT_EQ(disk.crashState(disk.events(), l).count(jnl), 0u);
    EXPECT_EQ(disk.cuts().size(), 3u); // before each sync, and at the end
}

// A kept case reads back as the sequence it was written from: every flag,
// the date stamp and the lost writes included.
TEST(StoreModel, ASequenceReadsBackAsWritten)
{
    for (uint64_t seed : {3u, 11u}) {
        const Sequence seq = generate(seed, 40, Settings());
        const QString text = describe(seq);
        EXPECT_TRUE(text.contains(QLatin1String(" lie")) && text.contains(QLatin1String(" stamp"))) << seed;
        EXPECT_EQ(describe(parse(text)).toStdString(), text.toStdString());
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

// The second reader refuses a file whose records do not hold together: each
// case puts one wrong number into a catalogue of two media and a category.
TEST(StoreModel, TheFileReaderRefusesAFileThatDoesNotHoldTogether)
{
    QTemporaryDir dir;
    Txn t;
    t.ops = {{Kind::CatAdd, 0, 3, 1}, {Kind::Scan, 5 << 4, 2, 7}, {Kind::Scan, 9 << 4, 6, 8}};
    ASSERT_TRUE(run({t}, Settings(), dir.path()).ok);
    const QString path = dir.path() + QStringLiteral("/w1/Zozivo.cd");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    format::Catalogue c;
    QString why;
    ASSERT_TRUE(format::read(path, c, why)) << why.toStdString();
    ASSERT_EQ(c.cds.size(), 2u);
    const format::Cd &first = c.cds[0], &second = c.cds[1];
    ASSERT_GE(first.dirs.size(), 1u);
    ASSERT_GE(first.dirs[0].files.size(), 2u);
    const int32_t dirId = first.dirs[0].id, fileId = first.dirs[0].files[0].id;
    struct Case
    {
        const char *what;
        int64_t at; // byte offset in the file
        int32_t value;
        const char *says;
    };
    const Case cases[] = {
        {"one medium more in the header", 34, 3, "media"},
        {"one category fewer in the header", 38, 0, "categories"},
        {"the last medium leading back to the first", second.id - 1 + 4, first.id, "twice"},
        {"a medium's backward link skipping one", second.id - 1 + 8, 0, "links back"},
        {"the header's last medium not the chain's", 22, first.id, "ends at"},
        {"a folder's first file past the end", dirId - 1 + 16, int32_t(whole.size()), "outside"},
        {"a file naming another folder", fileId - 1 + 4, second.dirs[0].id, "folder"},
        {"a file's name running past the end", fileId - 1 + 60, int32_t(whole.size()), "outside"},
        {"a medium in a category not in the chain", first.id - 1 + 108, first.id, "category"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        QByteArray bytes = whole;
        qToLittleEndian<int32_t>(k.value, bytes.data() + k.at);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_FALSE(format::read(path, c, why));
        EXPECT_TRUE(why.contains(QLatin1String(k.says))) << why.toStdString();
    }
    // Cut inside the last record or text.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(whole.left(whole.size() - 40));
    f.close();
    EXPECT_FALSE(format::read(path, c, why));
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
    std::printf("soak: %d seeds, %d transactions, %lld crash states, %d faults, %d lost writes in %lld s\n", seeds,
                total.transactions, static_cast<long long>(total.crashStates), total.faults, total.lies,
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

