/*
 * Exercises the error traps of basError: nested traps that log and pass an error on, the lines
 * they write to the error log, the message boxes they ask for, the calls they make on the main
 * window and how the program is ended. Each test first sets up its fakes: SandboxDir for the log
 * and settings, ScriptedMsgBox to record each box asked for and return queued answers, FakeHost
 * registered as the error host, and ExitRecorder in place of the exit function. Traps fire only
 * after these exist, and the destructors unregister the fakes, so no test sees another test's host
 * or exit hook.
 */
#include "platform/MsgBox.h"
#include "platform/Settings.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

#include <sys/wait.h>
#include <unistd.h>

using namespace zz;

namespace {

// Records how the program would end instead of ending it.
struct ExitRecorder
{
    // The hook captures this, so each exit code is only recorded, never acted on; the destructor
    // puts back an empty function so no later call reaches a destroyed recorder.
    ExitRecorder() { setExitFunction([this](int code) { codes.push_back(code); }); }
    ~ExitRecorder() { setExitFunction({}); }
    std::vector<int> codes;
};

// A main window and support client that only note what was asked of them.
struct FakeHost : IErrorHost
{
    // Registers itself as the error host; the destructor clears the registration so no dangling
    // pointer stays behind after the test's scope ends.
    FakeHost() { setErrorHost(this); }
    ~FakeHost() override { setErrorHost(nullptr); }
    // Tests flip loaded to see whether the handlers ask for the main window before sending a log.
    bool mainWindowLoaded() const override { return loaded; }
    void showSendErrorItem() override { calls << QStringLiteral("showSendErrorItem"); }
    void forceQuit() override { calls << QStringLiteral("forceQuit"); }
    void sendErrorCommand() override { calls << QStringLiteral("sendErrorCommand"); }
    void sendErrorReport(const QString &email) override { calls << QStringLiteral("send:") + email; }
    bool loaded = true;
    QStringList calls;
};

// Gives an empty string when no log file exists, so tests expecting "nothing logged" can still
// print it in their failure messages.
QString readLog()
{
    QFile f(errorLogPath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Innermost of a three-level chain: throws error 5 with a description and a source, for the two
// traps above it to log and pass on.
void procC()
{
    basError::trap("basTest.ProcC", LogAndPassOn, {}, [] {
        throw ZError(5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("Zozivo"));
    });
}
void procB()
{
    basError::trap("basTest.ProcB", LogAndPassOn, {}, [] { procC(); });
}
// The outermost trap alone has a caption and the caller's action, as an event handler would; the
// two inner ones use LogAndPassOn.
void eventA(int32_t action)
{
    basError::trap("frmTest.cmdGo_Click", action, QStringLiteral("Error Adding CD"), [] { procB(); });
}

} // namespace

// Each trap on the way up writes one line, innermost first, and only the outermost adds the blank
// line and the prompt.
TEST(ErrorHandler, ChainOfPassedOnErrorsEndsWithOneBlankLineAndOnePrompt)
{
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    // Queued before the trap fires, so the single prompt takes this answer.
    box.answer(ResultCancel); // "Do Not Send Log"
    FakeHost host;
    eventA(LogAndPrompt);

    // Worked split: "l1\r\nl2\r\nl3\r\n\r\n" gives l1, l2, l3, an empty string for the blank line
    // and an empty tail, five in all.
    const QStringList lines = readLog().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5) << readLog().toStdString(); // three lines, the blank line, after the last CR LF
    const char *procs[] = {"basTest.ProcC", "basTest.ProcB", "frmTest.cmdGo_Click"};
    for (int i = 0; i < 3; ++i) {
        const QStringList f = lines[i].split(QStringLiteral(" | "));
        // A line holding eight fields, each ended by " | ", splits into nine pieces, the last of
        // them empty.
        ASSERT_EQ(f.size(), 9) << lines[i].toStdString(); // eight fields, each followed by " | "
        EXPECT_EQ(f[0], programVersion());
        // The caption appears only in the outermost trap's line; the inner traps pass an empty
        // one.
        EXPECT_EQ(f[2], i == 2 ? QStringLiteral("Error Adding CD") : QString());
        EXPECT_EQ(f[3], QStringLiteral("5"));
        // Field 4 is "0" in every line of this chain, and field 8 is always the empty tail.
        EXPECT_EQ(f[4], QStringLiteral("0"));
        EXPECT_EQ(f[5], QStringLiteral("Invalid procedure call or argument"));
        EXPECT_EQ(f[6], QStringLiteral("Zozivo"));
        EXPECT_EQ(f[7], QLatin1String(procs[i]));
        EXPECT_EQ(f[8], QString());
    }
    EXPECT_EQ(lines[3], QString());

    ASSERT_EQ(box.asked.size(), 1u);
    const MsgBoxRequest &r = box.asked[0];
    EXPECT_EQ(r.kind, MsgBoxRequest::Custom);
    ASSERT_EQ(r.buttons.size(), 2);
    EXPECT_EQ(r.buttons[0].caption, QStringLiteral("Send Error Log"));
    EXPECT_EQ(r.buttons[0].code, ResultYes);
    EXPECT_TRUE(r.buttons[0].isDefault);
    EXPECT_EQ(r.buttons[1].caption, QStringLiteral("Do Not Send Log"));
    EXPECT_TRUE(r.buttons[1].isCancel);
    ASSERT_EQ(r.lines.size(), 5);
    EXPECT_EQ(r.lines[0].text, QStringLiteral("An Error Has Occured!!"));
    EXPECT_EQ(r.lines[2].text, QStringLiteral("Error Adding CD"));
    // 255 in the OLE colour order (0x00BBGGRR, as colorToOle builds it) is pure red.
    EXPECT_EQ(r.lines[2].color, 255u);
    EXPECT_EQ(r.lines[4].text, QStringLiteral("Do you want to inform the Zozivo Support about this problem"));
    // "Do Not Send Log": nothing sent; the Help item shows after each logged line.
    EXPECT_FALSE(host.calls.contains(QStringLiteral("sendErrorCommand")));
    // One Help menu item shown per logged line, three here, even though the user chose not to
    // send.
    EXPECT_EQ(host.calls.count(QStringLiteral("showSendErrorItem")), 3);
    EXPECT_TRUE(QFile::exists(errorLogPath()));
}

// A cancelled export climbs through LogAndPassOn traps with nothing written, and is logged only
// where a trap keeps it.
TEST(ErrorHandler, CancelledExportTravelsUpUnloggedUntilKept)
{
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    try {
        basError::trap("basExport.WriteCd", LogAndPassOn, {}, [] {
            throw ZError(err::ExportCancelled, QStringLiteral("Cancelled"));
        });
        FAIL() << "not passed on";
    } catch (const ZError &e) {
        EXPECT_EQ(e.number(), err::ExportCancelled);
        EXPECT_EQ(e.description(), QStringLiteral("Cancelled"));
    }
    // The passing-on trap rethrew the error unchanged, and nothing has been logged yet.
    EXPECT_FALSE(QFile::exists(errorLogPath()));

    // The event handler that finally keeps it (action 0) logs it.
    basError::trap("frmExport.btnOK_Click", LogOnly, {}, [] {
        basError::trap("basExport.WriteCd", LogAndPassOn, {}, [] {
            throw ZError(err::ExportCancelled, QStringLiteral("Cancelled"));
        });
    });
    const QStringList lines = readLog().split(QStringLiteral("\r\n"));
    // One line, its blank line, then the empty tail after the last CR LF.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" | -1500 | ")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("frmExport.btnOK_Click | ")));
    EXPECT_TRUE(box.asked.empty()); // action 0 shows nothing
}

// A catalogue held by another window is refused; wherever a trap stops that refusal, the user sees
// its description, and nothing is logged, nothing ends and no Send item appears.
TEST(ErrorHandler, ACatalogueAnotherWindowHoldsIsToldWhereItStopsAndNeverLoggedAsAFault)
{
    // A change refused because another window holds the catalogue, passed
    // up through the procedures on the way (a store writer's rule, then
    // traps that pass it on) to where it stops.
    const auto refused = [] {
        basError::trap("classCat.SetCatName", LogAndPassOn, {}, [] {
            basError::writeTrap("basClasses.SaveName", [] {
                throw ZError(err::CatalogBusy, QStringLiteral("Discs.cd is being read elsewhere"),
                             QStringLiteral("CatalogFile.write"), 3, {QStringLiteral("/data/Discs.cd")});
            });
        });
    };
    // Captures proc and action by value, because the returned closure is stored in the cases table
    // and runs after stopsAt has returned.
    const auto stopsAt = [&](const char *proc, int32_t action) {
        return [=] { basError::trap(proc, action, QStringLiteral("Error"), refused); };
    };
    const struct
    {
        const char *name;
        std::function<void()> stop;
        bool told;
    } cases[] = {
        {"an event handler's own trap, which would log only", stopsAt("frmBrowse2.TreeView1_AfterLabelEdit", LogOnly),
         true},
        {"a trap that would prompt", stopsAt("frmTest.cmdGo_Click", LogAndPrompt), true},
        {"a trap that would end the program",
         [&] {
             // The body throws before it returns 1, so trapOr handles the refusal and falls back
             // to its default of 0.
             basError::trapOr<int>("frmTest.cmdEnd_Click", LogPromptAndEnd, QStringLiteral("Error"), 0, [&] {
                 refused();
                 return 1;
             });
         },
         true},
        // A caller that logs and then says itself what failed.
        {"a caller's own catch that only logs",
         [&] {
             try {
                 refused();
             } catch (...) {
                 // A catch that hands the current error to HandleError with LogOnly is expected to
                 // show no box at all.
                 basError::HandleError(QStringLiteral("frmExport.btnExport_Click"), LogOnly, QString());
             }
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fakes for each case, so box, log, exit and host counts all start empty.
        test::SandboxDir sandbox;
        test::ScriptedMsgBox box;
        FakeHost host;
        ExitRecorder exits;
        c.stop();
        ASSERT_EQ(box.asked.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Discs.cd is being read elsewhere"));
        }
        EXPECT_FALSE(QFile::exists(errorLogPath())) << readLog().toStdString();
        EXPECT_TRUE(exits.codes.empty());
        EXPECT_FALSE(host.calls.contains(QStringLiteral("showSendErrorItem")));
    }

    // The window's words where the shell gives them; the case and the file
    // travel with the error.
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    // The wording hook builds the prompt from the error itself: path 0 and reason 3 from the throw
    // above give "/data/Discs.cd (case 3)".
    setErrorWording([](const ZError &e) {
        return QStringLiteral("%1 (case %2)").arg(e.paths().value(0)).arg(e.reason());
    });
    basError::trap("frmBrowse2.TreeView1_AfterLabelEdit", LogOnly, {}, refused);
    // Reset to null so no other test gets this wording.
    setErrorWording(nullptr);
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("/data/Discs.cd (case 3)"));
}

// A full disk is no fault of the program: the writer passes it on untold,
// and the trap that stops it shows it plainly in its own words, whatever
// its rule; nothing is logged and the program goes on.
TEST(ErrorHandler, DiskFullFromAWriterIsToldPlainlyAndTheProgramGoesOn)
{
    // The same outcome is expected whatever the stopping trap's action is, including the one that
    // would end the program.
    for (const int32_t action : {LogOnly, LogAndPrompt, LogPromptAndEnd}) {
        SCOPED_TRACE(action);
        test::SandboxDir sandbox;
        test::ScriptedMsgBox box;
        FakeHost host;
        ExitRecorder exits;
        bool passedOn = false;
        basError::trap("frmScan.cmdStart_Click", action, QStringLiteral("Error Adding CD"), [&] {
            try {
                // writeTrap turns ENOSPC into an err::DiskFull error; the catch records that, then
                // rethrows so the outer trap still handles it.
                basError::writeTrap("basClasses.recFileAppend", [] { throwErrno(ENOSPC, QStringLiteral("write")); });
            } catch (const ZError &e) {
                passedOn = e.number() == err::DiskFull;
                throw;
            }
        });
        EXPECT_TRUE(passedOn);
        EXPECT_TRUE(exits.codes.empty());
        EXPECT_FALSE(QFile::exists(errorLogPath())) << readLog().toStdString();
        ASSERT_EQ(box.asked.size(), 1u);
        EXPECT_EQ(box.asked[0].kind, MsgBoxRequest::General);
        // The box text holds the system's own message for ENOSPC rather than a logged-fault
        // prompt.
        EXPECT_TRUE(box.asked[0].prompt.contains(QStringLiteral("No space left on device")))
            << box.asked[0].prompt.toStdString();
        EXPECT_TRUE(host.calls.isEmpty()) << host.calls.join(',').toStdString();
    }
}

// HandleWriteError: numbers 53, 70, 76 and 75 end the program after logging, and 75 gets its own
// caption; 5 is logged with no caption and rethrown to the writer's caller.
TEST(ErrorHandler, WriteErrorNumberTable)
{
    const struct { int16_t number; const char *caption; bool fatal; } cases[] = {
        {53, "desc", true},
        {70, "desc", true},
        {76, "desc", true},
        {75, "Read Only Data Catalog or Path/File access error", true},
        {5, "", false}, // passed on to the writer's caller
    };
    for (const auto &c : cases) {
        test::SandboxDir sandbox;
        test::ScriptedMsgBox box;
        ExitRecorder exits;
        bool passedOn = false;
        try {
            basError::HandleWriteError(QStringLiteral("basClasses.AddString"), c.number, QStringLiteral("desc"));
        } catch (const ZError &e) {
            passedOn = true;
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.source(), QStringLiteral("basClasses.AddString"));
            EXPECT_EQ(e.description(), QStringLiteral("desc"));
        }
        // A passed-on error is thrown back, so no exit is recorded; a fatal one is not thrown and
        // exits once.
        EXPECT_EQ(passedOn, !c.fatal) << c.number;
        EXPECT_EQ(exits.codes.size(), c.fatal ? 1u : 0u) << c.number;
        const QStringList f = readLog().split(QStringLiteral(" | "));
        ASSERT_GE(f.size(), 9) << c.number;
        EXPECT_EQ(f[2], QLatin1String(c.caption)) << c.number;
        // Only a fatal entry ends with the blank line; a passed-on one leaves that to the trap
        // that finally keeps it.
        EXPECT_EQ(readLog().endsWith(QStringLiteral("\r\n\r\n")), c.fatal) << c.number;
    }
}

// std::bad_alloc skips logging even under LogAndPassOn: one box with the fixed text, then one
// exit.
TEST(ErrorHandler, OutOfMemoryEndsWithAMessageAndIsNotLogged)
{
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    ExitRecorder exits;
    basError::trap("basTest.Big", LogAndPassOn, {}, [] { throw std::bad_alloc(); });
    EXPECT_EQ(exits.codes.size(), 1u);
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("System is running is out of memory!! Quitting!!"));
    EXPECT_FALSE(QFile::exists(errorLogPath()));
}

