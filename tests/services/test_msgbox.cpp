// The message box: style -> buttons -> result codes, check box, text box,
// the recovery question and the window's layout rules.
#include "platform/ProgramEnd.h"
#include "services/ModalRunner.h"
#include "services/MsgBoxService.h"
#include "services/ServiceHooks.h"
#include "services/frmMsgBox2.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace zz;

namespace {

// Installs the real window service and a driver that works each shown box.
struct QtBox
{
    // Installs the Qt message box service, and a modal driver that hands every dialog shown while
    // this object lives to work as a frmMsgBox2. The destructor removes the service again, so each
    // box in a test is driven by exactly the callback of its own QtBox.
    explicit QtBox(std::function<void(frmMsgBox2 &)> work)
        : driver([work](QDialog &d) { work(*qobject_cast<frmMsgBox2 *>(&d)); })
    {
        previous = msgBoxService();
        installQtMsgBoxService();
    }
    ~QtBox() { setMsgBoxService(nullptr); }
    ScopedModalDriver driver;
    IMsgBoxService *previous;
};

// Returns the first button whose caption matches exactly, or nullptr. Callers use the result at
// once, so the caption must be one the box shows.
QPushButton *buttonNamed(frmMsgBox2 &w, const QString &caption)
{
    for (QPushButton *b : w.buttons())
        if (b->text() == caption)
            return b;
    return nullptr;
}

// Key press only, sent synchronously to the window itself rather than to a child.
void pressKey(QWidget &w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
}

// Button captions in the order buttons() gives them.
QStringList captions(frmMsgBox2 &w)
{
    QStringList out;
    for (QPushButton *b : w.buttons())
        out << b->text();
    return out;
}

} // namespace

