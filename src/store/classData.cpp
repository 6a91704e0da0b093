#include "store/classData.h"

#include "store/CatalogFile.h"
#include "store/CursorSupport.h"
#include "store/Journal.h"
#include "store/PasswordCipher.h"
#include "store/StoreHost.h"
#include "store/Transaction.h"
#include "store/basClassesText.h"
#include "platform/OleTypes.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <cstring>

using namespace zz::store;

namespace {
// The enciphered password as stored: one byte per character. Files this
// program wrote before stored its length character (128 and up for
// passwords of 80 characters and more) as two bytes of UTF-8; such bytes
// are well-formed UTF-8, which single bytes of 128 and up followed by the
// cipher's ASCII never are.
QString readStoredPassword(CatalogFile *file, const TextRef &field)
{
    if (field.len <= 0)
        return QString();
    if (field.pos <= CatalogHeader::Size)
        throwCorrupt(QStringLiteral("a text lies inside the header"), field.pos, need(file).path());
    // The length comes from the file: checked before anything is allocated.
    if (int64_t(field.pos) - 1 + field.len > need(file).length())
        need(file).refuseOutside(QStringLiteral("a text of %1 bytes lies outside the file").arg(field.len),
                                 field.pos, field.len);
    QByteArray bytes(field.len, Qt::Uninitialized);
    need(file).read(field.pos, bytes.data(), field.len);
    const QString utf8 = QString::fromUtf8(bytes);
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8;
}

// The stored password in clear (empty for none); false when the field does
// not decipher, which makes the file unusable (`throws`: what the read met
// is thrown instead).
bool readPassword(CatalogFile &file, const CatalogHeader &h, QString &pw, bool throws)
{
    try {
        const QString stored = readStoredPassword(&file, h.Password);
        pw = stored.isEmpty() ? QString() : basCommon::DecipherPassword(stored, file.path());
        return true;
    } catch (const zz::ZError &e) {
        // A read the disk failed is its refusal, never a damaged password.
        if (throws || refusedReason(e) == Refused::FileCall)
            throw;
        return false;
    }
}

// A file whose header is no usable version 2.1 catalogue's, refused; a
// journal of a change cut off in its folder (a header the disk lost reads
// as zeros) is named, so the user keeps it.
void refuseHeader(bool throws, const CatalogFile &file)
{
    if (!throws)
        return;
    QString what = file.length() < CatalogHeader::Size ? QStringLiteral("it ends inside its header")
                                                       : QStringLiteral("its header is not a catalog's");
    if (const QString kept = CatalogFile::journalToKeep(file.path()); !kept.isEmpty())
        what += QStringLiteral(". A journal Zozivo kept of a change cut off lies in its folder, %1: it holds what "
                               "that change wrote over. Keep it to look into it")
                    .arg(kept);
    throwCorrupt(what, -1, file.path());
}

} // namespace

#ifndef ZZ_VERSION_REVISION
#define ZZ_VERSION_REVISION 0
#endif

classData::classData()
    : m_uncaught(std::uncaught_exceptions()), m_cd(std::make_unique<classCd>()), m_cat(std::make_unique<classCat>())
{
    if (!zz::CatalogReadOnly) {
        openFiles(zz::CatalogPath, false, true, true);
    } else {
        openReadOnly(zz::CatalogPath, false, true);
        zz::UiFontName = GetDataFont();
    }
}

classData::classData(NoOpen)
    : m_uncaught(std::uncaught_exceptions()), m_cd(std::make_unique<classCd>()), m_cat(std::make_unique<classCat>())
{
}

bool classData::startOpening(const QString &path, bool throws)
{
    m_error = 0;
    CloseFiles();
    if (!path.isEmpty())
        return true;
    m_error = -3;
    if (throws)
        throwRefused(Refused::NoneOpen, zz::err::PathFileAccess, {});
    return false;
}

void classData::cursorsOn(CatalogFile *file)
{
    m_cd->OpenFiles(file);
    m_cat->OpenFiles(file);
}

bool classData::OpenReadOnly(const QString &path, bool askPassword)
{
    return openReadOnly(path, askPassword, false);
}

