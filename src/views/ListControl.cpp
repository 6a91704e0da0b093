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
#include <ctime>
#include <numeric>

namespace zz::views {

namespace {

int compareText(const QString &a, const QString &b)
{
    return compareNoCase(a, b);
}

// Whether a wall-clock time is one the system's zone has (not skipped by a
// change of its offset), asked of the C library's cached zone rules: a local
// QDateTime asks mktime, which reads the zone's file again each time, and a
// list formats thousands of dates. False where it cannot tell (before 1971,
// where Qt may not ask the C library).
bool localTimeExists(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid() || date.year() < 1971 || date.year() > 9999)
        return false;
    const time_t wall = time_t(date.toJulianDay() - 2440588) * 86400 + time.msecsSinceStartOfDay() / 1000;
    // A time that exists is the wall time less the offset of a day before
    // or of a day after it.
    for (const time_t dayAway : {time_t(-86400), time_t(86400)}) {
        struct tm near{}, at{};
        const time_t t = wall + dayAway;
        if (!localtime_r(&t, &near))
            return false;
        const time_t candidate = wall - near.tm_gmtoff;
        if (!localtime_r(&candidate, &at))
            return false;
        if (at.tm_year + 1900 == date.year() && at.tm_mon + 1 == date.month() && at.tm_mday == date.day()
            && at.tm_hour == time.hour() && at.tm_min == time.minute() && at.tm_sec == time.second())
            return true;
    }
    return false;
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
    endResetModel();
}

void ListControl::beginFill()
{
    beginResetModel();
    m_filling = true;
    m_filled = 0;
    // The fill puts its rows in order of their places.
    m_shown.clear();
    m_keyedColumn = m_sorted && plainField(m_sortKey) ? m_sortKey : -1;
    m_keyed = 0;
    m_sortItems.clear();
}

ListRow &ListControl::appendInPlace()
{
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
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    if (!m_shown.empty())
        m_shown.push_back(int(m_rows.size()));
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void ListControl::endFill()
{
    // Rows of the last fill that no new row took.
    m_rows.erase(m_rows.begin() + m_filled, m_rows.end());
    if (m_keyedColumn >= 0)
        keyFilledRows();
    if (m_sorted)
        sortRows();
    m_keyedColumn = -1;
    m_filling = false;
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
    const ListRow &r = row(i);
    if (r.key.isEmpty())
        if (const char16_t *prefix = madeKeyPrefix(r.kind))
            return QString::fromUtf16(prefix, 2) + QString::number(r.tag);
    return r.key;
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
        const ListRow &r = row(i);
        if (!r.key.isEmpty()) {
            if (r.key == key)
                return i;
            continue;
        }
        const char16_t *prefix = madeKeyPrefix(r.kind);
        if (prefix && madeForm && r.tag == id && key[0] == QChar(prefix[0]))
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
    const size_t at = stored(i);
    m_rows.erase(m_rows.begin() + qsizetype(at));
    if (!m_shown.empty()) {
        m_shown.erase(m_shown.begin() + i);
        for (int &p : m_shown)
            if (size_t(p) > at)
                --p;
    }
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
    // The stored date and time of day as they are, unless the system's zone
    // skips that time (a change to summer time), where the local date-time
    // says what is shown.
    const QDateTime fields = fromOleDateFields(oleDate);
    QDate date = fields.date();
    QTime time = fields.time();
    if (!localTimeExists(date, time)) {
        const QDateTime dt = fromOleDate(oleDate);
        date = dt.date();
        time = dt.time();
    }
    QString text = formats.locale.toString(date, QLocale::ShortFormat);
    if (time != QTime(0, 0))
        text += QLatin1Char(' ') + time.toString(formats.time);
    return text;
}

QString ListControl::cellText(int rowIndex, int column) const
{
    const ListRow &r = row(rowIndex);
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

QString ListControl::iconKeyOf(const ListRow &r) const
{
    if (!r.icon.isEmpty())
        return r.icon;
    // File rows: the icon of the name's extension, looked up once per extension.
    static QHash<QString, QString> byExtension;
    const qsizetype dot = r.text.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? r.text.mid(dot).toLower() : QString();
    auto it = byExtension.find(ext);
    if (it == byExtension.end()) {
        zz::store::IIconLibrary &lib = zz::store::icons();
        QString key = lib.GetFileExtensionIcon(r.text);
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
            return iconFor(iconKeyOf(row(index.row())));
        return {};
    case Qt::ToolTipRole:
        return basCommon::RemoveCrLf(row(index.row()).notes);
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
        heldRows.push_back(stored(i.row()));
    sortRows();
    if (!before.isEmpty()) {
        std::vector<int> placeOf(m_rows.size());
        for (int k = 0; k < count(); ++k)
            placeOf[stored(k)] = k;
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

void ListControl::sortRows()
{
    const size_t n = m_rows.size();
    if (n < 2)
        return;
    const int col = m_sortKey;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // The working vectors are members: a list re-sorted or refilled reuses
    // their memory instead of asking for (and touching) new pages each time.
    std::vector<int> &order = m_order;
    std::vector<QString> &texts = m_sortTexts;
    auto sortBy = [&](auto cmp) {
        order.resize(n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = cmp(a, b);
            return descending ? c > 0 : c < 0;
        });
    };
    auto textAt = [&texts](int i) -> const QString & { return texts[size_t(i)]; };
    auto cellTexts = [&] {
        texts.clear();
        texts.reserve(n);
        for (size_t i = 0; i < n; ++i)
            texts.push_back(cellText(int(i), col));
    };
    if (QString ListRow::*plain = plainField(col)) {
        auto text = [this, plain](int i) -> const QString & { return row(i).*plain; };
        // A fill keyed its rows as it made them.
        if (m_keyedColumn == col && size_t(m_keyed) == n)
            sortKeyedPositions(m_sortItems, order, text, compareFolded, descending, &m_sortWork);
        else
            sortPositions(m_sortItems, order, n, text, compareFolded, descending, &m_sortWork);
    } else if (m_formatter || !row(0).cells.isEmpty()) {
        // Compared as their folded forms, without making them: plain texts
        // are shared, not copied.
        cellTexts();
        sortPositions(m_sortItems, order, n, textAt, compareFolded, descending, &m_sortWork);
    } else if (col == ColSize) {
        // A padded size begins with blanks and so sorts before any word.
        sortBy([this](int a, int b) {
            const ListRow &x = row(a), &y = row(b);
            const bool nx = x.sizeWord.isEmpty(), ny = y.sizeWord.isEmpty();
            if (nx != ny)
                return nx ? -1 : 1;
            if (!nx)
                return compareText(x.sizeWord, y.sizeWord);
            const double ax = x.hasSize ? std::floor(std::fabs(x.size) + 0.5) : -1;
            const double ay = y.hasSize ? std::floor(std::fabs(y.size) + 0.5) : -1;
            return ax < ay ? -1 : (ax > ay ? 1 : 0);
        });
    } else if (col == ColDateSorting) {
        sortBy([this](int a, int b) {
            const ListRow &x = row(a), &y = row(b);
            if (x.hasDate != y.hasDate)
                return x.hasDate ? 1 : -1;
            if (!x.hasDate)
                return 0;
            const int64_t sx = seconds(x.date), sy = seconds(y.date);
            return sx < sy ? -1 : (sx > sy ? 1 : 0);
        });
    } else if (col == ColName) {
        sortPositions(m_sortItems, order, n, [this](int i) -> const QString & { return row(i).text; },
                  compareNoCase, descending, &m_sortWork);
    } else {
        cellTexts();
        sortPositions(m_sortItems, order, n, textAt, compareNoCase, descending, &m_sortWork);
    }
    texts.clear(); // the texts' memory is kept, not the texts
    // Only the positions move: rows are large, and moving thousands of them
    // into sorted order costs more than the sort.
    if (m_shown.empty()) {
        m_shown.swap(order);
    } else {
        m_shownWork.resize(n);
        for (size_t k = 0; k < n; ++k)
            m_shownWork[k] = m_shown[size_t(order[k])];
        m_shown.swap(m_shownWork);
    }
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
