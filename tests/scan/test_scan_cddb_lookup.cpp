// The scan dialog names an audio CD from the CDDB server of the settings:
// the question before the first lookup, the names taken from a match, and
// the status line when the server gives nothing (never a message box). The
// window stays usable while the server is slow, and a late answer touches
// only the disc still shown and only what the user left alone.

#include "CddbTestServer.h"
#include "test_cd_fakes.h"
#include "support/TestSupport.h"

#include "platform/gui/HttpClient.h"
#include "platform/Settings.h"
#include "scan/ScanDialogLogic.h"
#include "scan/cd/uFreeDb.h"
#include "scan/frmScan.h"
#include "services/FolderBrowser.h"
#include "shellbase/ProgramSettings.h"
#include "store/StoreHost.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace zz::scan;
using zz::test::CddbTestServer;
using zz::test::ServerReply;

namespace
{

// The three-track disc whose table of contents is "150 18477 32100 48765"
// (disc id 1c028803).
const QByteArray kQuery = "/~cddb/cddb.cgi/?cmd=cddb+query+1c028803+3+150+18477+32100+650";

// A full read reply: the 210 status line, an xmcd entry in CRLF lines, and the lone dot that ends
// it. It carries no frame offsets, so track times must come from the drive's table of contents.
const QByteArray kEntry = "210 rock 1c028803 CD database entry follows (until terminating `.')\r\n"
                          "# xmcd\r\n"
                          "DISCID=1c028803\r\n"
                          "DTITLE=Some Artist / Some Album\r\n"
                          "DYEAR=1999\r\n"
                          "TTITLE0=Opening\r\n"
                          "TTITLE1=Middle\r\n"
                          "TTITLE2=Closing\r\n"
                          "PLAYORDER=\r\n"
                          ".\r\n";

using zz::test::runUntil;

// The world of one dialog test: a sandbox catalogue, scripted message boxes, a fake drive holding
// the three-track disc and a local CDDB server. saved copies ProgramSettings before the
// constructor changes it, and the destructor writes it back, so no test's settings reach another.
struct LookupFixture {
    zz::test::SandboxDir box;
    zz::test::ScriptedMsgBox msg;
    zz::test::FakeCdromDevice device;
    CddbTestServer server;
    zz::ProgramSettingsRecord saved = zz::ProgramSettings;

    LookupFixture()
    {
        zz::CatalogPath = box.file("Zozivo.cd");
        {
            // Built in its own scope, so this classData is gone before any dialog opens.
            classData create;
        }
        device.drives = { "/dev/sr0" };
        device.status["/dev/sr0"] = zz::cd::DriveStatus::DiscOk;
        // The three-track TOC, 150 18477 32100 48765, whose disc id is 1c028803.
        device.responses["/dev/sr0"] = zz::test::mmcResponse(1, 3,
            { { 0x10, 1, 0, 2, 0 }, { 0x10, 2, 4, 6, 27 }, { 0x10, 3, 7, 8, 0 },
                { 0x10, 0xAA, 10, 50, 15 } });
        // Lookup by URL only, against the test server, with an address for the hello and the
        // question before the first lookup still on.
        auto &s = zz::ProgramSettings;
        s.FreeDbEnabled = true;
        s.FreeDbUseUrl = true;
        s.FreeDbUseDatabase = false;
        s.FreeDbUrl = server.host();
        s.FreeDbEmail = QStringLiteral("ann@example.org");
        s.lNotifyConnectFreedb = true;
    }
    ~LookupFixture()
    {
        zz::ProgramSettings = saved;
        zz::CatalogPath.clear();
    }

    // Every query gets queryReply and every other request gets readReply. The handler holds its
    // own copies, so the replies outlive this call.
    void answer(const QByteArray &queryReply, const QByteArray &readReply = kEntry)
    {
        server.handler = [=](const QByteArray &path) {
            return ServerReply { ServerReply::Body,
                path.contains("cmd=cddb+query") ? queryReply : readReply };
        };
    }