bool classData::openReadOnly(const QString &path, bool askPassword, bool throws)
{
    ZZ_TRAP("classData.OpenReadOnly", {
        if (!startOpening(path, throws))
            return false;
        std::shared_ptr<CatalogFile> file = CatalogFile::openReadOnly(path);
        // One committed state of the file for as long as this object reads;
        // the view ends here unless the file is kept.
        struct ViewGuard
        {
            std::shared_ptr<CatalogFile> &file;
            bool open = false;
            void begin()
            {
                file->beginView();
                open = true;
            }
            void end()
            {
                if (open && file)
                    file->endView();
                open = false;
            }
            ~ViewGuard() { end(); }
        } guard{file};
        QString accepted;
        for (;;) {
            guard.begin();
            readHeader(*file, m_header);
            // A file cut inside its header is damaged, whatever it begins with.
            if (!m_header.isVersion21() || file->length() < CatalogHeader::Size) {
                m_error = 1;
                refuseHeader(throws, *file);
                return false;
            }
            QString pw;
            if (!readPassword(*file, m_header, pw, throws)) {
                m_error = 1;
                return false;
            }
            if (!askPassword || pw.isEmpty() || pw == accepted)
                break;
            // No view is held while the user types: a writer elsewhere may
            // go on meanwhile, and the file is read again after.
            guard.end();
            if (!host().askPassword(pw))
                return false;
            accepted = pw;
        }
        guard.open = false; // the view is this object's from here on
        m_file = std::move(file);
        m_viewing = true;
        cursorsOn(m_file.get());
        return true;
    })
}

classData::~classData()
{
    try {
        if (m_file && !m_file->inTransaction() && std::uncaught_exceptions() > m_uncaught)
            m_file->rollback();
        CloseFiles();
    } catch (...) {
    }
}

bool classData::OpenFiles(const QString &path, bool askPassword, bool writeDefaults)
{
    return openFiles(path, askPassword, writeDefaults, false);
}

bool classData::openFiles(const QString &path, bool askPassword, bool writeDefaults, bool throws)
{
    ZZ_TRAP("classData.OpenFiles", {
        if (!startOpening(path, throws))
            return false;
        bool created = false;
        std::shared_ptr<CatalogFile> file = CatalogFile::open(path, created);
        // An empty file is a new catalogue whose first write never happened
        // (File > New cut off): it is made now.
        created = created || file->length() == 0;
        readHeader(*file, m_header);
        bool refused = false;
        QString pw;
        if (created) {
            m_header = CatalogHeader();
            m_header.Created = m_header.LastOpened = zz::oleNow();
            std::memcpy(m_header.Signature, "PELK", 4);
            m_header.BytesUsed = CatalogHeader::Size;
            m_header.VersionMajor = 2;
            m_header.VersionMinor = 1;
            m_header.VersionRevision = ZZ_VERSION_REVISION;
        } else if (!m_header.isVersion21() || file->length() < CatalogHeader::Size) {
            // A file cut inside its header is damaged: refused, left as it is.
            m_error = 1;
            refused = true;
            refuseHeader(throws, *file);
        } else if (!readPassword(*file, m_header, pw, throws)) {
            // Refused here rather than failing later in the prompt.
            m_error = 1;
            refused = true;
        }
        if (!refused && askPassword && !pw.isEmpty() && !host().askPassword(pw))
            refused = true;
        if (refused)
            return false; // the shared file closes when its last holder lets go
        m_file = std::move(file);
        // Only a new catalogue is written here (made whole or not at all):
        // opening one that exists writes nothing, so that a root object
        // never waits for another window's reading (StampLastOpened keeps
        // the date).
        if (!created) {
            cursorsOn(m_file.get());
            zz::UiFontName = GetDataFont();
            return true;
        }
        zz::store::Transaction making(*this);
        recordWrite();
        cursorsOn(m_file.get());
        zz::UiFontName = GetDataFont();
        if (writeDefaults) {
            SetDataExtra(QString());
            SetDataFont(QString());
            SetDataIconKey(QString());
            SetDataName(QStringLiteral("Zozivo"));
            SetDataNotes(QString());
            SetDataPassword(QString());
        }
        making.commit();
        return true;
    })
}

bool classData::OpenForChanges(const QString &path)
{
    ZZ_TRAP("classData.OpenForChanges", {
        // Never makes a catalogue.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return false;
        classData d{NoOpen{}};
        return d.OpenFiles(path);
    })
}

