#include "export/report/ReportBuilder.h"

#include "export/WorkTree.h"
#include "platform/OleTypes.h"
#include "platform/basError.h"
#include "shellbase/basCommonText.h"
#include "store/basClasses.h"
#include "store/basDatabase.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"
#include "store/ClassFile.h"

#include <QtCore/QHash>
#include <QtCore/QLocale>

#include <algorithm>

namespace zz::report {

namespace {

constexpr uint32_t kBlack = 0;
constexpr uint32_t kMediumColour = 0x008000;    // RGB(0, 128, 0)
constexpr uint32_t kAudioColour = 0xC000C0;     // RGB(192, 0, 192)
constexpr uint32_t kDirectoryColour = 0x0000C0; // RGB(192, 0, 0)
constexpr uint32_t kFileColour = 0xC00000;      // RGB(0, 0, 192)
constexpr int32_t kDirectoryAttribute = 0x10;
constexpr int32_t kDataCd = 5;
constexpr int32_t kAudioCd = 105;

QString dateText(double ole)
{
    // The record holds a wall-clock time; when the short format shows no zone
    // its fields are formatted without one, which saves a zone look-up (a
    // file check) on every line.
    const QLocale locale;
    const QString format = locale.dateTimeFormat(QLocale::ShortFormat);
    if (format.contains(QLatin1Char('t')))
        return locale.toString(zz::fromOleDate(ole), format);
    return locale.toString(zz::fromOleDateFields(ole), format);
}

} // namespace

WorkNode loadWorkTree(int32_t cdId)
{
    // The same work tree the other exports walk (the views' loader in the
    // program), as nested nodes.
    classData data;
    const exp::WorkTree tree = exp::workTreeLoader().load(data, cdId);
    std::function<WorkNode(int32_t)> node = [&](int32_t at) {
        const exp::WorkNode &n = tree.nodes[size_t(at)];
        WorkNode out;
        out.text = n.text;
        out.tag = n.tag;
        for (int32_t child : n.children)
            out.children.push_back(node(child));
        return out;
    };
    return tree.nodes.empty() ? WorkNode{} : node(0);
}

ReportBuilder::ReportBuilder(PreviewDocument &preview, const ReportOptions &options)
    : m_preview(preview), m_options(options)
{
}

bool ReportBuilder::stopNow()
{
    if (!m_stopped && stopRequested && stopRequested())
        m_stopped = true;
    return m_stopped;
}

void ReportBuilder::build(const std::vector<int32_t> &cdIds, int32_t startDirId)
{
    bool firstMedium = true;
    for (int32_t cdId : cdIds) {
        if (stopNow())
            return;
        if (loadingStarted)
            loadingStarted(true);
        const WorkNode root = loader(cdId);
        if (loadingStarted)
            loadingStarted(false);
        if (mediumStarted)
            mediumStarted(root.text);
        int32_t mediaType = 0;
        {
            classData data;
            mediaType = data.GetCdGoto(cdId).GetCdTypeExt();
        }
        const WorkNode *start = &root;
        if (startDirId != 0) {
            // The first node, in tree order, that stands for the directory.
            std::function<const WorkNode *(const WorkNode &)> find = [&](const WorkNode &n) -> const WorkNode * {
                if (n.tag == startDirId)
                    return &n;
                for (const WorkNode &c : n.children)
                    if (const WorkNode *hit = find(c))
                        return hit;
                return nullptr;
            };
            if (const WorkNode *hit = find(root))
                start = hit;
        }
        if (!firstMedium)
            for (int i = 0; i < 3; ++i)
                m_preview.AddPreviewLine(QStringLiteral("\r\n"), QStringLiteral("Arial"), 10, false, false, false,
                                         kBlack);
        firstMedium = false;
        m_firstLine = startDirId == 0;
        DrawChild(*start, {}, 3, mediaType, start == &root, cdId);
    }
}

void ReportBuilder::DrawChild(const WorkNode &node, const std::vector<int32_t> &prefix, int32_t kind,
                              int32_t mediaType, bool isRoot, int32_t cdId)
{
    if (stopNow())
        return;
    basError::trap("frmPreviewOptions.DrawChild", zz::LogOnly, {}, [&] {
        if (step)
            step();
        classData data;
        const bool listsRootFiles = mediaType == kDataCd || mediaType == kAudioCd;
        int32_t direct = 0;
        double size = 0, date = 0;
        QString notes;
        int32_t attributes = 0;
        classCd &cd = data.GetCdGoto(cdId);
        if (isRoot) {
            notes = cd.GetCdNotes();
            date = cd.GetCdLastScanned();
            if (listsRootFiles) {
                direct = basDatabase::cmdGetDirInfo(node.tag).CountOfFilesDirect;
                size = mediaType == kAudioCd ? -2 : cd.GetCdtotalSize();
            } else {
                size = -3;
            }
        } else {
            const DirTransfer dir = basDatabase::cmdGetDirInfo(node.tag);
            attributes = dir.Attr;
            size = std::abs(dir.Size);
            notes = dir.Notes;
            date = dir.Date;
            direct = dir.CountOfFilesDirect;
        }
        if (!m_options.showFiles)
            direct = 0;
        const QString text = isRoot ? cd.GetCdName() : node.text;
        processPrint(prefix, kind, node.tag, text, notes, size, date, attributes,
                     int32_t(node.children.size()) + direct);

        for (size_t i = 0; i < node.children.size(); ++i) {
            if (stopNow())
                return;
            const bool last = i + 1 == node.children.size() && direct == 0;
            std::vector<int32_t> childPrefix = prefix;
            if (kind != 3)
                childPrefix.push_back(kind == 1 ? GlyphVertical : GlyphSpacer);
            DrawChild(node.children[i], childPrefix, last ? 2 : 1, mediaType, false, cdId);
        }

        if (!m_options.showFiles || (isRoot && !listsRootFiles) || direct == 0)
            return;
        std::vector<int32_t> filePrefix = prefix;
        if (kind == 1)
            filePrefix.push_back(GlyphVertical);
        else if (kind == 2)
            filePrefix.push_back(GlyphSpacer);
        classDir &dir = cd.GetDirGoto(node.tag);
        int32_t n = 0;
        for (ClassFile *file = &dir.GetFileFirst(); !dir.GetFileEof(); file = &dir.GetFileNext()) {
            if (stopNow())
                return;
            ++n;
            const int32_t fileKind = n == direct ? 2 : 1;
            if (mediaType == kAudioCd)
                processPrint(filePrefix, fileKind, file->GetFileId(),
                             file->GetFileName() + QStringLiteral(" [") + file->GetFileAudioLength()
                                 + QStringLiteral("]"),
                             file->GetFileNotes(), -1, file->GetFileDate(), file->GetFileAttr(), 0);
            else
                processPrint(filePrefix, fileKind, file->GetFileId(), file->GetFileName(), file->GetFileNotes(),
                             std::abs(file->GetFileSize()), file->GetFileDate(), file->GetFileAttr(), 0);
            if (step)
                step();
        }
    });
}

void ReportBuilder::processPrint(const std::vector<int32_t> &prefix, int32_t kind, int32_t id, const QString &name,
                                 const QString &notes, double size, double date, int32_t attributes, int32_t count)
{
    auto part = [](auto &&body) { basError::trap("frmPreviewOptions.processPrint", zz::LogOnly, {}, body); };
    const bool medium = m_firstLine;
    const bool directory = !medium && (attributes & kDirectoryAttribute);
    uint32_t colour = kFileColour;
    int32_t icon = GlyphFile;
    if (medium) {
        icon = size == -2 ? GlyphAudio : GlyphMedium;
        colour = size == -2 ? kAudioColour : kMediumColour;
    } else if (size == -1) {
        icon = GlyphAudio;
        colour = kAudioColour;
    } else if (directory) {
        icon = GlyphDirectory;
        colour = kDirectoryColour;
    }
    part([&] { m_preview.AddPreviewLineImages(prefix, kBlack); });
    part([&] {
        if (!medium && kind != 3)
            m_preview.AddPreviewLineImages({kind == 1 ? GlyphBranch : GlyphBranchLast}, kBlack);
    });
    part([&] { m_preview.AddPreviewLineImages({icon, GlyphSpacer}, colour); });
    part([&] {
        if (medium)
            m_preview.AddPreviewLine(name, m_options.uiFontName, 12, false, false, false, kBlack);
        else
            m_preview.AddPreviewLine(name, m_options.uiFontName, 10, directory || id == 0, false, false, colour);
    });
    part([&] {
        const bool show = directory ? m_options.showDirSize : (m_options.showFileSizes && size >= 0);
        if (show)
            m_preview.AddPreviewLine(QStringLiteral("  [") + basCommon::formatSize(size).trimmed()
                                         + QStringLiteral("]  "),
                                     QStringLiteral("Arial"), 8, false, false, false, colour);
    });
    part([&] {
        const bool show = directory ? m_options.showDirDate : m_options.showFileDates;
        if (show)
            m_preview.AddPreviewLine(QStringLiteral("  <") + dateText(date) + QStringLiteral(">  "),
                                     QStringLiteral("Arial"), 8, false, false, false, colour);
    });
    part([&] {
        m_preview.AddPreviewLine(QStringLiteral("\r\n"), QStringLiteral("Arial"), 10, false, false, false, kBlack);
    });
    part([&] {
        const bool show = !notes.isEmpty() && (directory ? m_options.showDirNotes : m_options.showFileNotes);
        if (!show)
            return;
        std::vector<int32_t> glyphs = prefix;
        if (kind == 1)
            glyphs.push_back(GlyphVertical);
        else if (kind == 2)
            glyphs.push_back(GlyphSpacer);
        if (directory && count > 0 && !prefix.empty()) {
            glyphs.push_back(GlyphVertical);
            glyphs.push_back(GlyphSpacer);
        } else {
            glyphs.push_back(GlyphSpacer);
            glyphs.push_back(GlyphSpacer);
        }
        glyphs.push_back(GlyphSpacer);
        glyphs.push_back(GlyphSpacer);
        m_preview.AddPreviewLineImages(glyphs, kBlack);
        m_preview.AddPreviewLine(notes + QStringLiteral("\r\n"), QStringLiteral("Arial"), 10, false, false, false,
                                 kBlack);
    });
    m_firstLine = false;
}

} // namespace zz::report