// The style number picks the buttons, the default and the cancel button.
TEST(MsgBox, StyleGivesButtonsDefaultAndCancel)
{
    struct Case
    {
        int32_t style;
        QStringList captions;
        QString def;
        QString cancel; // empty: none
    };
    // Style -1 is Proceed / View Existing / Cancel, and 0..5 are the standard sets. Any other
    // value, including a listed style with extra bits set such as 3|0x20 = 35, falls back to a
    // lone OK. A box with only OK uses OK as its cancel, and Yes/No has none.
    const Case cases[] = {
        {-1, {"Proceed", "View Existing", "Cancel"}, "View Existing", "Cancel"},
        {0, {"OK"}, "OK", "OK"},
        {1, {"OK", "Cancel"}, "OK", "Cancel"},
        {2, {"Abort", "Retry", "Cancel"}, "Retry", "Cancel"},
        {3, {"Yes", "No", "Cancel"}, "Yes", "Cancel"},
        {4, {"Yes", "No"}, "Yes", ""},
        {5, {"Retry", "Cancel"}, "Retry", "Cancel"},
        {6, {"OK"}, "OK", "OK"},
        {-2, {"OK"}, "OK", "OK"},
        {3 | 0x20, {"OK"}, "OK", "OK"}, // a listed style with further bits
        {4 | 0x1000, {"OK"}, "OK", "OK"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        frmMsgBox2 w;
        basMsgBox::DefineButtons(w, c.style);
        EXPECT_EQ(captions(w), c.captions);
        // Asserted because the default button is dereferenced on the next lines.
        ASSERT_TRUE(w.defaultButton());
        EXPECT_EQ(w.defaultButton()->text(), c.def);
        EXPECT_TRUE(w.defaultButton()->isDefault());
        EXPECT_EQ(w.cancelButton() ? w.cancelButton()->text() : QString(), c.cancel);
    }
}

TEST(MsgBox, EachButtonReturnsItsCode)
{
    struct Case
    {
        int32_t style;
        QString caption;
        QString code;
    };
    // Codes: OK 1, Cancel 2, Abort 3, Retry 4, Yes 6, No 7, Proceed 101, View Existing 102,
    // returned by uMsgBox as text. The unlisted style 9 shows OK and answers 1.
    const Case cases[] = {
        {-1, "Proceed", "101"}, {-1, "View Existing", "102"}, {-1, "Cancel", "2"}, {0, "OK", "1"},
        {1, "Cancel", "2"},     {2, "Abort", "3"},            {2, "Retry", "4"},   {3, "Yes", "6"},
        {3, "No", "7"},         {4, "No", "7"},               {5, "Retry", "4"},   {9, "OK", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption.toStdString() + " of style " + std::to_string(c.style));
        // A new QtBox for each case, so each uMsgBox call is driven by that case's click alone.
        QtBox box([&](frmMsgBox2 &w) { buttonNamed(w, c.caption)->click(); });
        EXPECT_EQ(basMsgBox::uMsgBox(QStringLiteral("Go on?"), c.style, 14), c.code);
    }
}

TEST(MsgBox, KeyboardEscapeAndEnter)
{
    struct Case
    {
        int32_t style;
        int key;
        QString code; // "0": the box stayed open and was closed without a button
    };
    // Escape presses the cancel button: 2 for Yes/No/Cancel, and 1 for OK-only, where OK is the
    // cancel. Yes/No has no cancel button, so Escape does nothing and the box ends without a
    // button as "0". Return presses the default: View Existing 102, and Retry 4.
    const Case cases[] = {
        {3, Qt::Key_Escape, "2"}, {0, Qt::Key_Escape, "1"}, {4, Qt::Key_Escape, "0"},
        {-1, Qt::Key_Return, "102"}, {2, Qt::Key_Return, "4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        QtBox box([&](frmMsgBox2 &w) { pressKey(w, c.key); });
        EXPECT_EQ(basMsgBox::uMsgBox(QStringLiteral("Key?"), c.style, 12), c.code);
    }
}

// The check box shows the caller's value; the caller gets the ticked state back once a button
// answers.
TEST(MsgBox, CheckValueGoesInAndComesOut)
{
    for (bool initial : {false, true}) {
        // Starts opposite to the expected value, so a driver that never ran fails the check below.
        bool seen = !initial;
        QtBox box([&](frmMsgBox2 &w) {
            ASSERT_TRUE(w.checkBox());
            seen = w.checkBox()->isChecked();
            EXPECT_EQ(w.checkCaption()->text(), QStringLiteral("Don't ask again"));
            w.checkBox()->click();
            buttonNamed(w, QStringLiteral("Yes"))->click();
        });
        bool value = initial;
        // value is both input and output: it sets the tick before the box shows and holds the new
        // state afterwards.
        EXPECT_EQ(basMsgBox::uMsgBox(QStringLiteral("Delete?"), YesNo, QStringLiteral("Don't ask again"), value, 12),
                  QStringLiteral("6"));
        EXPECT_EQ(seen, initial);
        EXPECT_EQ(value, !initial);
    }
}

// An empty caption shows no check box and leaves the caller's value alone.
TEST(MsgBox, EmptyCheckCaptionShowsNoBoxAndKeepsValue)
{
    QString raw;
    QtBox box([&](frmMsgBox2 &w) {
        EXPECT_EQ(w.checkBox(), nullptr);
        buttonNamed(w, QStringLiteral("No"))->click();
    });
    bool value = true;
    EXPECT_EQ(basMsgBox::uMsgBox(QStringLiteral("Sure?"), YesNo, QString(), value, 12), QStringLiteral("7"));
    EXPECT_TRUE(value);
}

TEST(MsgBox, ResultTextOfTheWindow)
{
    // The driver closes each dialog directly, so ShowMessageBox sees no button pressed.
    ScopedModalDriver driver([](QDialog &d) { d.close(); }); // closed without a button
    {
        frmMsgBox2 w;
        basMsgBox::DefineButtons(w, YesNo);
        w.AddLabel(QStringLiteral("Plain"));
        // "0" is the result of a box closed without a button.
        EXPECT_EQ(w.ShowMessageBox(), QStringLiteral("0"));
    }
    {
        frmMsgBox2 w;
        basMsgBox::DefineButtons(w, YesNo);
        w.AddLabel(QStringLiteral("With box"));
        w.AddCheckbox(QStringLiteral("Remember"), true);
        w.AddTextBox(QStringLiteral("a"));
        w.AddTextBox(QStringLiteral("b"));
        // The window's result joins the code, the check box as "True", and each text box's text in
        // order, separated by '|'.
        EXPECT_EQ(w.ShowMessageBox(), QStringLiteral("0|True|a|b"));
    }
}

// The typed text holds '|' and still comes back in one piece through uMsgBoxExt1, although the
// window's own result uses '|' between its fields.
TEST(MsgBox, InputTextComesBackWholeWithBars)
{
    for (bool withCheck : {false, true}) {
        SCOPED_TRACE(withCheck);
        QtBox box([&](frmMsgBox2 &w) {
            ASSERT_EQ(w.textBoxes().size(), 1);
            EXPECT_EQ(w.textBoxes()[0]->text(), QStringLiteral("old"));
            if (withCheck)
                w.checkBox()->click();
            // Typed, then Enter: the text box never loses the focus.
            w.textBoxes()[0]->setText(QStringLiteral("ann|bob@example.org|x"));
            // Return presses the default Yes, answering 6 with the typed text kept.
            pressKey(w, Qt::Key_Return);
        });
        QString text = QStringLiteral("old");
        bool check = false;
        const QString code = basMsgBox::uMsgBoxExt1(QStringLiteral("Your e-mail address:"), YesNo, text, 11,
                                                     withCheck ? QStringLiteral("Send") : QString(), check, 6000, 0);
        EXPECT_EQ(code, QStringLiteral("6"));
        EXPECT_EQ(text, QStringLiteral("ann|bob@example.org|x"));
        // The check comes back true only when the box was shown and clicked.
        EXPECT_EQ(check, withCheck);
    }
}

// uMsgBoxBug1 returns its answer as a number: 201 for the recovery button and 2 for Cancel.
TEST(MsgBox, RecoveryQuestion)
{
    QStringList lines;
    {
        // The first QtBox sits in an inner scope and is gone before the second installs its own
        // driver below.
        QtBox box([&](frmMsgBox2 &w) {
            EXPECT_EQ(captions(w), (QStringList{"Proceed With Recovery", "Cancel"}));
            // The six labels' "tag" properties are collected, and the test expects the third of
            // them to be empty.
            for (QLabel *l : w.labels())
                lines << l->property("tag").toString();
            pressKey(w, Qt::Key_Escape); // no cancel button: nothing happens
            ASSERT_TRUE(w.isVisible());
            buttonNamed(w, QStringLiteral("Proceed With Recovery"))->click();
        });
        EXPECT_EQ(basMsgBox::uMsgBoxBug1(), 201);
    }
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("A Zozivo catalog corruption is detected!!"));
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_EQ(lines[5], QStringLiteral("Do You Want To Reload The Old Catalog?"));
    // A fresh driver answers Cancel on the same question.
    QtBox box([&](frmMsgBox2 &w) { buttonNamed(w, QStringLiteral("Cancel"))->click(); });
    EXPECT_EQ(basMsgBox::uMsgBoxBug1(), 2);
}

// A box closed without an answer, or never shown because the program is ending, returns its
// style's cancel code, never the default.
TEST(MsgBox, ABoxClosedWithoutAButtonAnswersAsItsCancel)
{
    // Closed from outside (the program ending under it), and shown while the
    // program ends (never waited for): never a choice the user did not make.
    struct Case
    {
        int32_t style;
        int32_t answer;
    };
    // Cancel 2 where the style has a cancel button, OK 1 for OK-only, and ResultNone for Yes/No,
    // which has no cancel.
    const Case cases[] = {{ProceedViewExisting, ResultCancel}, {YesNoCancel, ResultCancel},
                          {OkCancel, ResultCancel}, {OkOnly, ResultOk}, {YesNo, ResultNone}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        {
            int shown = 0;
            QtBox box([&](frmMsgBox2 &w) {
                ++shown;
                w.close();
            });
            // The driver closes the window without a button, and the answer must still be the
            // style's cancel.
            EXPECT_EQ(basMsgBox::uMsgBox(QStringLiteral("Proceed ??"), c.style).toInt(), c.answer);
            EXPECT_EQ(shown, 1);
        }
        // Its check box, also one that starts ticked, comes back unticked:
        // nothing is stored for a box nobody answered.
        for (const bool ticked : {false, true}) {
            // This driver would click the first button if the box showed, so shown staying 0
            // proves it never appeared.
            int shown = 0;
            QtBox box([&](frmMsgBox2 &w) {
                ++shown;
                w.buttons().first()->click();
            });
            bool dontShow = ticked;
            // Set only around the call and cleared right after, so later boxes show normally.
            setProgramEnding();
            const int32_t answer
                = basMsgBox::uMsgBox(QStringLiteral("Proceed ??"), c.style, QStringLiteral("Don't ask"), dontShow, 10)
                      .toInt();
            setProgramEnding(false);
            // Same answer as a box closed unanswered, even though the driver would have picked the
            // first button.
            EXPECT_EQ(answer, c.answer);
            EXPECT_EQ(shown, 0);
            EXPECT_FALSE(dontShow);
        }
    }
}

// While the box is up the mouse pointer is 0; afterwards the caller's pointer is back.
TEST(MsgBox, MousePointerRestoredAfterBox)
{
    QtBox box([&](frmMsgBox2 &w) {
        EXPECT_EQ(mousePointer(), 0);
        w.buttons().first()->click();
    });
    // Pointer 11 is set before the box, and the test expects it after the box closes; the final
    // reset to 0 keeps later tests on the default.
    setMousePointer(11);
    basMsgBox::uMsgBox(QStringLiteral("Busy"), OkOnly, 12);
    EXPECT_EQ(mousePointer(), 11);
    setMousePointer(0);
}

// Layout of three buttons and a short label on the designed window, measured in twips.
TEST(MsgBoxLayout, ButtonRowOnTheDesignedWindow)
{
    for (bool withCheck : {false, true}) {
        SCOPED_TRACE(withCheck);
        frmMsgBox2 w;
        for (const char *c : {"A", "B", "C"})
            w.AddButton(QString::fromLatin1(c), QStringLiteral("1"));
        w.AddLabel(QStringLiteral("Short"));
        if (withCheck)
            w.AddCheckbox(QStringLiteral("Never again"), false);
        // Lays the buttons out without showing the window.
        w.redrawButtons();
        // The window's designed client area is 5130 x 2640 twips.
        EXPECT_EQ(w.clientWidthTwips(), 5130);
        EXPECT_EQ(w.clientHeightTwips(), 2640);
        const QList<QPushButton *> b = w.buttons();
        // The check box is as tall as designed (225), or as its caption
        // needs in the fonts at hand; the buttons stand 100 above it, and
        // it stands 200 above the window's edge, clear of it.
        const int check = withCheck ? w.twipsGeometry(w.checkBox()).height() : 0;
        if (withCheck) {
            EXPECT_GE(check, 225);
        }
        // Without a check box the row's top is 2640 - 375 - 100 = 2165. With a 225-high check box
        // it is 2640 - 375 - 100 - 225 - 200 = 1740.
        EXPECT_EQ(w.twipsGeometry(b[0]).top(), withCheck ? 2640 - 375 - 100 - check - 200 : 2165);
        // Centred as a group, 500 between neighbours.
        const int total = 3 * 855 + 2 * 500;
        // The row is 3 x 855 + 2 x 500 = 3565 twips, so its left edge is (5130 - 3565) / 2 = 782
        // after integer division.
        EXPECT_EQ(w.twipsGeometry(b[0]).left(), (5130 - total) / 2);
        EXPECT_EQ(w.twipsGeometry(b[1]).left(), w.twipsGeometry(b[0]).left() + 855 + 500);
        if (withCheck) {
            // A 225-high check box stands at 2640 - 225 - 200 = 2215.
            EXPECT_EQ(w.twipsGeometry(w.checkBox()).top(), 2640 - check - 200);
            // The box and its caption are separate widgets; the caption starts 250 twips right of
            // the box.
            EXPECT_EQ(w.twipsGeometry(w.checkBox()).left(), 513);
            EXPECT_EQ(w.twipsGeometry(w.checkCaption()).left(), 513 + 250);
        }
    }
}

// The box and its caption show whole, inside the window's one-pixel frame,
// whatever font draws the caption: a CJK font has taller lines than the
// design allows, and a caller may ask for a larger size.
TEST(MsgBoxLayout, CheckBoxAndCaptionShowWhole)
{
    // Default font at 11 points, a CJK font at 11, and the default font at 20.
    const struct {
        const char *font;
        int16_t size;
    } cases[] = { { "", 11 }, { "Noto Sans CJK JP", 11 }, { "", 20 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.size));
        frmMsgBox2 w;
        basMsgBox::DefineButtons(w, OkOnly);
        w.AddLabel(QStringLiteral("Data Compaction Successful"));
        w.AddCheckbox(QStringLiteral("Don't display this prompt again"), false, QLatin1String(c.font), c.size);
        // Shown, with events processed, so the geometries checked below are final.
        w.show();
        QCoreApplication::processEvents();
        // One pixel is taken off each side for the window's frame.
        const QRect inside = w.rect().adjusted(1, 1, -1, -1);
        QCheckBox *box = w.checkBox();
        QLabel *caption = w.checkCaption();
        EXPECT_TRUE(inside.contains(box->geometry())) << box->geometry().bottom() << " of " << w.height();
        EXPECT_TRUE(inside.contains(caption->geometry())) << caption->geometry().bottom() << " of " << w.height();
        // Neither the box nor its caption may be squeezed below its size hint.
        EXPECT_GE(box->width(), box->sizeHint().width());
        EXPECT_GE(box->height(), box->sizeHint().height());
        EXPECT_GE(caption->height(), caption->sizeHint().height());
        // The buttons end at or above the check box's top.
        EXPECT_LE(w.buttons().first()->geometry().bottom(), box->geometry().top());
    }
}