bool classData::StampLastOpened(const QString &path)
{
    ZZ_TRAP("classData.StampLastOpened", {
        // Never makes a catalogue: a new one gets the date when it is made.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return false;
        classData d{NoOpen{}};
        if (!d.OpenFiles(path))
            return false;
        d.refresh();
        d.m_header.LastOpened = zz::oleNow();
        d.recordWrite(true);
        return true;
    })
}

void classData::CloseFiles()
{
    cursorsOn(nullptr);
    std::shared_ptr<CatalogFile> file = std::move(m_file);
    if (file && m_viewing)
        file->endView();
    m_viewing = false;
    // The last holder writes what is cached, so a failure reaches the
    // caller here rather than only the log at the file's release.
    if (file && file.use_count() == 1) {
        ZZ_TRAP("classData.CloseFiles", { file->flush(); })
    }
}

QString classData::GetDataFileName() const { return zz::CatalogPath; }

void classData::refresh()
{
    if (m_file)
        readHeader(*m_file, m_header);
}

const CatalogHeader &classData::header()
{
    refresh();
    return m_header;
}

void classData::recordWrite(bool light)
{
    try {
        CatalogFile &f = need(m_file.get());
        // A change of its own, or it would make light what came before.
        if (light)
            f.flush();
        writeHeader(f, m_header);
        if (light)
            f.markLight();
        // A header change is where a catalogue becomes consistent: outside
        // a transaction it ends the change.
        f.flush();
    } catch (...) {
        try {
            forgetUnwritten();
        } catch (...) {
        }
        rethrowWriteError("classData.recordWrite");
    }
}

void classData::forgetUnwritten()
{
    m_cd->reset();
    m_cat->reset();
    if (m_file && !m_file->inTransaction())
        refresh();
}

QString classData::GetZozivoBasePath(int32_t id)
{
    ZZ_TRAP("classData.GetZozivoBasePath", {
        if (id < 1)
            return QStringLiteral("R:");
        classCat &c = GetCatGoto(id);
        return QStringLiteral("R:") + c.GetCategoryPath() + QStringLiteral("\\T:%1").arg(id);
    })
}

classCd &classData::GetCdGoto(int32_t id)
{
    ZZ_TRAP("classData.GetCdGoto", {
        if (id > 0)
            m_cd->MoveAbsolute(id);
        return *m_cd;
    })
}

classCd &classData::GetCdFirst()
{
    ZZ_TRAP("classData.GetCdFirst", {
        refresh();
        m_cd->SetDefaultCdRec(m_header.FirstCdId, m_header.LastCdId);
        m_cd->MoveFirst();
        return *m_cd;
    })
}

classCd &classData::GetCdNext()
{
    ZZ_TRAP("classData.GetCdNext", {
        m_cd->MoveNext();
        return *m_cd;
    })
}

int32_t classData::GetCdCount()
{
    refresh();
    return m_header.CdCount;
}

classCd &classData::GetCdAppend()
{
    ZZ_TRAP("classData.GetCdAppend", {
        m_cd->recordAdd();
        return *m_cd;
    })
}

namespace {
// Links the record `id`, appended on its own, behind the last of its chain
// (the header's `first`, `last` and `count` of it, read afresh).
template <typename Cursor> void linkAtEnd(Cursor &c, int32_t id, int32_t &first, int32_t &last, int32_t &count)
{
    c.MoveAbsolute(id);
    c.SetPrevRecord(last);
    if (last >= 1) {
        c.MoveAbsolute(last);
        c.SetNextRecord(id);
    }
    if (first == 0)
        first = id;
    last = id;
    count += 1;
}

// Whether the record at id is linked where its own links say: its
// predecessor (or the chain head) points at it and so does its successor
// (or the chain tail). Unlinking anything else would corrupt the chain.
template <typename R>
bool isLinked(CatalogFile &f, int32_t id, const R &rec, int32_t first, int32_t last)
{
    // The chain ends at the header's last record, whatever link it holds:
    // a link past it is a commit that never reached the header.
    const int32_t next = id == last ? 0 : rec.NextId;
    if (rec.PrevId >= 1) {
        R p;
        readRecord(f, rec.PrevId, p);
        if (p.NextId != id)
            return false;
    } else if (first != id) {
        return false;
    }
    if (next >= 1) {
        R n;
        readRecord(f, next, n);
        if (n.PrevId != id)
            return false;
    } else if (last != id) {
        return false;
    }
    return true;
}

// Takes the record `id` out of its chain by pointing its neighbours (or the
// header's `first`, `last`) at each other, and counts it off; false, with
// nothing changed, when it is not linked where its links say.
template <typename R, typename Cursor>
bool unlinkFromChain(CatalogFile &f, Cursor &c, int32_t id, int32_t &first, int32_t &last, int32_t &count)
{
    R rec;
    readRecord(f, id, rec);
    if (!isLinked(f, id, rec, first, last))
        return false;
    c.MoveAbsolute(id);
    const int32_t p = rec.PrevId;
    const int32_t n = id == last ? 0 : rec.NextId;
    if (p >= 1) {
        c.MoveAbsolute(p);
        c.SetNextRecord(n);
    } else {
        first = n;
    }
    if (n >= 1) {
        c.MoveAbsolute(n);
        c.SetPrevRecord(p);
    } else {
        last = p;
    }
    count -= 1;
    return true;
}
} // namespace

