// A list's columns fitted after a fill are exactly as wide as Qt's own
// measure of them would make them, whatever fonts the machine has. (Whether
// the fit's quick path engages is a figure of the standard view's
// benchmark, not a test: it depends on the fonts installed.)

#include "views/TreeViewBinding.h"

#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QPixmap>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using zz::views::columnContentWidth;

namespace {

QIcon squareIcon(int side, QColor colour)
{
    QPixmap p(side, side);
    p.fill(colour);
    return QIcon(p);
}

// Names of 8 to 40 characters, some non-ASCII, the widest somewhere inside.
QString nameOf(int row)
{
    static const QString parts[] = {
        QStringLiteral("report"), QStringLiteral("Über-Straße"), QStringLiteral("日本語のファイル"),
        QStringLiteral("שלום עולם"), QStringLiteral("مرحبا"),   QStringLiteral("e\u0301te\u0301"),
        QStringLiteral("WWWWMMMM"), QStringLiteral("iiii.lll"), QStringLiteral("Ελληνικά"),
        QStringLiteral("fi ffl ligatures")};
    QString s = QStringLiteral("%1 ").arg(row);
    for (int i = 0; s.size() < 8 + (row * 7) % 33; ++i)
        s += parts[(row + i) % 10];
    return s;
}

struct Case
{
    const char *what;
    int rows;
    std::function<QStringList(int)> row; // the three columns' texts of a row
    std::function<void(QStandardItem *, int)> decorate; // column 0's item
    std::function<void(QTreeView &)> dress;            // font, style, palette
};

QStringList typical(int r)
{
    return {nameOf(r), QStringLiteral("%1 KB").arg((r * 37) % 5000),
            r % 3 ? QStringLiteral("12/03/2021 14:%1").arg(r % 60, 2, 10, QLatin1Char('0')) : QStringLiteral("01/01/2000")};
}

void fileIcon(QStandardItem *item, int r)
{
    static const QIcon icons[] = {squareIcon(16, Qt::red), squareIcon(16, Qt::blue), squareIcon(12, Qt::green)};
    item->setIcon(icons[r % 3]);
}

void darkFusion(QTreeView &v)
{
    // setStyle leaves the style to its caller: the view keeps it as a child.
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    fusion->setParent(&v);
    v.setStyle(fusion);
    QPalette p;
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, Qt::white);
    v.setPalette(p);
}

} // namespace

TEST(ColumnFit, WidthsAreQtsOwnToThePixel)
{
    const auto none = [](QStandardItem *, int) {};
    const auto plain = [](QTreeView &) {};
    const Case cases[] = {
        {"short names", 20, [](int r) { return QStringList{QString::number(r), QStringLiteral("1"), QStringLiteral("x")}; },
         none, plain},
        {"long and non-ASCII names", 300, typical, none, plain},
        {"icons of two sizes", 300, typical, fileIcon, plain},
        {"pixmap icons", 50, typical,
         [](QStandardItem *item, int r) {
             static const QPixmap pixmaps[] = {squareIcon(16, Qt::yellow).pixmap(16), squareIcon(20, Qt::cyan).pixmap(20)};
             item->setData(pixmaps[r % 2], Qt::DecorationRole);
         },
         plain},
        {"empty texts", 40,
         [](int r) { return QStringList{r % 2 ? QString() : nameOf(r), QString(), QStringLiteral("")}; }, fileIcon, plain},
        // Shown from its top, a list has its first 999 rows measured (Qt
        // measures the last row in view twice and stops at a thousand).
        {"more rows than Qt measures, the widest beyond them", 1500,
         [](int r) {
             QStringList t = typical(r);
             if (r == 999)
                 t[0] = QString(120, QLatin1Char('W'));
             return t;
         },
         fileIcon, plain},
        {"more rows than Qt measures, the widest among them", 1500,
         [](int r) {
             QStringList t = typical(r);
             if (r == 998)
                 t[0] = QString(120, QLatin1Char('W'));
             return t;
         },
         fileIcon, plain},
        {"bold font", 200, typical, fileIcon,
         [](QTreeView &v) {
             QFont f = v.font();
             f.setBold(true);
             v.setFont(f);
         }},
        {"large italic serif", 200, typical, fileIcon,
         [](QTreeView &v) {
             QFont f(QStringLiteral("Serif"), 15);
             f.setItalic(true);
             v.setFont(f);
         }},
        {"dark Fusion", 200, typical, fileIcon, darkFusion},
        {"style sheet padding", 200, typical, fileIcon,
         [](QTreeView &v) { v.setStyleSheet(QStringLiteral("QTreeView::item { padding: 0 5px; }")); }},
        {"bigger icons", 100, typical, fileIcon, [](QTreeView &v) { v.setIconSize(QSize(32, 32)); }},
        {"trailing spaces and line breaks", 60,
         [](int r) {
             return QStringList{nameOf(r) + (r % 2 ? QStringLiteral("   ") : QStringLiteral("\nsecond line")),
                                QStringLiteral(" "), QStringLiteral("a\tb")};
         },
         fileIcon, plain},
        {"blank sizes and dates", 300,
         [](int r) {
             return QStringList{nameOf(r), r % 2 ? QStringLiteral(" ") : QStringLiteral("12 KB"),
                                r % 3 ? QStringLiteral(" ") : QStringLiteral("01/01/2000")};
         },
         fileIcon, plain},
        {"a font of its own on some cells", 60, typical,
         [](QStandardItem *item, int r) {
             if (r % 5 == 0) {
                 QFont f = item->font();
                 f.setPointSize(20);
                 item->setFont(f);
             }
         },
         plain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStandardItemModel model(c.rows, 3);
        for (int r = 0; r < c.rows; ++r) {
            const QStringList texts = c.row(r);
            for (int col = 0; col < 3; ++col) {
                auto *item = new QStandardItem(texts[col]);
                if (col == 0)
                    c.decorate(item, r);
                model.setItem(r, col, item);
            }
        }
        QTreeView view;
        view.setRootIsDecorated(false);
        view.setUniformRowHeights(true);
        c.dress(view);
        view.setModel(&model);
        view.resize(500, 300);
        view.show();
        for (int col = 0; col < 3; ++col) {
            const int ours = columnContentWidth(&view, col);
            EXPECT_EQ(ours, static_cast<QAbstractItemView &>(view).sizeHintForColumn(col)) << "column " << col;
        }
    }
}

// Where the rows Qt would measure cannot be told from outside (the list is
// scrolled), the width is still Qt's.
TEST(ColumnFit, AScrolledListGetsQtsWidth)
{
    QStandardItemModel model(3000, 1);
    for (int r = 0; r < 3000; ++r)
        model.setItem(r, 0, new QStandardItem(r == 2500 ? QString(90, QLatin1Char('M')) : nameOf(r)));
    QTreeView view;
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_EQ(columnContentWidth(&view, 0), static_cast<QAbstractItemView &>(view).sizeHintForColumn(0));
}
