#pragma once
// A small catalogue with hostile names for the export tests: commas,
// ampersands, "<", "é", "€", CR LF in notes, a negative directory size, a
// seven-level tree, an audio CD and a folder scanned from a fixed disk.

#include "support/TestSupport.h"

#include <QtCore/QString>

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

} // namespace zz::test
