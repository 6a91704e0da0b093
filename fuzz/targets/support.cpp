// The support server's reply to a version check or a report.
#include "FuzzSupport.h"

#include "shell/basInternet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zz::fuzz::run([&] {
        const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
        basInternet::ServerReply out;
        if (basInternet::ProcessReplyBack(reply, out)) {
            basInternet::Version v;
            if (basInternet::ParseVersion(out.currentVersion, v))
                basInternet::IsNewer(v, basInternet::Version{2, 1, 0});
        }
    });
    return 0;
}
