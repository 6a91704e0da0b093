#include "export/LineWriter.h"

#include "platform/ZError.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zz::exp
{

namespace
{

    constexpr qsizetype kBufferSize = 256 * 1024;

    class DiskFile : public IOutputFile
    {
    public:
        explicit DiskFile(int fd)
            : m_fd(fd)
        {
        }
        ~DiskFile() override
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        void write(const char *data, qsizetype size) override
        {
            while (size > 0) {
                const ssize_t n = ::write(m_fd, data, size_t(size));
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    throwErrno(errno, QStringLiteral("basExport.WriteExportLine"));
                }
                data += n;
                size -= n;
            }
        }
        void close() override
        {
            const int fd = m_fd;
            m_fd = -1;
            if (::close(fd) != 0)
                throwErrno(errno, QStringLiteral("basExport.CloseExportFile"));
        }

    private:
        int m_fd;
    };

    class DiskFiles : public IOutputFiles
    {
    public:
        std::unique_ptr<IOutputFile> create(const QString &path) override
        {
            const QByteArray native = QFile::encodeName(path);
            const int fd = path.isEmpty()
                ? -1
                : ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) {
                const int e = path.isEmpty() ? ENOENT : errno;
                throw ZError(err::ExportWrite,
                    QString::fromLocal8Bit(std::strerror(e)) + QStringLiteral(": ") + path,
                    QStringLiteral("basExport.OpenExportFile"));
            }
            return std::make_unique<DiskFile>(fd);
        }
    };

    DiskFiles g_disk;
    IOutputFiles *g_files = &g_disk;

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

void cancelTest(IExportProgress &progress)
{
    if (progress.cancelRequested())
        throw ZError(err::ExportCancelled, QStringLiteral("Export cancelled"));
}

LineWriter::LineWriter(IExportProgress &progress)
    : m_progress(progress)
{
}

LineWriter::~LineWriter()
{
    abandon();
}

void LineWriter::open(const QString &path)
{
    cancelTest(m_progress);
    abandon();
    m_file = outputFiles().create(path);
    m_buffer.resize(kBufferSize);
    m_used = 0;
}

void LineWriter::put(QStringView text)
{
    const qsizetype need = m_encoder.requiredSpace(text.size());
    if (m_used + need + 2 > m_buffer.size()) {
        flush();
        if (need + 2 > m_buffer.size())
            m_buffer.resize(need + 2);
    }
    char *end = m_encoder.appendToBuffer(m_buffer.data() + m_used, text);
    m_used = end - m_buffer.data();
}

void LineWriter::put(QLatin1StringView text)
{
    if (m_used + text.size() + 2 > m_buffer.size()) {
        flush();
        if (text.size() + 2 > m_buffer.size())
            m_buffer.resize(text.size() + 2);
    }
    std::memcpy(m_buffer.data() + m_used, text.data(), size_t(text.size()));
    m_used += text.size();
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
    cancelTest(m_progress);
    put(text);
    endLine();
}

void LineWriter::flush()
{
    if (m_used > 0 && m_file) {
        const qsizetype n = m_used;
        m_used = 0;
        m_file->write(m_buffer.constData(), n);
    }
}

void LineWriter::close()
{
    if (!m_file)
        return;
    flush();
    auto f = std::move(m_file);
    f->close();
}

void LineWriter::abandon() noexcept
{
    if (!m_file)
        return;
    try {
        flush();
    } catch (...) {
    }
    try {
        auto f = std::move(m_file);
        f->close();
    } catch (...) {
    }
    m_file.reset();
    m_used = 0;
}

} // namespace zz::exp
