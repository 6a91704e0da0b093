#include "scan/cd/cFreeDbMCI.h"

#include "scan/cd/CdDevice.h"
#include "scan/cd/CdToc.h"
#include "scan/cd/CdTrap.h"

using namespace zz::cd;

bool cFreeDbMCI::InitMediaToc(const QString &device)
{
    return trap(QStringLiteral("cFreeDbMCI.InitMediaToc"), 3, false, [&] {
        IoctlToc toc;
        if (!cdromDevice().readTocIoctl(device, toc))
            return false;
        m_toc = tocFromIoctl(toc);
        return !m_toc.isEmpty();
    });
}
