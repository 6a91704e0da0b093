#pragma once
// A small catalogue with hostile names for the export tests: commas,
// ampersands, "<", "é", "€", CR LF in notes, a negative directory size, a
// seven-level tree, an audio CD and a folder scanned from a fixed disk.

#include "export/LineWriter.h"
#include "platform/ZError.h"
#include "support/TestSupport.h"

#include <QtCore/QString>

#include <cerrno>
#include <memory>

#include <cstdint>
#include <vector>

namespace zz::test
{

struct ExportCatalogue {
    int32_t dataCd = 0; // "Data, Disc & <Co>", media type 5
    int32_t audioCd = 0; // "Best € Hits", an audio CD
    int32_t folder = 0; // "Home folder", a fixed-disk folder (type 3)
    int32_t category = 0;
    std::vector<int32_t> all() const { return { dataCd, audioCd, folder }; }
};

// Builds the catalogue at zz::CatalogPath (the sandbox's "Zozivo.cd").
ExportCatalogue buildExportCatalogue(const SandboxDir &sandbox);

// The file's bytes, and its text with CR LF turned into "\n" for messages.
QByteArray readBytes(const QString &path);

// An OLE date for fixed local times.
double oleAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);

// The golden file under tests/export/golden; with ZZ_UPDATE_GOLDEN set in
// the environment the actual bytes are written there instead.
void expectGolden(const QByteArray &actual, const QString &goldenName);

// Runs a program (no shell); the exit code, or -1 when it cannot start.
int runTool(
    const QString &program, const QStringList &args, QByteArray *output = nullptr, int timeoutMs = 60000);
bool haveTool(const QString &program);

// A disk that fills after a few bytes, or refuses to create the file.
class FullDisk : public zz::exp::IOutputFiles
{
public:
    explicit FullDisk(qsizetype room, bool refuseOpen = false)
        : m_room(room)
        , m_refuse(refuseOpen)
    {
    }
    class File : public zz::exp::IOutputFile
    {
    public:
        explicit File(FullDisk &d)
            : m_d(d)
        {
        }
        void write(const char *, qsizetype size) override
        {
            if (size > m_d.m_room)
                throwErrno(ENOSPC, QStringLiteral("test"));
            m_d.m_room -= size;
        }
        void close() override { ++m_d.closed; }
        FullDisk &m_d;
    };
    std::unique_ptr<zz::exp::IOutputFile> create(const QString &path) override
    {
        if (m_refuse)
            throw ZError(err::ExportWrite, QStringLiteral("refused"));
        return std::make_unique<File>(*this);
    }
    qsizetype m_room;
    bool m_refuse;
    int closed = 0;
};

} // namespace zz::test