TEST(MsgBoxLayout, WideCaptionWidensItsButtonAndTheWindow)
{
    frmMsgBox2 w;
    w.AddButton(QStringLiteral("OK"), QStringLiteral("1"));
    w.AddButton(QStringLiteral("A very long caption for one button"), QStringLiteral("2"));
    w.AddLabel(QStringLiteral("Text"));
    w.show();
    const QRect small = w.twipsGeometry(w.buttons()[0]);
    const QRect wide = w.twipsGeometry(w.buttons()[1]);
    // A standard caption keeps the designed width of 855 twips; only the long caption's button
    // grows.
    EXPECT_EQ(small.width(), 855);
    EXPECT_GT(wide.width(), 855);
    // The 500-twip gap between neighbours holds whatever their widths.
    EXPECT_EQ(wide.left(), small.left() + 855 + 500);
    EXPECT_EQ(small.top(), wide.top());
    // Buttons that need more than 80 % widen the window; the row fits in it.
    const int total = small.width() + 500 + wide.width();
    // Past 80 % of 5130, that is 4104 twips, the window widens just enough that 80 % of it holds
    // the row: at least the row's width and less than 15 twips over.
    if (total > 5130 * 0.8) {
        EXPECT_GE(w.clientWidthTwips() * 0.8, total);
        EXPECT_LT(w.clientWidthTwips() * 0.8, total + 15);
    }
    EXPECT_GE(small.left(), 0);
}

