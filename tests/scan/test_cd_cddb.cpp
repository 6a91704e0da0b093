// The CDDB client against a small HTTP server on 127.0.0.1.
#include "scan/cd/uFreeDb.h"

#include "CddbTestServer.h"
#include "platform/gui/HttpClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using zz::test::CddbTestServer;
using zz::test::ServerReply;

// Frame addresses of three track starts followed by the lead-out; at 75 frames a second the tracks
// begin at seconds 2, 246 and 428, and the disc ends at second 650.
const QString kToc = QStringLiteral("150 18477 32100 48765");
// Every request ends with this text. It holds the address with its "@" sent as a "+" separator,
// the program name with its blank turned into "_", the version, and protocol level 5, all as set
// in Fixture's constructor.
const QByteArray kHello = "&hello=joe+example.org+My_Player+2.1.4&proto=5";

// An entry in xmcd form, ended by a line holding only ".". TTITLE0 comes twice to exercise
// continued values, TTITLE1 carries UTF-8 bytes, and the two EXTD lines carry backslash escapes;
// the empty EXTT0 and PLAYORDER keys must be accepted without effect.
const QByteArray kEntry = "210 rock 1c028803 CD database entry follows (until terminating `.')\r\n"
                          "# xmcd\r\n"
                          "DISCID=1c028803\r\n"
                          "DTITLE=Some Artist / Some Album\r\n"
                          "DYEAR=1999\r\n"
                          "DGENRE=Indie Rock\r\n"
                          "TTITLE0=Part one\r\n"
                          "TTITLE0= continued\r\n"
                          "TTITLE1=Second \xc3\xa9t\xc3\xa9\r\n"
                          "TTITLE2=Third\r\n"
                          "EXTD=Recorded live.\\nSecond line\r\n"
                          "EXTD=, tab\\there, slash \\\\n kept\r\n"
                          "EXTT0=\r\n"
                          "PLAYORDER=\r\n"
                          ".\r\n";

// One local server and a client aimed at it with the details that produce kHello. Every
// ProtocolError lands in errors, so a check can look at both its number and whether any came at
// all.
struct Fixture
{
    zz::test::SandboxDir sandbox;
    CddbTestServer server;
    uFreeDb db;
    QList<std::pair<int32_t, QString>> errors;

    Fixture()
    {
        db.setCDDBServer(server.host());
        db.setAppName(QStringLiteral("My Player"));
        db.setAppVersion(QStringLiteral("2.1.4"));
        db.setEmailAddress(QStringLiteral("joe@example.org"));
        db.setRequestTimeoutMs(3000);
        QObject::connect(&db, &uFreeDb::ProtocolError, [this](int32_t n, const QString &d) { errors.append({n, d}); });
    }
    // Query replies by the handler; read requests get the entry.
    void answerQuery(const QByteArray &queryReply, const QByteArray &readReply = kEntry)
    {
        // The lambda copies both replies, since it runs long after answerQuery returns. Any path
        // that is not a query, reads and site lists alike, gets readReply.
        server.handler = [=](const QByteArray &path) {
            return ServerReply{ServerReply::Body, path.contains("cmd=cddb+query") ? queryReply : readReply};
        };
    }
};

} // namespace

