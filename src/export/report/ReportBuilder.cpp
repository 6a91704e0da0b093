/*
 * Builds a catalogue listing of one or more media as a tree of media, directories and files, in
 * two phases. First, walk and DrawChild traverse each medium's work tree and its files through one
 * classData held in m_data, and processPrint turns each entry into a 32-byte ListingLine, with
 * names and notes kept in the Listing. Second, build hands the finished Listing, held by a shared
 * pointer, to the document as one deferred unit per line. writeLine draws a line's tree glyphs,
 * icon, name, size, date and notes only when its page is laid out. A stop request, polled through
 * stopNow, ends the walk, and whatever was collected is still written.
 */
#include "export/report/ReportBuilder.h"

#include "export/WorkTree.h"
#include "platform/OleTypes.h"
#include "platform/ShownText.h"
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
// Media types compared against GetCdTypeExt; only these two list the files of their root
// directory.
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
    // Converts the flat node array, where children are indices, by recursing from node 0 as the
    // root, so the recursion goes as deep as the tree.
    std::function<WorkNode(int32_t)> node = [&](int32_t at) {
        const exp::WorkNode &n = tree.nodes[size_t(at)];
        WorkNode out;
        out.text = n.text;
        out.tag = n.tag;
        for (int32_t child : n.children)
            out.children.push_back(node(child));
        return out;
    };
    // An empty tree gives a default node with no text and no children.
    return tree.nodes.empty() ? WorkNode{} : node(0);
}

// One line of the listing as the walk found it, laid out when its page is.
// 32 bytes of plain numbers; the lines and the names are kept in blocks
// that never move, so collecting 100,000 of them writes little more memory
// than they take.
struct ListingLine {
    enum Flag : uint8_t {
        Medium = 1,
        Separator = 2,   // one of the empty lines between two media
        DirectoryAttribute = 4,
        NoId = 8,        // the record's id is 0
        HasChildren = 16,
        HasNotes = 32,
    };
    // Besides byte counts, size holds markers: -1 for an audio track, -2 for an audio medium, and
    // -3 for a medium whose root files are not listed. writeLine shows a file or medium size only
    // when it is 0 or more.
    double size = 0;
    double date = 0;
    uint32_t nameBlock = 0;
    int32_t nameLength = 0;
    int32_t prefix = 0; // into Listing::prefixes
    // The offset fits in 16 bits because a shared name block holds at most 32768 units, and a name
    // too long for a shared block starts at 0 in a block of its own.
    uint16_t nameOffset = 0;
    uint8_t flags = 0;
    int8_t kind = 0; // 1 a branch, 2 the last branch, 3 the start of a listing
};

struct Listing {
    static constexpr size_t kLinesPerBlock = 2048; // 64 KiB: from the heap, not a mapping of its own
    static constexpr int32_t kNameBlock = 32768; // UTF-16 units

    ReportOptions options;
    std::vector<std::vector<int32_t>> prefixes;
    std::vector<std::unique_ptr<ListingLine[]>> lineBlocks;
    size_t lineCount = 0;
    std::vector<std::vector<char16_t>> nameBlocks;
    std::vector<std::pair<size_t, QString>> notes; // by line, in line order

    const ListingLine &line(size_t i) const { return lineBlocks[i / kLinesPerBlock][i % kLinesPerBlock]; }
    ListingLine &append()
    {
        // A new block is added every 2048 lines. Its memory is left uninitialised by
        // make_unique_for_overwrite, so each slot is reset to ListingLine{} as it is handed out.
        if (lineCount % kLinesPerBlock == 0)
            lineBlocks.push_back(std::make_unique_for_overwrite<ListingLine[]>(kLinesPerBlock));
        ListingLine &out = lineBlocks.back()[lineCount % kLinesPerBlock];
        out = ListingLine{};
        ++lineCount;
        return out;
    }
    void storeName(ListingLine &line, QStringView name)
    {
        const auto n = int32_t(name.size());
        // A name never straddles two blocks; a long one has a block of its own.
        if (nameBlocks.empty() || int32_t(nameBlocks.back().size()) + n > kNameBlock) {
            nameBlocks.emplace_back();
            // Reserving the whole capacity up front means insert never reallocates, so stored
            // characters stay where their offsets point.
            nameBlocks.back().reserve(size_t(std::max(n, kNameBlock)));
        }
        std::vector<char16_t> &block = nameBlocks.back();
        line.nameBlock = uint32_t(nameBlocks.size() - 1);
        line.nameOffset = uint16_t(block.size());
        line.nameLength = n;
        block.insert(block.end(), name.utf16(), name.utf16() + n);
    }
    QString nameOf(const ListingLine &line) const
    {
        return QStringView(nameBlocks[line.nameBlock].data() + line.nameOffset, line.nameLength).toString();
    }
    const QString &notesOf(size_t index) const
    {
        // This binary search needs the notes in line order, as processPrint appends them, and it
        // needs an entry for index, which holds only for lines flagged HasNotes.
        const auto at = std::lower_bound(notes.begin(), notes.end(), index,
                                         [](const auto &entry, size_t i) { return entry.first < i; });
        return at->second;
    }
};

