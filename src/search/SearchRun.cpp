#include "search/SearchRun.h"

#include "platform/OleTypes.h"
#include "platform/basError.h"
#include "search/basRegExp.h"
#include "search/basSearch.h"
#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/ViewPause.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QLocale>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <time.h>

namespace zz::search {

namespace {

constexpr double kAudioCdSize = -101;
constexpr double kAudioTrackSize = -102;
const QString kNoDate = QStringLiteral("...");

struct Scope
{
    explicit Scope(ISearchSink &s) : sink(s) {}
    ~Scope()
    {
        sink.progressHide();
        basRegExp::SearchClose();
    }
    ISearchSink &sink;
};

// The clock read at every record: the coarse one costs a few nanoseconds and
// ticks every few milliseconds, far finer than the yield interval.
int64_t coarseMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Installs the run's poll for the tests of the fields while alive (an
// expression's, and a plain text's over a long field).
struct PollScope
{
    PollScope(basRegExp::StopPoll poll, void *run) { basRegExp::setStopPoll(poll, run); }
    ~PollScope() { basRegExp::setStopPoll(nullptr, nullptr); }
};

QString sizeRefusal()
{
    return QStringLiteral("The search text is too long. Use a shorter text; nothing was searched.");
}

QString invalidExpression(const QString &why)
{
    return QStringLiteral("The search text is not a valid expression (%1). Nothing was searched.").arg(why);
}

// What a run that failed tells the user; the rows found before stay listed.
QString failureMessage(const zz::ZError &e)
{
    if (e.number() == zz::store::err::CatalogCorrupt)
        // The check run when a catalogue opens looks at the category tree
        // only, and a search reads every record: opening this file again
        // would mend nothing, and say nothing.
        return QStringLiteral("The catalog is damaged: part of it cannot be read, so the search ended there. The rows "
                              "found before it are listed.\r\nThis damage cannot be mended: open a backup of the "
                              "catalog instead (File > Open).");
    return QStringLiteral("The search ended with an error: %1. The rows found before it are listed.")
        .arg(zz::userText(e));
}

void setDate(SearchHit &h, double ole, bool audio)
{
    if (audio) {
        h.dateText = kNoDate;
        return;
    }
    // The text is made when the row is first shown: most rows of a long
    // list never are.
    h.date = ole;
    h.hasDate = true;
}

} // namespace

QString SearchRun::check(const SearchCriteria &c)
{
    if (c.text.isEmpty())
        return QStringLiteral("Nothing To Search For");
    if (!c.fileNames && !c.pathNames && !c.cdNames && !c.comments && !c.extra)
        return QStringLiteral("You have to select something to search within");
    return QString();
}

QString SearchRun::dateText(double oleDate)
{
    static const QLocale locale = QLocale::system();
    // The date is shown as the explorer shows it, without a zone: a zone's
    // name would be the one of the date-time built for the text, not the
    // stored time's.
    static const QString format = [] {
        QString f = locale.dateTimeFormat(QLocale::ShortFormat);
        f.remove(QLatin1Char('t')).replace(QLatin1String("  "), QLatin1String(" "));
        return f.trimmed();
    }();
    return locale.toString(zz::shownOleDateTime(oleDate), format);
}

QString SearchRun::sortDateText(double oleDate)
{
    // Digits straight from the day number and the second of the day; a
    // QDateTime per row would cost more than the search itself.
    zz::OleDateParts parts;
    if (!zz::splitOleDate(oleDate, parts))
        return QString();
    // Rounded to the millisecond as the shown date is, then cut to seconds.
    const int64_t secs = parts.ms / 1000;
    const QDate d = QDate(1899, 12, 30).addDays(parts.day);
    const int fields[] = {d.year(), d.month(), d.day(), int(secs / 3600), int(secs / 60 % 60), int(secs % 60)};
    QString out(14, u'0');
    int pos = 0;
    for (int i = 0; i < 6; ++i) {
        const int width = i == 0 ? 4 : 2;
        int v = std::clamp(fields[i], 0, i == 0 ? 9999 : 99);
        for (int k = width - 1; k >= 0; --k, v /= 10)
            out[pos + k] = QChar(u'0' + v % 10);
        pos += width;
    }
    return out;
}

SearchRun::Outcome SearchRun::run(const SearchCriteria &criteria, ISearchSink &sink)
{
    m_stop = false;
    m_tooComplex = false;
    m_message.clear();
    try {
        Scope scope(sink);
        basSearch::SetSearchParamaters(criteria.text, criteria.caseSensitive, criteria.cdNames, criteria.pathNames,
                                       criteria.comments, criteria.extra, criteria.matchMode, criteria.categoryText,
                                       criteria.fileNames);
        const SearchParameters &p = basSearch::parameters();
        // An operator typed at the end of a text ("caf or") lacks its term
        // whether or not the blank after it was typed too.
        if (const QString op = basRegExp::OperatorWithoutTerm(criteria.text); !p.Complex && !op.isEmpty()) {
            m_message = invalidExpression(basRegExp::missingTermReason(op));
            return Outcome::Refused;
        }
        if (p.Complex) {
            // A typo in an expression must not list the whole catalogue, and
            // a pattern the engine refuses can find nothing: say so once.
            switch (basRegExp::lastConversionError()) {
            case basRegExp::ConversionError::Brackets:
                m_message = QStringLiteral("The brackets of the search text do not pair up. Nothing was searched.");
                return Outcome::Refused;
            case basRegExp::ConversionError::MissingTerm:
                m_message = invalidExpression(basRegExp::missingTermReason());
                return Outcome::Refused;
            case basRegExp::ConversionError::TooLong:
                m_message = sizeRefusal();
                return Outcome::Refused;
            case basRegExp::ConversionError::None:
                break;
            }
        }
        // The engine is built between yields, as thousands of "or" terms
        // take seconds; the bar shows it once it takes that long.
        m_steps = 0;
        m_sink = &sink;
        m_lastYield = coarseMs();
        m_buildTotal = 0;
        m_buildShown = false;
        PollScope pollScope(&SearchRun::pollThunk, this);
        m_building = true;
        int32_t buildDone = 0;
        const bool built = basRegExp::SearchInit([&](int32_t done, int32_t total) {
            m_buildTotal = total;
            m_steps += done - buildDone;
            buildDone = done;
        });
        m_building = false;
        m_steps = 0;
        if (!built)
            return Outcome::Stopped;
        if (p.Complex) {
            const QString complaint = basRegExp::engineError();
            if (basRegExp::engineTooLarge()) {
                m_message = sizeRefusal();
                return Outcome::Refused;
            }
            if (!complaint.isEmpty()) {
                m_message = invalidExpression(complaint);
                return Outcome::Refused;
            }
        }
        m_restarts = 0;
        for (;;) {
            m_restart = false;
            bool busy = false;
            try {
                walk(criteria, sink);
            } catch (const zz::ZError &e) {
                // Refused while another window writes a change: searched
                // once it is written. A read from before a change that came
                // during a yield is no error of the file. A catalogue held
                // for changes elsewhere stays so until that window lets go:
                // a refusal, never waited for.
                using zz::store::Held;
                const Held why = zz::store::heldReason(e);
                busy = why == Held::BeingChanged || why == Held::AboutToChange || why == Held::ChangeLive;
                if (!busy && !m_restart)
                    throw;
            } catch (...) {
                if (!m_restart)
                    throw;
            }
            reportSteps(sink);
            if (m_stop || (!m_restart && !busy))
                break;
            if (m_restart && ++m_restarts > kMostRestarts) {
                m_message = QStringLiteral("The catalog was changed in another Zozivo window again and again during "
                                           "the search, so it ended there. Search again when that window has "
                                           "finished.");
                return Outcome::Failed;
            }
            // Rows of the catalogue as it was would mix with rows of the
            // catalogue as it is: the list starts again with the walk.
            waitWhileChanged(sink);
            if (m_stop)
                break;
            sink.restarted();
        }
    } catch (...) {
        const zz::ZError error = zz::currentError();
        if (zz::isRefusal(error)) {
            // Told once in its own words, by the window where it tells it
            // (another program's writing); the rows found stay listed.
            m_message.clear();
            basError::ShowRefusal(error);
            return Outcome::Refused;
        }
        m_message = failureMessage(error);
        basError::HandleError(QStringLiteral("frmSearch.btnOk_Click"), zz::LogOnly, QString());
        return Outcome::Failed;
    }
    if (m_tooComplex || basRegExp::guardTripped()) {
        m_message = QStringLiteral("The search text is too complex to decide for some names. Use fewer or simpler "
                                   "terms; the search ended there.");
        return Outcome::TooComplex;
    }
    return m_stop ? Outcome::Stopped : Outcome::Completed;
}

bool SearchRun::poll()
{
    if (m_stop)
        return true;
    // A record the engine could not decide ends the walk: going on would
    // list some hits and silently miss others.
    if (basRegExp::guardTripped()) {
        m_tooComplex = true;
        m_stop = true;
        return true;
    }
    const int64_t now = coarseMs();
    if (now - m_lastYield >= std::min(m_yieldMs, 100)) {
        if (m_building && !m_buildShown && m_buildTotal > 0) {
            m_sink->progressShow(m_buildTotal);
            m_buildShown = true;
        }
        reportSteps(*m_sink);
        // Another window may write while this one runs its events (or shows
        // a dialog from them): the walk's view lets go of its lock
        // meanwhile. An edit there leaves every record id the walk and the
        // list hold where it was, and the walk goes on; another file under
        // the name, or one cut shorter, is searched again from the top, and
        // a view that could not be had back (being changed again) ends the
        // walk, which waits.
        using Slice = zz::store::LongRead::Slice;
        const Slice slice = m_read.yield([this] { m_sink->yield(); });
        if (slice == Slice::Rewritten || slice == Slice::Refused)
            m_restart = true;
        ++m_yields;
        m_lastYield = coarseMs();
    }
    return m_stop || m_restart;
}

void SearchRun::waitWhileChanged(ISearchSink &sink)
{
    // No view is open here: the window runs its events (and says why it
    // waits) until the change is written or the user stops the search; at
    // least once, so that a view refused for a change that only waits is
    // not asked for again and again without a pause.
    do {
        sink.yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (!m_stop && zz::store::probeCatalogue(zz::CatalogPath).beingChanged);
}

void SearchRun::walk(const SearchCriteria &criteria, ISearchSink &sink)
{
    // The state the walk reads from here on (its view holds it still); a
    // yield that finds the file changed since ends the walk, to start again.
    // Marked before the file is opened, so that a file another window puts
    // in its place in between (a compaction's) is seen at the first yield.
    m_read = zz::store::LongRead(zz::CatalogPath);
    // A file that opens as no catalogue (another program's bytes over its
    // header) throws: told, never searched as an empty catalogue.
    classData data;
    // Listed through the walk's own root object: another opening could read
    // the file put in its place meanwhile, whose ids name other records.
    const CategoryCdList list = basClasses::GetCdsInCat(data, criteria.categoryId);
    sink.progressShow(list.FileCount);
    MatcherScope matcher;
    const QString zipIcon = zz::store::icons().GetFileExtensionIcon(QStringLiteral("*.zip"));
    // The window's "zip" box changes only while events run, in yield: asked
    // again after each rather than per file.
    bool zips = sink.searchZip(criteria.zip);
    // A plain text over file names is tested here on the stored bytes,
    // without a call through the store per file; whatever the bytes cannot
    // answer goes the full way (the installed matcher), which gives the same
    // answer. Asked again after each yield, as the parameters could change
    // only then.
    const NameBytesMatcher &bytes = nameBytes();
    const SearchParameters &p = basSearch::parameters();
    bool quick = false, quickDirs = false, notes = false, extra = false, cheap = false;
    NameBytesMatcher::Blocks blocks;
    auto readParameters = [&] {
        // A plain text, and "*", decide a record without the engine.
        cheap = !p.Complex || p.AnyText;
        quick = bytes.usable() && (p.SearchNames || p.SearchFileNames);
        quickDirs = bytes.usable() && p.SearchNames;
        blocks = bytes.blocks();
        notes = p.SearchNotes;
        extra = p.SearchExtra;
    };
    readParameters();
    auto fileMatches = [&](ClassFile &file) {
        if (quick) {
            int32_t len = 0;
            if (const char *b = file.fileNameBytes(len, NameBytesMatcher::kSlack)) {
                const int found = bytes.matchPadded(blocks, b, len);
                if (found == 1)
                    return true;
                // A plain text never matches a file's empty path: with no
                // notes or extra to test, the name's answer is the record's.
                const zz::store::FileRecord &r = file.record();
                if (found == 0 && !(notes && r.Notes.len > 0) && !(extra && r.Extra.len > 0))
                    return false;
            }
        }
        return file.Search();
    };
    // Folder names the same way, their bytes read where they lie.
    auto dirMatches = [&](classDir &dir) {
        const zz::store::DirRecord &r = dir.record();
        zz::store::CatalogFile *f = dir.file();
        if (quickDirs && f && r.Name.len > 0 && r.Name.pos > zz::store::CatalogHeader::Size
            && r.Name.len <= INT32_MAX - NameBytesMatcher::kSlack) {
            int found = -1;
            if (const char *b = f->span(r.Name.pos, r.Name.len + NameBytesMatcher::kSlack))
                found = bytes.matchPadded(blocks, b, r.Name.len);
            else if (const char *b = f->span(r.Name.pos, r.Name.len))
                found = bytes.match(b, r.Name.len, false);
            if (found == 1)
                return true;
            // As for a file: the empty path never matches, so without notes
            // or extra to test the name's answer is the record's.
            if (found == 0 && !(notes && r.Notes.len > 0) && !(extra && r.Extra.len > 0))
                return false;
        }
        return dir.Search();
    };
    // Icon keys of file hits from what the walk knows of the medium, not
    // by reading its record again per hit; forgotten at each yield, when
    // the icon library could change.
    QString trackIcon;
    // What the walk keeps at hand is read again after every yield.
    uint32_t seenYields = m_yields;
    // A plain text decides a record in nanoseconds: the clock and the
    // engine's guard (together as dear as a record) are asked every 64th
    // record, still far finer than the yield interval. An expression can
    // take longer per record, and is asked at every one and between its
    // fields. The rare full check stays out of line so the per-record test
    // is inlined into the loops.
    uint32_t tick = 0;
    auto pollHere = [&]() __attribute__((noinline)) {
        const bool stop = poll();
        if (m_yields != seenYields) {
            seenYields = m_yields;
            zips = sink.searchZip(criteria.zip);
            readParameters();
            trackIcon.clear();
        }
        return stop;
    };
    auto stopHere = [&]() __attribute__((always_inline)) {
        if (cheap && (++tick & 63) != 0)
            return m_stop || m_restart;
        return pollHere();
    };

    for (const CategoryCdItem &item : list.Items) {
        if (stopHere())
            return;
        classCd &cd = data.GetCdGoto(item.Id);
        const bool audio = cd.GetCdTypeExt() == MediaAudioCd;
        const bool iconAudio = cd.record().MediaType > 100;
        const int32_t catId = cd.GetCdCategory();
        const int32_t cdId = cd.GetCdId();
        trackIcon.clear();
        const QString basePath = cd.GetCdBasepath();
        // Known once the walk is at the medium's first directory.
        zz::MediumPlace place(basePath, QString());
        if (cd.Search()) {
            SearchHit h;
            h.rowText = cd.GetCdName(true);
            h.cdName = cd.GetCdLabel();
            h.path = basePath;
            h.place = place;
            setDate(h, cd.GetCdLastScanned(), audio);
            h.size = audio ? kAudioCdSize : cd.GetCdtotalSize();
            h.notes = cd.GetCdNotes();
            h.catId = catId;
            h.cdId = cdId;
            h.iconKey = cd.GetCdIconKey();
            h.extra = cd.GetCdExtra();
            sink.hit(std::move(h));
        }
        const QString cdName = cd.GetCdName(false);
        auto fileIcon = [&](const ClassFile &file, const QString &name) {
            const int32_t fileCd = file.GetFileCdId();
            if (fileCd > 0 && fileCd != cdId)
                return file.GetFileIconKey();
            if (fileCd > 0 && iconAudio) {
                if (trackIcon.isEmpty())
                    trackIcon = ClassFile::iconKeyOf(true, QString());
                return trackIcon;
            }
            return ClassFile::iconKeyOf(false, name);
        };
        bool firstDir = true;
        for (classDir &dir = cd.GetDirFirst(); !cd.GetDirEof(); cd.GetDirNext()) {
            if (stopHere())
                return;
            if (firstDir) {
                firstDir = false;
                place = zz::MediumPlace(basePath, dir.GetDirFullName(false));
            }
            const int32_t dirId = dir.GetDirId();
            if (dirMatches(dir)) {
                SearchHit h;
                h.rowText = dir.GetDirName();
                h.cdName = cdName;
                h.path = dir.GetDirPath(false);
                h.place = place;
                setDate(h, dir.GetDirDate(), false);
                h.size = dir.GetDirSize();
                h.attr = dir.GetDirAttr();
                h.notes = dir.GetDirNotes();
                h.catId = catId;
                h.cdId = cdId;
                h.dirId = dirId;
                h.iconKey = dir.GetDirIconKey();
                sink.hit(std::move(h));
            }
            QString dirFullName; // built on the first hit below this directory
            bool haveDirFullName = false;
            auto fullName = [&]() -> const QString & {
                if (!haveDirFullName) {
                    dirFullName = dir.GetDirFullName(false);
                    haveDirFullName = true;
                }
                return dirFullName;
            };
            // The step to the next file. Where the name alone answers a
            // plain text, the files it rules out are passed by in place,
            // counted and ticked as the loop below counts and ticks them;
            // the loop tests the rest in full (a candidate, a file the clock
            // is to be asked at, one not in the page at hand).
            auto nextFile = [&]() __attribute__((always_inline)) {
                if (!quick) {
                    dir.GetFileNext();
                    return;
                }
                dir.skipFiles(NameBytesMatcher::kSlack, [&](const FileGlance &g) __attribute__((always_inline)) {
                    if (m_stop || m_restart || ((tick + 1) & 63) == 0 || !g.name || (zips && g.firstZipId > 0)
                        || (notes && g.notesLen > 0) || (extra && g.extraLen > 0)
                        || bytes.matchPadded(blocks, g.name, g.nameLen) != 0)
                        return false;
                    ++tick;
                    ++m_steps;
                    return true;
                });
            };
            for (ClassFile &file = dir.GetFileFirst(); !dir.GetFileEof(); nextFile()) {
                ++m_steps;
                if (stopHere())
                    return;
                if (fileMatches(file)) {
                    SearchHit h;
                    h.rowText = file.GetFileName();
                    h.cdName = cdName;
                    h.path = fullName();
                    h.place = place;
                    setDate(h, file.GetFileDate(), audio);
                    h.size = audio ? kAudioTrackSize : file.GetFileSize();
                    h.attr = file.GetFileAttr();
                    h.notes = file.GetFileNotes();
                    h.catId = catId;
                    h.cdId = cdId;
                    h.dirId = dirId;
                    h.fileId = file.GetFileId();
                    h.iconKey = fileIcon(file, h.rowText);
                    h.extra = file.GetFileExtra();
                    sink.hit(std::move(h));
                }
                if (zips) {
                    for (classZip &zip = file.GetZipFirst(); !file.GetZipEof(); file.GetZipNext()) {
                        ++m_steps;
                        if (stopHere())
                            return;
                        if (zip.Search()) {
                            SearchHit h;
                            h.rowText = zip.GetZipName();
                            h.cdName = cdName;
                            h.path = file.GetFileFullName(fullName());
                            h.place = place;
                            setDate(h, zip.GetZipDate(), false);
                            h.size = zip.GetZipSizeActual();
                            h.attr = file.GetFileAttr();
                            h.notes = zip.GetZipNotes();
                            h.catId = catId;
                            h.cdId = cdId;
                            h.dirId = dirId;
                            h.fileId = file.GetFileId();
                            h.zipId = zip.GetZipId();
                            h.iconKey = zipIcon;
                            sink.hit(std::move(h));
                        }
                    }
                }
            }
        }
    }
}

} // namespace zz::search
