// Layout resizer arithmetic: shares from tags, minimums, panes beside a
// splitter, hiding a pane. 15 twips to the pixel on the test screen.
#include "services/Resize.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

// Q_OBJECT gives this type its own meta-object class name, uSplitter. The pane test relies on the
// resizer treating a widget of that class as the splitter.
class uSplitter : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

namespace {

// Builds a named child at pixel geometry. The optional Tag carries the share string the resizer
// reads.
QWidget *control(QWidget *parent, const char *name, QRect px, const char *tag = nullptr)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(px);
    if (tag)
        w->setProperty("Tag", QString::fromLatin1(tag));
    return w;
}

constexpr float T = 15; // twips per pixel

} // namespace

TEST(Resize, TagSharesAreRead)
{
    struct Case
    {
        const char *tag;
        float l, w, t, h;
    };
    // A tag is read as "left;width;top;height" percentages divided by 100. Missing fields,
    // negatives and non-numbers read as 0, so "12.5" gives 0.125 and " 30" gives 0.3.
    const Case cases[] = {
        {"0;100;0;100", 0, 1, 0, 1}, {"50", 0.5f, 0, 0, 0}, {"", 0, 0, 0, 0},
        {";;25", 0, 0, 0.25f, 0},    {"100;0;0;0", 1, 0, 0, 0}, {"-20;12.5; 30;x", 0, 0.125f, 0.3f, 0},
    };
    for (const auto &c : cases) {
        QWidget parent;
        cResizeControl n;
        n.setControl(control(&parent, "c", {0, 0, 10, 10}, c.tag));
        EXPECT_FLOAT_EQ(n.leftShare(), c.l) << c.tag;
        EXPECT_FLOAT_EQ(n.widthShare(), c.w) << c.tag;
        EXPECT_FLOAT_EQ(n.topShare(), c.t) << c.tag;
        EXPECT_FLOAT_EQ(n.heightShare(), c.h) << c.tag;
    }
}

TEST(Resize, ControlsFollowTheFormByTheirShares)
{
    QWidget form;
    form.resize(400, 300);
    QWidget *grow = control(&form, "grow", {10, 10, 100, 50}, "0;100;0;100");
    QWidget *fixed = control(&form, "fixed", {10, 100, 100, 50});
    QWidget *half = control(&form, "half", {10, 200, 100, 50}, "50");
    QWidget *inner = control(grow, "inner", {5, 5, 20, 10}, "0;100");
    QWidget *member = control(&form, "txtField", {300, 10, 30, 30});
    // With an Index property the control is known as "txtField(2)".
    member->setProperty("Index", 2);

    cResize r;
    r.setContainer(&form, 400 * T, 300 * T);
    EXPECT_TRUE(r.isTopLevel(QStringLiteral("txtField(2)")));
    EXPECT_FALSE(r.isTopLevel(QStringLiteral("inner")));
    EXPECT_EQ(r.node(QStringLiteral("inner"))->parentName(), QStringLiteral("grow"));

    // 600 and 300 twips are 40 and 20 pixels. Grow takes all of it (140 x 70), half moves right by
    // 0.5 × 40 = 20, and inner gains grow's 40 pixels of width (20 + 40 = 60).
    r.resize(400 * T + 600, 300 * T + 300); // 40 x 20 pixels larger
    EXPECT_EQ(grow->geometry(), QRect(10, 10, 140, 70));
    EXPECT_EQ(fixed->geometry(), QRect(10, 100, 100, 50));
    EXPECT_EQ(half->geometry(), QRect(30, 200, 100, 50));
    EXPECT_EQ(inner->geometry(), QRect(5, 5, 60, 10)); // follows its container's growth

    r.resize(200 * T, 100 * T); // smaller than designed: never below design place and size
    EXPECT_EQ(grow->geometry(), QRect(10, 10, 100, 50));
    EXPECT_EQ(half->geometry(), QRect(10, 200, 100, 50));
}

