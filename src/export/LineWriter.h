#pragma once
// The output layer of the exports: a buffered UTF-8 writer with CR LF line
// ends over one open file, and the cancel test run before every line.
//
// Failures come back as runtime errors: a file that cannot be created is
// ExportWrite (-18000, the dialog stays open); a write or close that fails
// (disk full, read-only target) carries the runtime number of its errno and
// ends the export as failed. Nothing here ends the program.

#include "export/ExportTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringEncoder>

#include <memory>

namespace zz::exp
{

// One file opened for writing.
class IOutputFile
{
public:
    virtual ~IOutputFile() = default;
    virtual void write(const char *data, qsizetype size) = 0;
    virtual void close() = 0;
};

// Makes output files; tests inject one that fails like a full disk.
class IOutputFiles
{
public:
    virtual ~IOutputFiles() = default;
    // Creates or truncates the file; throws ExportWrite when it cannot.
    virtual std::unique_ptr<IOutputFile> create(const QString &path) = 0;
};

// Plain files on disk (open, write and close with their errno mapped).
IOutputFiles &diskFiles();
// The factory the writers use; nullptr restores the disk.
void setOutputFiles(IOutputFiles *files);
IOutputFiles &outputFiles();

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
    void endLine();
    // Flushes and closes; errors are thrown.
    void close();
    // After a failure or a cancel: writes what is buffered and closes,
    // ignoring further errors.
    void abandon() noexcept;
    bool isOpen() const { return m_file != nullptr; }

private:
    void flush();

    IExportProgress &m_progress;
    std::unique_ptr<IOutputFile> m_file;
    QByteArray m_buffer;
    qsizetype m_used = 0;
    QStringEncoder m_encoder { QStringEncoder::Utf8 };
};

} // namespace zz::exp
