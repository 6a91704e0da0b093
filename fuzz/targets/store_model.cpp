// The store's model test driven by the input: each few bytes a change of
// the program's (a scan, an edit, a deletion, a category, the password, a
// compaction, a merge), a read or a walk, grouped into transactions, some
// with their crash states replayed or a call failing (a write, sync, read,
// truncate, unlink, rename or open), scans through the scan engine with
// Stop pressed, and the files handled and opened between them (one program:
// the second is the test binary's). Any difference from the model aborts
// with the sequence that made it.
#include "FuzzSupport.h"

#include "Openings.h"
#include "StoreModel.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_store_model";
        static char *argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
    zz::storemodel::openingsAtOnce(false);
    zz::storemodel::Sequence seq = zz::storemodel::decode(data, size);
    if (seq.empty())
        return 0;
    zz::storemodel::Settings s;
    s.resident = 2 + (size % 3);
    s.readAhead = size % 2;
    s.bigFiles = 300; // each input in a few seconds at most, sanitizers on
    s.maxPrefixes = 6;
    s.noLastingIds = size % 4 >= 2;
    s.noLocks = size % 8 >= 4;
    s.lockMix = zz::storemodel::LockMix((size / 8) % size_t(zz::storemodel::LockMix::Count));
    const QString dir = zz::fuzz::workDir() + QStringLiteral("/model");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const zz::storemodel::Result r = zz::storemodel::run(seq, s, dir);
    if (!r.ok) {
        std::fprintf(stderr, "store model: %s\n%s\n", qPrintable(r.failure),
                     qPrintable(zz::storemodel::describe(seq)));
        std::abort();
    }
    return 0;
}