TEST(Resize, OrderRunsFromTheLowestControlAndKeepsParkedOnes)
{
    QWidget form;
    control(&form, "a", {0, 0, 10, 10});
    control(&form, "b", {50, 40, 10, 10});
    control(&form, "c", {20, 40, 10, 10});
    control(&form, "parked", {-10, -100, 10, 10}); // hidden above the form
    cResize r;
    r.setContainer(&form, 400 * T, 300 * T);
    // Controls sort from the largest top down, and a tie goes to the larger left first (b at 50
    // before c at 20). The parked control, placed at a negative top, is still listed last and
    // stays top-level.
    EXPECT_EQ(r.orderedNames(), (QStringList{"b", "c", "a", "parked"}));
    EXPECT_TRUE(r.isTopLevel(QStringLiteral("parked")));
}

TEST(Resize, PanesBesideASplitter)
{
    QWidget form;
    form.resize(600, 400);
    auto *split = new uSplitter(&form);
    split->setObjectName(QStringLiteral("split"));
    split->setGeometry(200, 0, 4, 400); // 60 twips wide at 3000 of 9000
    QWidget *left = control(&form, "left", {0, 0, 200, 400}, "0;100;0;100");
    QWidget *right = control(&form, "right", {204, 0, 396, 400}, "0;100;0;100");
    QWidget *across = control(&form, "across", {150, 10, 100, 20});

    cResize r;
    r.setContainer(&form, 600 * T, 400 * T);
    EXPECT_EQ(r.orientation(), 1);
    EXPECT_FLOAT_EQ(r.designSplitterPosition(), 3000);
    // 9000 minus the splitter's right edge at 3060 gives 5940. Across straddles the splitter, so
    // it belongs to neither pane.
    EXPECT_FLOAT_EQ(r.designSecondPane(), 5940);
    EXPECT_EQ(r.node(QStringLiteral("left"))->pane(), 1);
    EXPECT_EQ(r.node(QStringLiteral("right"))->pane(), 2);
    EXPECT_FLOAT_EQ(r.node(QStringLiteral("right"))->minimumLeft(), 0); // relative to 3060
    EXPECT_EQ(r.node(QStringLiteral("across"))->pane(), 0);

    // The user moves the splitter 40 pixels right and the form grows by 60.
    split->move(240, 0);
    // Left reaches the splitter at 240. Right starts after its 4 pixels, at 244, and is 660 - 244
    // = 416 wide.
    r.resize(660 * T, 400 * T);
    EXPECT_EQ(split->geometry(), QRect(240, 0, 4, 400));
    EXPECT_EQ(left->geometry(), QRect(0, 0, 240, 400));
    EXPECT_EQ(right->geometry(), QRect(244, 0, 416, 400));
    EXPECT_EQ(across->geometry(), QRect(150, 10, 100, 20)); // over the whole form, no share

    // Hiding pane 1 moves the splitter out by its own width.
    r.hidePane(1, 660 * T, 400 * T);
    EXPECT_EQ(r.hiddenPane(), 1);
    EXPECT_EQ(split->x(), -4);
    EXPECT_EQ(left->x(), -204);                           // moved out by S + 60
    EXPECT_EQ(right->geometry(), QRect(0, 0, 660, 400)); // pane 2 fills the form
    // A second hide is ignored while a pane is already hidden.
    r.hidePane(2, 660 * T, 400 * T);                     // a pane is hidden already
    EXPECT_EQ(r.hiddenPane(), 1);

    // Showing puts the splitter back at the position it held before the hide, and pane 1 takes its
    // width again.
    r.showPane(660 * T, 400 * T);
    EXPECT_EQ(r.hiddenPane(), 0);
    EXPECT_EQ(split->x(), 240);
    EXPECT_EQ(left->geometry(), QRect(0, 0, 240, 400));
}

#include "test_resize.moc"
