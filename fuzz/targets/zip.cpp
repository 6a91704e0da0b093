// The zip listing: the central directory of the input and every entry's
// values.
#include "FuzzSupport.h"

#include "scan/cZip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = zz::fuzz::writeInput(QStringLiteral("input.zip"), data, size);
    zz::fuzz::run([&] {
        cZip z;
        z.setZipFile(path);
        z.Directory();
        for (int32_t i = 1; i <= z.fileCount(); ++i) {
            z.FileName(i);
            z.FileDirectory(i);
            z.fileSize(i);
            z.FilePackedSize(i);
            z.FileCompressionRatio(i);
            z.fileDate(i);
            z.FileCompressionMethod(i);
            z.FileEncrypted(i);
        }
    });
    return 0;
}
