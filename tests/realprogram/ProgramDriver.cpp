// Loaded into the real program beside its own libraries (LD_PRELOAD), it
// lets a test use the main window as a user does, one line on the
// program's standard input for each step:
//   up     answers "up" once the main window shows: at once when it showed
//          with no dialog open (a box the start tells after it may be
//          open now), else once it shows with none over it;
//   exit   chooses File > Exit;
//   close  closes the main window, as its title bar's button does;
//   closebutton  on an X display, asks the main window to close as the
//          window manager does for its title bar's button (WM_DELETE_WINDOW),
//          a dialog over it or not, and answers "held" once the program
//          says it holds the close until the command under way has ended;
//   quit   ends the event loop (QCoreApplication::quit), the window open;
//   open <command>  chooses the menu command of that name (a dialog's)
//          once it is enabled;
//   modal  answers "modal" once a dialog is open over the window (or, in
//          the start, before it);
//   press <caption>  presses that button of the dialog open once it is
//          enabled, and answers "pressed" just before, in the same turn of
//          the event loop: no later step comes between (what the button
//          starts, a scan say, runs on past the answer);
//   type <text>  puts the text in the dialog's field that has the focus,
//          and answers "typed";
//   shows <caption>  answers "shows" once the dialog open has that button;
//   slow   from now on each read of a folder's entries takes 20 ms more, so
//          that a scan of a small folder is still under way when a test
//          ends it; answers "slow";
//   scanning  answers "scanning" once the scan's window shows; when a hold
//          is armed, once the scan waits in it ("hold": its window shows;
//          "pause": as "paused"), taken at once, not by the window, whose
//          thread may be the one waiting; "not held: ..." when the scan
//          ended first or none came within 30 s;
//   hold   from the moment the scan's window shows (before the scan reads
//          a folder), each read of a folder's entries waits for the step
//          "go", so that what a test does certainly comes while the scan
//          is under way; answers "held";
//   pause  the first time the next scan lets events in (its pump) after
//          it has read a folder, its window showing, or the next search
//          started by "search" lets them in (its yield), it stays there
//          letting events in until the step "go": the window's thread
//          answers the test's steps (a close, a click, a key) while the scan
//          or search is certainly under way, as it does there; answers
//          "armed";
//   paused  answers "paused" once the program waits so (taken at once, not
//          by the window), or "not paused: ..." when the scan or search
//          ended first or none came within 30 s;
//   holdread  once the search window shows, the next read of a page of a
//          catalogue (a file named *.cd) from then on, on any thread,
//          waits for the step "go": a search
//          under way then stays in the middle of its slice of reading, its
//          view's lock held; answers "armed";
//   holdpage  as holdread, at once, the search window not needed: the next
//          page read of a catalogue from then on (a compaction's copy in
//          the middle of its reading, say) waits for "go"; answers "armed";
//   readheld  answers "read held" once such a read waits (taken at once,
//          not by the window, which may be the one waiting), or "no read
//          held within 30 s";
//   slowread  from now on until "go", each read of a page of a catalogue
//          takes 50 ms more, so that a search, an export or a compaction
//          stays in the middle of its reading while it lets events in;
//          answers "slow";
//   go     lets the reads held go on, and a scan paused (taken at once,
//          not by the window);
//   idle   answers "idle" once the main window is usable, no dialog over it,
//          no command under way (as the program itself says it, in a
//          property of its application) and no queued call of a handler
//          left to come;
//   when <shows|hides> <exit|close|term> <title>  from now on, the first
//          time a window of that title (or class) shows (or hides), chooses File >
//          Exit, closes the main window (as its title bar's button does)
//          or sends the program SIGTERM, at the next moment the program
//          lets events in, as a user's click or a logout would come then;
//          answers "armed";
//   state  answers "state " and what the program shows: its windows, the
//          texts of a dialog open, whether a command is under way;
//   box    answers "box " and the texts of its labels once a dialog is
//          open, the window up or not (a message at the start);
//   message  answers "message " and the texts of its labels once a message
//          box is open (not another dialog);
//   enter  presses the default button of the open dialog, as Enter does;
//   closeview  closes the main window's active document window (a view),
//          as the close button on its menu row does, and answers "closed"
//          once it is done (or once a box it raised shows);
//   popup  opens the context menu of the explorer view's tree, as a right
//          click on its first item does, and answers "popup" once it shows,
//          "no popup" when none has within 30 s;
//   popup again  while a menu shows, right clicks the tree's first item
//          once more (as a click that came while the menu opened), and
//          answers "popup" once the click is handled;
//   click <rows>  clicks the explorer view tree's item at those rows from
//          the top ("0 0": the first child of the first item), once it is
//          there and not the current one, and answers "clicked" once the
//          click is handled (or once a box it raised shows);
//   hit <rows>  clicks the explorer view tree's item at those rows with the
//          left button through the window's events (a press and a release
//          sent to its place, as the X server's click comes), once it is
//          there, and answers "clicked" once the click is handled (or once a
//          box it raised shows);
//   pick <row>  chooses the standard view's medium at that row of its list
//          from the top, as a click does, once the view shows it and it is
//          not the current one, and answers "picked" once the click is
//          handled (or once a box it raised shows);
//   focus  answers "focus " and the object name of the main window's widget
//          that has (or last had) the keyboard focus, once the window is
//          usable;
//   children  answers "children ", the text of the explorer view tree's
//          current item, ": ", how many rows it has and the text of its
//          first, at once, and " box"
//          after it when a dialog is open over the window (a box the click
//          raised);
//   media  answers "media " and the texts of the explorer view tree's
//          items under its first (the catalogue's media), joined by ",",
//          at once;
//   rename <text>  renames the explorer view tree's current item to the
//          text, as F2, typing and Enter do, and answers "renamed" once the
//          rename is handled (or once a box it raised shows);
//   search <text>  once the search window shows and no search runs in it,
//          puts the text in its field and clicks Search, answering
//          "searching" just before;
//   searched  answers "searched " and how many rows the search window
//          lists, once no search runs in it;
//   activate <name>  makes the document window of the view of that name
//          (frmBrowse2, frmBrowseCD, frmSearch) the active one, as Ctrl+Tab
//          does, and answers "activated" once it is;
//   enabled <command>  answers "enabled yes" or "enabled no": whether the
//          main window's menu command of that name can be chosen now, at
//          once;
//   key <tree|list> <Delete|Insert|F2|F10|Return>  presses that key in the
//          explorer view's tree or list (its first row chosen where none
//          is), with the focus there, and answers "keyed" once the key is
//          handled (or once a box it raised shows);
//   where <rows>  answers "at <x> <y>": where on the screen the middle of
//          the explorer view tree's item at those rows is, once it is there;
//   place <x> <y> <width> <height>  puts the main window's inside there on
//          the screen, and answers "placed" once the window is there;
//   mouse <rows>  on an X display, clicks the explorer view tree's item at
//          those rows with the left button, with the X server's own input
//          (XTest, through xdotool), and answers "clicked" once the click is
//          handled (or once a box it raised shows);
//   drag <rows> to <x> <y>  on an X display, drags the explorer view tree's
//          item at those rows by the mouse as "mouse" clicks: a press on it,
//          a move that starts the view's drag, a move to that point of the
//          screen; answers "over" once the drag has taken the move there and
//          told the window under it (another program's, say), "no drag: ..."
//          when it could not;
//   drop   lets that drag's button go, and answers "dropped" once the drag
//          has ended, none is over the program's windows and the program
//          has settled (a drop on its own window handled), or once a box the
//          drop raised shows;
//   dragover  answers "over" once a drag (the program's own or another
//          program's) is over one of the program's windows and the program
//          has sent its answer to the drag's source;
//   dragdone  answers "done" once a drag has come over the program's
//          windows and has left them or been dropped there, the drop
//          handled.
// The program itself knows nothing of it.

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QDrag>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <csignal>