    // A dialog on the audio CD, detected, and its server lookup over;
    // limits tune the client before it asks.
    std::unique_ptr<frmScan> open(const std::function<void(uFreeDb &)> &limits = {})
    {
        auto form = openLooking(limits);
        // runUntil turns the event loop until the lookup stops. EXPECT is used rather than ASSERT
        // because this helper returns a value.
        EXPECT_TRUE(runUntil([&] { return !form->uFreeDb1->LookupRunning(); }));
        return form;
    }
    // The same, back as soon as detection returns.
    std::unique_ptr<frmScan> openLooking(const std::function<void(uFreeDb &)> &limits = {})
    {
        auto form = std::make_unique<frmScan>();
        // Collects the options OK hands over, so tests can count them in handed.
        form->setHandOver([this](const ScanOptions &o) { handed.push_back(o); });
        form->prepare(false, 0, 0, "/dev/sr0");
        // 3 s unless a limits callback shortens it, as the never-answers case does with 200 ms.
        form->uFreeDb1->setRequestTimeoutMs(3000);
        if (limits)
            limits(*form->uFreeDb1);
        // The lookup may still be running when this returns. open() waits for it; callers of
        // openLooking wait on the server instead.
        form->detectNow();
        return form;
    }

    // The query waits until the test releases it; the read, and anything
    // else, is answered at once.
    void holdQuery(const QByteArray &queryReply)
    {
        // Held keeps the query open until releaseHeld(). The probe in
        // LateAnswerChangesNothingOnceTheUserMovedOn falls to the last branch and gets ok.
        server.handler = [=](const QByteArray &path) {
            if (path.contains("cmd=cddb+query"))
                return ServerReply { ServerReply::Held, queryReply };
            return ServerReply { ServerReply::Body, path.contains("cmd=cddb+read") ? kEntry : "ok" };
        };
    }

    // Each ScanOptions handed over on OK, in order.
    std::vector<ScanOptions> handed;

    QString question() const
    {
        // The exact prompt the dialog must show before the first lookup.
        return QStringLiteral("Look up this disc on %1? The disc's table of contents is sent.")
            .arg(server.host());
    }
};

QStringList trackNames()
{
    QStringList names;
    // AudioCdInfo is global and filled by the dialog, so it outlives any one dialog.
    for (const auto &t : zz::AudioCdInfo.Tracks)
        names << t.Name;
    return names;
}

} // namespace

TEST(ScanCddbLookup, MatchNamesTheDiscAndTheQuestionComesOnce)
{
    LookupFixture fx;
    auto form = std::make_unique<frmScan>();
    form->setHandOver([](const ScanOptions &) {});
    form->prepare(false, 0, 0, "/dev/sr0");
    // The status line names the server while the request runs; no waiting
    // page covers the fields meanwhile.
    bool lookingUpShown = false;
    // Runs while the dialog's request is open, so it samples the status line and the loading
    // picture in mid-lookup.
    fx.server.handler = [&](const QByteArray &path) {
        lookingUpShown = form->picLoading->isHidden()
            && form->lblStatus->text() == "Looking up this disc on " + fx.server.host() + "\u2026";
        return ServerReply { ServerReply::Body,
            path.contains("cmd=cddb+query") ? QByteArray("200 rock 1c028803 Some Artist / Some Album\r\n")
                                            : kEntry };
    };
    form->detectNow();
    ASSERT_TRUE(runUntil([&] { return !form->uFreeDb1->LookupRunning(); }));
    EXPECT_TRUE(lookingUpShown);
    // No answer was scripted here, yet the lookup went ahead and the Yes was kept.
    ASSERT_EQ(fx.msg.asked.size(), 1u);
    EXPECT_EQ(fx.msg.asked[0].prompt, fx.question());
    EXPECT_EQ(fx.msg.asked[0].style, zz::YesNo);
    ASSERT_EQ(fx.server.paths.size(), 2);
    EXPECT_TRUE(fx.server.paths[0].startsWith(kQuery + "&hello=ann+example.org+"));
    // The read names the category and id from the 200 line.
    EXPECT_TRUE(fx.server.paths[1].startsWith("/~cddb/cddb.cgi/?cmd=cddb+read+rock+1c028803&hello=ann+"));

    EXPECT_EQ(form->nMediaType, kAudioCdType);
    EXPECT_EQ(form->fldAudioAlbum->text(), "Some Album");
    // The album also becomes the data label.
    EXPECT_EQ(form->fldDataLabel->text(), "Some Album");
    EXPECT_EQ(form->fldAudioArtist->text(), "Some Artist");
    EXPECT_EQ(form->fldAudioCategory->text(), "rock");
    EXPECT_EQ(form->fldAudioYear->text(), "1999");
    // Taken from the TOC, not the entry: (48765 - 150) / 75 = 648.2 s, shown as 10:48.
    EXPECT_EQ(form->fldAudioTime->text(), "10:48");
    EXPECT_EQ(trackNames(), QStringList({ "Opening", "Middle", "Closing" }));
    // The last track runs to the lead-out: (48765 - 32100) / 75 = 222.2 s, shown as 3:42.
    EXPECT_EQ(zz::AudioCdInfo.Tracks[2].Time, "3:42");
    EXPECT_EQ(form->lblStatus->text(), "Audio CD named from " + fx.server.host() + ".");
    EXPECT_TRUE(form->btnOK->isEnabled());

    // The Yes is kept: the next dialog asks the server without a question.
    EXPECT_FALSE(zz::ProgramSettings.lNotifyConnectFreedb);
    // The Yes is written to the settings store as well, not only to the in-memory record.
    EXPECT_EQ(zz::settings().get("Switches", "lNotifyConnectFreedb"), "False");
    form.reset();
    fx.answer("200 rock 1c028803 Some Artist / Some Album\r\n");
    fx.server.paths.clear();
    // A new dialog after the first is gone: asked stays at 1, and two more requests reach the
    // server.
    auto again = fx.open();
    EXPECT_EQ(fx.msg.asked.size(), 1u);
    EXPECT_EQ(fx.server.paths.size(), 2);
    EXPECT_EQ(again->fldAudioAlbum->text(), "Some Album");
}

