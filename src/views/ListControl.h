#pragma once
// The contents list of a view: columns with captions, keys, default widths
// (the header tags) and alignment, and rows that keep their record's raw
// values. The texts a column shows are made only when a row is drawn. The
// file rows of a directory are kept smaller still: a record of the values
// and the texts in one store for the whole fill, with a ListRow made only
// for a row a caller asks for, so a directory of 100,000 files costs a few
// megabytes rather than a row object and a string per file.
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
#include <deque>
#include <functional>
#include <unordered_map>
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
    // re-sorted once at the end when sorting is on (no sort is done when the
    // rows came in that order already, in the catalogue's own order or in
    // the order the last fill's sort gave). During a fill the list holds
    // (and counts) the rows appended so far.
    void beginFill();
    void append(ListRow row);
    // A file row (a NodeFile row with no key or icon of its own showing its
    // name, notes, size, date and attributes) at the end of the fill, after
    // every other row of it: kept as a small record, with the texts copied
    // into the list's text store. row() makes its ListRow when asked.
    void appendFile(int32_t id, QStringView name, QStringView notes, double size, double date, int32_t attr);
    // Room for that many more file rows of about that many characters each.
    void reserveFiles(int rows, int charactersEach);
    // A new empty row at the end, filled in place by the caller (during a
    // fill only: no signal is sent for it).
    ListRow &appendInPlace();
    // The same, but its text fields still hold the texts of the row that
    // stood there, for a caller that sets every one of them: a text equal
    // to the old one may stay, a different one be copied in with
    // assignText into the memory the old one held alone.
    ListRow &appendReusing();
    void endFill();
    int32_t count() const
    {
        if (!m_shown.empty())
            return int32_t(m_shown.size());
        return fullRows() + int32_t(m_files.size());
    }
    // The row shown at i. For a file row appended with appendFile, its
    // ListRow is made by the first call and kept (as what the list shows
    // from then on): a reference stays valid until the next fill, clear or
    // removal.
    const ListRow &row(int i) const
    {
        const int r = ref(i);
        return r >= 0 ? m_rows[size_t(r)] : madeRow(~r);
    }
    ListRow &row(int i)
    {
        const int r = ref(i);
        return r >= 0 ? m_rows[size_t(r)] : madeRow(~r);
    }
    // Fields of the row shown at i, without making a ListRow for it.
    int32_t tag(int i) const;
    int16_t kind(int i) const;
    int32_t nodeIndex(int i) const;
    // Sets the icon of row i; a file row whose icon is the one its name
    // gives keeps no icon of its own.
    void setIcon(int i, const QString &icon);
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
    // A file row of a fill: its values, and where its name lies in m_texts
    // (its notes, seldom there, in m_notes).
    struct FileEntry
    {
        double size;
        double date;
        int32_t tag;
        int32_t attr;
        uint32_t name;
        uint32_t nameLength;
    };
    struct NoteRef
    {
        uint32_t entry, at, length;
    };

    // Where row i (in the order shown) is kept, as a reference: r >= 0 is
    // m_rows[r], r < 0 the file entry ~r. Sorting orders references, not
    // the rows themselves, which stay where the fill put them. In their own
    // order the rows come first, then the file entries.
    int ref(int i) const
    {
        if (!m_shown.empty())
            return m_shown[size_t(i)];
        const int full = fullRows();
        return i < full ? i : ~(i - full);
    }
    int32_t fullRows() const { return m_filling ? m_filled : int32_t(m_rows.size()); }
    // A reference's place among all of them: rows, then file entries.
    size_t slot(int r) const { return r >= 0 ? size_t(r) : m_rows.size() + size_t(~r); }
    // The ListRow of a row, when it has one (a full row, or a file row
    // made already); null for a file entry not yet made.
    const ListRow *fullRow(int r) const;
    ListRow &madeRow(int entry) const;
    QStringView entryName(const FileEntry &e) const { return QStringView(m_texts.data() + e.name, qsizetype(e.nameLength)); }
    QStringView entryNotes(int entry) const;
    QString entryCell(int entry, int column) const;
    // The order shown made explicit in m_shown (before a change that the
    // rows' own order could not express).
    void showInOwnOrder();
    void dropFiles();
    void sortRows();
    // Whether the rows are in the order cmp (positions' order, negative,
    // zero or positive) gives already, order empty, or in m_lastOrder's,
    // given in order as positions.
    bool inKnownOrder(size_t n, const std::function<int(int, int)> &cmp, bool descending,
                      std::vector<int> &order) const;
    QString ListRow::*plainField(int column) const;
    void keyFilledRows();
    QString iconKeyOf(int r) const;
    static QString iconKeyOfName(const QString &icon, QStringView name);

    CellFormatter m_formatter;
    std::vector<ListColumn> m_columns;
    std::vector<ListRow> m_rows;
    std::vector<FileEntry> m_files;
    std::vector<char16_t> m_texts;  // the file entries' names and notes
    std::vector<NoteRef> m_notes;   // by entry, rising
    // The ListRows made for file entries (a deque: what row() gave stays
    // where it is), and which entry each was made for.
    mutable std::deque<ListRow> m_made;
    mutable std::unordered_map<int, size_t> m_madeOf;
    // The references of the rows in the order shown; empty while that is
    // their own order (unsorted, and during a fill).
    std::vector<int> m_shown;
    // The order the last fill's sort gave, tried first on the next fill: a
    // refill of the same rows needs no sort.
    std::vector<int> m_lastOrder;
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