TEST(MsgBoxLayout, LongMessageNeverRunsBehindTheButtons)
{
    QString prompt;
    // Six copies of one sentence make a message longer than the designed window holds.
    for (int i = 0; i < 6; ++i)
        prompt += QStringLiteral("This catalogue holds many media and this line goes on. ");
    // One copy fits the screen once the window grows, while forty copies cannot fit and must
    // scroll.
    for (int repeat : {1, 40}) {
        SCOPED_TRACE(repeat);
        frmMsgBox2 w;
        basMsgBox::DefineButtons(w, YesNo);
        w.AddLabel(prompt.repeated(repeat));
        w.AddCheckbox(QStringLiteral("Remember"), false);
        w.show();
        QLabel *label = w.labels().first();
        const int buttonTop = w.twipsGeometry(w.buttons().first()).top();
        EXPECT_GT(w.clientHeightTwips(), 2640); // the box grew
        if (repeat == 1) {
            // The label's bottom stays at or above the buttons' top in twips.
            EXPECT_LE(w.twipsGeometry(label).bottom(), buttonTop);
            EXPECT_FALSE(w.messageScrolls());
        } else {
            EXPECT_TRUE(w.messageScrolls()); // taller than the screen: it scrolls
        }
        // The message area never reaches the buttons.
        EXPECT_LE(label->parentWidget()->parentWidget()->geometry().bottom(), w.buttons().first()->geometry().top());
    }
}

