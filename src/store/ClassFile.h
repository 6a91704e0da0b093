#pragma once
// Record cursor over the files of one directory. Owned by a directory cursor
// (classDir), which hands it out positioned; owns the zip-entry cursor.

#include "store/CatalogFile.h"
#include "store/ChainCursor.h"
#include "store/Records.h"
#include "store/classZip.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

// What a walk can tell of a file record without decoding it.
struct FileGlance
{
    const char *name;   // the name's bytes and the slack asked for after them, else null
    int32_t nameLen;
    int32_t notesLen;
    int32_t extraLen;
    int32_t firstZipId;
};

class ClassFile : public zz::store::ChainCursor<ClassFile, zz::store::FileRecord>
{
public:
    ClassFile();
    ~ClassFile();

    int32_t uRecordAdd();
    // A file with a name and no notes or extra appended to the running
    // sequence as uRecordAdd, the name set and RecordUpdate would leave it,
    // the record and its name encoded once, straight into the page at the
    // end. False, with nothing done, where they do not fit there (the
    // caller takes the general path).
    bool appendNamed(const QString &name, double size, double date, int32_t attr);
    void RecordUpdate();
    void ReCalculateLinks() { relinkAll(true); }
    int32_t GetFileNextId() const { return m_rec.NextId; }
    bool Search();

    // The common step inline: the next record lies in the page the cursor
    // holds, after the header, carries its own id, and the walk is within
    // its bound; anything else takes the checked path.
    void MoveNext()
    {
        const int32_t next = m_rec.NextId;
        if (next > zz::store::CatalogHeader::Size && m_steps < m_stepLimit) {
            const char *b = m_window.find(next, zz::store::FileRecord::Size);
            if (b && qFromLittleEndian<int32_t>(b) == next) {
                ++m_steps;
                m_rec.decode(b);
                return;
            }
        }
        moveNextChecked();
    }
    // MoveNext for as long as `pass` passes the next record by (true), but
    // the records are only glanced at where they lie in the page the cursor
    // holds, not decoded. Stops holding the first record it does not pass,
    // or the first it cannot glance at there (which the caller tests in
    // full), or at the end as MoveNext does. `pass` must not touch the
    // catalogue. Most records of a search are passed by on their name alone.
    template <typename Pass> void skipWhile(int32_t slack, Pass &&pass)
    {
        using zz::store::FileRecord;
        const char *base;
        int64_t lo, limit;
        if (m_window.current(base, lo, limit) && slack >= 0) {
            const char *last = nullptr; // the last record passed by
            int32_t next = m_rec.NextId;
            while (next > zz::store::CatalogHeader::Size && m_steps < m_stepLimit) {
                const uint64_t d = uint64_t(next - lo);
                if (d + FileRecord::Size > uint64_t(limit))
                    break;
                const char *b = base + d;
                const zz::store::FieldReader r{b};
                if (r.i32(0) != next)
                    break;
                FileGlance g{nullptr, r.i32(zz::store::fieldAt<&FileRecord::Name>() + 4), r.i32(zz::store::fieldAt<&FileRecord::Notes>() + 4),
                             r.i32(zz::store::fieldAt<&FileRecord::Extra>() + 4), r.i32(zz::store::fieldAt<&FileRecord::FirstZipId>())};
                const int64_t namePos = r.i32(zz::store::fieldAt<&FileRecord::Name>());
                const uint64_t nd = uint64_t(namePos - lo);
                if (g.nameLen > 0 && namePos > zz::store::CatalogHeader::Size
                    && nd + uint64_t(g.nameLen) + uint64_t(slack) <= uint64_t(limit))
                    g.name = base + nd;
                ++m_steps;
                if (!pass(g)) {
                    m_rec.decode(b);
                    return;
                }
                last = b;
                next = r.i32(zz::store::fieldAt<&FileRecord::NextId>());
            }
            if (last)
                m_rec.decode(last);
        }
        MoveNext();
    }
    void MoveAbsolute(int32_t id);

