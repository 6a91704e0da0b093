// autorun.inf at the root of a medium, as a scan reads it for the icon.
#include "FuzzSupport.h"

#include "scan/AutorunIcon.h"

#include <QtCore/QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString root = [] {
        const QString r = zz::fuzz::workDir() + QStringLiteral("/medium");
        QDir().mkpath(r);
        return r;
    }();
    zz::fuzz::writeInput(QStringLiteral("medium/autorun.inf"), data, size);
    zz::fuzz::run([] { zz::scan::PrepareIcon(root); });
    return 0;
}