TEST(MsgBoxLayout, WordWrap)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(12);
    const QFontMetrics fm(f);
    // The width of the single word "word" is the unit for the narrow label below.
    const int word = fm.horizontalAdvance(QStringLiteral("word"));
    // One pixel wider than three words, so exactly three fit on a line and the fourth starts the
    // next.
    const int width = fm.horizontalAdvance(QStringLiteral("word word word")) + 1;
    EXPECT_EQ(frmMsgBox2::wrapText(QStringLiteral("word word word word word"), fm, width),
              QStringLiteral("word word word\nword word"));
    // A word wider than the label breaks between its characters; the words
    // after it fill lines again.
    const QString wrapped = frmMsgBox2::wrapText(QStringLiteral("a Extraordinarilylongwordthatneverfits b c"), fm,
                                                 word * 3);
    const QStringList lines = wrapped.split(QLatin1Char('\n'));
    // The long word cannot fit in three word widths, so it spreads over more than one line.
    EXPECT_GT(lines.size(), 3);
    for (const QString &line : lines)
        EXPECT_LE(fm.horizontalAdvance(line), word * 3) << line.toStdString();
    // "a" stands alone because the long word does not fit after it on the same line.
    EXPECT_EQ(lines.first(), QStringLiteral("a"));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" b c"))) << lines.last().toStdString();
    // Without whitespace the wrapped text equals the original, so no character was lost or added.
    EXPECT_EQ(QString(wrapped).remove(QRegularExpression(QStringLiteral("\\s"))),
              QStringLiteral("aExtraordinarilylongwordthatneverfitsbc"));
    // A break the text holds ends the line before it, whatever follows: a
    // long path after it does not push "Started" onto a line of its own.
    const int started = fm.horizontalAdvance(QStringLiteral("Could Not Be Started")) + 1;
    EXPECT_EQ(frmMsgBox2::wrapText(QStringLiteral("The Program\r\nCould Not Be Started\r\n\r\n/")
                                       + QStringLiteral("x").repeated(60),
                                   fm, started)
                  .split(QLatin1Char('\n'))
                  .mid(0, 3),
              (QStringList{QStringLiteral("The Program"), QStringLiteral("Could Not Be Started"), QString()}));
    // Breaks already in the text stay; blanks at a line's end take no room.
    EXPECT_EQ(frmMsgBox2::wrapText(QStringLiteral("one\r\ntwo"), fm, 1000), QStringLiteral("one\ntwo"));
    // A lone '\r' is also a break, and trailing blanks are dropped.
    EXPECT_EQ(frmMsgBox2::wrapText(QStringLiteral("one \rtwo  "), fm, 1000), QStringLiteral("one\ntwo"));
    // Empty text wraps to empty text.
    EXPECT_EQ(frmMsgBox2::wrapText(QString(), fm, word), QString());
}

