#include "views/ListControl.h"

#include "platform/NodeKeys.h"
#include "platform/OleTypes.h"
#include "platform/ShownText.h"
#include "shellbase/basCommonText.h"
#include "store/StoreHost.h"
#include "views/NoCaseCompare.h"
#include "views/TreeControl.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zz::views {

namespace {

int compareText(const QString &a, const QString &b)
{
    return compareNoCase(a, b);
}

// Dates compare at the second, as their sortable texts do (before
// 1899-12-30 too, where the stored number does not grow with the time).
int64_t seconds(double oleDate)
{
    OleDateParts p;
    if (!splitOleDate(oleDate, p))
        return INT64_MIN;
    return p.day * 86400 + p.ms / 1000;
}

} // namespace

ListControl::ListControl(QObject *parent) : QAbstractTableModel(parent) {}

void ListControl::setColumns(std::vector<ListColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

void ListControl::setColumnCaption(int column, const QString &caption)
{
    if (column < 0 || column >= int(m_columns.size()) || m_columns[size_t(column)].caption == caption)
        return;
    m_columns[size_t(column)].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int ListControl::columnByKey(const QString &key) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void ListControl::clear()
{
    beginResetModel();
    m_rows.clear();
    m_shown.clear();
    dropFiles();
    endResetModel();
}

void ListControl::dropFiles()
{
    // The memory stays for the next fill: a refill touches no new pages.
    m_files.clear();
    m_texts.clear();
    m_notes.clear();
    m_made.clear();
    m_madeOf.clear();
}

void ListControl::beginFill()
{
    beginResetModel();
    m_filling = true;
    m_filled = 0;
    // The fill puts its rows in order of their places; the order shown
    // until now is what a refill of the same rows will most likely show.
    m_lastOrder.swap(m_shown);
    m_shown.clear();
    dropFiles();
    m_keyedColumn = m_sorted && plainField(m_sortKey) ? m_sortKey : -1;
    m_keyed = 0;
    m_sortItems.clear();
}

ListRow &ListControl::appendInPlace()
{
    Q_ASSERT(m_files.empty()); // file rows come last
    // The rows of the last fill are emptied one by one as new ones take
    // their places: each row's texts are let go just before the next are
    // made, which the allocator serves far faster than letting thousands go
    // at once and then asking for thousands.
    if (m_keyedColumn >= 0)
        keyFilledRows();
    if (size_t(m_filled) < m_rows.size()) {
        ListRow &r = m_rows[size_t(m_filled++)];
        r = ListRow();
        return r;
    }
    ++m_filled;
    return m_rows.emplace_back();
}

ListRow &ListControl::appendReusing()
{
    if (size_t(m_filled) >= m_rows.size())
        return appendInPlace();
    if (m_keyedColumn >= 0)
        keyFilledRows();
    ListRow &r = m_rows[size_t(m_filled++)];
    // Every field but the seven texts back to a new row's value, field by
    // field: the row is written once. A field added to ListRow belongs here.
    static_assert(sizeof(void *) != 8 || sizeof(ListRow) == 240, "a new ListRow field must be reset here");
    static const ListRow fresh;
    r.size = fresh.size;
    r.date = fresh.date;
    r.attr = fresh.attr;
    r.tag = fresh.tag;
    r.nodeIndex = fresh.nodeIndex;
    r.kind = fresh.kind;
    r.hasSize = fresh.hasSize;
    r.hasDate = fresh.hasDate;
    r.hasAttr = fresh.hasAttr;
    r.isTrack = fresh.isTrack;
    r.size2 = fresh.size2;
    if (!r.cells.isEmpty())
        r.cells = QStringList();
    return r;
}

void ListControl::append(ListRow row)
{
    if (m_filling) {
        appendInPlace() = std::move(row);
        return;
    }
    const int at = count();
    beginInsertRows({}, at, at);
    // Their own order puts rows before file entries: this one goes last.
    if (m_shown.empty() && !m_files.empty())
        showInOwnOrder();
    if (!m_shown.empty())
        m_shown.push_back(int(m_rows.size()));
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void ListControl::appendFile(int32_t id, QStringView name, QStringView notes, double size, double date, int32_t attr)
{
    Q_ASSERT(m_filling);
    const auto store = [this](QStringView text) {
        const uint32_t at = uint32_t(m_texts.size());
        m_texts.insert(m_texts.end(), text.utf16(), text.utf16() + text.size());
        return at;
    };
    const uint32_t entry = uint32_t(m_files.size());
    m_files.push_back({size, date, id, attr, store(name), uint32_t(name.size())});
    if (!notes.isEmpty())
        m_notes.push_back({entry, store(notes), uint32_t(notes.size())});
}

void ListControl::reserveFiles(int rows, int charactersEach)
{
    if (rows <= 0)
        return;
    m_files.reserve(m_files.size() + size_t(rows));
    // What is reserved and never written costs no memory: only the pages
    // the names reach are ever touched.
    m_texts.reserve(m_texts.size() + size_t(rows) * size_t(std::max(charactersEach, 1)));
}

void ListControl::showInOwnOrder()
{
    if (!m_shown.empty())
        return;
    const int full = fullRows();
    m_shown.resize(size_t(full) + m_files.size());
    for (int i = 0; i < full; ++i)
        m_shown[size_t(i)] = i;
    for (size_t j = 0; j < m_files.size(); ++j)
        m_shown[size_t(full) + j] = ~int(j);
}

const ListRow *ListControl::fullRow(int r) const
{
    if (r >= 0)
        return &m_rows[size_t(r)];
    if (m_madeOf.empty())
        return nullptr;
    const auto it = m_madeOf.find(~r);
    return it == m_madeOf.end() ? nullptr : &m_made[it->second];
}

ListRow &ListControl::madeRow(int entry) const
{
    if (const auto it = m_madeOf.find(entry); it != m_madeOf.end())
        return m_made[it->second];
    const FileEntry &e = m_files[size_t(entry)];
    ListRow &r = m_made.emplace_back();
    r.kind = NodeFile;
    r.tag = e.tag;
    r.text = entryName(e).toString();
    r.notes = entryNotes(entry).toString();
    r.size = e.size;
    r.hasSize = true;
    r.date = e.date;
    r.hasDate = true;
    r.attr = e.attr;
    r.hasAttr = true;
    r.nodeIndex = -1;
    m_madeOf.emplace(entry, m_made.size() - 1);
    return r;
}

QStringView ListControl::entryNotes(int entry) const
{
    const auto it = std::lower_bound(m_notes.begin(), m_notes.end(), uint32_t(entry),
                                     [](const NoteRef &n, uint32_t e) { return n.entry < e; });
    if (it == m_notes.end() || it->entry != uint32_t(entry))
        return {};
    return QStringView(m_texts.data() + it->at, qsizetype(it->length));
}

int32_t ListControl::tag(int i) const
{
    const int r = ref(i);
    const ListRow *row = fullRow(r);
    return row ? row->tag : m_files[size_t(~r)].tag;
}

int16_t ListControl::kind(int i) const
{
    const ListRow *row = fullRow(ref(i));
    return row ? row->kind : int16_t(NodeFile);
}

int32_t ListControl::nodeIndex(int i) const
{
    const ListRow *row = fullRow(ref(i));
    return row ? row->nodeIndex : -1;
}

void ListControl::setIcon(int i, const QString &icon)
{
    const int r = ref(i);
    if (!fullRow(r) && icon == iconKeyOf(r))
        return;
    row(i).icon = icon;
}

void ListControl::endFill()
{
    // Rows of the last fill that no new row took.
    m_rows.erase(m_rows.begin() + m_filled, m_rows.end());
    m_filling = false;
    if (m_keyedColumn >= 0)
        keyFilledRows();
    if (m_sorted)
        sortRows();
    m_keyedColumn = -1;
    endResetModel();
}

namespace {

// The prefix of a key made from a row's kind and id ("F:", "C:", "A:",
// "L:"), null for kinds that keep their key in the row.
const char16_t *madeKeyPrefix(int16_t kind)
{
    switch (kind) {
    case NodeFile:
        return u"F:";
    case NodeCd:
        return u"C:";
    case NodeAudioCd:
        return u"A:";
    case NodeFolder:
        return u"L:";
    default:
        return nullptr;
    }
}

} // namespace

QString ListControl::rowKey(int i) const
{
    const int ref = this->ref(i);
    const ListRow *r = fullRow(ref);
    if (!r)
        return QStringLiteral("F:") + QString::number(m_files[size_t(~ref)].tag);
    if (r->key.isEmpty())
        if (const char16_t *prefix = madeKeyPrefix(r->kind))
            return QString::fromUtf16(prefix, 2) + QString::number(r->tag);
    return r->key;
}

int ListControl::findKey(const QString &key) const
{
    // Keys made from kind and id are matched by them, without making each.
    int32_t id = 0;
    bool madeForm = key.size() > 2 && key[1] == u':';
    if (madeForm) {
        bool ok = false;
        id = QStringView(key).mid(2).toInt(&ok);
        madeForm = ok && QString::number(id) == QStringView(key).mid(2);
    }
    for (int i = 0; i < count(); ++i) {
        const int ref = this->ref(i);
        const ListRow *r = fullRow(ref);
        if (!r) {
            if (madeForm && m_files[size_t(~ref)].tag == id && key[0] == u'F')
                return i;
            continue;
        }
        if (!r->key.isEmpty()) {
            if (r->key == key)
                return i;
            continue;
        }
        const char16_t *prefix = madeKeyPrefix(r->kind);
        if (prefix && madeForm && r->tag == id && key[0] == QChar(prefix[0]))
            return i;
        if (!prefix && key.isEmpty())
            return i;
    }
    return -1;
}

void ListControl::rowChanged(int i)
{
    if (i >= 0 && i < count())
        emit dataChanged(index(i, 0), index(i, columnCount() - 1));
}

void ListControl::removeRow(int i)
{
    if (i < 0 || i >= count())
        return;
    beginRemoveRows({}, i, i);
    const int at = ref(i);
    if (at < 0) {
        // The entry stays where it is, unseen: the others keep their places.
        showInOwnOrder();
        m_shown.erase(m_shown.begin() + i);
    } else {
        m_rows.erase(m_rows.begin() + at);
        if (!m_shown.empty()) {
            m_shown.erase(m_shown.begin() + i);
            for (int &p : m_shown)
                if (p > at)
                    --p;
        }
    }
    // No row left to show: entries removed before are gone too (an empty
    // order would be taken for their own).
    if (m_shown.empty() && m_rows.empty())
        dropFiles();
    endRemoveRows();
}

QString ListControl::sortableDate(double oleDate)
{
    return fromOleDate(oleDate).toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString ListControl::generalDate(double oleDate)
{
    // The system's formats, looked up once: a list measures and draws
    // thousands of dates.
    struct Formats
    {
        QLocale locale = QLocale::system();
        QString time = [this] {
            QString f = locale.timeFormat(QLocale::LongFormat);
            f.remove(QLatin1Char('t')).replace(QLatin1String("  "), QLatin1String(" "));
            return f.trimmed();
        }();
    };
    static const Formats formats;
    const QDateTime shown = shownOleDateTime(oleDate);
    const QDate date = shown.date();
    const QTime time = shown.time();
    QString text = formats.locale.toString(date, QLocale::ShortFormat);
    if (time != QTime(0, 0))
        text += QLatin1Char(' ') + time.toString(formats.time);
    return text;
}

QString ListControl::entryCell(int entry, int column) const
{
    const FileEntry &e = m_files[size_t(entry)];
    switch (column) {
    case ColName:
        return entryName(e).toString();
    case ColSize:
        return basCommon::formatSize(e.size);
    case ColDate:
        return generalDate(e.date);
    case ColAttr:
        return basCommon::FormatAttr(e.attr);
    case ColNotes: {
        const QStringView notes = entryNotes(entry);
        return notes.isEmpty() ? QString() : zz::shownOneLine(notes.toString());
    }
    case ColTreeNodeIndex:
        return QStringLiteral("-1");
    case ColDateSorting:
        return sortableDate(e.date);
    default:
        return QString();
    }
}

QString ListControl::cellText(int rowIndex, int column) const
{
    const int ref = this->ref(rowIndex);
    const ListRow *full = fullRow(ref);
    if (!full && !m_formatter)
        return entryCell(~ref, column);
    const ListRow &r = full ? *full : madeRow(~ref);
    if (m_formatter)
        return m_formatter(r, column);
    if (!r.cells.isEmpty())
        return column >= 0 && column < r.cells.size() ? r.cells[column] : QString();
    switch (column) {
    case ColName:
        return r.text;
    case ColSize:
        if (!r.sizeWord.isEmpty())
            return r.sizeWord;
        return r.hasSize ? basCommon::formatSize(r.size) : QStringLiteral(" ");
    case ColDate:
        if (r.isTrack)
            return r.length;
        return r.hasDate ? generalDate(r.date) : QStringLiteral(" ");
    case ColAttr:
        if (r.isTrack)
            return QString();
        if (!r.attrWord.isEmpty())
            return r.attrWord;
        return r.hasAttr ? basCommon::FormatAttr(r.attr) : QStringLiteral(" ");
    case ColNotes:
        return zz::shownOneLine(r.notes);
    case ColTreeNodeIndex:
        return QString::number(r.nodeIndex);
    case ColDateSorting:
        return r.hasDate ? sortableDate(r.date) : QStringLiteral(" ");
    default:
        return QString();
    }
}

QString ListControl::iconKeyOf(int ref) const
{
    if (const ListRow *r = fullRow(ref))
        return iconKeyOfName(r->icon, r->text);
    return iconKeyOfName(QString(), entryName(m_files[size_t(~ref)]));
}

QString ListControl::iconKeyOfName(const QString &icon, QStringView name)
{
    if (!icon.isEmpty())
        return icon;
    // File rows: the icon of the name's extension, looked up once per extension.
    static QHash<QString, QString> byExtension;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot).toString().toLower() : QString();
    auto it = byExtension.find(ext);
    if (it == byExtension.end()) {
        zz::store::IIconLibrary &lib = zz::store::icons();
        QString key = lib.GetFileExtensionIcon(name.toString());
        if (!lib.IconKeyExists(key))
            key = lib.GetDefaultFileIconKey();
        it = byExtension.insert(ext, key);
    }
    return *it;
}

int ListControl::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int ListControl::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ListControl::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The padding of a size is for sorting; right-aligned, it would only
        // push the digits out of a narrow column.
        if (c == ColSize)
            return cellText(index.row(), c).trimmed();
        // A line break in a name shows as a mark; editing works on the name.
        if (c == ColName && role == Qt::DisplayRole)
            return zz::shownName(cellText(index.row(), c));
        return cellText(index.row(), c);
    case Qt::DecorationRole:
        if (c == 0)
            return iconFor(iconKeyOf(ref(index.row())));
        return {};
    case Qt::ToolTipRole:
        if (const ListRow *r = fullRow(ref(index.row())))
            return basCommon::RemoveCrLf(r->notes);
        return basCommon::RemoveCrLf(entryNotes(~ref(index.row())).toString());
    case Qt::TextAlignmentRole:
        if (c < int(m_columns.size()))
            return QVariant::fromValue(m_columns[size_t(c)].alignment | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant ListControl::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[size_t(section)].caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_columns[size_t(section)].alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ListControl::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Where labels may be edited, the name is editable; the view starts label
    // editing only when the program asks.
    if (m_labelEdit && index.column() == ColName)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool ListControl::sortByColumnClick(int column1Based, int previousColumn1Based)
{
    if (column1Based < 1 || column1Based > int(m_columns.size()))
        return false;
    if (column1Based == previousColumn1Based)
        setSortOrder(sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    else
        setSortOrder(Qt::AscendingOrder);
    const ListColumn &c = m_columns[size_t(column1Based - 1)];
    if (c.key.compare(QLatin1String("dt_visible"), Qt::CaseInsensitive) == 0)
        setSortKey(columnByKey(QStringLiteral("dt_internal")));
    else
        setSortKey(column1Based - 1);
    setSorted(true);
    setHeaderIcon(column1Based - 1,
                  sortOrder() == Qt::AscendingOrder ? QStringLiteral("ascending") : QStringLiteral("descending"));
    return true;
}

void ListControl::setSorted(bool on)
{
    m_sorted = on;
    if (!on)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection and the current row are persistent indexes: they follow
    // their rows to the places the sort gives them, so a command after a
    // sort acts on the row the user chose, not on the one now at its place.
    const QModelIndexList before = persistentIndexList();
    std::vector<size_t> heldRows;
    heldRows.reserve(size_t(before.size()));
    for (const QModelIndex &i : before)
        heldRows.push_back(slot(ref(i.row())));
    sortRows();
    if (!before.isEmpty()) {
        std::vector<int> placeOf(m_rows.size() + m_files.size());
        for (int k = 0; k < count(); ++k)
            placeOf[slot(ref(k))] = k;
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype k = 0; k < before.size(); ++k)
            after << index(placeOf[heldRows[size_t(k)]], before[k].column());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ListControl::sort(int column, Qt::SortOrder order)
{
    m_sortKey = column;
    m_sortOrder = order;
    setSorted(true);
}

void ListControl::setHeaderIcon(int column, const QString &iconName)
{
    m_headerIconColumn = column;
    m_headerIcon = iconName;
    if (!m_columns.empty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

bool ListControl::inKnownOrder(size_t n, const std::function<int(int, int)> &cmp, bool descending,
                               std::vector<int> &order) const
{
    // Whether position b may follow position a in the sort's order: after
    // it, or equal to it and after it in place, as the stable sorts give.
    auto follows = [&](int a, int b) {
        const int c = descending ? -cmp(a, b) : cmp(a, b);
        return c < 0 || (c == 0 && a < b);
    };
    // In order already: the catalogue's own order, or a sort done before.
    bool ordered = true;
    for (size_t k = 1; k < n && ordered; ++k)
        ordered = follows(int(k - 1), int(k));
    if (ordered) {
        order.clear();
        return true;
    }
    // A refill of the rows the last fill showed, in the order they were
    // shown then. Checked whole: any order that passes is the sort's.
    if (!m_shown.empty() || m_lastOrder.size() != n)
        return false;
    const int full = fullRows();
    order.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const int r = m_lastOrder[k];
        const int64_t place = r >= 0 ? int64_t(r) : int64_t(full) + ~r;
        if ((r >= 0 && r >= full) || place >= int64_t(n))
            return false;
        order[k] = int(place);
    }
    for (size_t k = 1; k < n; ++k)
        if (!follows(order[k - 1], order[k]))
            return false;
    return true;
}

void ListControl::sortRows()
{
    const size_t n = size_t(count());
    if (n < 2)
        return;
    const int col = m_sortKey;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // The working vectors are members: a list re-sorted or refilled reuses
    // their memory instead of asking for (and touching) new pages each time.
    std::vector<int> &order = m_order;
    std::vector<QString> &texts = m_sortTexts;
    // False when the rows are in that order already (order left empty).
    auto sortBy = [&](auto cmp) {
        if (inKnownOrder(n, cmp, descending, order))
            return !order.empty();
        order.resize(n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = cmp(a, b);
            return descending ? c > 0 : c < 0;
        });
        return true;
    };
    // The same for texts, each keyed once (m_sortItems already holds the
    // keys of a fill that keyed its rows as it made them).
    auto sortTexts = [&](auto text, auto compare, bool keyed) {
        if (!keyed) {
            m_sortItems.clear();
            m_sortItems.reserve(n);
            for (size_t i = 0; i < n; ++i)
                m_sortItems.push_back(sortItem(text(int(i)), int(i)));
        }
        auto byItems = [&](int a, int b) {
            return compareItems(m_sortItems[size_t(a)], m_sortItems[size_t(b)], text, compare);
        };
        if (inKnownOrder(n, byItems, descending, order))
            return !order.empty();
        sortKeyedPositions(m_sortItems, order, text, compare, descending, &m_sortWork);
        return true;
    };
    auto textAt = [&texts](int i) -> QStringView { return texts[size_t(i)]; };
    auto cellTexts = [&] {
        texts.clear();
        texts.reserve(n);
        for (size_t i = 0; i < n; ++i)
            texts.push_back(cellText(int(i), col));
    };
    // A row's ListRow, or null for a file entry that has none.
    auto full = [this](int i) { return fullRow(ref(i)); };
    bool moved;
    if (QString ListRow::*plain = plainField(col)) {
        auto text = [this, plain](int i) -> QStringView { return row(i).*plain; };
        moved = sortTexts(text, compareFolded, m_keyedColumn == col && size_t(m_keyed) == n);
    } else if (m_formatter || (full(0) && !full(0)->cells.isEmpty())) {
        // Compared as their folded forms, without making them: plain texts
        // are shared, not copied.
        cellTexts();
        moved = sortTexts(textAt, compareFolded, false);
    } else if (col == ColSize) {
        // A padded size begins with blanks and so sorts before any word.
        auto sizeOf = [&](int i, const QString *&word) {
            const int r = ref(i);
            if (const ListRow *x = fullRow(r)) {
                word = x->sizeWord.isEmpty() ? nullptr : &x->sizeWord;
                return x->hasSize ? std::floor(std::fabs(x->size) + 0.5) : -1.0;
            }
            word = nullptr;
            return std::floor(std::fabs(m_files[size_t(~r)].size) + 0.5);
        };
        moved = sortBy([&](int a, int b) {
            const QString *wx, *wy;
            const double ax = sizeOf(a, wx), ay = sizeOf(b, wy);
            if (!wx != !wy)
                return !wx ? -1 : 1;
            if (wx)
                return compareText(*wx, *wy);
            return ax < ay ? -1 : (ax > ay ? 1 : 0);
        });
    } else if (col == ColDateSorting) {
        // Rows without a date come first.
        auto dateOf = [&](int i, bool &has) {
            const int r = ref(i);
            if (const ListRow *x = fullRow(r)) {
                has = x->hasDate;
                return x->date;
            }
            has = true;
            return m_files[size_t(~r)].date;
        };
        moved = sortBy([&](int a, int b) {
            bool hx, hy;
            const double dx = dateOf(a, hx), dy = dateOf(b, hy);
            if (hx != hy)
                return hx ? 1 : -1;
            if (!hx)
                return 0;
            const int64_t sx = seconds(dx), sy = seconds(dy);
            return sx < sy ? -1 : (sx > sy ? 1 : 0);
        });
    } else if (col == ColName) {
        auto name = [&](int i) -> QStringView {
            const int r = ref(i);
            if (const ListRow *x = fullRow(r))
                return x->text;
            return entryName(m_files[size_t(~r)]);
        };
        moved = sortTexts(name, compareNoCase, false);
    } else {
        cellTexts();
        moved = sortTexts(textAt, compareNoCase, false);
    }
    texts.clear(); // the texts' memory is kept, not the texts
    if (!moved)
        return;
    // Only references move: rows are large, and moving thousands of them
    // into sorted order costs more than the sort.
    m_shownWork.resize(n);
    for (size_t k = 0; k < n; ++k)
        m_shownWork[k] = ref(order[k]);
    m_shown.swap(m_shownWork);
}

QString ListRow::*ListControl::plainField(int column) const
{
    return m_formatter && column >= 0 && size_t(column) < m_plainColumns.size() ? m_plainColumns[size_t(column)]
                                                                              : nullptr;
}

void ListControl::keyFilledRows()
{
    QString ListRow::*field = m_plainColumns[size_t(m_keyedColumn)];
    for (; m_keyed < m_filled; ++m_keyed)
        m_sortItems.push_back(sortItem(m_rows[size_t(m_keyed)].*field, m_keyed));
}

void ListControl::setPlainColumn(int column, QString ListRow::*field)
{
    if (column < 0)
        return;
    if (size_t(column) >= m_plainColumns.size())
        m_plainColumns.resize(size_t(column) + 1, nullptr);
    m_plainColumns[size_t(column)] = field;
}

} // namespace zz::views