#include <xcb/xcb.h>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

namespace {

QMainWindow *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<QMainWindow *>(w); m && m->objectName() == QLatin1String("frmMenu") && m->isVisible())
            return m;
    return nullptr;
}

// Set as the main window shows with no dialog open: "up" holds from then
// on, whatever box the start tells over it afterwards (the store's notices,
// a catalogue opened for viewing), however late the step comes.
bool s_upBeforeAnyBox = false;

// Watches from the application's making on, so the window's first showing
// is seen even when it comes before the event loop runs a step.
class UpWatch : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (qobject_cast<QMainWindow *>(w) && w->objectName() == QLatin1String("frmMenu")) {
            s_upBeforeAnyBox = !QApplication::activeModalWidget();
            qApp->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

void watchForUp()
{
    qApp->installEventFilter(new UpWatch);
}

std::atomic<bool> s_slow{false};
std::atomic<bool> s_slowRead{false};

// Reads held from the scan window's showing on until "go".
std::mutex s_holdMutex;
std::condition_variable s_holdGone;
bool s_holdArmed = false;
bool s_holding = false;

// A catalogue's page read held from "holdread" on until "go".
bool s_readArmed = false;
bool s_readHeld = false;

// A scan paused in its pump from "pause" on until "go"; missed when its
// window hid first.
bool s_pauseArmed = false;
bool s_paused = false;
bool s_pauseMissed = false;
// A folder read since the scan's window showed, a pause armed.
std::atomic<bool> s_watchReads{false};
std::atomic<bool> s_folderRead{false};

// How long the input thread waits for a hold before it says none came: a
// test that fails there ends with that answer, not at its own time limit.
constexpr auto kHoldLimit = std::chrono::seconds(30);

void letGo()
{
    {
        const std::lock_guard<std::mutex> lock(s_holdMutex);
        s_holdArmed = false;
        s_holding = false;
        s_readArmed = false;
        s_readHeld = false;
        s_pauseArmed = false;
        s_paused = false;
    }
    s_slowRead = false;
    s_watchReads = false;
    s_holdGone.notify_all();
    // Wakes the window's thread where it waits for events in a pause.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

// Whether `fd` is open on a catalogue.
bool catalogueFd(int fd)
{
    char link[4096];
    const std::string at = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
    return n > 3 && std::string(link, size_t(n)).ends_with(".cd");
}

// Holds a page read of a catalogue when one is armed.
void holdReadIfArmed(int fd, size_t length)
{
    if (s_slowRead && length >= 4096 && catalogueFd(fd))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        const std::lock_guard<std::mutex> lock(s_holdMutex);
        if (!s_readArmed || s_readHeld)
            return;
    }
    // A page, not a header looked at.
    if (length < 4096 || !catalogueFd(fd))
        return;
    std::unique_lock<std::mutex> lock(s_holdMutex);
    if (!s_readArmed || s_readHeld)
        return;
    s_readHeld = true;
    s_holdGone.notify_all();
    s_holdGone.wait(lock, [] { return !s_readArmed; });
}

void waitWhileHeld()
{
    std::unique_lock<std::mutex> lock(s_holdMutex);
    s_holdGone.wait(lock, [] { return !s_holding; });
}

void answer(const char *word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
}

const char *const kScanTitle = "Processing Directories !! Please Wait";

bool scanShowing()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QLatin1String(kScanTitle))
            return true;
    return false;
}

QPushButton *buttonOf(QWidget *dialog, const QString &caption)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->isVisible() && b->isEnabled() && b->text().remove(QLatin1Char('&')) == caption)
            return b;
    return nullptr;
}

