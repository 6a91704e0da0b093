#include "search/SearchResultsModel.h"

#include "platform/ShownText.h"
#include "search/ResultKey.h"
#include "shellbase/basCommonText.h"
#include "store/ExtraParts.h"

#include <algorithm>

namespace zz::search {

namespace {

const char *const kCaptions[ResultColumnCount] = {"FileName", "CD Name", "Path", "Date",
                                                  "Size", "Attributes", "Notes", "Internal Date"};

QString sizeText(const SearchHit &h)
{
    if (h.size == -101)
        return basCommon::GetExtraPart(h.extra, epAudioTotalTime) + QStringLiteral(" Min");
    if (h.size == -102)
        return basCommon::GetExtraPart(h.extra, epTrackLength) + QStringLiteral(" Min");
    return basCommon::formatSize(h.size);
}

// Most rows of a list carry one of a few attribute sets: the text of the
// last one is kept rather than built per row.
QString attrText(int32_t attr)
{
    thread_local bool known = false;
    thread_local int32_t lastAttr = 0;
    thread_local QString lastText;
    if (!known || attr != lastAttr) {
        lastText = basCommon::FormatAttr(attr);
        lastAttr = attr;
        known = true;
    }
    return lastText;
}

// A medium's row gives its base path; the others a path on the medium.
bool isMedium(const SearchHit &h)
{
    return h.dirId == 0 && h.fileId == 0 && h.zipId == 0;
}

} // namespace

SearchResultsModel::SearchResultsModel(QObject *parent) : QAbstractTableModel(parent) {}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_view.size());
}

int SearchResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ResultColumnCount;
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_view.size())
        return {};
    const ResultRow &r = row(index.row());
    if ((role == Qt::DisplayRole || role == WrittenTextRole) && index.column() == ColDate
        && r.texts[ColDate].isEmpty() && r.hit.hasDate)
        const_cast<ResultRow &>(r).texts[ColDate] = SearchRun::dateText(r.hit.date);
    switch (role) {
    case Qt::DisplayRole:
        return shownText(r, index.column());
    case WrittenTextRole:
        switch (index.column()) {
        case ColPath: return isMedium(r.hit) ? r.hit.place.writtenBase() : r.hit.place.written(r.texts[ColPath]);
        case ColFileName:
        case ColCdName: return zz::writtenName(r.texts[index.column()]);
        default: return r.texts[index.column()];
        }
    case Qt::DecorationRole:
        if (index.column() == ColFileName && m_icons)
            return m_icons(r.hit.iconKey);
        return {};
    case Qt::TextAlignmentRole:
        return headerData(index.column(), Qt::Horizontal, role);
    default:
        return {};
    }
}

QVariant SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ResultColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kCaptions[section]);
    if (role == Qt::TextAlignmentRole) {
        if (section == ColDate || section == ColAttributes)
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        if (section == ColSize)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QString SearchResultsModel::shownText(const ResultRow &r, int column)
{
    // The row keeps the stored texts (reports, exports and the sync
    // commands use them); only what the list shows changes.
    switch (column) {
    case ColPath: return isMedium(r.hit) ? r.hit.place.shownBase() : r.hit.place.shown(r.texts[ColPath]);
    case ColFileName:
    case ColCdName: return zz::shownName(r.texts[column]);
    default: return r.texts[column];
    }
}

QString SearchResultsModel::sortKey(const ResultRow &r, int column)
{
    QString text = column == ColDate ? r.texts[ColInternalDate] : shownText(r, column);
    // Folded once here, each character as the comparison without letter
    // case folds it, so that keys compare as plain texts in the same order.
    const auto units = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = units[i];
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                units[i] = char16_t(c + 32);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, units[i + 1]));
            ++i;
            if (QChar::requiresSurrogates(f))
                units[i] = QChar::lowSurrogate(f);
        } else if (!QChar::isSurrogate(c)) {
            units[i] = char16_t(QChar::toCaseFolded(char32_t(c)));
        }
    }
    return text;
}

ResultRow SearchResultsModel::makeRow(SearchHit &&hit)
{
    ResultRow r;
    r.key = resultRowKey(hit.catId, hit.cdId, hit.dirId, hit.fileId, hit.zipId);
    r.texts[ColFileName] = hit.rowText;
    r.texts[ColCdName] = hit.cdName;
    r.texts[ColPath] = hit.path;
    r.texts[ColDate] = hit.dateText;
    r.texts[ColSize] = sizeText(hit);
    r.texts[ColAttributes] = attrText(hit.attr);
    r.texts[ColNotes] = hit.notes;
    // From the date itself, never from the locale's text of it.
    if (hit.hasDate)
        r.texts[ColInternalDate] = SearchRun::sortDateText(hit.date);
    r.hit = std::move(hit);
    return r;
}

int SearchResultsModel::appendRows(std::vector<ResultRow> &&rows)
{
    if (rows.empty())
        return -1;
    const int first = int(m_rows.size());
    const int last = first + int(rows.size()) - 1;
    beginInsertRows({}, first, last);
    m_rows.reserve(m_rows.size() + rows.size());
    m_view.reserve(m_rows.size() + rows.size());
    for (ResultRow &r : rows) {
        m_view.push_back(int(m_rows.size()));
        m_rows.push_back(std::move(r));
    }
    endInsertRows();
    if (m_sortColumn < 0)
        return last;
    // A sorted list takes the batch into its order in one sort (rows
    // inserted one by one into the middle would move the list per row).
    const QPersistentModelIndex newest = index(last, 0);
    sortRows(m_sortColumn, m_order);
    return newest.row();
}

void SearchResultsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_view.clear();
    for (std::vector<QString> &keys : m_keys)
        keys.clear();
    endResetModel();
}

void SearchResultsModel::sortRows(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_order = order;
    if (column < 0 || column >= ResultColumnCount)
        return;
    // "Date" and "Internal Date" sort by the same keys.
    const int keyColumn = column == ColDate ? ColInternalDate : column;
    std::vector<QString> &keys = m_keys[keyColumn];
    keys.reserve(m_rows.size());
    for (size_t i = keys.size(); i < m_rows.size(); ++i)
        keys.push_back(sortKey(m_rows[i], keyColumn));
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Each place in the list with its row's key at hand: a comparison reads
    // the two keys' characters and nothing else.
    struct Entry
    {
        QStringView key;
        int place;
    };
    const size_t n = m_view.size();
    std::vector<Entry> entries(n);
    for (size_t i = 0; i < n; ++i)
        entries[i] = {keys[size_t(m_view[i])], int(i)};
    const bool ascending = order == Qt::AscendingOrder;
    // Rows of equal keys keep their order in the list.
    std::stable_sort(entries.begin(), entries.end(), [ascending](const Entry &a, const Entry &b) {
        const int cmp = a.key.compare(b.key, Qt::CaseSensitive);
        return ascending ? cmp < 0 : cmp > 0;
    });
    std::vector<int> view(n);
    std::vector<int> newPlace(n);
    for (size_t i = 0; i < n; ++i) {
        view[i] = m_view[size_t(entries[i].place)];
        newPlace[size_t(entries[i].place)] = int(i);
    }
    m_view = std::move(view);
    // Persistent indexes (the selection) follow their rows.
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before)
        after << index(newPlace[size_t(i.row())], i.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace zz::search