void classData::GetCdCommit(int32_t id)
{
    ZZ_TRAP("classData.GetCdCommit", {
        // A walk since the append moved the cursor off the new medium.
        m_cd->MoveAbsolute(id);
        m_cd->GetDirAppendFinish();
        refresh(); // another root object may have committed since
        linkAtEnd(*m_cd, id, m_header.FirstCdId, m_header.LastCdId, m_header.CdCount);
        recordWrite();
    })
}

void classData::GetCdDelete(int32_t id)
{
    ZZ_TRAP("classData.GetCdDelete", {
        if (id < 1)
            return;
        refresh();
        if (unlinkFromChain<CdRecord>(need(m_file.get()), *m_cd, id, m_header.FirstCdId, m_header.LastCdId,
                                      m_header.CdCount))
            recordWrite();
    })
}

double classData::CalcPhysicalSize() const { return m_file ? double(m_file->length()) : 0.0; }

double classData::CalcDataSize()
{
    try {
        IStoreHost &h = host();
        h.statusPanel(QStringLiteral("Calculating Data Size"), 0);
        refresh();
        double cds = 0;
        h.progressShow(m_header.CdCount);
        for (classCd &cd = GetCdFirst(); !cd.isEof(); GetCdNext()) {
            cds += cd.GetBytesUsed();
            h.progressNext();
        }
        h.progressHide();
        double cats = 0;
        h.progressShow(m_header.CatCount);
        for (classCat &cat = GetCatFirst(); !cat.isEof(); GetCatNext()) {
            cats += cat.GetSpaceUsed();
            h.progressNext();
        }
        h.progressHide();
        h.statusPanel(QString(), 0);
        const CatalogHeader &hd = m_header;
        return double(CatalogHeader::Size) + hd.Font.len + hd.Name.len + hd.Notes.len + hd.Extra.len
               + hd.IconKey.len + hd.Password.len + cds + cats;
    } catch (...) {
        try {
            rethrowTrapped("classData.CalcDataSize", 0);
        } catch (...) {
        }
        return 0;
    }
}

classCat &classData::GetCatGoto(int32_t id)
{
    ZZ_TRAP("classData.GetCatGoto", {
        if (id > 0)
            m_cat->MoveAbsolute(id);
        return *m_cat;
    })
}

classCat &classData::GetCatFirst()
{
    ZZ_TRAP("classData.GetCatFirst", {
        refresh();
        m_cat->SetDefaultCatRec(m_header.FirstCatId, m_header.LastCatId);
        m_cat->MoveFirst();
        return *m_cat;
    })
}

classCat &classData::GetCatNext()
{
    ZZ_TRAP("classData.GetCatNext", {
        m_cat->MoveNext();
        return *m_cat;
    })
}

classCat &classData::GetCatAppend()
{
    ZZ_TRAP("classData.GetCatAppend", {
        m_cat->recordAdd();
        return *m_cat;
    })
}

int32_t classData::GetCatCount()
{
    refresh();
    return m_header.CatCount;
}

void classData::GetCatCommit(int32_t id)
{
    ZZ_TRAP("classData.GetCatCommit", {
        refresh();
        linkAtEnd(*m_cat, id, m_header.FirstCatId, m_header.LastCatId, m_header.CatCount);
        recordWrite();
    })
}

void classData::GetCatDelete(int32_t id)
{
    ZZ_TRAP("classData.GetCatDelete", {
        if (id < 1)
            return;
        refresh();
        if (unlinkFromChain<CategoryRecord>(need(m_file.get()), *m_cat, id, m_header.FirstCatId, m_header.LastCatId,
                                            m_header.CatCount))
            recordWrite();
    })
}