// Whether the program says a command of its window is under way, or its
// views wait to be built again.
bool commandUnderWay()
{
    return qApp->property("zozivoCommandUnderWay").toBool();
}
bool viewsToRebuild()
{
    return qApp->property("zozivoViewsToRebuild").toBool();
}

// What the program shows now, in one line.
std::string shown()
{
    QStringList parts;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            parts << QStringLiteral("window \"%1\"%2").arg(w->windowTitle(), w->isEnabled() ? QString() : QStringLiteral(" (greyed)"));
    if (QWidget *modal = QApplication::activeModalWidget()) {
        QStringList texts;
        for (QLabel *l : modal->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty())
                texts << l->text().simplified();
        parts << QStringLiteral("dialog \"%1\": %2").arg(modal->windowTitle(), texts.join(QLatin1String(" | ")));
    }
    parts << (commandUnderWay() ? QStringLiteral("a command under way") : QStringLiteral("no command under way"));
    return parts.join(QLatin1String("; ")).toStdString();
}

void chooseExit();

xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// What the window manager sends the window when its close button is pressed.
bool askToClose(QWidget *window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = xcb_window_t(window->winId());
    m.type = atomNamed(connection, "WM_PROTOCOLS");
    m.data.data32[0] = atomNamed(connection, "WM_DELETE_WINDOW");
    m.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, m.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&m));
    xcb_flush(connection);
    return true;
}

// The search window, when it shows.
QWidget *searchWindow()
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("frmSearch") && w->isVisible())
            return w;
    return nullptr;
}

// Whether the search window shows with no search running in it (Search
// offered, Close usable).
bool searchIdle(QWidget *search)
{
    auto *ok = search ? search->findChild<QPushButton *>(QStringLiteral("btnOK")) : nullptr;
    auto *close = search ? search->findChild<QPushButton *>(QStringLiteral("btnCancel")) : nullptr;
    return ok && close && ok->isVisible() && ok->isEnabled() && close->isEnabled();
}

// Calls `then` once the program has settled: no queued call of its own left
// (a handler's posted follow-up, a command chosen from the event loop, and
// what those post in turn). A sentinel of the lowest priority comes after
// every queued call posted before it; one that comes back with no queued
// call handled since it was posted finds none left. While a command runs
// its own loop (a search reading), that loop posts calls of its own as
// long as it lasts: then the program has settled once a few rounds have
// passed, each of which ran every call the one before it found queued.
class Settle : public QObject
{
public:
    explicit Settle(std::function<void()> then) : m_then(std::move(then))
    {
        qApp->installEventFilter(this);
        post();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            m_handled = true;
        return false;
    }
    void customEvent(QEvent *) override
    {
        if (m_handled && !(commandUnderWay() && ++m_rounds >= kCommandRounds))
            return post();
        qApp->removeEventFilter(this);
        deleteLater();
        m_then();
    }

private:
    void post()
    {
        m_handled = false;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
    }

    static constexpr int kCommandRounds = 3;
    std::function<void()> m_then;
    bool m_handled = false;
    int m_rounds = 0;
};

// Does what a step asks and answers `word` once it is done: once the act
// returned and the program has settled, or, when the act opens a dialog or
// a menu that waits for the user, once that shows (the test's next steps
// answer it). Never before: the test acts on the answer.
class ActThenAnswer : public QObject
{
public:
    static void run(const char *word, const std::function<void()> &act)
    {
        auto *self = new ActThenAnswer(word);
        qApp->installEventFilter(self);
        act();
        new Settle([self = QPointer<ActThenAnswer>(self)] {
            if (self)
                self->done();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow() && (w->isModal() || w->windowType() == Qt::Popup))
            done();
        return false;
    }

private:
    explicit ActThenAnswer(const char *word) : m_word(word) {}
    void done()
    {
        if (std::exchange(m_answered, true))
            return;
        qApp->removeEventFilter(this);
        deleteLater();
        answer(m_word);
    }

    const char *m_word;
    bool m_answered = false;
};

// Starts the hold armed by "hold" as the scan's window shows: its walk
// begins after that, so none of its reads slips past before the test acts,
// however late the test's next step comes.
class HoldAtScan : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType()
            || static_cast<QWidget *>(watched)->windowTitle() != QLatin1String(kScanTitle))
            return false;
        {
            const std::lock_guard<std::mutex> lock(s_holdMutex);
            s_holding = s_holdArmed;
        }
        s_holdGone.notify_all();
        qApp->removeEventFilter(this);
        deleteLater();
        return false;
    }
};

// Whether the pause is still to come.
bool pauseWaiting()
{
    const std::lock_guard<std::mutex> lock(s_holdMutex);
    return s_pauseArmed && !s_paused && !s_pauseMissed;
}

void pauseMissed()
{
    {
        const std::lock_guard<std::mutex> lock(s_holdMutex);
        if (!s_pauseArmed || s_paused)
            return;
        s_pauseMissed = true;
    }
    s_holdGone.notify_all();
}

