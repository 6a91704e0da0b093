#pragma once
// The current search and the test of one record's texts against it. The
// record cursors of the store ask through ISearchMatcher, which a search run
// installs for its length.

#include "store/StoreHost.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstdint>

// How a plain text (no expression) is compared with a field.
enum SearchMatchMode : int32_t {
    WholeWord = 0,
    Beginning = 1,
    Anywhere = 2,
};

// The one program-wide record of the current search.
struct SearchParameters
{
    QString Pattern;
    bool Complex = false;
    bool CaseSensitive = false;
    int32_t CompareMode = 1; // 0 exact, 1 ignoring letter case
    bool SearchNames = false;
    bool SearchPaths = false;
    bool SearchNotes = false;
    bool SearchExtra = false;
    int32_t MatchMode = Anywhere;
    QString Category;
    // "Search Filenames": the names of files and zip entries are searched
    // even when the names gate ("Search CD Names") is off.
    bool SearchFileNames = false;
};

namespace basSearch {

const SearchParameters &parameters();
void SetSearchParamaters(const QString &text, bool caseSensitive, bool names, bool paths, bool notes, bool extra,
                         int32_t matchMode, const QString &category, bool fileNames = false);
// The engine was opened or closed: forget answers cached from it.
void engineChanged();
// A record's four fields; fileLevel: a file or a zip entry (the names of
// which "Search Filenames" opens too).
bool SearchFor(QStringView name, QStringView path, QStringView notes, QStringView extra, bool fileLevel = false);
// Extra parts "T1" to "T6" of an extra string, each followed by CR-LF;
// empty for an empty extra string.
QString ExtraSearchText(const QString &extra);
// The name an audio CD is searched by: album, artist and category.
QString AudioCdSearchName(const QString &extra);

} // namespace basSearch

namespace zz::search {

// Answers the record cursors' Search members from the current parameters.
class SearchMatcher : public zz::store::ISearchMatcher
{
public:
    bool matchCd(classCd &cd) override;
    bool matchDir(classDir &dir) override;
    bool matchFile(ClassFile &file) override;
    bool matchZip(const QString &name, const QString &notes, const QString &extraLines) override;
};

// Installs a matcher while alive and restores the one before.
class MatcherScope
{
public:
    MatcherScope();
    ~MatcherScope();

private:
    SearchMatcher m_matcher;
    zz::store::ISearchMatcher *m_previous;
};

} // namespace zz::search