namespace {

void writeLine(PreviewDocument &preview, const Listing &listing, size_t index)
{
    const ListingLine &line = listing.line(index);
    // Separator lines carry only their flag and draw one empty line.
    if (line.flags & ListingLine::Separator) {
        preview.AddPreviewLine(QStringLiteral("\r\n"), QStringLiteral("Arial"), 10, false, false, false, kBlack);
        return;
    }
    const ReportOptions &options = listing.options;
    const std::vector<int32_t> &prefix = listing.prefixes[size_t(line.prefix)];
    const int32_t kind = line.kind;
    const double size = line.size;
    // Each piece is trapped on its own, so a failure is logged and the rest of the line is still
    // drawn.
    auto part = [](auto &&body) { basError::trap("frmPreviewOptions.processPrint", zz::LogOnly, {}, body); };
    const bool medium = line.flags & ListingLine::Medium;
    const bool directory = !medium && (line.flags & ListingLine::DirectoryAttribute);
    uint32_t colour = kFileColour;
    int32_t icon = GlyphFile;
    // A medium gets the audio glyph when its size is -2, a file with size -1 is an audio track, a
    // non-medium with the directory attribute gets the directory glyph, and every other line gets
    // the file glyph.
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
    // Glyph order on the line: the inherited prefix, then a branch glyph unless the line is a
    // medium or a listing start (kind 3), then the icon and a spacer.
    part([&] { preview.AddPreviewLineImages(prefix, kBlack); });
    part([&] {
        if (!medium && kind != 3)
            preview.AddPreviewLineImages({kind == 1 ? GlyphBranch : GlyphBranchLast}, kBlack);
    });
    part([&] { preview.AddPreviewLineImages({icon, GlyphSpacer}, colour); });
    // Beside a wrapped name or note the tree lines run on: the columns of
    // the notes line, which continue the vertical lines of this item and of
    // its parents.
    std::vector<int32_t> lead = prefix;
    if (kind == 1)
        lead.push_back(GlyphVertical);
    else if (kind == 2)
        lead.push_back(GlyphSpacer);
    // A directory with children under a non-empty prefix carries a vertical line in the icon's
    // column, the column where its children's branch glyphs stand; in every other case the two
    // glyphs are spacers.
    if (directory && (line.flags & ListingLine::HasChildren) && !prefix.empty()) {
        lead.push_back(GlyphVertical);
        lead.push_back(GlyphSpacer);
    } else {
        lead.push_back(GlyphSpacer);
        lead.push_back(GlyphSpacer);
    }
    // nameColumn counts the glyphs drawn before the name, so wrapped name lines keep that many
    // lead glyphs and start under the name; for example, a prefix of 2 plus a branch gives 2 + 1 +
    // 2 = 5.
    const size_t nameColumn = prefix.size() + (!medium && kind != 3 ? 1 : 0) + 2;
    preview.BeginColumn(std::vector<int32_t>(lead.begin(), lead.begin() + std::ptrdiff_t(nameColumn)));
    part([&] {
        const QString name = zz::shownName(listing.nameOf(line));
        if (medium)
            preview.AddPreviewName(name, options.uiFontName, 12, false, kBlack);
        else
            preview.AddPreviewName(name, options.uiFontName, 10, directory || (line.flags & ListingLine::NoId), colour);
    });
    part([&] {
        // Negative size markers hide a file or medium size, while a directory's size shows
        // whenever showDirSize is set.
        const bool show = directory ? options.showDirSize : (options.showFileSizes && size >= 0);
        if (show)
            preview.AddPreviewLine(QStringLiteral("  [") + basCommon::formatSize(size).trimmed()
                                       + QStringLiteral("]  "),
                                   QStringLiteral("Arial"), 8, false, false, false, colour);
    });
    part([&] {
        const bool show = directory ? options.showDirDate : options.showFileDates;
        if (show)
            preview.AddPreviewLine(QStringLiteral("  <") + dateText(line.date) + QStringLiteral(">  "),
                                   QStringLiteral("Arial"), 8, false, false, false, colour);
    });
    part([&] {
        // The line break is written inside the column, which ends only after it.
        preview.AddPreviewLine(QStringLiteral("\r\n"), QStringLiteral("Arial"), 10, false, false, false, kBlack);
    });
    preview.EndColumn();
    part([&] {
        const bool show = (line.flags & ListingLine::HasNotes)
                       && (directory ? options.showDirNotes : options.showFileNotes);
        if (!show)
            return;
        // The notes column uses the whole lead plus two spacers, so notes start two glyphs further
        // in than the name.
        std::vector<int32_t> glyphs = lead;
        glyphs.push_back(GlyphSpacer);
        glyphs.push_back(GlyphSpacer);
        preview.AddPreviewLineImages(glyphs, kBlack);
        // Every line of the notes, however it ends (CR LF, LF or CR),
        // continues under the first.
        QString notes = listing.notesOf(index);
        // For example, "a\rb\r\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
        notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        notes.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        notes.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        preview.BeginColumn(glyphs);
        // The guard closes the column even when the write throws, before the trap takes the
        // exception, so later lines do not stay inside it.
        struct End {
            PreviewDocument &p;
            ~End() { p.EndColumn(); }
        } end{preview};
        preview.AddPreviewLine(notes + QStringLiteral("\r\n"), QStringLiteral("Arial"), 10, false, false, false,
                               kBlack);
    });
}

} // namespace

