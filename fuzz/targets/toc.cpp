// A drive's table-of-contents reply and the TOC text built from it.
#include "FuzzSupport.h"

#include "scan/cd/CdToc.h"
#include "scan/cd/CddbText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zz::fuzz::run([&] {
        const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
        const QString toc = zz::cd::tocFromMmcResponse(bytes);
        zz::cd::tocNumbers(toc);
        zz::cd::tocNumbers(QString::fromLatin1(bytes));
    });
    return 0;
}
