#pragma once
// The catalogue listing: each chosen medium (or one directory of it) walked
// as a tree, one line per medium, directory, file or audio track, with tree
// lines, the chosen size, date and notes fields, and notes lines.

#include "export/report/PreviewDocument.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class classData;

namespace zz::report {

struct ReportOptions {
    bool showFiles = true;
    bool showDirSize = false;
    bool showFileSizes = false;
    bool showDirDate = false;
    bool showFileDates = false;
    bool showDirNotes = false;
    bool showFileNotes = false;
    QString uiFontName = QStringLiteral("Arial");
};

// One node of a medium's directory tree: the root stands for the medium
// (its tag is the root directory's id); the root's children come in the
// medium's directory order, deeper children sorted by name.
struct WorkNode {
    QString text;
    int32_t tag = 0;
    std::vector<WorkNode> children;
};

// Loads a medium's directories as a tree (the views' loader in the program).
using WorkTreeLoader = std::function<WorkNode(int32_t cdId)>;
// A loader over the current catalogue.
WorkNode loadWorkTree(int32_t cdId);

struct Listing;

// The walk collects one compact line per medium, directory, file or track
// and hands the lines to the document as deferred units: fonts, measuring,
// sizes and dates cost only for the pages laid out.
class ReportBuilder
{
public:
    ReportBuilder(PreviewDocument &preview, const ReportOptions &options);

    WorkTreeLoader loader = loadWorkTree;
    // Polled at every node and file; true stops the walk.
    std::function<bool()> stopRequested;
    // One step of progress (and a turn of the event loop).
    std::function<void()> step;
    // A medium's listing begins (its name); its tree is being loaded.
    std::function<void(const QString &name)> mediumStarted;
    std::function<void(bool loading)> loadingStarted;

    // Writes the listing of the media, or of one directory of the first.
    void build(const std::vector<int32_t> &cdIds, int32_t startDirId = 0);
    bool stopped() const { return m_stopped; }

private:
    void DrawChild(const WorkNode &node, int32_t prefix, int32_t kind, int32_t mediaType, bool isRoot,
                   int32_t cdId);
    void walk(const std::vector<int32_t> &cdIds, int32_t startDirId);
    void processPrint(int32_t prefix, int32_t kind, int32_t id, QStringView name, const QString &notes,
                      double size, double date, int32_t attributes, int32_t count);
    int32_t addPrefix(std::vector<int32_t> prefix);
    bool stopNow();

    PreviewDocument &m_preview;
    ReportOptions m_options;
    std::shared_ptr<Listing> m_listing;
    classData *m_data = nullptr; // the walk's hold on the catalogue
    bool m_firstLine = false;
    bool m_stopped = false;
};

} // namespace zz::report