ReportBuilder::ReportBuilder(PreviewDocument &preview, const ReportOptions &options)
    : m_preview(preview), m_options(options)
{
}

bool ReportBuilder::stopNow()
{
    // Once stopRequested answers true, the stop is latched and the callback is not asked again.
    if (!m_stopped && stopRequested && stopRequested())
        m_stopped = true;
    return m_stopped;
}

int32_t ReportBuilder::addPrefix(std::vector<int32_t> prefix)
{
    // Each node with children adds one prefix, which its child lines share by index; build adds
    // the empty prefix at index 0.
    m_listing->prefixes.push_back(std::move(prefix));
    return int32_t(m_listing->prefixes.size()) - 1;
}

void ReportBuilder::build(const std::vector<int32_t> &cdIds, int32_t startDirId)
{
    m_listing = std::make_shared<Listing>();
    m_listing->options = m_options;
    addPrefix({});
    walk(cdIds, startDirId);
    // What the walk found, stopped or not, is written when its pages are
    // laid out.
    const std::shared_ptr<const Listing> listing = std::move(m_listing);
    PreviewDocument *preview = &m_preview;
    preview->doc().defer(listing->lineCount, [preview, listing](size_t i) { writeLine(*preview, *listing, i); });
}

void ReportBuilder::walk(const std::vector<int32_t> &cdIds, int32_t startDirId)
{
    bool firstMedium = true;
    for (int32_t cdId : cdIds) {
        if (stopNow())
            return;
        // loadingStarted brackets the tree load with true and then false.
        if (loadingStarted)
            loadingStarted(true);
        const WorkNode root = loader(cdId);
        if (loadingStarted)
            loadingStarted(false);
        if (mediumStarted)
            mediumStarted(root.text);
        // One hold on the catalogue for the medium's walk: opening it again
        // for every directory cost more than reading the directory.
        classData data;
        // m_data points at this local only while this medium is walked, and it is cleared
        // afterwards.
        m_data = &data;
        const int32_t mediaType = data.GetCdGoto(cdId).GetCdTypeExt();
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
            // When nothing matches, the walk starts at the root. isRoot is then true but
            // m_firstLine stays false, so the root line is not flagged as a medium.
            if (const WorkNode *hit = find(root))
                start = hit;
        }
        // Three separator lines go between consecutive media, and none before the first.
        if (!firstMedium)
            for (int i = 0; i < 3; ++i) {
                m_listing->append().flags = ListingLine::Separator;
            }
        firstMedium = false;
        // Only a whole-medium listing flags its first line, the root, as the medium.
        m_firstLine = startDirId == 0;
        DrawChild(*start, 0, 3, mediaType, start == &root, cdId);
        m_data = nullptr;
    }
}

