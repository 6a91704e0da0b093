#include "search/basSearch.h"

#include "platform/basError.h"
#include "search/basRegExp.h"
#include "store/ClassFile.h"
#include "store/ExtraParts.h"
#include "store/classCd.h"
#include "store/classDir.h"

#include <QtCore/QStringMatcher>

namespace {

SearchParameters g_params;
// The plain text's search table, built once per search rather than per field.
QStringMatcher g_finder;

Qt::CaseSensitivity sensitivity()
{
    return g_params.CompareMode == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

bool plainMatch(QStringView field)
{
    const QString &p = g_params.Pattern;
    // Most fields of most records are empty: an empty field equals, begins
    // with and holds only the empty text.
    if (field.isEmpty())
        return p.isEmpty() && g_params.MatchMode >= WholeWord && g_params.MatchMode <= Anywhere;
    switch (g_params.MatchMode) {
    case WholeWord:
        return field.compare(p, sensitivity()) == 0;
    case Beginning:
        return field.startsWith(p, sensitivity());
    case Anywhere:
        return g_finder.indexIn(field) >= 0;
    default:
        return false;
    }
}

// Whether the pattern matches an empty text: the same answer for every
// record, and most records have empty fields.
int g_emptyMatch = -1;

bool fieldMatches(QStringView field)
{
    if (!g_params.Complex)
        return plainMatch(field);
    if (!field.isEmpty())
        return basRegExp::IsMatchFound(field);
    if (g_emptyMatch < 0)
        g_emptyMatch = basRegExp::IsMatchFound(field) ? 1 : 0;
    return g_emptyMatch == 1;
}

} // namespace

namespace basSearch {

const SearchParameters &parameters()
{
    return g_params;
}

void SetSearchParamaters(const QString &text, bool caseSensitive, bool names, bool paths, bool notes, bool extra,
                         int32_t matchMode, const QString &category, bool fileNames)
{
    basError::trap("basSearch.SetSearchParamaters", zz::LogAndPassOn, QString(), [&] {
        SearchParameters p;
        if (basRegExp::IsComplexSearch(text)) {
            p.Pattern = basRegExp::ConvertToRegExp(text);
            p.Complex = true;
        } else {
            p.Pattern = text;
            p.Complex = false;
        }
        p.CaseSensitive = caseSensitive;
        p.CompareMode = caseSensitive ? 0 : 1;
        p.SearchNames = names;
        p.SearchPaths = paths;
        p.SearchNotes = notes;
        p.SearchExtra = extra;
        p.MatchMode = matchMode;
        p.Category = category;
        p.SearchFileNames = fileNames;
        g_params = p;
        g_finder = QStringMatcher(p.Pattern, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
        g_emptyMatch = -1;
    });
}

void engineChanged()
{
    g_emptyMatch = -1;
}

bool SearchFor(QStringView name, QStringView path, QStringView notes, QStringView extra, bool fileLevel)
{
    return basError::trap("basSearch.SearchFor", zz::LogAndPassOn, QString(), [&] {
        const SearchParameters &p = g_params;
        if (p.SearchPaths && fieldMatches(path))
            return true;
        if ((p.SearchNames || (fileLevel && p.SearchFileNames)) && fieldMatches(name))
            return true;
        if (p.SearchNotes && fieldMatches(notes))
            return true;
        if (p.SearchExtra && fieldMatches(extra))
            return true;
        return false;
    });
}

QString ExtraSearchText(const QString &extra)
{
    if (extra.isEmpty())
        return QString();
    QString out;
    for (int32_t i = epExtra1; i <= epExtra6; ++i)
        out += basCommon::GetExtraPart(extra, i) + QLatin1String("\r\n");
    return out;
}

QString AudioCdSearchName(const QString &extra)
{
    return basCommon::GetExtraPart(extra, epAudioAlbum) + u'|' + basCommon::GetExtraPart(extra, epAudioArtist) + u'|'
        + basCommon::GetExtraPart(extra, epAudioCategory);
}

} // namespace basSearch

namespace zz::search {

namespace {
// Texts the search does not need are not read at all.
bool need(bool gate, const zz::store::TextRef &ref)
{
    return gate && ref.len > 0;
}
} // namespace

bool SearchMatcher::matchCd(classCd &cd)
{
    const SearchParameters &p = g_params;
    const QString extra = cd.GetCdExtra();
    const QString name = cd.GetCdTypeExt() == MediaAudioCd ? basSearch::AudioCdSearchName(extra) : cd.GetCdName(false);
    return basSearch::SearchFor(name, cd.GetCdBasepath(), cd.GetCdNotes(),
                                p.SearchExtra ? basSearch::ExtraSearchText(extra) : QString());
}

bool SearchMatcher::matchDir(classDir &dir)
{
    const SearchParameters &p = g_params;
    const auto &r = dir.record();
    return basSearch::SearchFor(dir.GetDirName(), QStringView(), need(p.SearchNotes, r.Notes) ? dir.GetDirNotes() : QString(),
                                need(p.SearchExtra, r.Extra) ? basSearch::ExtraSearchText(dir.GetDirExtra()) : QString());
}

bool SearchMatcher::matchFile(ClassFile &file)
{
    const SearchParameters &p = g_params;
    const auto &r = file.record();
    // The name without a new string per file: most walks test only names.
    const QStringView name = p.SearchNames || p.SearchFileNames ? file.fileNameView() : QStringView();
    const QString notes = need(p.SearchNotes, r.Notes) ? file.GetFileNotes() : QString();
    const QString extra = need(p.SearchExtra, r.Extra) ? basSearch::ExtraSearchText(file.GetFileExtra()) : QString();
    return basSearch::SearchFor(name, QStringView(), notes, extra, true);
}

bool SearchMatcher::matchZip(const QString &name, const QString &notes, const QString &extraLines)
{
    // The store joins the six parts with CR-LF; every other kind of record
    // ends each part with one, and so must a zip entry (WholeWord).
    const QString extra = extraLines.isEmpty() ? extraLines : extraLines + QLatin1String("\r\n");
    return basSearch::SearchFor(name, QStringView(), notes, extra, true);
}

MatcherScope::MatcherScope() : m_previous(&zz::store::searchMatcher())
{
    zz::store::setSearchMatcher(&m_matcher);
}

MatcherScope::~MatcherScope()
{
    zz::store::setSearchMatcher(m_previous);
}

} // namespace zz::search