QString classData::headerText(const TextRef &field) const { return basClasses::ReadString(m_file.get(), field); }

QString classData::GetDataName()
{
    ZZ_TRAP("classData.GetDataName", {
        refresh();
        return headerText(m_header.Name);
    })
}

QString classData::GetDataNotes()
{
    ZZ_TRAP("classData.GetDataNotes", {
        refresh();
        return headerText(m_header.Notes);
    })
}

QString classData::GetDataExtra()
{
    ZZ_TRAP("classData.GetDataExtra", {
        refresh();
        return headerText(m_header.Extra);
    })
}

QString classData::GetDataFont()
{
    ZZ_TRAP("classData.GetDataFont", {
        refresh();
        const QString f = headerText(m_header.Font);
        return f.isEmpty() ? host().defaultFont() : f;
    })
}

QString classData::GetDataPassword()
{
    ZZ_TRAP("classData.GetDataPassword", {
        refresh();
        const QString stored = readStoredPassword(m_file.get(), m_header.Password);
        return stored.isEmpty() ? QString() : basCommon::DecipherPassword(stored, m_file->path());
    })
}

QString classData::GetDataIconKey()
{
    ZZ_TRAP("classData.GetDataIconKey", {
        refresh();
        const QString key = headerText(m_header.IconKey);
        IIconLibrary &lib = icons();
        if (!key.isEmpty() && lib.IconKeyExists(key))
            return key;
        return lib.GetDefaultDataIconKey();
    })
}

void classData::setHeaderText(TextRef CatalogHeader::*field, const QString &text)
{
    refresh(); // never write back a stale copy of another object's commit
    basClasses::StoreText(m_file.get(), text, m_header.*field, m_header.BytesUsed);
    recordWrite();
}

void classData::continueLineOf(classData &from)
{
    // Named by the source's header as read for the copy: its stamp and its
    // first bytes (none of a file shorter than a header).
    QByteArray head;
    ZZ_TRAP("classData.continueLineOf", {
        if (from.file()->length() >= zz::store::journal::kHeaderSize) {
            head.resize(zz::store::journal::kHeaderSize);
            from.file()->read(1, head.data(), zz::store::journal::kHeaderSize);
        }
    })
    continueLineOf(head);
}

void classData::continueLineOf(const QByteArray &sourceHead)
{
    ZZ_TRAP("classData.continueLineOf", {
        char source[zz::store::journal::kHeaderSize] = {};
        std::memcpy(source, sourceHead.constData(), size_t(std::min<qsizetype>(sourceHead.size(), sizeof source)));
        refresh();
        zz::store::journal::makeCopyStamp(reinterpret_cast<char *>(m_header.Spare), source);
        recordWrite();
    })
}

void classData::SetDataName(const QString &text)
{
    ZZ_TRAP("classData.SetDataName", { setHeaderText(&CatalogHeader::Name, text); })
}

void classData::SetDataNotes(const QString &text)
{
    ZZ_TRAP("classData.SetDataNotes", { setHeaderText(&CatalogHeader::Notes, text); })
}

void classData::SetDataFont(const QString &text)
{
    ZZ_TRAP("classData.SetDataFont", { setHeaderText(&CatalogHeader::Font, text); })
}

void classData::SetDataIconKey(const QString &text)
{
    ZZ_TRAP("classData.SetDataIconKey", { setHeaderText(&CatalogHeader::IconKey, text); })
}

void classData::SetDataExtra(const QString &text)
{
    ZZ_TRAP("classData.SetDataExtra", { setHeaderText(&CatalogHeader::Extra, text); })
}

void classData::SetDataPassword(const QString &text)
{
    ZZ_TRAP("classData.SetDataPassword", {
        // One byte per character, as catalogues hold it: never UTF-8.
        const QByteArray bytes = basCommon::CipherPassword(text).toLatin1();
        refresh();
        CatalogFile &f = need(m_file.get());
        const int32_t old = m_header.Password.len;
        const int64_t pos = f.append(bytes.constData(), int32_t(bytes.size()));
        m_header.Password = {int32_t(pos), int32_t(bytes.size())};
        m_header.BytesUsed = storedChange(int64_t(m_header.BytesUsed) - old + bytes.size(), f.path());
        recordWrite();
    })
}

