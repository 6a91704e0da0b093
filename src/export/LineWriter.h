#pragma once
// The output layer of the exports: a buffered UTF-8 writer with CR LF line
// ends over one open file, and the cancel test run before every line.
//
// Every file is written beside its target and put in its place only when
// complete, so a failure or a cancel leaves an earlier file as it was.
// Failures come back as runtime errors carrying the system's reason: a file
// that cannot be created is ExportWrite (-18000, the dialog stays open); a
// write or commit that fails is a refusal (refuseWrite). Nothing here ends
// the program.

#include "export/ExportTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringEncoder>

#include <memory>

namespace zz::exp
{

// One file being written. Until commit() the target is untouched;
// destroying the file without a commit throws the work away.
class IOutputFile
{
public:
    virtual ~IOutputFile() = default;
    virtual void write(const char *data, qsizetype size) = 0;
    // Puts the complete file in place of the target; throws on failure,
    // leaving the target as it was.
    virtual void commit() = 0;
};

// Makes output files; tests inject one that fails like a full disk.
class IOutputFiles
{
public:
    virtual ~IOutputFiles() = default;
    // Starts a file that will replace path; throws ExportWrite when it
    // cannot be made there.
    virtual std::unique_ptr<IOutputFile> create(const QString &path) = 0;
};

// Files on disk: a work file beside the target, renamed into place on
// commit (QSaveFile), errors with their errno mapped.
IOutputFiles &diskFiles();
// The factory the writers use; nullptr restores the disk.
void setOutputFiles(IOutputFiles *files);
IOutputFiles &outputFiles();
// Writes bytes as a whole file through outputFiles().
void writeWholeFile(const QString &path, const QByteArray &bytes);
// How a refusal names a file an export writes beside its own (an XML
// document's stylesheet, a page's pictures): the export's file first, the
// one the user chose, then this one by its place beside it.
QString besideExport(const QString &exportFile, const QString &path);
// Writes bytes as such a file, whole, through outputFiles().
void writeBesideExport(const QString &exportFile, const QString &path, const QByteArray &bytes);

// A write, sync or rename of an export's file that failed with errnoValue:
// a refusal naming the file the user chose (a full disk, a size limit, a
// quota, a read-only or failing disk), told in a plain box in its own
// words; only a fault of the program's own call (EBADF, EFAULT, EINVAL) is
// an error to send.
[[noreturn]] void refuseWrite(int errnoValue, const QString &source, const QString &file);

// Throws ExportCancelled when the user asked to cancel.
void cancelTest(IExportProgress &progress);

class LineWriter
{
public:
    explicit LineWriter(IExportProgress &progress);
    ~LineWriter();
    LineWriter(const LineWriter &) = delete;
    LineWriter &operator=(const LineWriter &) = delete;

    // The cancel test comes first, so a cancel before the start makes no file.
    void open(const QString &path);
    void line(QStringView text);
    // The cancel test alone, at the start of a line built with put().
    void check() { cancelTest(m_progress); }
    // Appends to the line under way; endLine() finishes it.
    void put(QStringView text);
    void put(QLatin1StringView text);
    // Bytes already in UTF-8 (a text encoded once and written many times).
    void putUtf8(QByteArrayView bytes);
    // The text escaped as Escape::xml escapes it.
    void putXml(QStringView text);
    void putInteger(qint64 value);
    void endLine();
    // Flushes and puts the file in place; errors are thrown.
    void close();
    // After a failure or a cancel: throws the work away, leaving the
    // target as it was.
    void abandon() noexcept;
    bool isOpen() const { return m_file != nullptr; }

private:
    void flush();
    // Room for `bytes` more (and the line end) at m_used.
    void reserve(qsizetype bytes);

    IExportProgress &m_progress;
    std::unique_ptr<IOutputFile> m_file;
    QByteArray m_buffer;
    qsizetype m_used = 0;
    QStringEncoder m_encoder { QStringEncoder::Utf8 };
};

} // namespace zz::exp