void ReportBuilder::DrawChild(const WorkNode &node, int32_t prefix, int32_t kind, int32_t mediaType, bool isRoot,
                              int32_t cdId)
{
    if (stopNow())
        return;
    // The early returns below leave only this trapped lambda, which is the rest of the method. A
    // failure in one child is logged inside that child's own call, and its siblings still run.
    basError::trap("frmPreviewOptions.DrawChild", zz::LogOnly, {}, [&] {
        if (step)
            step();
        classData &data = *m_data;
        // Tag 0 yields an empty DirTransfer instead of a record lookup.
        const auto dirInfo = [&data](int32_t id) { return id == 0 ? DirTransfer() : basClasses::recDirGet(data, id); };
        const bool listsRootFiles = mediaType == kDataCd || mediaType == kAudioCd;
        int32_t direct = 0;
        double size = 0, date = 0;
        QString notes;
        int32_t attributes = 0;
        classCd &cd = data.GetCdGoto(cdId);
        // The root line takes its notes, date and name from the medium record. Only data and audio
        // CDs count their root's own files, with size -2 marking an audio medium; other media get
        // -3.
        if (isRoot) {
            notes = cd.GetCdNotes();
            date = cd.GetCdLastScanned();
            if (listsRootFiles) {
                direct = dirInfo(node.tag).CountOfFilesDirect;
                size = mediaType == kAudioCd ? -2 : cd.GetCdtotalSize();
            } else {
                size = -3;
            }
        } else {
            const DirTransfer dir = dirInfo(node.tag);
            attributes = dir.Attr;
            size = std::abs(dir.Size);
            notes = dir.Notes;
            date = dir.Date;
            direct = dir.CountOfFilesDirect;
        }
        // With files hidden, direct is 0, so the last subdirectory gets the last-branch glyph and
        // files are neither counted nor walked.
        if (!m_options.showFiles)
            direct = 0;
        const QString text = isRoot ? cd.GetCdName() : node.text;
        processPrint(prefix, kind, node.tag, text, notes, size, date, attributes,
                     int32_t(node.children.size()) + direct);

        if (!node.children.empty()) {
            std::vector<int32_t> childPrefix = m_listing->prefixes[size_t(prefix)];
            // Children add one glyph to this line's prefix: a vertical line that runs on to later
            // siblings (kind 1), or a spacer when this line was the last (kind 2). A listing start
            // (kind 3) adds none.
            if (kind != 3)
                childPrefix.push_back(kind == 1 ? GlyphVertical : GlyphSpacer);
            const int32_t childAt = addPrefix(std::move(childPrefix));
            for (size_t i = 0; i < node.children.size(); ++i) {
                if (stopNow())
                    return;
                // A subdirectory is the last branch only when no files follow, because files are
                // listed after all subdirectories.
                const bool last = i + 1 == node.children.size() && direct == 0;
                DrawChild(node.children[i], childAt, last ? 2 : 1, mediaType, false, cdId);
            }
        }

        if (!m_options.showFiles || (isRoot && !listsRootFiles) || direct == 0)
            return;
        // Files hang at the same depth as subdirectories, so their prefix follows the same rule.
        std::vector<int32_t> filePrefix = m_listing->prefixes[size_t(prefix)];
        if (kind == 1)
            filePrefix.push_back(GlyphVertical);
        else if (kind == 2)
            filePrefix.push_back(GlyphSpacer);
        const int32_t fileAt = addPrefix(std::move(filePrefix));
        // Notes are read only when a line can show them.
        const bool wantNotes = m_options.showDirNotes || m_options.showFileNotes;
        classDir &dir = cd.GetDirGoto(node.tag);
        int32_t n = 0;
        for (ClassFile *file = &dir.GetFileFirst(); !dir.GetFileEof(); file = &dir.GetFileNext()) {
            if (stopNow())
                return;
            ++n;
            // The file whose number equals direct, the count from the directory record, draws the
            // last-branch glyph.
            const int32_t fileKind = n == direct ? 2 : 1;
            const QString fileNotes = wantNotes ? file->GetFileNotes() : QString();
            // On an audio CD each file is a track: its name carries the audio length in brackets,
            // and size -1 marks it.
            if (mediaType == kAudioCd)
                processPrint(fileAt, fileKind, file->GetFileId(),
                             file->GetFileName() + QStringLiteral(" [") + file->GetFileAudioLength()
                                 + QStringLiteral("]"),
                             fileNotes, -1, file->GetFileDate(), file->GetFileAttr(), 0);
            else
                processPrint(fileAt, fileKind, file->GetFileId(), file->fileNameView(), fileNotes,
                             std::abs(file->GetFileSize()), file->GetFileDate(), file->GetFileAttr(), 0);
            // step runs once per node and once per file.
            if (step)
                step();
        }
    });
}

void ReportBuilder::processPrint(int32_t prefix, int32_t kind, int32_t id, QStringView name, const QString &notes,
                                 double size, double date, int32_t attributes, int32_t count)
{
    ListingLine &line = m_listing->append();
    m_listing->storeName(line, name);
    if (!notes.isEmpty()) {
        line.flags |= ListingLine::HasNotes;
        // The notes entry takes the index of the line just appended, which keeps entries in line
        // order for the binary search in notesOf.
        m_listing->notes.emplace_back(m_listing->lineCount - 1, notes);
    }
    line.size = size;
    line.date = date;
    line.prefix = prefix;
    line.kind = int8_t(kind);
    // m_firstLine marks only the first line after walk sets it, because it is cleared below.
    if (m_firstLine)
        line.flags |= ListingLine::Medium;
    if (attributes & kDirectoryAttribute)
        line.flags |= ListingLine::DirectoryAttribute;
    if (id == 0)
        line.flags |= ListingLine::NoId;
    if (count > 0)
        line.flags |= ListingLine::HasChildren;
    m_firstLine = false;
}

} // namespace zz::report
