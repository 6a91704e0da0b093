/*
 * Fills m_toc from the driver's ioctl TOC through tocFromIoctl; false when that read fails or the
 * text comes out empty.
 */
#include "scan/cd/cFreeDbMCI.h"

#include "scan/cd/CdDevice.h"
#include "scan/cd/CdToc.h"
#include "platform/basError.h"

using namespace zz::cd;

bool cFreeDbMCI::InitMediaToc(const QString &device)
{
    return basError::trapOr("cFreeDbMCI.InitMediaToc", 3, QString(), false, [&] {
        IoctlToc toc;
        if (!cdromDevice().readTocIoctl(device, toc))
            return false;
        m_toc = tocFromIoctl(toc);
        return !m_toc.isEmpty();
    });
}