// Runs where the program next lets events in: inside the scan's pump once
// the scan has read a folder (its walk under way, its window showing), or
// inside a search's yield, it lets events in there, as they do, until "go".
// Before the folder read it comes again at the next letting in (Qt runs a
// call posted meanwhile at the next pass, not in this one).
void pauseHere()
{
    if (!pauseWaiting())
        return;
    const bool scan = scanShowing();
    QWidget *search = searchWindow();
    if (!scan && !(search && !searchIdle(search) && commandUnderWay()))
        return pauseMissed();
    if (scan && !s_folderRead)
        return void(QMetaObject::invokeMethod(qApp, &pauseHere, Qt::QueuedConnection));
    {
        const std::lock_guard<std::mutex> lock(s_holdMutex);
        s_paused = true;
    }
    s_holdGone.notify_all();
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(s_holdMutex);
            if (!s_paused)
                break;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Starts the pause armed by "pause" as the scan's window shows: the reads of
// its walk count from then on; it is missed when the window hides first.
class PauseAtScan : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || !watched->isWidgetType()
            || static_cast<QWidget *>(watched)->windowTitle() != QLatin1String(kScanTitle)
            || !static_cast<QWidget *>(watched)->isWindow())
            return false;
        if (event->type() == QEvent::Show) {
            s_folderRead = false;
            s_watchReads = true;
            QMetaObject::invokeMethod(qApp, &pauseHere, Qt::QueuedConnection);
            return false;
        }
        s_watchReads = false;
        pauseMissed();
        qApp->removeEventFilter(this);
        deleteLater();
        return false;
    }
};

// An act armed by "when", done once its window shows or hides.
class WhenWindow : public QObject
{
public:
    WhenWindow(QEvent::Type type, std::string act, QString title)
        : m_type(type), m_act(std::move(act)), m_title(std::move(title))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != m_type || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->isWindow() || (w->windowTitle() != m_title && !w->inherits(m_title.toLatin1().constData())))
            return false;
        const std::string act = m_act;
        deleteLater();
        qApp->removeEventFilter(this);
        // At the program's next letting in of events, as a click or a
        // logout's signal comes then.
        QTimer::singleShot(0, qApp, [act] {
            if (act == "term")
                ::kill(::getpid(), SIGTERM);
            else if (act == "exit")
                chooseExit();
            else
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (qobject_cast<QMainWindow *>(top) && top->objectName() == QLatin1String("frmMenu"))
                        top->close();
        });
        return false;
    }

private:
    QEvent::Type m_type;
    std::string m_act;
    QString m_title;
};

// Drags over this program's windows, as Qt gives them to a window (from
// its own drag or another program's): whether one is over a window now, and
// how many came in.
bool s_dragInside = false;
int s_dragsIn = 0;

class DragWatch : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWindowType())
            return false;
        if (event->type() == QEvent::DragEnter) {
            s_dragInside = true;
            ++s_dragsIn;
        } else if (event->type() == QEvent::DragLeave || event->type() == QEvent::Drop) {
            s_dragInside = false;
        }
        return false;
    }
};

// The mouse on the X display, as a hand moves it: the X server's own input
// (XTest, through xdotool), each act made once the program has taken the
// one before.
class MouseInput : public QObject
{
protected:
    explicit MouseInput(const char *failed) : m_failed(failed) { qApp->installEventFilter(this); }
    ~MouseInput() override { qApp->removeEventFilter(this); }

    // Runs xdotool on the program's display, then `then` (or answers why it
    // could not).
    void xdotool(const QStringList &arguments, std::function<void()> then)
    {
        auto *run = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LD_PRELOAD"));
        run->setProcessEnvironment(env);
        connect(run, &QProcess::finished, this,
            [this, run, then = std::move(then)](int code, QProcess::ExitStatus status) {
                run->deleteLater();
                if (status != QProcess::NormalExit || code != 0)
                    return fail("xdotool failed");
                then();
            });
        connect(run, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                fail("no xdotool");
        });
        run->start(QStringLiteral("xdotool"), arguments);
    }
    static QStringList moveTo(QPoint p)
    {
        return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y())};
    }
    void fail(const char *why)
    {
        std::printf("%s: %s\n", m_failed, why);
        std::fflush(stdout);
        deleteLater();
    }
    // Calls `then` once `done` holds, looked at again as events come.
    void once(std::function<bool()> done, std::function<void()> then)
    {
        if (!done())
            return void(QTimer::singleShot(
                20, this, [this, done = std::move(done), then = std::move(then)] { once(done, then); }));
        then();
    }

private:
    const char *m_failed;
};

// A click with the left button on an item of a view, answered "clicked"
// once the view has the button's release and the program has settled (or
// once a box it raised shows).
class MouseClick : public MouseInput
{
public:
    MouseClick(QAbstractItemView *view, QPoint at) : MouseInput("not clicked"), m_view(view)
    {
        xdotool(moveTo(at) << QStringLiteral("click") << QStringLiteral("1"), [this] {
            once([this] { return m_released; },
                [this] {
                    ActThenAnswer::run("clicked", [] {});
                    deleteLater();
                });
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && m_view && watched == m_view->viewport())
            m_released = true;
        return false;
    }

private:
    QPointer<QAbstractItemView> m_view;
    bool m_released = false;
};

// A drag by the mouse: the press on an item of a view, a move that starts
// the view's drag, a move to a point of the screen (another program's
// window, say), answered "over" once the drag has taken it and told the
// window under it; the button is let go by drop().
class MouseDrag : public MouseInput
{
public:
    MouseDrag(QAbstractItemView *view, QPoint from, QPoint to) : MouseInput("no drag"), m_view(view), m_to(to)
    {
        const QPoint past = from + QPoint(QApplication::startDragDistance() * 2, 0);
        xdotool(moveTo(from) << QStringLiteral("mousedown") << QStringLiteral("1"), [this, past] {
            once([this] { return m_pressed; }, [this, past] { xdotool(moveTo(past), [this] { started(); }); });
        });
    }
    // Lets the button go; answers "dropped" once the drag has ended, no drag
    // is over the program's windows and the program has settled, or once a
    // box the drop raised shows (it waits inside the drop).
    void drop()
    {
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}, [this] {
            once([this] { return QApplication::activeModalWidget() || (!m_drag && !s_dragInside); },
                [this] {
                    if (QApplication::activeModalWidget())
                        answer("dropped");
                    else
                        new Settle([] { answer("dropped"); });
                    deleteLater();
                });
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && m_view && watched == m_view->viewport())
            m_pressed = true;
        else if (event->type() == QEvent::MouseMove && m_drag
            && static_cast<QMouseEvent *>(event)->globalPosition().toPoint() == m_to)
            m_over = true;
        return false;
    }

private:
    // Once the view's drag is under way (its own loop runs): the move to
    // the point aimed at.
    void started()
    {
        if (!m_view)
            return fail("the view went");
        m_drag = m_view->findChild<QDrag *>();
        if (!m_drag)
            return void(QTimer::singleShot(20, this, [this] { started(); }));
        // The drag takes the moves in a filter of its own, put in as it
        // began: this one, put in again after it, sees them first.
        qApp->removeEventFilter(this);
        qApp->installEventFilter(this);
        xdotool(moveTo(m_to),
            [this] { once([this] { return m_over; }, [] { new Settle([] { answer("over"); }); }); });
    }