// Whatever a message holds, every line of it fits its label (a line wider
// than the label is cut at both ends, as the label centres it) and every
// character of it is shown.
TEST(MsgBoxLayout, NoLineIsWiderThanItsLabel)
{
    const QString crlf = QStringLiteral("\r\n");
    const QString path = QStringLiteral("/srv/media/data/weird/camera fam-116379/2019 summer holiday in the "
                                        "mountains/raw pictures from the second camera/unsorted/"
                                        "DSC_20190817_143512_panorama_stitched_final_version_for_print_3.jpeg");
    // At least 190 characters, so the path cannot fit on one line of the label.
    ASSERT_GE(path.size(), 190);
    const struct {
        const char *what;
        QString prompt;
        QString wholeLine; // a line that fits and must stay whole
    } cases[] = {
        {"a launch failure naming a long path",
         QStringLiteral("The Program For This File") + crlf + QStringLiteral("Could Not Be Started") + crlf + crlf
             + QStringLiteral("gio: file://") + path + QStringLiteral(": Failed to find default application"),
         QStringLiteral("Could Not Be Started")},
        {"a name with nowhere to break", QStringLiteral("Cannot read ") + QStringLiteral("x").repeated(150),
         QString()},
        {"breaks in the text", QStringLiteral("Wrong Media or") + crlf + QStringLiteral("File Does Not Exist !!"),
         QStringLiteral("File Does Not Exist !!")},
        {"Japanese without blanks",
         QStringLiteral("日本語のファイル名と写真フォルダの中の画像はこのカタログのどこにも見つかりませんでした。"
                        "もう一度探しますか。"),
         QString()},
        {"a sentence",
         QStringLiteral("You have selected to preview all contents of the catalog!! This may be very time consuming "
                        "and resource intensive!!"),
         QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Set only by the driver, so a box that never showed fails the test.
        bool checked = false;
        QtBox box([&](frmMsgBox2 &w) {
            QLabel *label = w.labels().first();
            // The label's own font, so widths are measured as the label draws them.
            const QFontMetrics fm = label->fontMetrics();
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            for (const QString &line : lines)
                EXPECT_LE(fm.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
            // Only blanks and line ends told apart from the message.
            auto bare = [](QString s) {
                s.remove(QRegularExpression(QStringLiteral("\\s")));
                return s;
            };
            // Comparing without whitespace shows that wrapping only added or moved line breaks.
            EXPECT_EQ(bare(label->text()), bare(c.prompt));
            if (!c.wholeLine.isEmpty()) {
                EXPECT_TRUE(lines.contains(c.wholeLine)) << label->text().toStdString();
            }
            // Every message in the table is too long for one line, so each must wrap.
            EXPECT_GT(lines.size(), 1);
            // The label itself lies inside the window.
            EXPECT_TRUE(w.rect().contains(QRect(label->mapTo(&w, QPoint(0, 0)), label->size())));
            // These messages must fit by wrapping alone, without scrolling.
            EXPECT_FALSE(w.messageScrolls());
            checked = true;
            w.buttons().first()->click();
        });
        basMsgBox::uMsgBox(c.prompt, OkOnly, 14);
        EXPECT_TRUE(checked);
    }
}

TEST(MsgBoxLayout, EmptyLineTakesOneLineHeight)
{
    frmMsgBox2 w;
    w.AddButton(QStringLiteral("OK"), QStringLiteral("1"));
    QLabel *empty = w.AddLabel(QString());
    QLabel *text = w.AddLabel(QStringLiteral("Text"));
    w.show();
    EXPECT_GT(w.twipsGeometry(empty).height(), 0);
    EXPECT_EQ(w.twipsGeometry(empty).height(), w.twipsGeometry(text).height());
    EXPECT_EQ(w.twipsGeometry(text).top(), w.twipsGeometry(empty).top() + w.twipsGeometry(empty).height());
}

// A light tile under a dark palette must still show behind the message, and the message text must
// be dark enough to read on it.
TEST(MsgBoxLayout, MessageStandsOnTheTileUnderADarkPalette)
{
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    // The tile is a solid colour, so any pixel from it has a known value.
    QPixmap tile(8, 8);
    tile.fill(QColor(230, 220, 200));
    frmMsgBox2 w;
    basMsgBox::DefineButtons(w, YesNo);
    w.SetTilePicture(tile);
    w.AddLabel(QStringLiteral("CD or Folder Scanned Before!!"));
    w.show();
    QLabel *label = w.labels().first();
    // grab() renders the window into a pixmap without needing a screen.
    const QImage shot = w.grab().toImage();
    // Beside the text, inside the message area: the tile, not the dark window colour.
    const QPoint spot = label->mapTo(&w, QPoint(2, 2));
    // The pixel 2 px inside the label's corner is the tile's colour, so the label is drawn over
    // the tile and not filled with the dark window colour.
    EXPECT_EQ(QColor(shot.pixel(spot)), QColor(230, 220, 200));
    // Text on the light tile is dark (grey below 128) even though the palette's text is light.
    EXPECT_LT(qGray(label->palette().color(QPalette::WindowText).rgb()), 128);
    QApplication::setPalette(saved);
}

// "Don't display this prompt again" stands on the box's picture. An unticked
// box is filled with a colour of the picture's side of light and dark, so
// that it never reads as ticked (a dark theme's base is a black square on a
// light picture), and a ticked one shows its mark.
TEST(MsgBoxLayout, AnUntickedBoxReadsUntickedOnThePictureWhateverThePalette)
{
    // Saved so the desktop palette can be restored once all cases are done.
    const QPalette saved = QApplication::palette();
    // Builds a palette from one ground colour for Window, Base and Button, and one text colour for
    // WindowText, Text and ButtonText.
    auto palette = [&](QColor ground, QColor text) {
        QPalette p = saved;
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
            p.setColor(role, ground);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(role, text);
        return p;
    };
    // An 8x8 pixmap of one colour, used as the box's picture.
    auto filled = [](QColor c) {
        QPixmap p(8, 8);
        p.fill(c);
        return p;
    };
    // Dark and light desktops each crossed with a light picture (grey 220 by qGray) and a dark one
    // (grey 34).
    const struct {
        const char *name;
        QPalette desktop;
        QPixmap tile;
    } cases[] = {
        {"dark desktop, light picture", palette(QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec)),
         filled(QColor(230, 220, 200))},
        {"dark desktop, dark picture", palette(QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec)),
         filled(QColor(30, 30, 60))},
        {"light desktop, light picture", palette(QColor(0xf6, 0xf5, 0xf4), Qt::black), filled(QColor(230, 220, 200))},
        {"light desktop, dark picture", palette(QColor(0xf6, 0xf5, 0xf4), Qt::black), filled(QColor(30, 30, 60))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.desktop);
        frmMsgBox2 w;
        basMsgBox::DefineButtons(w, OkOnly);
        w.SetTilePicture(c.tile);
        w.AddLabel(QStringLiteral("Data Compaction Successful"));
        w.AddCheckbox(QStringLiteral("Don't display this prompt again"), false);
        w.show();
        // Events are processed so the check box is painted at its final size before it is grabbed.
        QCoreApplication::processEvents();
        QCheckBox *box = w.checkBox();
        QStyleOptionButton option;
        option.initFrom(box);
        // The indicator's rect comes from the check box's own style, in the check box's
        // coordinates.
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        // Wider than 6 px, so there are still pixels left after 3 are taken off each side below.
        ASSERT_GT(indicator.width(), 6);
        // Grey levels inside the box's edge.
        auto inside = [&] {
            // Grey levels of the indicator 3 px in from its edge, left out so the frame's own
            // colour is not counted.
            const QImage shot = box->grab().toImage();
            std::vector<int> greys;
            for (int y = indicator.top() + 3; y <= indicator.bottom() - 3; ++y)
                for (int x = indicator.left() + 3; x <= indicator.right() - 3; ++x)
                    greys.push_back(qGray(shot.pixel(x, y)));
            return greys;
        };
        // The picture is solid, so any of its pixels gives its grey level.
        const int ground = qGray(c.tile.toImage().pixel(0, 0));
        const std::vector<int> empty = inside();
        // Middle sample of the inner area, taken as the unticked fill.
        const int centre = empty[empty.size() / 2];
        // The unticked fill stays within 96 grey levels of the picture. On the light picture (220)
        // it must be above 124, which a black square would fail.
        EXPECT_LT(std::abs(centre - ground), 96) << "unticked centre " << centre << " on ground " << ground;
        box->setChecked(true);
        const std::vector<int> ticked = inside();
        // At least one pixel differs from the unticked fill by 96 or more, so the tick mark stands
        // out.
        EXPECT_TRUE(std::any_of(ticked.begin(), ticked.end(), [&](int g) { return std::abs(g - centre) >= 96; }))
            << "no mark in the ticked box";
    }
    QApplication::setPalette(saved);
}