TEST(ScanCddbLookup, SeveralMatchesTakeTheFirst)
{
    LookupFixture fx;
    // A 211 list: the first line is chosen even though its id differs from the disc's.
    fx.answer("211 Found inexact matches, list follows (until terminating `.')\r\n"
              "misc 0a0b0c0d Other / Disc\r\n"
              "rock 1c028803 Some Artist / Some Album\r\n.\r\n");
    auto form = fx.open();
    ASSERT_EQ(fx.server.paths.size(), 2);
    EXPECT_TRUE(fx.server.paths[1].startsWith("/~cddb/cddb.cgi/?cmd=cddb+read+misc+0a0b0c0d&"));
    // The category comes from the chosen match, not from the entry's 210 line, which says rock.
    EXPECT_EQ(form->fldAudioCategory->text(), "misc");
    EXPECT_EQ(form->fldAudioAlbum->text(), "Some Album");
    EXPECT_EQ(form->lblStatus->text(),
        "Audio CD named from " + fx.server.host() + " (the first of several matches).");
}

TEST(ScanCddbLookup, ServerThatGivesNothingLeavesTheDefaultsAndSaysWhy)
{
    // One server behaviour per case. serve sets the handler, limits tunes the client, says is the
    // status after the host name, and requests is the count expected.
    struct Case {
        const char *what;
        std::function<void(LookupFixture &)> serve;
        std::function<void(uFreeDb &)> limits;
        QString says; // after the server's name
        int requests;
        // A server that never answers may not have read the request before
        // the client gives up on a loaded machine: it is sent once at most.
        bool atMost = false;
    };
    // Builds a serve step that answers query and read with fixed texts.
    const auto answer = [](QByteArray query, QByteArray read = kEntry) {
        return [=](LookupFixture &fx) { fx.answer(query, read); };
    };
    // Builds a serve step in which every request gets the same mode and no body.
    const auto serveMode = [](ServerReply::Mode mode) {
        return [=](LookupFixture &fx) {
            fx.server.handler = [=](const QByteArray &) { return ServerReply { mode, {} }; };
        };
    };
    const QString keeps = ": the disc keeps its default names.";
    // A failed query stops at one request; a read fails only after a good query, so those cases
    // make two.
    const Case cases[] = {
        { "no match", answer("202 No match for disc ID 1c028803.\r\n"), {},
            " does not know this disc" + keeps, 1 },
        { "entry gone",
            answer("200 rock 1c028803 T\r\n", "401 rock 1c028803 No such CD entry in database.\r\n"), {},
            " does not know this disc" + keeps, 2 },
        { "query refused", answer("409 No handshake.\r\n"), {},
            " answered with an error (409 No handshake.)" + keeps, 1 },
        { "read refused", answer("200 rock 1c028803 T\r\n", "402 Server error.\r\n"), {},
            " answered with an error (402 Server error.)" + keeps, 2 },
        { "not a CDDB reply", answer("<html><body>Internal Server Error</body></html>"), {},
            " sent a reply that could not be understood" + keeps, 1 },
        { "never answers", serveMode(ServerReply::Silent), [](uFreeDb &db) { db.setRequestTimeoutMs(200); },
            " did not answer in time" + keeps, 1, true },
        { "reply larger than the cap", serveMode(ServerReply::Endless),
            [](uFreeDb &db) { db.setReplySizeLimit(64 * 1024); },
            " sent a reply larger than the program accepts" + keeps, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LookupFixture fx;
        // Yes, so each case reaches the server.
        fx.msg.answer(zz::ResultYes);
        c.serve(fx);
        auto form = fx.open(c.limits);
        if (c.atMost)
            EXPECT_LE(fx.server.paths.size(), c.requests);
        else
            EXPECT_EQ(fx.server.paths.size(), c.requests);
        // Only the question came up: a failure is no message box.
        EXPECT_EQ(fx.msg.asked.size(), 1u);
        EXPECT_EQ(form->nMediaType, kAudioCdType);
        // The defaults: album Audio CD, no artist, tracks named Track 1 to 3.
        EXPECT_EQ(form->fldAudioAlbum->text(), "Audio CD");
        EXPECT_EQ(form->fldAudioArtist->text(), "");
        EXPECT_EQ(trackNames(), QStringList({ "Track 1", "Track 2", "Track 3" }));
        EXPECT_EQ(form->lblStatus->text(), fx.server.host() + c.says);
        // Both buttons stay usable after a failure.
        EXPECT_TRUE(form->btnOK->isEnabled());
        EXPECT_TRUE(form->btnCancel->isEnabled());
    }
}

TEST(ScanCddbLookup, UnreachableServerIsToldInTheStatusLine)
{
    QString closedHost;
    {
        CddbTestServer gone;
        // The server is destroyed when this scope ends, so its host names a place where no one
        // answers.
        closedHost = gone.host();
    }
    LookupFixture fx;
    zz::ProgramSettings.FreeDbUrl = closedHost;
    auto form = fx.open();
    EXPECT_EQ(fx.msg.asked.size(), 1u);
    EXPECT_EQ(form->fldAudioAlbum->text(), "Audio CD");
    // The status carries the network error text in parentheses.
    EXPECT_EQ(form->lblStatus->text(),
        closedHost
            + " could not be reached (A connection with the server could not be established): the disc keeps "
              "its "
              "default names.");
}

TEST(ScanCddbLookup, NoMeansNothingIsSentAndTheQuestionComesAgainLater)
{
    LookupFixture fx;
    fx.answer("200 rock 1c028803 Some Artist / Some Album\r\n");
    fx.msg.answer(zz::ResultNo);
    {
        auto form = fx.open();
        // No means no request at all, not even the query.
        EXPECT_TRUE(fx.server.paths.isEmpty());
        EXPECT_EQ(form->fldAudioAlbum->text(), "Audio CD");
        EXPECT_EQ(form->lblStatus->text(), "Audio CD not looked up on " + fx.server.host() + ".");
        // The same disc again in this dialog: no second question.
        form->detectNow();
        EXPECT_EQ(fx.msg.asked.size(), 1u);
        EXPECT_EQ(form->lblStatus->text(), "Audio CD not looked up on " + fx.server.host() + ".");
    }
    // A No is not remembered: the flag stays on, and the settings store has no value.
    EXPECT_TRUE(zz::ProgramSettings.lNotifyConnectFreedb);
    EXPECT_EQ(zz::settings().get("Switches", "lNotifyConnectFreedb"), "");

    // A later dialog asks again.
    fx.msg.answer(zz::ResultYes);
    auto form = fx.open();
    // The second dialog asked again and, with Yes, named the disc.
    ASSERT_EQ(fx.msg.asked.size(), 2u);
    EXPECT_EQ(fx.msg.asked[1].prompt, fx.question());
    EXPECT_EQ(form->fldAudioAlbum->text(), "Some Album");
}

TEST(ScanCddbLookup, WithoutServerOrAddressNothingIsAskedOrSent)
{
    const struct {
        const char *what;
        QString server; // "*" the test server
        QString email;
        QString says;
    } cases[] = {
        { "no server", "", "ann@example.org",
            "Audio CD not looked up: no CDDB server is set (View > Options, FreeDB)." },
        { "no address", "*", "",
            "Audio CD not looked up: the CDDB server needs an e-mail address (View > Options, FreeDB)." },
        { "not an address", "*", "ann.example.org",
            "Audio CD not looked up: the CDDB server needs an e-mail address (View > Options, FreeDB)." },
        { "a path in the server name", "example.org/~x?cmd=", "ann@example.org",
            "Audio CD not looked up: \"example.org/~x?cmd=\" is not a server name (View > Options, "
            "FreeDB)." },
    };
    // Each row is refused before the question: no server, no address, an address with no @, and a
    // server name holding a path. The status says which setting to change.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LookupFixture fx;
        fx.answer("200 rock 1c028803 Some Artist / Some Album\r\n");
        // * is replaced by the live test server's host.
        zz::ProgramSettings.FreeDbUrl = c.server == "*" ? fx.server.host() : c.server;
        zz::ProgramSettings.FreeDbEmail = c.email;
        auto form = fx.open();
        // Refused settings mean no question and no request.
        EXPECT_TRUE(fx.msg.asked.empty());
        EXPECT_TRUE(fx.server.paths.isEmpty());
        EXPECT_EQ(form->fldAudioAlbum->text(), "Audio CD");
        EXPECT_EQ(form->lblStatus->text(), c.says);
    }
}