    int32_t GetFileId() const { return m_rec.Id; }
    QString GetFileName() const;
    // The name without a new string per call, for walks over many files:
    // valid until the next call or until the cursor moves.
    QStringView fileNameView() const
    {
        const zz::store::TextRef &t = m_rec.Name;
        if (t.len > 0 && t.pos > zz::store::CatalogHeader::Size)
            if (const char *p = m_window.find(t.pos, t.len))
                return m_nameBuffer.decode(p, t.len);
        return fileNameViewChecked();
    }
    // The stored bytes of the name when they lie in the page the cursor
    // holds (as they do on most steps of a walk), else null: lets a search
    // test plain text without decoding every name. len is set either way.
    // slack: that many bytes after the name must lie in the page too, so the
    // caller may load the name in whole blocks.
    const char *fileNameBytes(int32_t &len, int32_t slack = 0) const
    {
        const zz::store::TextRef &t = m_rec.Name;
        len = t.len;
        if (t.len > 0 && t.pos > zz::store::CatalogHeader::Size && t.len <= INT32_MAX - slack)
            return m_window.find(t.pos, t.len + slack);
        return nullptr;
    }
    QString yyGetFilePath() const;
    QString GetFileFullName(const QString &dirFullName) const;
    QString GetFileNotes() const;
    QString GetFileExtra() const;
    QString GetFileIconKey() const;
    // The icon key of a file of that name on a medium of that kind, for
    // callers that know the medium already (an audio CD's tracks share one).
    static QString iconKeyOf(bool audioMedium, const QString &name);
    QString GetFileAudioLength() const;
    double GetFileSize() const { return m_rec.Size_; }
    double GetFileDate() const { return m_rec.Date; }
    int32_t GetFileCdId() const { return m_rec.CdId; }
    int32_t GetFileDirId() const { return m_rec.DirId; }
    int32_t GetFileAttr() const { return m_rec.Attr; }

    void setFileSize(double v) { m_rec.Size_ = v; }
    void setFileAttr(int32_t v) { m_rec.Attr = v; }
    void setFileDate(double v) { m_rec.Date = v; }
    void SetFileName(const QString &text, bool write);
    int32_t SetFileNotes(const QString &text, bool write);
    int32_t SetFileExtra(const QString &text, bool write);

    void uSetAppendStart(int32_t cdId, int32_t dirId);
    int32_t uGetSpaceUsed() { return takeSpace(); }
    void uSetDefaults(int32_t cdId, int32_t dirId, int32_t firstId);
    // Forgets the record held and any append sequence (a rolled-back change).
    void reset();
    void OpenFiles(zz::store::CatalogFile *file);

    classZip &GetZipGoto(int32_t id);
    classZip &GetZipFirst(int32_t unused = 0);
    classZip &GetZipNext();
    bool GetZipEof() const { return m_zip->isEof(); }
    classZip &GetZipAppend();
    void GetZipAppendStart();
    void GetZipAppendFinish();
    bool GetZipRemove(int32_t id);

private:
    friend ChainCursor;
    static constexpr zz::store::CursorNames kNames{"ClassFile.uRecordAdd", "ClassFile.recordGet",
        "classFile.recordWrite", "ClassFile.MoveFirst", "ClassFile.MoveNext", "ClassFile.DeleteFile",
        "ClassFile.ReCalculateLinks"};
    static constexpr bool kEndsAtLast = false;
    // Each read keeps the record's page at hand for the inline steps.
    void held(int32_t id) { m_file->hold(id, m_window); }
    void moveNextChecked();
    QStringView fileNameViewChecked() const;

    int32_t m_cdId = 0, m_dirId = 0;
    std::unique_ptr<classZip> m_zip;
    mutable zz::store::TextBuffer m_nameBuffer; // reused by fileNameView
    zz::store::PageWindow m_window;             // the page of the last record read
};