TEST(ErrorHandler, LogOnlyAndOtherActions)
{
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    FakeHost host;
    ExitRecorder exits;
    // Action 0 logs only, and trapOr returns its fallback of -1 in place of the body's value.
    const int32_t r = basError::trapOr("frmX.Form_Load", 0, {}, int32_t(-1), []() -> int32_t {
        throw ZError(53, QStringLiteral("File not found"));
    });
    EXPECT_EQ(r, -1);
    // Action 9 is expected to act like 0: a log entry, no box and no exit.
    basError::trap("frmX.Form_Unload", 9, {}, [] { throw ZError(53, QStringLiteral("File not found")); });
    EXPECT_TRUE(box.asked.empty());
    EXPECT_TRUE(exits.codes.empty());
    // Each kept entry ends with a blank line, so two traps give two "\r\n\r\n".
    EXPECT_EQ(readLog().count(QStringLiteral("\r\n\r\n")), 2);
    EXPECT_EQ(host.calls, QStringList({QStringLiteral("showSendErrorItem"), QStringLiteral("showSendErrorItem")}));

    // Action 2: the prompt, the main window's ForceQuit, the end.
    box.answer(ResultCancel);
    // Action 2 asks its box, then calls the window's forceQuit, then exits.
    basError::trap("basCommon.main", LogPromptAndEnd, QStringLiteral("An Error Has Occured !! Quitting !!"),
                   [] { throw ZError(5, QStringLiteral("x")); });
    EXPECT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(host.calls.last(), QStringLiteral("forceQuit"));
    EXPECT_EQ(exits.codes.size(), 1u);
}

