/*
 * Buffers UTF-8 text into CR LF lines and hands each full buffer to an output file from a
 * replaceable factory. By default that factory is the disk, which writes a QSaveFile work file
 * beside the target and renames it into place on commit. g_files starts at g_disk, setOutputFiles
 * swaps it (nullptr restores the disk), and every LineWriter and writeWholeFile gets its files
 * through outputFiles(). A file that cannot be created throws ExportWrite with the system's
 * reason; a failed write or commit cancels the work file and goes through refuseWrite. A
 * LineWriter runs open, then puts and lines, then close; abandon, also run by the destructor,
 * drops the file uncommitted.
 */
#include "export/LineWriter.h"

#include "export/Escape.h"
#include "platform/ZError.h"
#include "store/StoreErrors.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <cerrno>
#include <cstring>

namespace zz::exp
{

namespace
{

    // 256 KiB (262144 bytes); a put that would not fit flushes first, and the buffer grows past
    // this only for one piece larger than it.
    constexpr qsizetype kBufferSize = 256 * 1024;

    // The errno of a failed QSaveFile call; EIO when Qt left none.
    int lastErrno()
    {
        // Read at once, so no later call can replace the value.
        const int e = errno;
        return e != 0 ? e : EIO;
    }

    // One QSaveFile per target; failures leave through fail(), so write and commit either succeed
    // or throw.
    class DiskFile : public IOutputFile
    {
    public:
        explicit DiskFile(const QString &path)
            : m_file(path)
        {
            // Never write the target in place: a failure would leave it cut short.
            m_file.setDirectWriteFallback(false);
        }
        bool open()
        {
            // Cleared so that a value left by an earlier call is not taken for this open's reason.
            errno = 0;
            // Unbuffered: each write reaches the system at once, so its errno is ours.
            return m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        }
        // Qt's own error text; create() prefers it to errno when it is not empty.
        QString reason() const { return m_file.errorString(); }
        void write(const char *data, qsizetype size) override
        {
            errno = 0;
            // A short write counts as a failure even when some bytes went out.
            if (m_file.write(data, size) != size)
                fail(QStringLiteral("basExport.WriteExportLine"));
        }
        void commit() override
        {
            errno = 0;
            if (!m_file.commit())
                fail(QStringLiteral("basExport.CloseExportFile"));
        }

    private:
        // Never returns: errno is taken before cancelWriting so that call cannot replace it, the
        // work file is discarded, and refuseWrite throws.
        [[noreturn]] void fail(const QString &source)
        {
            // A write cut short by a full disk sets no error in Qt: the
            // system's errno says why.
            const int e = lastErrno();
            m_file.cancelWriting();
            refuseWrite(e, source, m_file.fileName());
        }

        QSaveFile m_file;
    };

    // The message reads "reason: path" and always names OpenExportFile as its source.
    [[noreturn]] void cannotCreate(const QString &path, const QString &why)
    {
        throw ZError(err::ExportWrite, why + QStringLiteral(": ") + path, QStringLiteral("basExport.OpenExportFile"));
    }

    class DiskFiles : public IOutputFiles
    {
    public:
        std::unique_ptr<IOutputFile> create(const QString &path) override
        {
            // An empty path is refused as ENOENT without trying to open it.
            if (path.isEmpty())
                cannotCreate(path, QString::fromLocal8Bit(std::strerror(ENOENT)));
            // A directory is refused as EISDIR before QSaveFile tries it.
            if (QFileInfo(path).isDir())
                cannotCreate(path, QString::fromLocal8Bit(std::strerror(EISDIR)));
            auto f = std::make_unique<DiskFile>(path);
            if (!f->open()) {
                // errno is kept right after the failed open; Qt's text wins when it has one, else
                // errno's text, and EACCES when errno stayed 0.
                const int e = errno;
                QString why = f->reason();
                if (why.isEmpty())
                    why = QString::fromLocal8Bit(std::strerror(e ? e : EACCES));
                cannotCreate(path, why);
            }
            return f;
        }
    };

    DiskFiles g_disk;
    // The factory in use; outputFiles() dereferences it, so it must never be null, which
    // setOutputFiles keeps.
    IOutputFiles *g_files = &g_disk;

    // Overrides nothing, so it has the defaults IExportProgress gives.
    class NullProgress : public IExportProgress
    {
    };
    NullProgress g_nullProgress;

} // namespace

IExportProgress &nullProgress()
{
    return g_nullProgress;
}
IOutputFiles &diskFiles()
{
    return g_disk;
}
void setOutputFiles(IOutputFiles *files)
{
    g_files = files ? files : &g_disk;
}
IOutputFiles &outputFiles()
{
    return *g_files;
}

// On a throwing write the unique_ptr destroys the file uncommitted, so the target stays as it was.
void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    auto f = outputFiles().create(path);
    f->write(bytes.constData(), bytes.size());
    f->commit();
}

