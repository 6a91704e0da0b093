#include "scan/cd/cFreeDbSPTI.h"

#include "scan/cd/CdDevice.h"
#include "scan/cd/CdToc.h"

using namespace zz::cd;

bool cFreeDbSPTI::CheckForSPTI() const
{
    // Every Linux kernel with the SCSI CD-ROM driver takes SG_IO.
    return true;
}

bool cFreeDbSPTI::InitMediaToc(const QString &device)
{
    try {
        if (!CheckForSPTI())
            return false;
        QByteArray response(kTocResponseSize, '\0');
        // No drive, no disc or a refused command: no TOC from this reader.
        if (!cdromDevice().passThroughRead(device, readTocCdb(), response))
            return false;
        m_toc = tocFromMmcResponse(response);
        return !m_toc.isEmpty();
    } catch (...) {
        return false;
    }
}
