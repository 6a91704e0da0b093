#pragma once
// The contents list of a view: columns with captions, keys, default widths
// (the header tags) and alignment, and rows that keep their record's raw
// values. The texts a column shows are made only when a row is drawn, so a
// directory of 100,000 files costs one small record per row.
//
// Rows sort by the text of the sort column, as the views' users know it:
// sizes are right-aligned in 16 characters (so they order by value, words
// after numbers), dates order through the hidden sortable date column, rows
// without a date (" ") first. The comparisons give that order straight from
// the raw values instead of building every text.

#include "views/NoCaseCompare.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace zz::views {

struct ListColumn
{
    QString caption;
    QString key;
    int32_t width = 0; // twips
    int32_t tag = 0;   // default width to restore (twips)
    Qt::Alignment alignment = Qt::AlignLeft;
};

// One row. A child row (category, medium, directory) or a file row; the
// texts it shows come from these fields (see ListControl::cellText).
struct ListRow
{
    QString key;          // child rows; when empty, file rows have "F:" + tag and
                          // medium rows their kind's prefix + tag ("C:", "A:", "L:")
    QString text;         // Name
    QString icon;         // icon key; file rows without one take it from the name
    QString notes;        // raw notes (line breaks replaced when shown)
    // The next three serve the default columns; a list with a cell formatter
    // may keep texts of its own in them.
    QString sizeWord;     // "Category", "Audio CD", "Audio Track": shown instead of a size
    QString attrWord;     // "Category", "CD", "Folder": shown instead of attributes
    QString length;       // an audio track's length, shown in the Date column
    double size = 0;
    double date = 0;
    int32_t attr = 0;
    int32_t tag = 0;      // record id
    int32_t nodeIndex = -1;
    int16_t kind = -1;    // NodeType
    bool hasSize = false;
    bool hasDate = false;
    bool hasAttr = false;
    bool isTrack = false;
    double size2 = 0;     // a second size (a medium's free space)
    // Lists with their own columns (the standard view's media, the zip
    // viewer's entries) give their plain texts here, and the rest through
    // the list's cell formatter; they sort by the texts shown.
    QStringList cells;
    // (ListControl::appendReusing resets each field but the texts: a field
    // added here is reset there too.)
};

// Sets a text field to text, in the field's own memory when it holds it
// alone: a list refilled in place makes no new string for it.
inline void assignText(QString &field, QStringView text)
{
    if (!field.isDetached()) {
        field = text.toString();
        return;
    }
    field.resize(text.size());
    std::copy(text.begin(), text.end(), field.data());
}

class ListControl : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColName = 0, ColSize, ColDate, ColAttr, ColNotes, ColTreeNodeIndex, ColDateSorting };

    explicit ListControl(QObject *parent = nullptr);

    void setColumns(std::vector<ListColumn> columns);
    // Texts made when a row is drawn, for lists with their own columns.
    using CellFormatter = std::function<QString(const ListRow &row, int column)>;
    void setCellFormatter(CellFormatter formatter) { m_formatter = std::move(formatter); }
    // A column (0-based) whose formatted text is always that text field of
    // the row as it stands: sorting on it reads the field instead of asking
    // the formatter for a copy of it row by row. A sorted fill keys each row
    // on it when the next row is appended, while its text is fresh in the
    // cache, so a caller filling such a list changes a row only before
    // appending the next.
    void setPlainColumn(int column, QString ListRow::*field);
    // A click on a column header (1-based): the same column again turns the
    // order, another sorts ascending; a visible date sorts by its hidden
    // sortable text. Shows the header's sort icon. False outside the columns.
    bool sortByColumnClick(int column1Based, int previousColumn1Based);
    // Whether the rows' names may be edited in place (off by default).
    void setLabelEdit(bool on) { m_labelEdit = on; }
    void reserve(int rows) { m_rows.reserve(size_t(rows)); }
    std::vector<ListColumn> &columns() { return m_columns; }
    const std::vector<ListColumn> &columns() const { return m_columns; }
    void setColumnCaption(int column, const QString &caption);
    // 0-based column with that key (compared without case), -1 when none.
    int columnByKey(const QString &key) const;

    void clear();
    // Rows are appended in bulk, replacing the rows there were; the list is
    // re-sorted once at the end when sorting is on. During a fill the list
    // holds (and counts) the rows appended so far.
    void beginFill();
    void append(ListRow row);
    // A new empty row at the end, filled in place by the caller (during a
    // fill only: no signal is sent for it).
    ListRow &appendInPlace();
    // The same, but its text fields still hold the texts of the row that
    // stood there, for a caller that sets every one of them: a text equal
    // to the old one may stay, a different one be copied in with
    // assignText into the memory the old one held alone.
    ListRow &appendReusing();
    void endFill();
    int32_t count() const { return m_filling ? m_filled : int32_t(m_rows.size()); }
    const ListRow &row(int i) const { return m_rows[stored(i)]; }
    ListRow &row(int i) { return m_rows[stored(i)]; }
    QString rowKey(int i) const;
    // The first row with that key, -1 when none.
    int findKey(const QString &key) const;
    // The text shown in a column (0-based) of a row.
    QString cellText(int row, int column) const;
    void removeRow(int i);
    // Repaints a row whose fields the caller changed.
    void rowChanged(int i);

    // Sort settings; sorting sorts now and after every fill.
    bool sorted() const { return m_sorted; }
    int sortKey() const { return m_sortKey; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void setSorted(bool on);
    void setSortKey(int column) { m_sortKey = column; }
    void setSortOrder(Qt::SortOrder order) { m_sortOrder = order; }

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The header icon of the sort column: "ascending" or "descending" on
    // column (0-based), none elsewhere; -1 clears all.
    void setHeaderIcon(int column, const QString &iconName);
    int headerIconColumn() const { return m_headerIconColumn; }
    QString headerIcon() const { return m_headerIcon; }

    // The sortable date text: 14 digits, year to second.
    static QString sortableDate(double oleDate);
    // The general date text: short date, and the time unless midnight.
    static QString generalDate(double oleDate);

private:
    // Where row i (in the order shown) is kept: sorting orders positions,
    // not the rows themselves, which stay where the fill put them.
    size_t stored(int i) const { return m_shown.empty() ? size_t(i) : size_t(m_shown[size_t(i)]); }
    void sortRows();
    QString ListRow::*plainField(int column) const;
    void keyFilledRows();
    QString iconKeyOf(const ListRow &r) const;

    CellFormatter m_formatter;
    std::vector<ListColumn> m_columns;
    std::vector<ListRow> m_rows;
    // m_rows' positions in the order shown; empty while that is their own
    // order (unsorted, and during a fill).
    std::vector<int> m_shown;
    std::vector<int> m_shownWork; // working room of sortRows
    std::vector<QString ListRow::*> m_plainColumns;
    // A sorted fill on a plain column keys its rows as they are made:
    // m_sortItems holds the keys of the first m_keyed rows.
    int m_keyedColumn = -1;
    int32_t m_keyed = 0;
    // Working room of sortRows, kept between sorts.
    std::vector<SortItem> m_sortItems, m_sortWork;
    std::vector<int> m_order;
    std::vector<QString> m_sortTexts;
    bool m_filling = false;
    int32_t m_filled = 0; // rows appended by the fill under way
    int m_fillStart = 0;
    bool m_sorted = false;
    int m_sortKey = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_headerIconColumn = -1;
    QString m_headerIcon;
    bool m_labelEdit = false;
};

} // namespace zz::views
