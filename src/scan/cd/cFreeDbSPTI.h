#pragma once
// Reads an audio CD's table of contents with the MMC command READ TOC sent
// straight to the drive (SG_IO pass-through).

#include <QtCore/QString>

class cFreeDbSPTI
{
public:
    // device: the drive's device node, such as /dev/sr0. True when a TOC with
    // at least one plain audio track was read; GetTOC then returns it.
    bool InitMediaToc(const QString &device);
    QString GetTOC() const { return m_toc; }

private:
    bool CheckForSPTI() const;
    QString m_toc;
};