QString besideExport(const QString &exportFile, const QString &path)
{
    // For example, exportFile "/data/out/list.xml" and path "/data/out/style.xsl" give
    // "/data/out/list.xml (style.xsl beside it)".
    const QString place = QDir(QFileInfo(exportFile).absolutePath()).relativeFilePath(path);
    return QStringLiteral("%1 (%2 beside it)").arg(exportFile, place);
}

void writeBesideExport(const QString &exportFile, const QString &path, const QByteArray &bytes)
{
    // Kept alive for the whole write, pairing path with the text a refusal shows for it.
    const store::ShownAs shown(path, besideExport(exportFile, path));
    writeWholeFile(path, bytes);
}

void refuseWrite(int errnoValue, const QString &source, const QString &file)
{
    // Only these three come from a bad call of the program's own and go to throwErrno; every other
    // errno is a file refusal.
    if (errnoValue == EBADF || errnoValue == EFAULT || errnoValue == EINVAL)
        throwErrno(errnoValue, source, file);
    store::throwFileError(errnoValue, source, file);
}

void cancelTest(IExportProgress &progress)
{
    if (progress.cancelRequested()) {
        const QString why = progress.stopReason();
        // An empty stop reason falls back to the text "Export cancelled".
        throw ZError(err::ExportCancelled, why.isEmpty() ? QStringLiteral("Export cancelled") : why);
    }
}

LineWriter::LineWriter(IExportProgress &progress)
    : m_progress(progress)
{
}

LineWriter::~LineWriter()
{
    // A writer destroyed without close() leaves the target as it was.
    abandon();
}

void LineWriter::open(const QString &path)
{
    // Re-opening drops any earlier uncommitted file; the buffer goes back to 256 KiB even if
    // reserve grew it.
    cancelTest(m_progress);
    abandon();
    m_file = outputFiles().create(path);
    m_buffer.resize(kBufferSize);
    m_used = 0;
}

void LineWriter::put(QStringView text)
{
    // requiredSpace is the worst-case UTF-8 size of the text, so appendToBuffer cannot overrun;
    // its end pointer gives the new fill.
    reserve(m_encoder.requiredSpace(text.size()));
    char *end = m_encoder.appendToBuffer(m_buffer.data() + m_used, text);
    m_used = end - m_buffer.data();
}

void LineWriter::reserve(qsizetype bytes)
{
    // The 2 keeps room for endLine's CR LF. E.g. 262000 used + 200 + 2 > 262144 flushes, then the
    // 202 fit; a 300000-byte piece grows the buffer to 300002.
    if (m_used + bytes + 2 > m_buffer.size()) {
        flush();
        if (bytes + 2 > m_buffer.size())
            m_buffer.resize(bytes + 2);
    }
}

void LineWriter::put(QLatin1StringView text)
{
    // The bytes are copied as they are, without encoding.
    putUtf8(QByteArrayView(text.data(), text.size()));
}

void LineWriter::putUtf8(QByteArrayView bytes)
{
    reserve(bytes.size());
    std::memcpy(m_buffer.data() + m_used, bytes.data(), size_t(bytes.size()));
    m_used += bytes.size();
}

void LineWriter::putXml(QStringView text)
{
    // kXmlMaxPerUnit bytes per UTF-16 unit is the worst case, so xmlTo cannot run past the
    // reserved room.
    reserve(text.size() * Escape::kXmlMaxPerUnit);
    m_used = Escape::xmlTo(m_buffer.data() + m_used, text) - m_buffer.data();
}

void LineWriter::putInteger(qint64 value)
{
    // A 64-bit value has at most 19 digits, plus the sign, so 24 chars is enough.
    char digits[24];
    char *p = digits + sizeof digits;
    // Through the unsigned value, so the most negative number has its digits.
    uint64_t v = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    // Digits are filled from the end: -305 gives v = 305, then '5', '0', '3', then '-', so "-305".
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0)
        *--p = '-';
    putUtf8(QByteArrayView(p, digits + sizeof digits - p));
}

void LineWriter::endLine()
{
    if (m_used + 2 > m_buffer.size())
        flush();
    m_buffer[m_used++] = '\r';
    m_buffer[m_used++] = '\n';
}

void LineWriter::line(QStringView text)
{
    // The cancel test runs before every whole line.
    cancelTest(m_progress);
    put(text);
    endLine();
}

void LineWriter::flush()
{
    // m_used is cleared before the write, so a write that throws leaves no bytes that a later
    // flush would send again.
    if (m_used > 0 && m_file) {
        const qsizetype n = m_used;
        m_used = 0;
        m_file->write(m_buffer.constData(), n);
    }
}

void LineWriter::close()
{
    // Closing a writer that is not open does nothing.
    if (!m_file)
        return;
    flush();
    // Moved out first, so even when commit throws the writer is already closed and the file is
    // destroyed with f.
    auto f = std::move(m_file);
    f->commit();
}

void LineWriter::abandon() noexcept
{
    // Destroying an uncommitted file throws its work away, leaving the target as it was.
    m_file.reset();
    m_used = 0;
}

} // namespace zz::exp
