#pragma once
// A small catalogue with hostile names for the export tests: commas,
// ampersands, "<", "é", "€", CR LF in notes, a negative directory size, a
// seven-level tree, an audio CD and a folder scanned from a fixed disk.

#include "export/LineWriter.h"
#include "platform/ZError.h"
#include "support/TestSupport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <cerrno>
#include <map>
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

// Two more media, appended to the catalogue built above.
struct ScannedMedia {
    int32_t bare = 0; // "No folders": a medium without any directory record
    // "ann": a folder scanned here from /home/ann. Its root directory is
    // stored with its path from the mount point ("home\" and "ann"), as the
    // scan stores it; names hold a stored backslash (U+FF3C).
    int32_t folder = 0;
};
ScannedMedia addScannedMedia();

// "odd names", appended as well: a folder scanned here from /home/ann whose
// names a reader must get back as they are on disk. Below its root "ann":
// the files "two" LF "lines.txt" (dated 1996-12-16 02:58:50) and
// say "hi" U+FF3C x.txt (a stored backslash), and the directory "line" LF
// "break" holding in.txt.
int32_t addOddNames();

// "lookalikes", appended as well: a folder scanned from /home/ann whose
// file names hold what a format could take for its own escapes or lose on
// the way. Its root "ann" holds, in this order, the files of
// lookalikeNames().
int32_t addLookalikeNames();
// Texts such as "_x0041_" and "_x005F_x0041_", a CR LF, a lone CR, a raw
// "\" inside a name (a catalogue from another system) and control
// characters.
const QStringList &lookalikeNames();

// "not XML", appended as well: a folder scanned from /home/ann whose names
// hold characters XML 1.0 cannot hold. The medium is "odd" U+FFFE
// "names", its root directory "ann" U+FFFF, holding the files of
// notXmlNames() in that order: one per control character U+0000 to U+001F,
// then U+FFFE, U+FFFF and a character outside the BMP.
int32_t addNotXmlNames();
const QStringList &notXmlNames();

// Rows of a CSV text: quoted fields may hold commas, quotes and line breaks.
std::vector<QStringList> parseCsv(const QString &text);

// Each sheet of the workbooks read back by LibreOffice, by the name of the
// CSV file it wrote ("<book>-<sheet>.csv"); empty when LibreOffice is missing
// or fails (`log` says why).
std::map<QString, std::vector<QStringList>> readBackSheets(
    const SandboxDir &sandbox, const QStringList &books, QString *log);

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

// Every read-back by LibreOffice goes through these. officeProgram() is
// empty when it is not installed. runOffice() runs it headless in a fresh
// profile under `sandbox` with `args`: the exit code (-1 when it cannot start
// or hangs), its output in `log`. A fresh profile's first start takes minutes
// on a machine whose every core is busy, so each test that calls it runs in a
// ctest entry of its own (APART in tests/export/CMakeLists.txt), with room for
// the one limit here; called from inside a share, it fails the test.
QString officeProgram();
int runOffice(const SandboxDir &sandbox, const QStringList &args, QByteArray *log);

// The real disk, filling up after a few more bytes (or refusing to create
// the file): every write goes through to the file the writer is making,
// until the room is used up and the write fails as on a full disk (or with
// `error`: a quota, a failing disk), as the disk's own file fails it.
class FullDisk : public zz::exp::IOutputFiles
{
public:
    explicit FullDisk(qsizetype room, bool refuseOpen = false, int error = ENOSPC)
        : m_room(room)
        , m_refuse(refuseOpen)
        , m_error(error)
    {
    }
    class File : public zz::exp::IOutputFile
    {
    public:
        File(FullDisk &d, std::unique_ptr<zz::exp::IOutputFile> real, const QString &path)
            : m_d(d)
            , m_real(std::move(real))
            , m_path(path)
        {
        }
        void write(const char *data, qsizetype size) override
        {
            const qsizetype n = std::min(size, m_d.m_room);
            m_real->write(data, n);
            m_d.m_room -= n;
            if (n < size)
                zz::exp::refuseWrite(m_d.m_error, QStringLiteral("test"), m_path);
        }
        void commit() override
        {
            m_real->commit();
            ++m_d.committed;
        }
        FullDisk &m_d;
        std::unique_ptr<zz::exp::IOutputFile> m_real;
        QString m_path;
    };
    std::unique_ptr<zz::exp::IOutputFile> create(const QString &path) override
    {
        if (m_refuse)
            throw ZError(err::ExportWrite, QStringLiteral("refused"));
        return std::make_unique<File>(*this, zz::exp::diskFiles().create(path), path);
    }
    qsizetype m_room;
    bool m_refuse;
    int m_error;
    int committed = 0;
};

// Every file this process writes may grow to at most the given size while
// the object lives: a write past it fails (EFBIG) as on a full disk. For
// writers that reach the disk through a library of their own.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    qint64 m_old[2] = {};
    void (*m_oldHandler)(int) = nullptr;
};

// A small file system of its own (tmpfs) mounted on a new folder while the
// object lives: a disk that really fills up, or one that is read-only.
// Mounting needs the right to (root); ok() says whether the disk is there.
class SmallDisk
{
public:
    SmallDisk(const QString &folder, qint64 bytes, bool readOnly = false);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool ok() const { return m_mounted; }
    const QString &folder() const { return m_folder; }

private:
    QString m_folder;
    bool m_mounted = false;
};

// A folder's files (hidden ones too) with their bytes.
std::map<QString, QByteArray> folderBytes(const QString &folder);

} // namespace zz::test
