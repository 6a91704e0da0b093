#pragma once
// Record cursor over the directories of one CD. Owned by a CD cursor
// (classCd), which hands it out positioned; owns the file cursor.

#include "store/ChainCursor.h"
#include "store/ClassFile.h"
#include "store/Records.h"
#include "store/StoreErrors.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

class classDir : public zz::store::ChainCursor<classDir, zz::store::DirRecord>
{
public:
    classDir();
    ~classDir();

    int32_t recordAdd();
    void RecordUpdate();
    bool Search();

    void MoveAbsolute(int32_t id);
    bool DeleteDirectory(int32_t prev, int32_t next) { return unlink(prev, next); }
    void ReCalculateLinks() { relinkAll(false); }

    int32_t GetDirId() const { return m_rec.Id; }
    QString GetDirName() const;
    QString GetDirPath(bool keyForm = false) const;
    QString GetDirFullName(bool keyForm = false) const;
    QString GetDirNotes() const;
    QString GetDirExtra() const;
    QString GetDirIconKey() const;
    double GetDirSize() const { return m_rec.Size_; }
    double GetDirDate() const { return m_rec.Date; }
    int32_t GetDirCdId() const { return m_rec.CdId; }
    int32_t GetDirAttr() const { return m_rec.Attr; }
    int32_t GetDirCountOfFiles() const { return m_rec.CountOfFiles; }
    int32_t GetDirCountOfDirs() const { return m_rec.CountOfDirs; }
    int32_t GetDirCountOfFilesDirect() const { return m_rec.CountOfFilesDirect; }

    void setDirSize(double v) { m_rec.Size_ = v; }
    void setDirAttr(int32_t v) { m_rec.Attr = v; }
    void setDirDate(double v) { m_rec.Date = v; }
    void SetDirName(const QString &text);
    int32_t SetDirNotes(const QString &text, bool write);
    int32_t SetDirExtra(const QString &text, bool write);
    void SetDirPath(const QString &text);

    void SetAppendStart(int32_t cdId);
    int32_t GetSpaceUsed() const { return m_space; }
    void SetDefaultCdRec(int32_t cdId, int32_t firstId, int32_t lastId);
    void updateDirSize(double size, int32_t countOfDirs, int32_t countOfFiles, int32_t countOfFilesDirect);
    // Forgets the record held and any append sequence (a rolled-back change).
    void reset();
    void OpenFiles(zz::store::CatalogFile *file);

    ClassFile &GetFileGoto(int32_t id);
    ClassFile &GetFileFirst(int32_t unused = 0);
    // Inline: a walk over a directory steps here once per file.
    ClassFile &GetFileNext()
    {
        ZZ_TRAP("classDir.GetFileNext", {
            m_fileCursor->MoveNext();
            return *m_fileCursor;
        })
    }
    // GetFileNext past the files `pass` passes by (ClassFile::skipWhile).
    template <typename Pass> ClassFile &skipFiles(int32_t slack, Pass &&pass)
    {
        ZZ_TRAP("classDir.GetFileNext", {
            m_fileCursor->skipWhile(slack, pass);
            return *m_fileCursor;
        })
    }
    bool GetFileEof() const { return m_fileCursor->isEof(); }
    ClassFile &GetFileAppend();
    void GetFileAppendStart();
    void GetFileAppendFinish();
    bool GetFileRemove(int32_t id);

private:
    friend ChainCursor;
    static constexpr zz::store::CursorNames kNames{"classDir.recordAdd", "classDir.recordGet",
        "classDir.recordWrite", "classDir.MoveFirst", "classDir.MoveNext", "classDir.DeleteDirectory",
        "classDir.ReCalculateLinks"};
    static constexpr bool kEndsAtLast = false;
    // The directories of the next medium follow on the same chain.
    bool leftParent() const { return m_rec.CdId != m_cdId; }

    int32_t m_cdId = 0;
    bool m_appending = false;
    std::unique_ptr<ClassFile> m_fileCursor;
};