    QPointer<QAbstractItemView> m_view;
    QPoint m_to;
    QPointer<QDrag> m_drag;
    bool m_pressed = false;
    bool m_over = false;
};

// The tree item of the explorer view at those rows from the top ("0 0":
// the first child of the first item), when there.
QModelIndex treeItem(QTreeView *tree, const std::string &rows)
{
    QModelIndex at;
    bool found = tree && tree->isVisible();
    for (const QString &row : QString::fromStdString(rows).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        at = found ? tree->model()->index(row.toInt(), 0, at) : QModelIndex();
        found = at.isValid();
    }
    return found ? at : QModelIndex();
}

// Where on the screen the item is, its middle.
QPoint onScreen(QTreeView *tree, const QModelIndex &item)
{
    tree->scrollTo(item);
    return tree->viewport()->mapToGlobal(tree->visualRect(item).center());
}

// Runs on the window's thread: the step once the main window shows.
// Answers "popup" once a pop-up menu shows, "no popup" when none has
// within the time left.
void waitForPopup(QDeadlineTimer limit)
{
    if (QApplication::activePopupWidget())
        return answer("popup");
    if (limit.hasExpired())
        return answer("no popup");
    QTimer::singleShot(50, qApp, [limit] { waitForPopup(limit); });
}

void step(const std::string &what)
{
    static const bool watching = [] {
        qApp->installEventFilter(new DragWatch);
        return true;
    }();
    (void)watching;
    static QPointer<MouseDrag> s_mouseDrag;
    auto later = [what] { QTimer::singleShot(50, qApp, [what] { step(what); }); };
    QWidget *modal = QApplication::activeModalWidget();
    if (what == "modal") {
        if (!modal)
            return later();
        return answer("modal");
    }
    if (what.rfind("press ", 0) == 0) {
        QPushButton *button = modal ? buttonOf(modal, QString::fromStdString(what.substr(6))) : nullptr;
        if (!button)
            return later();
        // From the event loop, as a click is: what it runs may open its own.
        // A button greyed meanwhile (the dialog looks at its drive once it
        // shows) is pressed once it can be, as a user would.
        QTimer::singleShot(0, qApp, [what, button = QPointer<QPushButton>(button)] {
            if (!button || !button->isVisible() || !button->isEnabled()
                || QApplication::activeModalWidget() != button->window()) {
                QTimer::singleShot(50, qApp, [what] { step(what); });
                return;
            }
            answer("pressed");
            button->click();
        });
        return;
    }
    if (what.rfind("type ", 0) == 0) {
        QWidget *field = modal ? modal->focusWidget() : nullptr;
        const QString text = QString::fromStdString(what.substr(5));
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->setText(text);
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
            plain->setPlainText(text);
        else
            return later();
        return answer("typed");
    }
    if (what.rfind("shows ", 0) == 0) {
        if (!modal || !buttonOf(modal, QString::fromStdString(what.substr(6))))
            return later();
        return answer("shows");
    }
    if (what == "state") {
        std::printf("state %s\n", shown().c_str());
        std::fflush(stdout);
        return;
    }
    if (what.rfind("when ", 0) == 0) {
        // when <shows|hides> <act> <title>
        const std::string rest = what.substr(5);
        const size_t a = rest.find(' ');
        const size_t b = a == std::string::npos ? a : rest.find(' ', a + 1);
        if (b == std::string::npos)
            return;
        const QEvent::Type type = rest.substr(0, a) == "hides" ? QEvent::Hide : QEvent::Show;
        qApp->installEventFilter(new WhenWindow(type, rest.substr(a + 1, b - a - 1),
                                                QString::fromStdString(rest.substr(b + 1))));
        return answer("armed");
    }
    if (what == "slow") {
        s_slow = true;
        return answer("slow");
    }
    if (what == "slowread") {
        s_slowRead = true;
        return answer("slow");
    }
    if (what == "holdread") {
        if (!searchWindow())
            return later();
        {
            const std::lock_guard<std::mutex> lock(s_holdMutex);
            s_readArmed = true;
        }
        return answer("armed");
    }
    if (what == "holdpage") {
        {
            const std::lock_guard<std::mutex> lock(s_holdMutex);
            s_readArmed = true;
        }
        return answer("armed");
    }
    if (what == "hold") {
        {
            const std::lock_guard<std::mutex> lock(s_holdMutex);
            s_holdArmed = true;
        }
        qApp->installEventFilter(new HoldAtScan);
        return answer("held");
    }
    if (what == "pause") {
        {
            const std::lock_guard<std::mutex> lock(s_holdMutex);
            s_pauseArmed = true;
            s_paused = false;
            s_pauseMissed = false;
        }
        // One watch, however often a pause is armed before a scan comes.
        static QPointer<PauseAtScan> watch;
        if (!watch) {
            watch = new PauseAtScan;
            qApp->installEventFilter(watch);
        }
        return answer("armed");
    }
    if (what == "scanning") {
        if (!scanShowing())
            return later();
        return answer("scanning");
    }
    if (what == "message") {
        if (!modal || !modal->inherits("frmMsgBox2"))
            return later();
        QStringList texts;
        for (QLabel *l : modal->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty())
                texts << l->text().simplified();
        std::printf("message %s\n", texts.join(QLatin1String(" | ")).toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    if (what == "box" || what == "enter") {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog) {
            QTimer::singleShot(50, qApp, [what] { step(what); });
            return;
        }
        if (what == "enter") {
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->isDefault() && b->isVisible() && b->isEnabled()) {
                    b->click();
                    break;
                }
            return;
        }
        QStringList texts;
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty())
                texts << l->text().simplified();
        std::printf("box %s\n", texts.join(QLatin1String(" | ")).toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    if (what.rfind("search ", 0) == 0) {
        QWidget *search = searchWindow();
        auto *field = search ? search->findChild<QLineEdit *>(QStringLiteral("fldSearchFor")) : nullptr;
        if (modal || !field || !searchIdle(search))
            return later();
        field->setText(QString::fromStdString(what.substr(7)));
        // From the event loop, as a click is: the search runs inside it
        // (and a pause armed comes at its first letting in of events).
        QTimer::singleShot(0, search, [search] {
            answer("searching");
            if (pauseWaiting())
                QMetaObject::invokeMethod(qApp, &pauseHere, Qt::QueuedConnection);
            search->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        return;
    }
    if (what == "searched") {
        QWidget *search = searchWindow();
        if (!searchIdle(search))
            return later();
        auto *list = search->findChild<QTreeView *>(QStringLiteral("ListView1"));
        std::printf("searched %d\n", list && list->model() ? list->model()->rowCount() : -1);
        std::fflush(stdout);
        return;
    }
    if (what.rfind("enabled ", 0) == 0) {
        QMainWindow *window = mainWindow();
        QAction *command = window ? window->findChild<QAction *>(QString::fromStdString(what.substr(8))) : nullptr;
        return answer(command && command->isEnabled() ? "enabled yes" : "enabled no");
    }
    if (what == "closebutton" || what == "closeheld") {
        QMainWindow *window = mainWindow();
        if (!window)
            return later();
        if (what == "closebutton" && !askToClose(window))
            return answer("no X display");
        if (!qApp->property("zozivoCloseHeld").toBool()) {
            QTimer::singleShot(50, qApp, [] { step("closeheld"); });
            return;
        }
        return answer("held");
    }
    if (what == "children") {
        QMainWindow *window = mainWindow();
        auto *tree = window ? window->findChild<QTreeView *>(QStringLiteral("TreeView1")) : nullptr;
        const QModelIndex current = tree ? tree->currentIndex() : QModelIndex();
        const int rows = tree ? tree->model()->rowCount(current) : -1;
        const QString first = rows > 0 ? tree->model()->index(0, 0, current).data().toString() : QString();
        std::printf("children %s: %d%s%s\n", qPrintable(current.data().toString()), rows,
                    first.isEmpty() ? "" : qPrintable(QLatin1Char(' ') + first), modal ? " box" : "");
        std::fflush(stdout);
        return;
    }
    if (what == "dragover") {
        if (!s_dragInside)
            return later();
        // Its answer to the drag's source sent before the test goes on.
        return void(new Settle([later] {
            if (!s_dragInside)
                return later();
            if (auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
                xcb_flush(x11->connection());
            answer("over");
        }));
    }
    if (what == "dragdone") {
        if (s_dragsIn == 0 || s_dragInside)
            return later();
        return void(new Settle([] { answer("done"); }));
    }
    if (what == "drop") {
        if (!s_mouseDrag)
            return answer("no drag");
        return s_mouseDrag->drop();
    }
    if (what == "media") {
        QMainWindow *window = mainWindow();
        auto *tree = window ? window->findChild<QTreeView *>(QStringLiteral("TreeView1")) : nullptr;
        const QModelIndex top = tree ? tree->model()->index(0, 0) : QModelIndex();
        QStringList media;
        for (int row = 0; top.isValid() && row < tree->model()->rowCount(top); ++row)
            media << tree->model()->index(row, 0, top).data().toString();
        std::printf("media %s\n", qPrintable(media.join(QLatin1Char(','))));
        std::fflush(stdout);
        return;
    }
    // A box told once the window is up may already show over it.
    if (what == "up" && s_upBeforeAnyBox && mainWindow())
        return answer("up");
    QMainWindow *window = mainWindow();
    if (!window || QApplication::activeModalWidget()) {
        QTimer::singleShot(50, qApp, [what] { step(what); });
        return;
    }
    if (what == "up") {
        answer("up");
    } else if (what == "idle") {
        // A dialog's own loop still running (its command carries on once
        // it returns, say into a scan) is no idle window.
        // The window's look is not enough: a command may still be under
        // way with the window usable again (its medium on the way to the
        // views, its last box to come).
        // Nor one with a handler's queued follow-up still to come (a view
        // filled again once its reading ends, a command chosen just now):
        // it is looked at again once those are done.
        const auto usable = [] {
            QMainWindow *window = mainWindow();
            return window && window->isEnabled() && !QApplication::activeModalWidget() && !scanShowing()
                && QThread::currentThread()->loopLevel() == 1 && !commandUnderWay() && !viewsToRebuild();
        };
        if (!usable())
            return later();
        new Settle([usable, later] {
            if (!usable())
                return later();
            answer("idle");
        });
    } else if (what == "exit") {
        chooseExit();
    } else if (what == "close") {
        window->close();
    } else if (what == "closeview") {
        auto *area = window->findChild<QMdiArea *>();
        QMdiSubWindow *view = area ? area->activeSubWindow() : nullptr;
        if (!view)
            return later();
        ActThenAnswer::run("closed", [view] { view->close(); });
    } else if (what == "popup" || what == "popup again") {
        auto *tree = window->findChild<QTreeView *>(QStringLiteral("TreeView1"));
        const QModelIndex first = tree && tree->isVisible() ? tree->model()->index(0, 0) : QModelIndex();
        if (!first.isValid())
            return later();
        const bool again = what == "popup again";
        if (again && !QApplication::activePopupWidget())
            return later();
        const QPoint at = tree->visualRect(first).center();
        // One click, from the event loop, as a click is: the menu's own loop
        // runs inside it.
        QTimer::singleShot(0, tree, [tree, at] {
            QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at), Qt::RightButton,
                              Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(tree->viewport(), &press);
        });
        if (again) {
            // Handled once the calls queued behind it have run, inside the
            // loop of a menu it opened or not.
            QTimer::singleShot(0, qApp, [] { new Settle([] { answer("popup"); }); });
            return;
        }
        waitForPopup(QDeadlineTimer(30000));
    } else if (what.rfind("click ", 0) == 0) {
        // The item at the rows given, from the top (say "0 0 0").
        auto *tree = window->findChild<QTreeView *>(QStringLiteral("TreeView1"));
        QModelIndex at;
        bool found = tree && tree->isVisible();
        for (const QString &row : QString::fromStdString(what.substr(6)).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            at = found ? tree->model()->index(row.toInt(), 0, at) : QModelIndex();
            found = at.isValid();
        }
        if (!found || tree->currentIndex() == at)
            return later();
        ActThenAnswer::run("clicked", [tree, at] { tree->setCurrentIndex(at); });
    } else if (what.rfind("hit ", 0) == 0) {
        auto *tree = window->findChild<QTreeView *>(QStringLiteral("TreeView1"));
        const QModelIndex at = tree && tree->isVisible() ? treeItem(tree, what.substr(4)) : QModelIndex();
        if (!at.isValid())
            return later();
        tree->scrollTo(at);
        const QPoint p = tree->visualRect(at).center();
        ActThenAnswer::run("clicked", [viewport = QPointer<QWidget>(tree->viewport()), p] {
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                if (!viewport)
                    return;
                QMouseEvent e(type, p, viewport->mapToGlobal(p), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &e);
            }
        });
    } else if (what.rfind("where ", 0) == 0) {
        auto *tree = window->findChild<QTreeView *>(QStringLiteral("TreeView1"));
        const QModelIndex at = treeItem(tree, what.substr(6));
        if (!at.isValid())
            return later();
        const QPoint p = onScreen(tree, at);
        std::printf("at %d %d\n", p.x(), p.y());
        std::fflush(stdout);
    } else if (what.rfind("mouse ", 0) == 0) {
        auto *tree = window->findChild<QTreeView *>(QStringLiteral("TreeView1"));
        const QModelIndex at = treeItem(tree, what.substr(6));
        if (!at.isValid())
            return later();
        new MouseClick(tree, onScreen(tree, at));
    } else if (what.rfind("drag ", 0) == 0) {
        // drag <rows> to <x> <y>
        const QString rest = QString::fromStdString(what.substr(5));
        const QStringList to = rest.section(QLatin1String(" to "), 1).split(QLatin1Char(' '));
        auto *tree = window->findChild<QTreeView *>(QStringLiteral("TreeView1"));
        const QModelIndex at = treeItem(tree, rest.section(QLatin1String(" to "), 0, 0).toStdString());
        if (!at.isValid() || to.size() != 2)
            return later();
        s_mouseDrag = new MouseDrag(tree, onScreen(tree, at), QPoint(to[0].toInt(), to[1].toInt()));
    } else if (what.rfind("place ", 0) == 0) {
        // place <x> <y> <width> <height>: the window's inside, on the screen
        const QStringList n = QString::fromStdString(what.substr(6)).split(QLatin1Char(' '));
        const QRect wanted
            = n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
        // Asked once; the window manager's answer comes later.
        static QRect asked;
        if (std::exchange(asked, wanted) != wanted)
            window->setGeometry(wanted);
        if (window->geometry() != wanted)
            return later();
        asked = QRect();
        answer("placed");
    } else if (what == "focus") {
        QWidget *focus = window->focusWidget();
        std::printf("focus %s\n", focus ? qPrintable(focus->objectName()) : "");
        std::fflush(stdout);
    } else if (what.rfind("pick ", 0) == 0) {
        QAbstractItemView *list = nullptr;
        for (QWidget *v : window->findChildren<QWidget *>(QStringLiteral("frmBrowseCD")))
            if (v->isVisible())
                list = v->findChild<QAbstractItemView *>(QStringLiteral("ListView1"));
        const QModelIndex at = list && list->isVisible() ? list->model()->index(std::stoi(what.substr(5)), 0)
                                                         : QModelIndex();
        if (!at.isValid() || list->currentIndex().row() == at.row())
            return later();
        ActThenAnswer::run("picked", [list, at] {
            list->setFocus();
            list->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect
                                                            | QItemSelectionModel::Rows);
        });
    } else if (what.rfind("rename ", 0) == 0) {
        auto *tree = window->findChild<QTreeView *>(QStringLiteral("TreeView1"));
        if (!tree || !tree->currentIndex().isValid())
            return later();
        ActThenAnswer::run("renamed", [tree, text = QString::fromStdString(what.substr(7))] {
            tree->setFocus();
            tree->edit(tree->currentIndex());
            auto *editor = tree->viewport()->findChild<QLineEdit *>();
            if (!editor)
                return;
            editor->setText(text);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(editor, &enter);
        });
    } else if (what.rfind("activate ", 0) == 0) {
        auto *area = window->findChild<QMdiArea *>();
        QMdiSubWindow *sub = nullptr;
        for (QMdiSubWindow *w : area ? area->subWindowList() : QList<QMdiSubWindow *>())
            if (w->widget() && w->widget()->objectName() == QString::fromStdString(what.substr(9)))
                sub = w;
        if (!sub)
            return later();
        if (area->activeSubWindow() != sub)
            area->setActiveSubWindow(sub);
        answer("activated");
    } else if (what.rfind("key ", 0) == 0) {
        // key <tree|list> <name>
        const QString rest = QString::fromStdString(what.substr(4));
        const QString where = rest.section(QLatin1Char(' '), 0, 0), name = rest.section(QLatin1Char(' '), 1);
        QWidget *view = nullptr;
        for (QWidget *w : window->findChildren<QWidget *>(QStringLiteral("frmBrowse2")))
            view = w;
        QAbstractItemView *target = nullptr;
        if (view && where == QLatin1String("tree"))
            target = view->findChild<QTreeView *>(QStringLiteral("TreeView1"));
        else if (view)
            for (QAbstractItemView *v : view->findChildren<QAbstractItemView *>())
                if (v->isVisible() && v->objectName() != QLatin1String("TreeView1") && !v->inherits("QHeaderView"))
                    target = v;
        const int key = name == QLatin1String("Delete") ? Qt::Key_Delete
            : name == QLatin1String("Insert")           ? Qt::Key_Insert
            : name == QLatin1String("F2")               ? Qt::Key_F2
            : name == QLatin1String("F10")              ? Qt::Key_F10
            : name == QLatin1String("Return")           ? Qt::Key_Return
                                                        : 0;
        if (!target || !target->isVisible() || !key)
            return later();
        // From the event loop, as a key is; answered once the key was
        // handled (or once a box it raised shows), never before it came.
        QTimer::singleShot(0, target, [target, key] {
            if (target->objectName() != QLatin1String("TreeView1") && target->selectionModel()
                && !target->selectionModel()->hasSelection() && target->model()->rowCount() > 0)
                target->selectionModel()->setCurrentIndex(target->model()->index(0, 0),
                                                          QItemSelectionModel::ClearAndSelect
                                                              | QItemSelectionModel::Rows);
            target->setFocus();
            ActThenAnswer::run("keyed", [target, key] {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(target, &press);
            });
        });
    } else if (what == "quit") {
        QCoreApplication::quit();
    } else if (what.rfind("open ", 0) == 0) {
        // From the event loop, as a click is: the dialog's own loop runs
        // inside it. A command greyed for a moment (the tree filled again
        // after a scan) is chosen once it can be, as a user would.
        if (QAction *command = window->findChild<QAction *>(QString::fromStdString(what.substr(5)))) {
            if (!command->isEnabled())
                return later();
            QTimer::singleShot(0, command, &QAction::trigger);
        }
    }
}

void chooseExit()
{
    if (QMainWindow *window = mainWindow())
        if (QAction *exit = window->findChild<QAction *>(QStringLiteral("mnuFileExit")))
            exit->trigger();
}

void readSteps()
{
    // The application is there before any step is passed to it.
    while (!QCoreApplication::instance() || QCoreApplication::startingUp())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(0, &c, 1);
        if (n <= 0)
            return;
        if (c != '\n') {
            line += c;
            continue;
        }
        // The window's thread may be waiting on a held read.
        if (line == "go") {
            letGo();
            line.clear();
            continue;
        }
        if (line == "paused" || line == "scanning") {
            std::unique_lock<std::mutex> lock(s_holdMutex);
            if (s_holdArmed || s_pauseArmed || line == "paused") {
                const bool held = s_holdGone.wait_for(lock, kHoldLimit, [] {
                    return s_holding || s_paused || s_pauseMissed || (!s_holdArmed && !s_pauseArmed);
                });
                const bool missed = s_pauseMissed || (!s_holding && !s_paused);
                lock.unlock();
                answer(!held     ? "not held: nothing waited in the hold within 30 s"
                           : missed ? "not held: the scan or search ended before it let events in"
                           : line == "paused" ? "paused"
                                              : "scanning");
                line.clear();
                continue;
            }
        }
        if (line == "readheld") {
            std::unique_lock<std::mutex> lock(s_holdMutex);
            const bool held = s_holdGone.wait_for(lock, kHoldLimit, [] { return s_readHeld || !s_readArmed; });
            lock.unlock();
            answer(held ? "read held" : "no read held within 30 s");
            line.clear();
            continue;
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [what = line] { step(what); }, Qt::QueuedConnection);
        line.clear();
    }
}

} // namespace

extern "C" ssize_t getdents64(int fd, void *buffer, size_t length)
{
    using Call = ssize_t (*)(int, void *, size_t);
    static const Call real = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "getdents64"));
    if (s_slow)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (s_watchReads)
        s_folderRead = true;
    waitWhileHeld();
    return real(fd, buffer, length);
}

extern "C" ssize_t pread64(int fd, void *buffer, size_t length, off_t offset)
{
    using Call = ssize_t (*)(int, void *, size_t, off_t);
    static const Call real = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "pread64"));
    holdReadIfArmed(fd, length);
    return real(fd, buffer, length, offset);
}

extern "C" ssize_t pread(int fd, void *buffer, size_t length, off_t offset)
{
    return pread64(fd, buffer, length, offset);
}

namespace {

const bool started = [] {
    qAddPreRoutine(watchForUp);
    std::thread(readSteps).detach();
    return true;
}();

} // namespace