// A fatal error with the main window there: once its box is answered, the
// program is ended as File > Exit ends it, through the window, never at
// once and without its settings; the handler returns to let the command
// that met it unwind.
TEST(ErrorHandler, AFatalErrorEndsTheProgramThroughItsWindowOnceTheBoxIsAnswered)
{
    // With a host whose endInOrder returns true, the fatal write error is expected to end through
    // that call alone: no forceQuit and no exit recorded, and HandleWriteError returns.
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    struct WindowHost : FakeHost
    {
        bool endInOrder() override
        {
            calls << QStringLiteral("endInOrder");
            return true;
        }
    } host;
    ExitRecorder exits;
    box.answer(ResultCancel);
    basError::HandleWriteError(ZError(75, QStringLiteral("e.cd could not be written: Bad file descriptor")),
                               QStringLiteral("classCd.recordWrite"));
    EXPECT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(host.calls.filter(QStringLiteral("endInOrder")).size(), 1);
    EXPECT_FALSE(host.calls.contains(QStringLiteral("forceQuit")));
    EXPECT_TRUE(exits.codes.empty());
    EXPECT_TRUE(readLog().contains(QStringLiteral("classCd.recordWrite")));
}

// The send command is issued only while the host reports the main window loaded; a Yes answer
// otherwise does nothing.
TEST(ErrorHandler, SendingTheLogNeedsTheMainWindow)
{
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    FakeHost host;
    host.loaded = false;
    box.answer(ResultYes);
    basError::LogPrompt(QStringLiteral("caption"));
    EXPECT_TRUE(host.calls.isEmpty());
    host.loaded = true;
    // Each prompt takes one queued answer, so the second call needs its own.
    box.answer(ResultYes);
    basError::LogPrompt(QStringLiteral("caption"));
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("sendErrorCommand")});
}

