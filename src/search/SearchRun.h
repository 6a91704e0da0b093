#pragma once
// One search run, without a window: the criteria are copied when the run
// starts, the media of the scope are walked in catalogue order (medium, then
// each directory followed by its files, each file followed by its zip
// entries) and every hit goes to a sink. The run looks at the clock at every
// record and between the fields of one, and asks the sink to yield to the
// event loop when the yield interval has passed, so a stop request is seen
// within that interval however slow the test of a record is.

#include "platform/ShownText.h"
#include "store/ViewPause.h"

#include <QtCore/QString>

#include <cstdint>

namespace zz::search {

// What the search window's controls say.
struct SearchCriteria
{
    QString text;
    bool caseSensitive = false;
    bool cdNames = true;
    bool pathNames = true;
    bool fileNames = true;
    bool comments = true;
    bool extra = true;
    bool zip = false;
    int32_t matchMode = 2;
    int32_t categoryId = 0;    // 0: every medium
    QString categoryText;      // kept for the report
};

// One row of the result list, as the run hands it over.
struct SearchHit
{
    QString rowText;
    QString cdName;
    QString path;              // as stored: the base path for a medium
    zz::MediumPlace place;     // where the medium's stored paths lie
    QString dateText;
    double date = 0;           // OLE date, valid when hasDate
    bool hasDate = false;
    double size = 0;           // -101 an audio CD, -102 one of its tracks
    int32_t attr = 0;
    QString notes;
    int32_t catId = 0, cdId = 0, dirId = 0, fileId = 0, zipId = 0;
    QString iconKey;
    QString extra;
};

class ISearchSink
{
public:
    virtual ~ISearchSink() = default;
    virtual void hit(SearchHit &&hit) = 0;
    virtual void progressShow(int32_t maximum) {}
    virtual void progressNext() {}
    // The run counts its records and reports them every so often: by
    // default as that many single steps.
    virtual void progressAdvance(int32_t steps)
    {
        for (int32_t i = 0; i < steps; ++i)
            progressNext();
    }
    virtual void progressHide() {}
    // Called every so often (by time, not by count) so the window can run
    // its events: "Stop", sorting, the result list. No view of the
    // catalogue holds its lock meanwhile (another window may write).
    virtual void yield() {}
    // Another window put another file in the catalogue's place or cut it
    // shorter during a yield (its record ids may name other records now),
    // or was still writing a change when the yield ended: the run starts
    // again from the top, and the hits handed over so far are to go. An edit
    // in place there changes no id, and the run goes on.
    virtual void restarted() {}
    // Read anew for every file, as the check box may change during a run.
    virtual bool searchZip(bool initial) { return initial; }
};

class SearchRun
{
public:
    // TooComplex: a record could not be decided (the engine's step limit);
    // the walk ended there (message()). Failed: an error ended the walk,
    // a damaged catalogue among them (message()).
    enum class Outcome { Completed, Stopped, Refused, Failed, TooComplex };

    // The message of a failed check of the criteria, else empty.
    static QString check(const SearchCriteria &criteria);
    // Sets up the search parameters and the engine and walks the scope.
    // Refused: the expression cannot be searched (message()), or the
    // store, a disk or another program refused a read, told already in its
    // own words (no message()).
    Outcome run(const SearchCriteria &criteria, ISearchSink &sink);
    void stop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }
    const QString &message() const { return m_message; }
    // Milliseconds between yields (at most 100).
    void setYieldInterval(int ms) { m_yieldMs = ms; }
    // How many times the run started again because of another window's
    // change during a yield.
    int restarts() const { return m_restarts; }
    // A catalogue changed that often during one search is searched no more:
    // the run stops and says so (message()).
    static constexpr int kMostRestarts = 5;

    // The date texts of the result list.
    static QString dateText(double oleDate);
    static QString sortDateText(double oleDate);

private:
    void walk(const SearchCriteria &criteria, ISearchSink &sink);
    // True when the walk is to end; yields when the interval has passed.
    bool poll();
    // Runs the window's events until no other window writes a change of
    // the catalogue (or the user stops the search).
    void waitWhileChanged(ISearchSink &sink);
    static bool pollThunk(void *run) { return static_cast<SearchRun *>(run)->poll(); }
    void reportSteps(ISearchSink &sink)
    {
        if (m_steps > 0)
            sink.progressAdvance(m_steps);
        m_steps = 0;
    }

    bool m_stop = false;
    // The catalogue changed during a yield: the walk ends and starts again.
    bool m_restart = false;
    int m_restarts = 0;
    // The catalogue as the walk began reading it; its yields go through it.
    zz::store::LongRead m_read;
    QString m_message;
    int m_yieldMs = 40;
    int32_t m_steps = 0; // records walked and not yet reported
    ISearchSink *m_sink = nullptr;
    int64_t m_lastYield = 0;  // ms, coarse clock
    uint32_t m_yields = 0;
    bool m_tooComplex = false;
    // The engine's parts being compiled, and whether the bar shows them.
    bool m_building = false;
    bool m_buildShown = false;
    int32_t m_buildTotal = 0;
};

} // namespace zz::search
