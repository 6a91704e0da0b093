/*
 * Reads and writes zip entry records chained under one file record, storing their texts through
 * basClasses. uSetAppendStart fixes the CD, directory and file ids that uRecordAdd stamps on new
 * entries. uSetDefaults fixes the same ids plus the chain head used for reading.
 */
#include "store/classZip.h"

#include "store/CursorSupport.h"
#include "store/ExtraParts.h"
#include "store/StoreHost.h"
#include "store/basClassesText.h"

using namespace zz::store;

// New entries start with kNoDate as their date until SetZipDate sets one.
int32_t classZip::uRecordAdd()
{
    ZipRecord r;
    r.FileId = m_fileId;
    r.DirId = m_dirId;
    r.CdId = m_cdId;
    r.Date = kNoDate;
    return appendInSequence(r);
}

bool classZip::Search()
{
    // The extra text is split into parts epExtra1 through epExtra6 and joined with CRLF, one part
    // per line, for matchZip. An empty extra gives an empty string without splitting.
    ZZ_TRAP("classZip.Search", {
        QString extraLines;
        const QString extra = GetZipExtra();
        if (!extra.isEmpty()) {
            QStringList parts;
            for (int32_t i = epExtra1; i <= epExtra6; ++i)
                parts << basCommon::GetExtraPart(extra, i);
            extraLines = parts.join(QStringLiteral("\r\n"));
        }
        return searchMatcher().matchZip(GetZipName(), GetZipNotes(), extraLines);
    })
}

void classZip::MoveAbsolute(int32_t id)
{
    ZZ_TRAP("classZip.MoveAbsolute", { recordGet(id); })
}

QString classZip::GetZipName() const
{
    ZZ_TRAP("classZip.GetZipName", { return basClasses::ReadString(m_file, m_rec.Name); })
}
QString classZip::GetZipPath() const
{
    ZZ_TRAP("classZip.GetZipPath", { return basClasses::ReadString(m_file, m_rec.Path); })
}
QString classZip::GetZipNotes() const
{
    ZZ_TRAP("classZip.GetZipNotes", { return basClasses::ReadString(m_file, m_rec.Notes); })
}
QString classZip::GetZipExtra() const
{
    ZZ_TRAP("classZip.GetZipExtra", { return basClasses::ReadString(m_file, m_rec.Extra); })
}

// Name and path changes stay in the held record until uRecordUpdate or another write.
void classZip::SetZipName(const QString &text) { basClasses::StoreText(m_file, text, m_rec.Name, m_space); }
void classZip::SetZipPath(const QString &text) { basClasses::StoreText(m_file, text, m_rec.Path, m_space); }

// With write the record is written at once; either way the return is what StoreText returns.
int32_t classZip::SetZipNotes(const QString &text, bool write)
{
    const int32_t change = basClasses::StoreText(m_file, text, m_rec.Notes, m_space);
    if (write)
        uRecordUpdate();
    return change;
}

int32_t classZip::SetZipExtra(const QString &text, bool write)
{
    const int32_t change = basClasses::StoreText(m_file, text, m_rec.Extra, m_space);
    if (write)
        uRecordUpdate();
    return change;
}

void classZip::uSetAppendStart(int32_t cdId, int32_t dirId, int32_t fileId)
{
    m_cdId = cdId;
    m_dirId = dirId;
    m_fileId = fileId;
    startSequence();
}

// Unlike uSetAppendStart this starts no sequence; it sets m_head to firstId instead.
void classZip::uSetDefaults(int32_t cdId, int32_t dirId, int32_t fileId, int32_t firstId)
{
    m_cdId = cdId;
    m_dirId = dirId;
    m_fileId = fileId;
    m_head = firstId;
}

void classZip::OpenFiles(CatalogFile *file) { m_file = file; }

void classZip::reset()
{
    forget();
    m_cdId = m_dirId = m_fileId = 0;
}