namespace {

// Where a label's text is drawn, in the window: as the label paints it, in
// its own font (bold, italic, and the fonts that stand in for characters the
// font lacks).
QRect drawnText(frmMsgBox2 &w, QLabel *label)
{
    // Uses the label's font, contents rect and alignment, so the rect matches where the label
    // paints its text, in label coordinates.
    const QRect inLabel =
        label->fontMetrics().boundingRect(label->contentsRect(), int(label->alignment()), label->text());
    // Moved into window coordinates so it can be compared with the window's edges and the buttons.
    return QRect(label->mapTo(&w, inLabel.topLeft()), inLabel.size());
}

} // namespace

// Every line of a box shows whole, clear of the window's top edge and above
// its buttons, whatever fonts draw it: the box grows to hold what it says.
TEST(MsgBoxLayout, EveryLineShowsWholeClearOfTheEdgeAndTheButtons)
{
    const QString crlf = QStringLiteral("\r\n");
    struct Case {
        const char *what;
        std::function<void()> ask;
    };
    // Each case is a call that shows one box through the installed service.
    const Case cases[] = {
        {"the whole catalogue's preview",
         [&] {
             basMsgBox::uMsgBox(QStringLiteral("You have selected to preview all contents of the catalog!! This may "
                                               "be very time consuming and resource intensive!!")
                                    + crlf + crlf + QStringLiteral("Are you sure you want to proceed?"),
                                YesNoCancel, 11);
         }},
        {"a damaged category tree",
         [&] {
             basMsgBox::uMsgBox(QStringLiteral("The category tree of this catalog is damaged.") + crlf
                                    + QStringLiteral("It can be recovered only when the catalog file can be written."),
                                OkOnly, 14);
         }},
        {"a damaged catalogue",
         [&] {
             // Builds the request by hand and sends it straight to the service, bypassing the
             // basMsgBox helpers.
             MsgBoxRequest r;
             r.kind = MsgBoxRequest::Custom;
             r.buttons = {{QStringLiteral("OK"), ResultOk, true, true}};
             r.lines = {{QStringLiteral("An Error Has Occured!!"), 10, 0},
                        {QString(), 10, 0},
                        {QStringLiteral("Opening the catalog"), 10, 255},
                        {QStringLiteral("The catalogue file is damaged: a folder's record lies outside the file "
                                        "(position 1048576)"),
                         10, 0}};
             msgBoxService()->show(r);
         }},
        {"names in Japanese",
         [&] {
             basMsgBox::uMsgBox(QStringLiteral("日本語のファイル名.txt と 写真フォルダ の中の 画像.jpg は "
                                               "見つかりませんでした。") + crlf
                                    + QStringLiteral("Are you sure you want to proceed?"),
                                YesNo, 12);
         }},
        {"the recovery question", [&] { basMsgBox::uMsgBoxBug1(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Counts the labels checked, so a driver that never ran or found no text fails below.
        int checked = 0;
        QtBox box([&](frmMsgBox2 &w) {
            // The first button's geometry in window coordinates; every line must end 8 px above
            // its top.
            const QRect buttons = w.buttons().first()->geometry();
            for (QLabel *label : w.labels()) {
                // An empty label draws no text, so there is nothing to place.
                if (label->text().isEmpty())
                    continue;
                const QRect text = drawnText(w, label);
                SCOPED_TRACE(label->text().toStdString());
                // Text taller than its label would be clipped at the bottom.
                EXPECT_LE(text.height(), label->height()) << "cut off below";
                // Every edge of the drawn text keeps 8 px clear of the window's border.
                EXPECT_GE(text.top(), 8) << "at the window's top edge";
                EXPECT_LE(text.bottom(), buttons.top() - 8) << "on the buttons";
                EXPECT_LE(text.right(), w.width() - 8);
                EXPECT_GE(text.left(), 8);
                ++checked;
            }
            // The box must grow to hold what it says rather than scroll.
            EXPECT_FALSE(w.messageScrolls());
            // Any button closes the box, and the last one is clicked here.
            w.buttons().last()->click();
        });
        c.ask();
        EXPECT_GT(checked, 0);
    }
}
