#pragma once
// The catalogue root object over one open catalogue file: header, its texts,
// the CD and category chains, sizes, and the record cursors below it.
// Every operation that reads or writes the catalogue makes its own.
//
// All root objects open on one file share its cached pages (CatalogFile):
// what one writes, the others read at once. The cache reaches the disk at
// every header write (open, commit, delete, header setters) and when the
// last root object on the file lets go; code that copies, renames or
// overwrites a catalogue by path releases its root objects first (or calls
// CatalogFile::flushAll()).

#include "store/Records.h"
#include "store/classCat.h"
#include "store/classCd.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

class classData
{
public:
    // Opens CatalogPath (askPassword false, writeDefaults true); for reading
    // only while zz::CatalogReadOnly is set. A failure to open throws, as a
    // read of the file would: no path (Refused::NoneOpen), a file that is no
    // catalogue (damaged), a password field that cannot be read.
    classData();
    // Opens nothing yet (for OpenReadOnly, or an OpenFiles of another path).
    struct NoOpen
    {
    };
    explicit classData(NoOpen);
    ~classData();
    classData(const classData &) = delete;
    classData &operator=(const classData &) = delete;

    int16_t VersionMajor() const { return m_header.VersionMajor; }
    int16_t VersionMinor() const { return m_header.VersionMinor; }
    int16_t VersionRevision() const { return m_header.VersionRevision; }

    // Opens a catalogue for changes, making it when it does not exist or is
    // empty. An existing catalogue is not written (not even the
    // last-opened date: see StampLastOpened).
    bool OpenFiles(const QString &path, bool askPassword = false, bool writeDefaults = true);
    // Writes the present date as the catalogue's last-opened date: once,
    // when a window opens an existing catalogue for changes. False when
    // there is no usable catalogue at `path` (nothing is made or written);
    // throws what stops the write (CatalogBusy among them).
    static bool StampLastOpened(const QString &path);
    // Opens an existing catalogue for changes as StampLastOpened does (a
    // journal beside it judged, undone or kept), writing no date: a window's
    // opening writes its date only once what it reads has been checked.
    static bool OpenForChanges(const QString &path);
    // Opens an existing version 2.1 catalogue for reading only: nothing is
    // created or written (not even the last-opened date) and the program's
    // font is left alone. With askPassword a catalogue that has a password
    // asks for it and is refused when the user does not enter it; no view
    // of the file is held while the prompt waits. The object holds a view
    // (one committed state, see CatalogFile::beginView) until CloseFiles or
    // its end; CatalogFile::pauseViews lets it go across a yield.
    bool OpenReadOnly(const QString &path, bool askPassword = false);
    void CloseFiles();
    // Of the last OpenFiles or OpenReadOnly called by itself: 0 opened, 1 not
    // a usable version 2.1 catalogue, -3 empty path.
    int16_t GetError() const { return m_error; }
    QString GetDataFileName() const;
    // `light`: the date of the last opening alone (CatalogFile::markLight).
    void recordWrite(bool light = false);
    QString GetZozivoBasePath(int32_t categoryId);

    classCd &GetCdGoto(int32_t id);
    classCd &GetCdFirst();
    classCd &GetCdNext();
    bool GetCdEof() const { return m_cd->isEof(); }
    int32_t GetCdCount();
    classCd &GetCdAppend();
    void GetCdCommit(int32_t id);
    void GetCdDelete(int32_t id);
    double CalcPhysicalSize() const;
    double CalcDataSize();

    classCat &GetCatGoto(int32_t id);
    classCat &GetCatFirst();
    classCat &GetCatNext();
    bool GetCatEof() const { return m_cat->isEof(); }
    classCat &GetCatAppend();
    int32_t GetCatCount();
    void GetCatCommit(int32_t id);
    void GetCatDelete(int32_t id);

    QString GetDataName();
    QString GetDataNotes();
    QString GetDataExtra();
    QString GetDataFont();
    QString GetDataPassword();
    QString GetDataIconKey();
    void SetDataName(const QString &text);
    void SetDataNotes(const QString &text);
    void SetDataFont(const QString &text);
    void SetDataIconKey(const QString &text);
    void SetDataExtra(const QString &text);
    void SetDataPassword(const QString &text);
    // A copy of `from` (a compaction, a backup) takes a line of stamps
    // named by `from`'s state: a window viewing `from` tells a copy this
    // program put in its place from another file, or another copy, put there.
    void continueLineOf(classData &from);
    // The same from a file read by other means (an upgrade's older file):
    // its first bytes, up to a whole header (zeros past them).
    void continueLineOf(const QByteArray &sourceHead);

    // The header as last read from the file.
    const zz::store::CatalogHeader &header();
    zz::store::CatalogFile *file() const { return m_file.get(); }
    bool isOpen() const { return m_file != nullptr; }
    // After a change was rolled back: the header as the file has it, and
    // cursors that hold nothing from the change (they read afresh).
    void forgetUnwritten();

private:
    // The openings; with `throws` a failure throws (see classData()) where
    // the public ones answer false.
    bool openFiles(const QString &path, bool askPassword, bool writeDefaults, bool throws);
    bool openReadOnly(const QString &path, bool askPassword, bool throws);
    // What both openings do first: the file held before goes; false (and
    // GetError -3) for an empty path.
    bool startOpening(const QString &path, bool throws);
    // Points the cursors at `file` (null: at none).
    void cursorsOn(zz::store::CatalogFile *file);
    void refresh();
    void setHeaderText(zz::store::TextRef zz::store::CatalogHeader::*field, const QString &text);
    QString headerText(const zz::store::TextRef &field) const;

    zz::store::CatalogHeader m_header;
    std::shared_ptr<zz::store::CatalogFile> m_file;
    int16_t m_error = 0;
    bool m_viewing = false; // a view of the file is open (read-only)
    // Exceptions in flight when this object was made: more at its end means
    // the operation failed, and what it wrote outside a transaction goes.
    int m_uncaught = 0;
    std::unique_ptr<classCd> m_cd;
    std::unique_ptr<classCat> m_cat;
};