// The input box starts from the stored UserEmail; No sends nothing, and Yes sends the typed
// address and stores it.
TEST(ErrorHandler, PromptToSubmitErrorReport)
{
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    FakeHost host;
    settings().save(QStringLiteral("Defaults"), QStringLiteral("UserEmail"), QStringLiteral("old@x.org"));

    box.answerInput(ResultNo, QStringLiteral("new@x.org"));
    basError::PromptToSubmitErrorReport();
    EXPECT_TRUE(host.calls.isEmpty());
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].kind, MsgBoxRequest::WithInput);
    EXPECT_EQ(box.asked[0].inputText, QStringLiteral("old@x.org"));
    EXPECT_EQ(box.asked[0].style, YesNoCancel);
    EXPECT_EQ(box.asked[0].width, 5000);
    EXPECT_EQ(box.asked[0].height, 4000);
    EXPECT_TRUE(box.asked[0].prompt.endsWith(QStringLiteral("\r\n\r\nplease enter your eMail (optional)")));

    box.answerInput(ResultYes, QStringLiteral("new@x.org"));
    basError::PromptToSubmitErrorReport();
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("send:new@x.org")});
    EXPECT_EQ(settings().get(QStringLiteral("Defaults"), QStringLiteral("UserEmail")), QStringLiteral("new@x.org"));

    // An empty address keeps the stored one and still sends.
    box.answerInput(ResultYes, QString());
    basError::PromptToSubmitErrorReport();
    EXPECT_EQ(host.calls.last(), QStringLiteral("send:"));
    EXPECT_EQ(settings().get(QStringLiteral("Defaults"), QStringLiteral("UserEmail")), QStringLiteral("new@x.org"));
}

