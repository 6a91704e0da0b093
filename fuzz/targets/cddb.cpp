// The disc database's replies: a query's matches and a disc's entry.
#include "FuzzSupport.h"

#include "scan/cd/CddbText.h"
#include "scan/cd/uFreeDb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zz::fuzz::run([&] {
        const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
        zz::cd::replyLines(reply);
        zz::cd::unescapeCddb(reply);
        uFreeDb db;
        // The chooser always picks index 1, so a reply listing several matches is parsed without
        // asking anyone.
        db.setServerChooser([](const QStringList &) { return int16_t(1); });
        db.ParseQueryReply(reply);
        db.ParseMediaEntry(reply);
        // Slots 0 to 99 are read whatever the reply held, so lookups past the parsed tracks are
        // tested as well.
        for (int16_t i = 0; i < 100; ++i) {
            db.GetTrackName(i);
            db.GetTrackTime(i);
        }
    });
    return 0;
}