TEST(ScanCddbLookup, LocalDatabaseIsAskedInsteadOfTheServer)
{
    LookupFixture fx;
    fx.answer("200 rock 1c028803 Some Artist / Some Album\r\n");
    const QString db = fx.box.file("cddb");
    QDir().mkpath(db + "/jazz");
    QFile entry(db + "/jazz/1c028803");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(
        "# xmcd\nDISCID=1c028803\nDTITLE=Local / Album\nTTITLE0=A\nTTITLE1=B\nTTITLE2=C\nPLAYORDER=\n");
    entry.close();
    // The local database is turned on while the server stays set and ready to answer. The local
    // entry is used instead, nothing is asked, and the status line stays empty.
    zz::ProgramSettings.FreeDbUseDatabase = true;
    zz::ProgramSettings.FreedbDatabasePath = db + "/";
    auto form = fx.open();
    EXPECT_TRUE(fx.msg.asked.empty());
    EXPECT_TRUE(fx.server.paths.isEmpty());
    EXPECT_EQ(form->fldAudioAlbum->text(), "Album");
    EXPECT_EQ(form->fldAudioCategory->text(), "jazz");
    EXPECT_EQ(form->lblStatus->text(), "");
}

TEST(ScanCddbLookup, ChoosingAnotherMediumClearsTheStatusLine)
{
    LookupFixture fx;
    fx.answer("202 No match for disc ID 1c028803.\r\n");
    auto form = fx.open();
    EXPECT_FALSE(form->lblStatus->text().isEmpty());
    form->uFolderBrowser1->setText(fx.box.path());
    // Pointing the dialog at a folder clears the disc's status.
    form->detectNow();
    EXPECT_EQ(form->lblStatus->text(), "");
    // Back on the disc: its lookup is not repeated, its status line comes back.
    form->uFolderBrowser1->setText("/dev/sr0");
    form->detectNow();
    // Still 1: the earlier 202 answer is kept for the disc, and its status comes back without a
    // new request.
    EXPECT_EQ(fx.server.paths.size(), 1);
    EXPECT_EQ(form->lblStatus->text(),
        fx.server.host() + " does not know this disc: the disc keeps its default names.");
}

