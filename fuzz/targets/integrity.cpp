// The integrity check of the category tree on a catalogue given by path,
// with a journal beside it taken from the input too; the message boxes it
// may raise answer Cancel.
#include "FuzzSupport.h"
#include "JournalInput.h"

#include "maintenance/basBackup.h"
#include "store/StoreHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zz::CatalogPath = zz::fuzz::writeInput(QStringLiteral("integrity.cd"), data, size);
    zz::fuzz::writeJournalBeside(zz::CatalogPath, data, size);
    zz::fuzz::run([] { basBackup::VerifyDataIntegrity(); });
    return 0;
}