TEST(CdCddb, ExactMatchSendsTheExactRequestsAndReadsTheEntry)
{
    Fixture f;
    f.answerQuery("200 rock 1c028803 Some Artist / Some Album\r\n");
    // A blocking lookup returns 2 for an exact match, 1 when the first of several matches was
    // read, and 0 when nothing was read.
    ASSERT_EQ(f.db.LookupMediaByToc(kToc), 2);
    ASSERT_EQ(f.server.paths.size(), 2);
    // The query holds the id, the track count, each start frame and the lead-out in whole seconds:
    // 48765 / 75 = 650.2, sent as 650.
    EXPECT_EQ(f.server.paths[0], "/~cddb/cddb.cgi/?cmd=cddb+query+1c028803+3+150+18477+32100+650" + kHello);
    // The category and id of the read come from the 200 status line.
    EXPECT_EQ(f.server.paths[1], "/~cddb/cddb.cgi/?cmd=cddb+read+rock+1c028803" + kHello);

    EXPECT_EQ(f.db.GetMediaID(), QStringLiteral("1c028803"));
    EXPECT_EQ(f.db.GetAlbumCategory(), QStringLiteral("rock"));
    // The genre comes from DGENRE, while the category is the word from the status line; without
    // DGENRE the genre falls back to the category, as TitleLinesAndGenre checks.
    EXPECT_EQ(f.db.GetAlbumGenre(), QStringLiteral("Indie Rock"));
    EXPECT_EQ(f.db.GetArtistName(), QStringLiteral("Some Artist"));
    EXPECT_EQ(f.db.GetAlbumName(), QStringLiteral("Some Album"));
    EXPECT_EQ(f.db.GetAlbumYear(), QStringLiteral("1999"));
    // The album length is the lead-out second minus the first start second: 650 - 2 = 648.
    EXPECT_EQ(f.db.GetAlbumLength(), 648);
    EXPECT_EQ(f.db.GetAlbumTracks(), 3);
    // Repeated TTITLE0 lines are joined as they stand, so the leading blank of " continued"
    // supplies the space.
    EXPECT_EQ(f.db.GetTrackName(1), QStringLiteral("Part one continued"));
    EXPECT_EQ(f.db.GetTrackName(2), QString::fromUtf8("Second \xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(f.db.GetTrackName(3), QStringLiteral("Third"));
    // Tracks count from 1; index 0 and any index past the count give an empty name and a time of
    // 0.
    EXPECT_EQ(f.db.GetTrackName(0), QString());
    EXPECT_EQ(f.db.GetTrackName(4), QString());
    // Each track time is the frame gap to the next start divided by 75 and cut down: (18477 - 150)
    // / 75 = 244.4 gives 244, and the last track runs to the lead-out, (48765 - 32100) / 75 =
    // 222.2 giving 222.
    EXPECT_EQ(f.db.GetTrackTime(1), 244);
    EXPECT_EQ(f.db.GetTrackTime(3), 222);
    EXPECT_EQ(f.db.GetTrackTime(0), 0);
    EXPECT_EQ(f.db.GetTrackTime(4), 0);
    // EXTD lines join without separator; escapes resolve once, left to right.
    EXPECT_EQ(f.db.GetAlbumNotes(), QStringLiteral("Recorded live.\r\nSecond line, tab\there, slash \\n kept"));
    EXPECT_TRUE(f.errors.isEmpty());
}

TEST(CdCddb, SeveralMatchesTakeTheFirst)
{
    Fixture f;
    f.answerQuery("211 Found inexact matches, list follows (until terminating `.')\r\n"
                  "misc 0a0b0c0d Other / Disc\r\n"
                  "rock 1c028803 Some Artist / Some Album\r\n.\r\n");
    // With a 211 list the client reads the first listed disc, here misc 0a0b0c0d, even though the
    // second line carries the id computed from the TOC, and returns 1.
    EXPECT_EQ(f.db.LookupMediaByToc(kToc), 1);
    ASSERT_EQ(f.server.paths.size(), 2);
    EXPECT_EQ(f.server.paths[1], "/~cddb/cddb.cgi/?cmd=cddb+read+misc+0a0b0c0d" + kHello);
    EXPECT_EQ(f.db.GetMediaID(), QStringLiteral("0a0b0c0d"));
    EXPECT_EQ(f.db.GetAlbumCategory(), QStringLiteral("misc"));
    // The server sends kEntry whatever was asked, so the album comes from it, while the id and
    // category keep the values from the chosen match line rather than DISCID.
    EXPECT_EQ(f.db.GetAlbumName(), QStringLiteral("Some Album"));
}

TEST(CdCddb, RepliesThatFindNothing)
{
    struct Case
    {
        const char *name;
        QByteArray query;
        QByteArray read;
        // The count is 1 when the query reply already ends the lookup, and 2 when a read was sent
        // and its reply ended it.
        int requests;
    };
    const std::vector<Case> cases = {
        {"202 no match", "202 No match for disc ID 1c028803.\r\n", kEntry, 1},
        {"401 no such entry", "200 rock 1c028803 T\r\n", "401 rock 1c028803 No such CD entry in database.\r\n", 2},
        {"read refused by the server", "200 rock 1c028803 T\r\n", "402 Server error.\r\n", 2},
        {"query code unknown", "403 Database entry is corrupt.\r\n", kEntry, 1},
        {"not a CDDB reply", "<html><body>Not Found</body></html>", kEntry, 1},
        {"empty body", "", kEntry, 1},
        {"211 without a match line", "211 Found inexact matches\r\n", kEntry, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.answerQuery(c.query, c.read);
        // Every case returns 0 and leaves the album name empty.
        EXPECT_EQ(f.db.LookupMediaByToc(kToc), 0);
        EXPECT_EQ(f.server.paths.size(), c.requests);
        EXPECT_EQ(f.db.GetAlbumName(), QString());
        // The status line of the last reply tells a caller what the server said.
        const QByteArray last = c.requests == 1 ? c.query : c.read;
        // LastReplyLine gives the last body up to its first CR LF; for the HTML page that is the
        // whole body.
        EXPECT_EQ(f.db.LastReplyLine(), QString::fromUtf8(last).split(QStringLiteral("\r\n")).value(0));
    }
}

TEST(CdCddb, HostileValuesInAReplyNeverReachTheNextRequest)
{
    // Each reply names a category or id holding "&", "/", ".." or an escaped "%2F" that would
    // change the read URL if copied into it. The client must stop after the query and raise
    // errBadReply exactly once.
    const QList<QByteArray> replies = {
        "200 rock&x 1c028803 T\r\n",
        "200 ../x 1c028803 T\r\n",
        "211 Found inexact matches\r\n../x 1c028803 T\r\n.\r\n",
        "211 Found inexact matches\r\nrock 1c02&cmd=x T\r\n.\r\n",
        "210 Found exact matches\r\nrock%2F.. 1c028803 T\r\n.\r\n",
    };
    for (const QByteArray &reply : replies) {
        SCOPED_TRACE(reply.toStdString());
        Fixture f;
        f.answerQuery(reply);
        EXPECT_EQ(f.db.LookupMediaByToc(kToc), 0);
        // Only the query request reached the server.
        EXPECT_EQ(f.server.paths.size(), 1);
        ASSERT_EQ(f.errors.size(), 1);
        EXPECT_EQ(f.errors[0].first, uFreeDb::errBadReply);
    }
}

TEST(CdCddb, ServersThatFailEndTheLookup)
{
    {
        SCOPED_TRACE("never answers");
        Fixture f;
        // A short limit keeps this case quick; Silent leaves the request unanswered, so only the
        // timeout can end it.
        f.db.setRequestTimeoutMs(200);
        f.server.handler = [](const QByteArray &) { return ServerReply{ServerReply::Silent, {}}; };
        EXPECT_EQ(f.db.LookupMediaByToc(kToc), 0);
        ASSERT_EQ(f.errors.size(), 1);
        EXPECT_EQ(f.errors[0].first, uFreeDb::errTimeout);
    }
    {
        SCOPED_TRACE("endless reply");
        Fixture f;
        // With a 64 KiB cap the Endless reply, which never finishes, must be cut off and reported
        // as errReplyTooLong.
        f.db.setReplySizeLimit(64 * 1024);
        f.server.handler = [](const QByteArray &) { return ServerReply{ServerReply::Endless, {}}; };
        EXPECT_EQ(f.db.LookupMediaByToc(kToc), 0);
        ASSERT_EQ(f.errors.size(), 1);
        EXPECT_EQ(f.errors[0].first, uFreeDb::errReplyTooLong);
    }
    {
        SCOPED_TRACE("nobody listening");
        // The inner scope builds a server only to learn a host and ends it before the lookup, so
        // nothing listens there and the connection fails.
        QString closedHost;
        {
            CddbTestServer gone;
            closedHost = gone.host();
        }
        Fixture f;
        f.db.setCDDBServer(closedHost);
        EXPECT_EQ(f.db.LookupMediaByToc(kToc), 0);
        ASSERT_EQ(f.errors.size(), 1);
        EXPECT_EQ(f.errors[0].first, uFreeDb::errCannotConnect);
    }
}

TEST(CdCddb, EmailAddressRules)
{
    Fixture f;
    // Each rejected form leaves the last good address in place: no "@", a blank or a dot right
    // after it, a domain without a dot, or empty.
    for (const char *bad : {"joe.example.org", "joe@ example.org", "joe@.example.org", "joe@example", ""}) {
        f.db.setEmailAddress(QString::fromLatin1(bad));
        EXPECT_EQ(f.db.EmailAddress(), QStringLiteral("joe@example.org")) << bad;
    }
    // Blanks around an address are trimmed before it is checked and kept.
    f.db.setEmailAddress(QStringLiteral("  ann@mail.example.net "));
    EXPECT_EQ(f.db.EmailAddress(), QStringLiteral("ann@mail.example.net"));

    // Without an address nothing is sent.
    uFreeDb fresh;
    // This client never got an address, so the lookup stops before any request with the single
    // error errMissingEmail.
    fresh.setCDDBServer(f.server.host());
    QList<int32_t> numbers;
    QObject::connect(&fresh, &uFreeDb::ProtocolError, [&](int32_t n, const QString &) { numbers << n; });
    EXPECT_EQ(fresh.LookupMediaByToc(kToc), 0);
    EXPECT_EQ(numbers, QList<int32_t>{uFreeDb::errMissingEmail});
    EXPECT_TRUE(f.server.paths.isEmpty());
}

TEST(CdCddb, AddressPartsThatCouldExtendTheRequestAreEncoded)
{
    Fixture f;
    // "&", "=" and "+" in the local part are percent-encoded, so they cannot start another
    // parameter or be confused with the "+" that stands for "@".
    f.db.setEmailAddress(QStringLiteral("a&cmd=x+y@example.org"));
    f.answerQuery("202 No match\r\n");
    f.db.LookupMediaByToc(kToc);
    ASSERT_EQ(f.server.paths.size(), 1);
    EXPECT_TRUE(f.server.paths[0].endsWith("&hello=a%26cmd%3Dx%2By+example.org+My_Player+2.1.4&proto=5"))
        << f.server.paths[0].toStdString();
}

TEST(CdCddb, TitleLinesAndGenre)
{
    struct Case
    {
        QByteArray title;
        QString artist;
        QString album;
    };
    // A title without " / " serves as both artist and album, and keys match in any case. With a
    // second " / " the album stops before it, giving "B" and not "B / C".
    const std::vector<Case> cases = {
        {"DTITLE=Artist / Album", QStringLiteral("Artist"), QStringLiteral("Album")},
        {"DTITLE=Album only", QStringLiteral("Album only"), QStringLiteral("Album only")},
        {"DTITLE=", QString(), QString()},
        {"dtitle=A / B / C", QStringLiteral("A"), QStringLiteral("B")},
        // A long title goes on over a second line.
        {"DTITLE=Long Art\r\nDTITLE=ist / Album", QStringLiteral("Long Artist"), QStringLiteral("Album")},
        // Key text inside a title is no key.
        {"DTITLE=The DYEAR=1 Band / X", QStringLiteral("The DYEAR=1 Band"), QStringLiteral("X")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        uFreeDb db;
        // Parsing runs here without a server. The query line sets category jazz, which also
        // becomes the genre, since no entry here holds DGENRE.
        db.ParseQueryReply(QStringLiteral("200 jazz 1c028803 x"));
        db.ParseMediaEntry(QString::fromUtf8("210 jazz 1c028803 entry\r\n" + c.title + "\r\nTTITLE0=a\r\nTTITLE1=b\r\n.\r\n"));
        EXPECT_EQ(db.GetArtistName(), c.artist);
        EXPECT_EQ(db.GetAlbumName(), c.album);
        // Without a DYEAR line the year stays empty.
        EXPECT_EQ(db.GetAlbumYear(), QString());
        EXPECT_EQ(db.GetAlbumGenre(), QStringLiteral("jazz"));
        EXPECT_EQ(db.GetTrackName(2), QStringLiteral("b"));
    }
}

TEST(CdCddb, TocWithoutBlankAsksNothing)
{
    Fixture f;
    f.answerQuery("200 rock 1c028803 T\r\n");
    // A TOC of one number holds no track, so no request is sent and the result is 0.
    EXPECT_EQ(f.db.LookupMediaByToc(QStringLiteral("150")), 0);
    EXPECT_TRUE(f.server.paths.isEmpty());
    EXPECT_EQ(f.db.GetAlbumTracks(), 0);
    EXPECT_EQ(f.db.GetTrackTime(1), 0);
}

TEST(CdCddb, ServerSitesKeepPlainHttpHosts)
{
    Fixture f;
    // Of the four site lines, only the two http lines with a plain host survive; the cddbp line
    // and the host holding "/.." are dropped, so 2 are counted.
    f.server.handler = [](const QByteArray &) {
        return ServerReply{ServerReply::Body,
                           "210 OK, site information follows (until terminating `.')\r\n"
                           "freedb.example.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Random freedb server\r\n"
                           "freedb.example.org cddbp 8880 - N000.00 W000.00 Random freedb server\r\n"
                           "evil/../x http 80 /~cddb/cddb.cgi N0 W0 Bad\r\n"
                           "mirror.example.net http 80 /~cddb/cddb.cgi N051.30 E000.07 London, UK\r\n"
                           ".\r\n"};
    };
    EXPECT_EQ(f.db.GetServerSites(), 2);
    ASSERT_EQ(f.server.paths.size(), 1);
    EXPECT_EQ(f.server.paths[0], "/~cddb/cddb.cgi/?cmd=sites+" + kHello);
    // GetServer with a number counted from 1 gives the whole kept site line.
    EXPECT_EQ(f.db.GetServer(1),
              QStringLiteral("freedb.example.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Random freedb server"));

    QStringList shown;
    // The chooser gets one line per site, with host, latitude, longitude and description joined by
    // tabs; the description keeps the blank that preceded it. Its answer counts from 1, so 2 picks
    // the second site.
    f.db.setServerChooser([&](const QStringList &lines) {
        shown = lines;
        return int16_t(2);
    });
    // GetServer(0) asks the chooser and returns only the host of the chosen site.
    EXPECT_EQ(f.db.GetServer(0), QStringLiteral("mirror.example.net"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1], QStringLiteral("mirror.example.net\tN051.30\tE000.07\t London, UK"));
}

TEST(CdCddb, LookupWithoutWaitingReportsOnceAndOnlyAfterItReturns)
{
    const QByteArray match = "200 rock 1c028803 Some Artist / Some Album\r\n";
    const struct
    {
        const char *what;
        QString toc;
        std::function<void(Fixture &)> setUp;
        int32_t result;
        QString album;
        QList<int32_t> errors;
        int requests;
        // A server that never answers may not have read the request before
        // the client gives up on a loaded machine: it is sent once at most.
        bool atMost = false;
    } cases[] = {
        {"match", kToc, [&](Fixture &f) { f.answerQuery(match); }, 2, "Some Album", {}, 2},
        {"no match", kToc, [](Fixture &f) { f.answerQuery("202 No match\r\n"); }, 0, "", {}, 1},
        {"never answers", kToc,
         [](Fixture &f) {
             f.db.setRequestTimeoutMs(200);
             f.server.handler = [](const QByteArray &) { return ServerReply{ServerReply::Silent, {}}; };
         },
         0, "", {uFreeDb::errTimeout}, 1, true},
        {"endless reply", kToc,
         [](Fixture &f) {
             f.db.setReplySizeLimit(64 * 1024);
             f.server.handler = [](const QByteArray &) { return ServerReply{ServerReply::Endless, {}}; };
         },
         0, "", {uFreeDb::errReplyTooLong}, 1},
        // Ends before any request: still reported from the event loop.
        {"table of contents without tracks", "150", [&](Fixture &f) { f.answerQuery(match); }, 0, "", {}, 0},
    };
    // Each case starts a background lookup and checks three things: no LookupFinished arrives
    // during the start call, exactly one arrives once the event loop has run, and the expected
    // requests and errors come with it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        c.setUp(f);
        QList<int32_t> reports;
        QObject::connect(&f.db, &uFreeDb::LookupFinished, [&](int32_t result) { reports << result; });
        f.db.StartLookupMediaByToc(c.toc);
        // The start call itself must not report, even when the lookup ends before any request.
        EXPECT_TRUE(reports.isEmpty());
        // runUntil must return true, meaning the lookup ended while the event loop ran.
        ASSERT_TRUE(zz::test::runUntil([&] { return !f.db.LookupRunning(); }));
        EXPECT_EQ(reports, QList<int32_t>{c.result});
        EXPECT_EQ(f.db.GetAlbumName(), c.album);
        QList<int32_t> numbers;
        for (const auto &e : f.errors)
            numbers << e.first;
        EXPECT_EQ(numbers, c.errors);
        if (c.atMost)
            EXPECT_LE(f.server.paths.size(), c.requests);
        else
            EXPECT_EQ(f.server.paths.size(), c.requests);
        // Nothing more comes later (the probe's wait runs the event loop). A
        // silent server never answers the probe either: a short limit ends
        // that wait, whose outcome does not matter.
        zz::HttpOptions probe;
        probe.timeoutMs = 300;
        zz::httpGet(QUrl("http://" + f.server.host() + "/probe"), probe);
        EXPECT_EQ(reports.size(), 1);
    }

    // Without an address nothing is sent, and the end is reported the same way.
    Fixture f;
    // A client without an address fails at once, yet still reports 0 through LookupFinished only
    // after the start call returns.
    uFreeDb fresh;
    fresh.setCDDBServer(f.server.host());
    QList<int32_t> numbers, reports;
    QObject::connect(&fresh, &uFreeDb::ProtocolError, [&](int32_t n, const QString &) { numbers << n; });
    QObject::connect(&fresh, &uFreeDb::LookupFinished, [&](int32_t result) { reports << result; });
    fresh.StartLookupMediaByToc(kToc);
    EXPECT_TRUE(reports.isEmpty());
    ASSERT_TRUE(zz::test::runUntil([&] { return !fresh.LookupRunning(); }));
    EXPECT_EQ(reports, QList<int32_t>{0});
    EXPECT_EQ(numbers, QList<int32_t>{uFreeDb::errMissingEmail});
    EXPECT_TRUE(f.server.paths.isEmpty());
}

// The waiting and the background lookup take the same steps: the same
// requests, the same results, the same last reply line.
TEST(CdCddb, BackgroundLookupAsksAndReadsAsTheWaitingLookupDoes)
{
    const struct
    {
        const char *what;
        QByteArray query;
        QByteArray read;
        int32_t result;
    } cases[] = {
        {"exact match", "200 rock 1c028803 Some Artist / Some Album\r\n", kEntry, 2},
        {"several matches",
         "211 Found inexact matches, list follows (until terminating `.')\r\n"
         "misc 0a0b0c0d Other / Disc\r\nrock 1c028803 Some Artist / Some Album\r\n.\r\n",
         kEntry, 1},
        {"no match", "202 No match\r\n", kEntry, 0},
        {"no entry to read", "200 rock 1c028803 Some Artist / Some Album\r\n", "401 No such CD entry\r\n", 0},
    };
    // Each case runs once through the blocking LookupMediaByToc and once through
    // StartLookupMediaByToc, each on its own fixture, and the two outcomes are compared one by
    // one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture waiting;
        waiting.answerQuery(c.query, c.read);
        EXPECT_EQ(waiting.db.LookupMediaByToc(kToc), c.result);

        Fixture background;
        background.answerQuery(c.query, c.read);
        QList<int32_t> reports;
        QObject::connect(&background.db, &uFreeDb::LookupFinished, [&](int32_t result) { reports << result; });
        background.db.StartLookupMediaByToc(kToc);
        ASSERT_TRUE(zz::test::runUntil([&] { return !background.db.LookupRunning(); }));
        EXPECT_EQ(reports, QList<int32_t>{c.result});
        // Equal path lists mean the same query and read URLs went out in the same order.
        EXPECT_EQ(background.server.paths, waiting.server.paths);
        EXPECT_EQ(background.db.LastReplyLine(), waiting.db.LastReplyLine());
        EXPECT_EQ(background.db.GetMediaID(), waiting.db.GetMediaID());
        EXPECT_EQ(background.db.GetAlbumCategory(), waiting.db.GetAlbumCategory());
        EXPECT_EQ(background.db.GetAlbumName(), waiting.db.GetAlbumName());
        EXPECT_EQ(background.db.GetTrackName(1), waiting.db.GetTrackName(1));
        EXPECT_TRUE(background.errors.isEmpty());
    }
}

TEST(CdCddb, DroppedLookupAbortsItsRequestAndReportsNothing)
{
    Fixture f;
    // Only the query for the kToc id is held open; the query for any other disc gets 202, and
    // reads get kEntry.
    f.server.handler = [](const QByteArray &path) {
        if (path.contains("cmd=cddb+query+1c028803"))
            return ServerReply{ServerReply::Held, "200 rock 1c028803 Some Artist / Some Album\r\n"};
        if (path.contains("cmd=cddb+query"))
            return ServerReply{ServerReply::Body, "202 No match\r\n"};
        return ServerReply{ServerReply::Body, kEntry};
    };
    QList<int32_t> reports;
    QObject::connect(&f.db, &uFreeDb::LookupFinished, [&](int32_t result) { reports << result; });

    // Cancelled.
    f.db.StartLookupMediaByToc(kToc);
    // Waiting until the server holds the query open makes the cancel hit a request that is still
    // in flight.
    ASSERT_TRUE(zz::test::runUntil([&] { return f.server.heldOpen() == 1; }));
    f.db.CancelLookup();
    // CancelLookup ends the lookup at once, before the event loop runs again.
    EXPECT_FALSE(f.db.LookupRunning());
    // The held connection closing shows that the client aborted its request.
    ASSERT_TRUE(zz::test::runUntil([&] { return f.server.heldOpen() == 0; }));

    // Replaced by a lookup of another disc: only that one reports.
    f.db.StartLookupMediaByToc(kToc);
    ASSERT_TRUE(zz::test::runUntil([&] { return f.server.heldOpen() == 1; }));
    // A later lead-out gives a different id, so this query is answered with 202 at once and the
    // lookup ends with 0.
    f.db.StartLookupMediaByToc(QStringLiteral("150 18477 32100 60000"));
    ASSERT_TRUE(zz::test::runUntil([&] { return !f.db.LookupRunning(); }));
    // Starting the new lookup closed the request of the lookup it replaced.
    EXPECT_EQ(f.server.heldOpen(), 0);
    EXPECT_EQ(reports, QList<int32_t>{0});
    EXPECT_TRUE(f.errors.isEmpty());
    // Releasing the held replies now must bring no late report. Three queries went out, two held
    // and one answered, and there is still a single report.
    f.server.releaseHeld();
    EXPECT_EQ(f.server.paths.size(), 3);
    EXPECT_EQ(reports.size(), 1);
}