TEST(ScanCddbLookup, LateAnswerForTheShownDiscFillsWhatTheUserLeft)
{
    // meanwhile runs while the query is held; album and artist are the field texts after the
    // answer lands.
    const struct {
        const char *what;
        std::function<void(frmScan &)> meanwhile;
        QString album, artist; // after the answer
    } cases[] = {
        { "nothing typed", [](frmScan &) {}, "Some Album", "Some Artist" },
        { "artist typed", [](frmScan &f) { f.fldAudioArtist->setText("Mine"); }, "Some Album", "Mine" },
        { "album typed", [](frmScan &f) { f.fldAudioAlbum->setText("My Mix"); }, "My Mix", "Some Artist" },
        // Detected again (the same disc, the same drive): the lookup goes on.
        { "detected again", [](frmScan &f) { f.detectNow(); }, "Some Album", "Some Artist" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LookupFixture fx;
        fx.holdQuery("200 rock 1c028803 Some Artist / Some Album\r\n");
        auto form = fx.openLooking();
        // Waits until the server holds the query, so the request is really in flight.
        ASSERT_TRUE(runUntil([&] { return fx.server.heldOpen() == 1; }));
        // Detection has returned while the server says nothing: the window
        // is the user's, with the defaults and the status of the lookup.
        EXPECT_TRUE(form->uFreeDb1->LookupRunning());
        EXPECT_EQ(form->lblStatus->text(), "Looking up this disc on " + fx.server.host() + "\u2026");
        EXPECT_TRUE(form->picLoading->isHidden());
        EXPECT_TRUE(form->btnOK->isEnabled());
        EXPECT_TRUE(form->btnCancel->isEnabled());
        EXPECT_TRUE(form->uFolderBrowser1->isEnabled());
        EXPECT_TRUE(form->fldAudioArtist->isEnabled());
        EXPECT_EQ(form->fldAudioAlbum->text(), "Audio CD");
        // User edits made mid-lookup; the late answer may fill only the fields still at their
        // defaults.
        c.meanwhile(*form);

        fx.server.releaseHeld();
        ASSERT_TRUE(runUntil([&] { return !form->uFreeDb1->LookupRunning(); }));
        // The query and the read: detecting again did not start a second query.
        EXPECT_EQ(fx.server.paths.size(), 2);
        EXPECT_EQ(form->fldAudioAlbum->text(), c.album);
        EXPECT_EQ(form->fldDataLabel->text(), c.album);
        EXPECT_EQ(form->fldAudioArtist->text(), c.artist);
        EXPECT_EQ(form->fldAudioCategory->text(), "rock");
        EXPECT_EQ(form->fldAudioYear->text(), "1999");
        EXPECT_EQ(form->lblStatus->text(), "Audio CD named from " + fx.server.host() + ".");

        // OK hands over what the fields show, with the server's track names.
        form->btnOK->click();
        ASSERT_EQ(fx.handed.size(), 1u);
        EXPECT_EQ(zz::AudioCdInfo.Album, c.album);
        EXPECT_EQ(zz::AudioCdInfo.Artist, c.artist);
        EXPECT_EQ(trackNames(), QStringList({ "Opening", "Middle", "Closing" }));
    }
}

TEST(ScanCddbLookup, LateAnswerChangesNothingOnceTheUserMovedOn)
{
    using Form = std::unique_ptr<frmScan>;
    // act moves the user away from the lookup; handedOver says whether it ends in OK.
    const struct {
        const char *what;
        std::function<void(LookupFixture &, Form &)> act;
        bool handedOver;
    } cases[] = {
        { "another folder chosen",
            [](LookupFixture &fx, Form &f) {
                f->uFolderBrowser1->setText(fx.box.path());
                f->detectNow();
            },
            false },
        { "Cancel", [](LookupFixture &, Form &f) { f->btnCancel->click(); }, false },
        { "OK", [](LookupFixture &, Form &f) { f->btnOK->click(); }, true },
        { "dialog closed and gone",
            [](LookupFixture &, Form &f) {
                f->btnCancel->click();
                // Destroys the dialog while the query is still held.
                f.reset();
            },
            false },
        { "dialog gone without closing", [](LookupFixture &, Form &f) { f.reset(); }, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LookupFixture fx;
        fx.holdQuery("200 rock 1c028803 Some Artist / Some Album\r\n");
        Form form = fx.openLooking();
        ASSERT_TRUE(runUntil([&] { return fx.server.heldOpen() == 1; }));
        c.act(fx, form);
        // form is null where the case destroyed the dialog.
        if (form) {
            // Every way out stops the lookup at once, before the server answers.
            EXPECT_FALSE(form->uFreeDb1->LookupRunning());
            EXPECT_NE(form->lblStatus->text(), "Looking up this disc on " + fx.server.host() + "\u2026");
        }
        // The request is aborted, not merely ignored.
        ASSERT_TRUE(runUntil([&] { return fx.server.heldOpen() == 0; }));
        // The field texts once the request is gone, to compare after the held reply could have
        // arrived.
        const QString album = form ? form->fldAudioAlbum->text() : QString();
        const QString label = form ? form->fldDataLabel->text() : QString();
        const QString status = form ? form->lblStatus->text() : QString();

        fx.server.releaseHeld();
        // Whatever the event loop still held for the dialog has run once this probe is answered.
        EXPECT_EQ(zz::httpGet(QUrl("http://" + fx.server.host() + "/probe")).body, "ok");
        EXPECT_EQ(fx.server.paths.size(), 2); // the query and the probe: no read followed
        // No read was made, so the global track names are still the defaults.
        EXPECT_EQ(trackNames(), QStringList({ "Track 1", "Track 2", "Track 3" }));
        if (form) {
            EXPECT_EQ(form->fldAudioAlbum->text(), album);
            EXPECT_EQ(form->fldDataLabel->text(), label);
            EXPECT_EQ(form->lblStatus->text(), status);
            // lCancelled is true unless OK was pressed, even when only the folder changed.
            EXPECT_EQ(form->lCancelled, !c.handedOver);
        }
        ASSERT_EQ(fx.handed.size(), c.handedOver ? 1u : 0u);
        if (c.handedOver) {
            // What was shown when OK was pressed: the defaults.
            EXPECT_EQ(zz::AudioCdInfo.Album, "Audio CD");
            EXPECT_EQ(zz::AudioCdInfo.Artist, "");
        }
    }
}

TEST(ScanCddbLookup, DiscChosenAgainAfterADroppedLookupIsLookedUpAgain)
{
    LookupFixture fx;
    fx.holdQuery("200 rock 1c028803 Some Artist / Some Album\r\n");
    auto form = fx.openLooking();
    ASSERT_TRUE(runUntil([&] { return fx.server.heldOpen() == 1; }));
    form->uFolderBrowser1->setText(fx.box.path());
    form->detectNow();
    // Choosing the folder aborted the held query.
    ASSERT_TRUE(runUntil([&] { return fx.server.heldOpen() == 0; }));
    EXPECT_EQ(form->lblStatus->text(), "");

    // The dropped answer was not kept as the disc's: back on it, the
    // server is asked again (no second question) and this answer counts.
    fx.answer("200 rock 1c028803 Some Artist / Some Album\r\n");
    form->uFolderBrowser1->setText("/dev/sr0");
    form->detectNow();
    ASSERT_TRUE(runUntil([&] { return !form->uFreeDb1->LookupRunning(); }));
    EXPECT_EQ(fx.msg.asked.size(), 1u);
    // The held query, a new query and the read make three requests; the first answer was never
    // kept.
    EXPECT_EQ(fx.server.paths.size(), 3);
    EXPECT_EQ(form->fldAudioAlbum->text(), "Some Album");
    EXPECT_EQ(form->lblStatus->text(), "Audio CD named from " + fx.server.host() + ".");
}

// The audio page named from the server, for a person to look at.
TEST(GalleryScanDialog, AudioCdNamedFromTheServer)
{
    const QString dir = qEnvironmentVariable("ZZ_GALLERY_DIR");
    // Pictures are taken only when ZZ_GALLERY_DIR names a folder.
    if (dir.isEmpty())
        GTEST_SKIP() << "ZZ_GALLERY_DIR not set";
    {
        // This fixture lives in its own scope, so its settings are restored and its server is gone
        // before the second fixture copies the settings.
        LookupFixture fx;
        fx.answer("200 rock 1c028803 Some Artist / Some Album\r\n");
        auto form = fx.open();
        form->show();
        form->grab().save(dir + "/scan-dialog-audio-named.png");
    }
    LookupFixture fx;
    fx.server.handler = [](const QByteArray &) { return ServerReply { ServerReply::Silent, {} }; };
    // A silent server and a 100 ms timeout give the no-answer status for the second picture.
    auto form = fx.open([](uFreeDb &db) { db.setRequestTimeoutMs(100); });
    form->show();
    form->grab().save(dir + "/scan-dialog-audio-no-answer.png");
}