namespace {
// Set before the fork so the child sees it; at_quick_exit needs a plain function, so the path
// travels through this global.
const char *g_endMarker = nullptr;
void markTheEnd()
{
    if (FILE *f = std::fopen(g_endMarker, "w"))
        std::fclose(f);
}
} // namespace

// The end after a fatal error runs no static destructor and no event loop,
// but does run the handlers registered for a quick end (the one that takes
// this process's lock files away among them).
TEST(ErrorHandler, TheEndAfterAFatalErrorRunsTheQuickExitHandlers)
{
    test::SandboxDir sandbox;
    const QByteArray marker = QFile::encodeName(sandbox.file(QStringLiteral("ended")));
    g_endMarker = marker.constData();
    // Flushes stdio buffers before forking so the child's exit cannot write the parent's pending
    // output a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Registered only in the child, so the marker file can only come from the child's end.
        std::at_quick_exit(markTheEnd);
        // Expected to end the child with status 3 through quick_exit, which runs markTheEnd; the
        // 99 fallback would show the call returned.
        endProgram(3);
        ::_exit(99); // not reached
    }
    int status = 0;
    // Waits for the child; the exit status and the marker file together show how the child ended.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_TRUE(QFile::exists(sandbox.file(QStringLiteral("ended"))));
}
