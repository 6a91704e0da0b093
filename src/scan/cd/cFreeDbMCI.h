#pragma once
// Reads an audio CD's table of contents through the CD-ROM driver's own TOC
// requests (CDROMREADTOCHDR, CDROMREADTOCENTRY). Makes no audio test: every
// track the drive reports counts.

#include <QtCore/QString>

class cFreeDbMCI
{
public:
    bool InitMediaToc(const QString &device);
    QString GetTOC() const { return m_toc; }

private:
    QString m_toc;
};
