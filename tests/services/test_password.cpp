// The password prompt: ask and change modes, its messages and the character rule.
#include "services/ModalRunner.h"
#include "services/frmPassword.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Works the shown dialog with a function of the test.
zz::ScopedModalDriver drive(std::function<void(frmPassword &)> work)
{
    // Each test keeps the returned driver in a local named d across its AskPassword or
    // ChangePassword call, so the work function runs against the dialog that call shows. The cast
    // turns the QDialog the driver hands over into the password form whose fields the tests reach.
    return zz::ScopedModalDriver([work](QDialog &d) { work(*qobject_cast<frmPassword *>(&d)); });
}

// Returns an empty string while the error line is hidden, so "no error" and an error text are
// recorded the same way. A hidden label may still hold its old text.
QString errorShown(frmPassword &d)
{
    return d.lblError()->isHidden() ? QString() : d.lblError()->text();
}

} // namespace

TEST(Password, ValidCharacters)
{
    // Printable ASCII from space to tilde passes, and so does 127. Code 31, accented letters, tab
    // and the euro sign fail. An empty text is valid.
    const struct
    {
        QString text;
        bool valid;
    } cases[] = {
        {"", true},
        {" !~", true},
        {QString(QChar(127)), true},
        {QString(QChar(31)), false},
        {"caf\u00e9", false},
        {"tab\there", false},
        {"\u20ac", false},
    };
    // The failing case's text is streamed into the message so it can be told apart.
    for (const auto &c : cases)
        EXPECT_EQ(frmPassword::isValidPassword(c.text), c.valid) << c.text.toStdString();
}

// Ask mode hides both new-password fields and masks the entry. One accented character fails the
// character rule before any comparison is made.
TEST(Password, AskShowsErrorsThenAccepts)
{
    QStringList errors;
    bool newFieldsHidden = false;
    auto d = drive([&](frmPassword &p) {
        newFieldsHidden = p.fldPasswordNew1()->isHidden() && p.fldPasswordNew2()->isHidden();
        EXPECT_EQ(p.fldPassword()->echoMode(), QLineEdit::Password);
        p.fldPassword()->setText(QStringLiteral("s\u00e9cret"));
        p.btnOk()->click();
        errors << errorShown(p);
        p.fldPassword()->setText(QStringLiteral("wrong"));
        errors << errorShown(p); // typing hides the error line
        p.btnOk()->click();
        errors << errorShown(p);
        EXPECT_TRUE(p.isVisible()); // a failed check keeps the dialog open
        // Leading and trailing spaces are dropped before the comparison, so this matches "Secret".
        p.fldPassword()->setText(QStringLiteral("  Secret "));
        p.btnOk()->click();
        EXPECT_EQ(p.fldPassword()->text(), QStringLiteral("Secret")); // trimmed in place
    });
    EXPECT_TRUE(frmPassword::AskPassword(QStringLiteral("Secret")));
    EXPECT_TRUE(newFieldsHidden);
    // The three states are the character error, the error line hidden after typing, and the
    // wrong-password error.
    EXPECT_EQ(errors, (QStringList{"Invalid Characters !!", "", "Invalid or Wrong Password !!"}));
}

// Each block ends its driver before the next one opens another prompt.
TEST(Password, AskIsCaseSensitiveAndCancelGivesFalse)
{
    {
        auto d = drive([](frmPassword &p) {
            p.fldPassword()->setText(QStringLiteral("secret"));
            p.btnOk()->click();
            EXPECT_EQ(errorShown(p), QStringLiteral("Invalid or Wrong Password !!"));
            p.btnCancel()->click();
        });
        EXPECT_FALSE(frmPassword::AskPassword(QStringLiteral("Secret")));
    }
    {
        auto d = drive([](frmPassword &p) { p.close(); }); // the window's close box
        EXPECT_FALSE(frmPassword::AskPassword(QStringLiteral("Secret")));
    }
    {
        auto d = drive([](frmPassword &p) { p.btnOk()->click(); });
        // With an empty stored password, OK on an empty field counts as a match.
        EXPECT_TRUE(frmPassword::AskPassword(QString())); // empty matches empty
    }
}

// All three fields share the ten-character limit. ChangePassword only serves to open the form
// here, and its result is ignored.
TEST(Password, FieldsTakeTenCharacters)
{
    auto d = drive([](frmPassword &p) {
        for (QLineEdit *e : {p.fldPassword(), p.fldPasswordNew1(), p.fldPasswordNew2()})
            EXPECT_EQ(e->maxLength(), 10);
    });
    frmPassword::ChangePassword(QStringLiteral("x"));
}

TEST(Password, ChangeModes)
{
    struct Case
    {
        QString current, typed, new1, new2;
        // Shown text after the first OK, or empty when no error line is visible.
        QString error;     // after the first OK
        QString returned;  // after the dialog closed (Cancel when an error stays)
    };
    // The rows cover a matching pair, which changes the password, and two empty fields, which
    // remove it. They also cover different new entries, a wrong current password and bad
    // characters. Spaces around the new entries are trimmed before they are compared and returned.
    const Case cases[] = {
        {"old", "old", "new", "new", "", "new"},
        {"old", "old", "", "", "", ""}, // the password removed
        {"old", "old", "new", "neW", "The new passwords are not identical !!", "old"},
        {"old", "bad", "new", "new", "Invalid or Wrong Password !!", "old"},
        {"old", "old", "n\u00e8w", "n\u00e8w", "Invalid Characters !!", "old"},
        {"old", "old", " new", "new  ", "", "new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.new1.toStdString() + "/" + c.new2.toStdString());
        QString error;
        bool shown = false;
        auto d = drive([&](frmPassword &p) {
            shown = !p.fldPasswordNew1()->isHidden() && !p.fldPasswordNew2()->isHidden();
            p.fldPassword()->setText(c.typed);
            p.fldPasswordNew1()->setText(c.new1);
            p.fldPasswordNew2()->setText(c.new2);
            p.btnOk()->click();
            error = errorShown(p);
            // An error keeps the form open, so Cancel closes it and the current password comes
            // back unchanged.
            if (p.isVisible())
                p.btnCancel()->click();
        });
        EXPECT_EQ(frmPassword::ChangePassword(c.current), c.returned);
        EXPECT_TRUE(shown);
        EXPECT_EQ(error, c.error);
    }
}
