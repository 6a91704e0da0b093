#pragma once
// The rows of the result list: one per hit, eight columns, the texts built
// once when the row arrives. Rows come in batches; sorting is by the text a
// column shows (the size and internal-date texts sort as their values do),
// done inside the model once per click or per batch, never row by row
// through a proxy.

#include "search/SearchRun.h"

#include <QtCore/QAbstractTableModel>
#include <QtGui/QIcon>

#include <functional>
#include <vector>

namespace zz::search {

enum ResultColumn : int {
    ColFileName = 0,
    ColCdName,
    ColPath,
    ColDate,
    ColSize,
    ColAttributes,
    ColNotes,
    ColInternalDate,
    ResultColumnCount
};

// What an export writes of a cell: the real name (its line breaks kept, a
// stored backslash as "\\"), paths with "/"; the list itself marks a line
// break.
inline constexpr int WrittenTextRole = Qt::UserRole + 1;

struct ResultRow
{
    SearchHit hit;
    QString key;
    QString texts[ResultColumnCount];
};

class SearchResultsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SearchResultsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row a hit becomes.
    static ResultRow makeRow(SearchHit &&hit);
    // Appends in arrival order with one insert signal; a sorted list then
    // sorts once. Returns where the last of the rows stands then (-1: none).
    int appendRows(std::vector<ResultRow> &&rows);
    void clear();
    const ResultRow &row(int r) const { return m_rows[size_t(m_view[size_t(r)])]; }

    // Sorting: the column whose text is compared (the "Date" column sorts
    // by the internal date), and the order; -1 unsorted.
    void sortRows(int column, Qt::SortOrder order);
    int sortedColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_order; }

    // The icon of a key, when the icon library is there.
    void setIconProvider(std::function<QIcon(const QString &key)> provider) { m_icons = std::move(provider); }

private:
    // What the list shows of a row in a column: a path from "/" under the
    // medium's place, a name with its "\" and line breaks as the user reads
    // them.
    static QString shownText(const ResultRow &r, int column);
    // What a row sorts by in a column: what the column shows, letter case
    // folded, so that the list reads in order ("Date" sorts by the internal
    // date, in the dates' order).
    static QString sortKey(const ResultRow &r, int column);

    // The rows in the order they arrived; a sort moves only m_view, the
    // place of each row in the list.
    std::vector<ResultRow> m_rows;
    std::vector<int> m_view;
    // Each column's sort keys, by the rows' arrival, made once per row the
    // first time the column is sorted (a shown path is built from its
    // parts) and kept for every later sort; rows that arrived since add
    // theirs.
    std::vector<QString> m_keys[ResultColumnCount];
    int m_sortColumn = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    std::function<QIcon(const QString &)> m_icons;
};

} // namespace zz::search
