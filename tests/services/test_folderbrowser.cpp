// The folder field: the picker's starting folder, Change on every new text,
// the browse key, and enabling.
#include "services/FolderBrowser.h"

#include "platform/Folders.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

// Registers itself as the folder picker for as long as it lives and unregisters in its destructor,
// so each test's fake reaches no other test. Every call records its title and initial folder and
// returns answer; an empty answer acts as a cancelled dialog.
class FakePicker : public IFolderPicker
{
public:
    FakePicker() { basFolderBrowser::setFolderPicker(this); }
    ~FakePicker() override { basFolderBrowser::setFolderPicker(nullptr); }
    // The parent widget is ignored.
    QString pickFolder(QWidget *, const QString &title, const QString &initial) override
    {
        titles << title;
        initials << initial;
        return answer;
    }
    QString answer;
    QStringList titles, initials;
};

// Sends only a Down key press with the given modifiers, delivered synchronously, so its effect is
// visible as soon as the call returns.
void press(QWidget *w, Qt::KeyboardModifiers mods)
{
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Down, mods);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// Covers the picker's starting folder, its title, and when Change is raised.
TEST(FolderBrowser, BrowseStartsOnTheFieldOrTheProgramsDrive)
{
    FakePicker picker;
    uFolderBrowser box;
    int changes = 0;
    // Counts every Change signal, so the test can tell which steps raise it.
    QObject::connect(&box, &uFolderBrowser::Change, [&] { ++changes; });

    box.Browse(); // empty field, cancelled
    ASSERT_EQ(picker.initials.size(), 1);
    // With an empty field the picker starts on the drive holding the program's folder.
    EXPECT_EQ(picker.initials[0], basFolderBrowser::GetDriveName(zz::folders::programDir()));
    EXPECT_EQ(picker.titles[0], QStringLiteral("Select a folder"));
    EXPECT_EQ(changes, 0);

    // A trailing slash is left in the text on purpose, to show it removed from the picker's
    // starting folder below.
    box.setText(QStringLiteral("/srv/music/"));
    EXPECT_EQ(changes, 1); // set from code raises it too
    picker.answer = QStringLiteral("/srv/photos");
    // Clicking the button takes the same path as Browse(). The starting folder is the field
    // without its trailing slash, and the answer replaces the text and raises Change a second
    // time.
    box.cmdBrowse()->click();
    EXPECT_EQ(picker.initials[1], QStringLiteral("/srv/music"));
    EXPECT_EQ(box.Text(), QStringLiteral("/srv/photos"));
    EXPECT_EQ(changes, 2);

    // The fake still answers "/srv/photos", which equals the current text, so Change stays at 2.
    box.Browse(); // choosing the folder already there changes nothing
    EXPECT_EQ(changes, 2);
}

TEST(FolderBrowser, AltDownBrowsesCtrlAltDownDoesNot)
{
    FakePicker picker;
    uFolderBrowser box;
    // Ctrl+Alt+Down must not open the picker; only Alt+Down with no other modifier does.
    press(box.txtFolder(), Qt::AltModifier | Qt::ControlModifier);
    EXPECT_TRUE(picker.initials.isEmpty());
    press(box.txtFolder(), Qt::AltModifier);
    EXPECT_EQ(picker.initials.size(), 1);
}

TEST(FolderBrowser, PropertiesReachTheField)
{
    uFolderBrowser box;
    // Disabling the control also disables both the line edit and the browse button.
    box.setEnabled(false);
    EXPECT_FALSE(box.Enabled());
    EXPECT_FALSE(box.txtFolder()->isEnabled());
    EXPECT_FALSE(box.cmdBrowse()->isEnabled());
    box.setEnabled(true);

    box.setText(QStringLiteral("/home/ann/photos"));
    // Start 6 and length 3 select the three characters after "/home/".
    box.setSelStart(6);
    box.setSelLength(3);
    EXPECT_EQ(box.SelText(), QStringLiteral("ann"));
    // setSelText replaces only the selection, so the rest of the path stays as it was.
    box.setSelText(QStringLiteral("bob"));
    EXPECT_EQ(box.Text(), QStringLiteral("/home/bob/photos"));
    // Locked maps to the line edit's read-only state.
    box.setLocked(true);
    EXPECT_TRUE(box.txtFolder()->isReadOnly());
    // The root "/" keeps its slash, since removing it would leave an empty path.
    EXPECT_EQ(basFolderBrowser::RemoveTrailingSlash(QStringLiteral("/")), QStringLiteral("/"));
}
