/*
 * Tests the support client in basInternet: parsing server replies, versions and tickets, then the
 * error-report upload and the version check against a local HTTP server. SupportFixture points the
 * Support/Host setting at that server and replaces the version, debug-mode, log-path and timeout
 * hooks; TearDown puts back default Hooks. ScriptedMsgBox records every prompt, so the tests check
 * what the user would be told. Upload tests write the error log first, set server.respond, then
 * call SendErorReport.
 */
#include "shell/basInternet.h"

#include "platform/Settings.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QUrlQuery>

#include <gtest/gtest.h>

using namespace basInternet;
using zz::test::LocalHttpServer;
using zz::test::SandboxDir;
using zz::test::ScriptedMsgBox;

namespace {

// Builds a reply with all four fields the parser needs; replyText("3.2.0") gives ExtraInfo
// "Version 3.2.0 is out", the prompt VersionCheckOutcomes expects.
QByteArray replyText(const char *version, const char *ticket = "T-100")
{
    return QByteArray("<Zozivo><CurrentVersion>") + version + "</CurrentVersion><ReleaseDate>2026-01-01</ReleaseDate>"
        "<ExtraInfo>Version " + version + " is out</ExtraInfo><Ticket>" + ticket + "</Ticket></Zozivo>";
}

struct SupportFixture : ::testing::Test
{
    SandboxDir box;
    ScriptedMsgBox msg;
    LocalHttpServer server;
    // Declared after box, so box is already constructed when this initializer runs.
    QString logPath = box.file("Zozivo.err");

    void SetUp() override
    {
        zz::settings().save("Support", "Host", server.hostAndPort());
        hooks().programVersion = [] { return QStringLiteral("3.1.4"); };
        hooks().debugMode = [] { return false; };
        // The lambda captures this; TearDown drops it before the fixture is destroyed.
        hooks().errorLogPath = [this] { return logPath; };
        hooks().timeoutMs = 2000;
    }
    void TearDown() override { hooks() = Hooks{}; }

    void writeLog(const QByteArray &text)
    {
        QFile f(logPath);
        // A failed ASSERT here returns only from writeLog; the test goes on with no log written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

} // namespace

TEST(ServerReplyParse, AcceptsAndRejects)
{
    // Rows three to seven fail for, in turn, a missing closing root, a "<" inside a value, a
    // missing Ticket, a field outside the root, and a lower-case root name.
    const struct {
        const char *text;
        bool ok;
    } cases[] = {
        {"<Zozivo><CurrentVersion>3.2.0</CurrentVersion><ReleaseDate>d</ReleaseDate><ExtraInfo>x</ExtraInfo><Ticket>7</Ticket></Zozivo>", true},
        // any order inside the root, text outside ignored
        {"junk<Zozivo><Ticket>7</Ticket><CurrentVersion>1.0.0</CurrentVersion><ExtraInfo></ExtraInfo><ReleaseDate>d</ReleaseDate></Zozivo>junk", true},
        {"<Zozivo><CurrentVersion>3.2.0</CurrentVersion><ReleaseDate>d</ReleaseDate><ExtraInfo>x</ExtraInfo><Ticket>7</Ticket>", false},
        {"<Zozivo><CurrentVersion>3.2.0</CurrentVersion><ReleaseDate>d</ReleaseDate><ExtraInfo>x</ExtraInfo><Ticket>a<b</Ticket></Zozivo>", false},
        {"<Zozivo><CurrentVersion>3.2.0</CurrentVersion><ReleaseDate>d</ReleaseDate><ExtraInfo>x</ExtraInfo></Zozivo>", false},
        {"<CurrentVersion>3.2.0</CurrentVersion><Zozivo><ReleaseDate>d</ReleaseDate><ExtraInfo>x</ExtraInfo><Ticket>7</Ticket></Zozivo>", false},
        {"<zozivo><CurrentVersion>3.2.0</CurrentVersion><ReleaseDate>d</ReleaseDate><ExtraInfo>x</ExtraInfo><Ticket>7</Ticket></zozivo>", false},
    };
    for (const auto &c : cases) {
        ServerReply r;
        // A rejected reply must leave the output as it was, which this marker shows.
        r.ticket = "unchanged";
        EXPECT_EQ(ProcessReplyBack(QString::fromLatin1(c.text), r), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(r.ticket, "unchanged");
        }
    }
    ServerReply r;
    // The second row is parsed again to show fields are read by name whatever their order, and an
    // empty ExtraInfo gives an empty string.
    ASSERT_TRUE(ProcessReplyBack(QString::fromLatin1(cases[1].text), r));
    EXPECT_EQ(r.ticket, "7");
    EXPECT_EQ(r.currentVersion, "1.0.0");
    EXPECT_EQ(r.extraInfo, "");
}

TEST(ServerReplyParse, VersionComparison)
{
    // Only three numeric parts parse; newer means greater part by part, so 3.1.5 beats 3.1.4 while
    // 2.9.9 does not despite its larger second and third parts.
    const Version program{3, 1, 4};
    const struct {
        const char *text;
        bool valid;
        bool newer;
    } cases[] = {
        {"3.2.0", true, true}, {"3.1.4", true, false}, {"2.9.9", true, false}, {"4.0.0", true, true},
        {"3.1.5", true, true}, {"3.1", false, false}, {"3.x.1", false, false}, {"", false, false},
    };
    for (const auto &c : cases) {
        Version v;
        EXPECT_EQ(ParseVersion(c.text, v), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(IsNewer(v, program), c.newer) << c.text;
        }
    }
}

TEST(ServerReplyParse, TicketsThatMayBecomeKeys)
{
    EXPECT_TRUE(IsValidTicket("AB-12"));
    // Tickets are later stored as keys under the Error settings group, so empty, path-like,
    // spaced, "=" or backslash tickets are refused.
    for (const char *bad : {"", "a/b", "..", "x y", "a=b", "a\\b"})
        EXPECT_FALSE(IsValidTicket(bad)) << bad;
}

TEST_F(SupportFixture, UploadSendsEncodedFormAndStoresTicket)
{
    writeLog("3.1.4 | now | Cap | 5 | 0 | a&b=c | src | basX.Y | \r\n\r\n");
    server.respond = [](const auto &) { return replyText("3.2.0", "T-100"); };
    SendErorReport("ann@example.org");

    ASSERT_EQ(server.requests.size(), 1);
    const auto &req = server.requests[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/support/ZozivoSubmitError.asp");
    EXPECT_TRUE(req.headers.contains("application/x-www-form-urlencoded"));
    // An "&" or "=" in the log cannot forge a field.
    const QUrlQuery q(QString::fromLatin1(req.body));
    EXPECT_EQ(q.queryItems().size(), 3);
    // Spaces became "_" and each CR or LF a "|", so the closing "\r\n\r\n" ends as "||||".
    EXPECT_EQ(q.queryItemValue("fldError", QUrl::FullyDecoded), "3.1.4_|_now_|_Cap_|_5_|_0_|_a&b=c_|_src_|_basX.Y_|_||||");
    EXPECT_EQ(q.queryItemValue("fldVersion"), "3.1.4");
    EXPECT_EQ(q.queryItemValue("fldEmail", QUrl::FullyDecoded), "ann@example.org");

    ASSERT_EQ(msg.asked.size(), 1u);
    EXPECT_TRUE(msg.asked[0].prompt.contains("[T-100]"));
    EXPECT_TRUE(msg.asked[0].prompt.contains("newer version (3.2.0)"));
    // With debug mode off the upload deletes the log and keeps the ticket as a key under Error.
    EXPECT_FALSE(QFile::exists(logPath));
    EXPECT_TRUE(zz::settings().contains("Error", "T-100"));
}

TEST_F(SupportFixture, UploadWithoutEmailAndLongLog)
{
    QByteArray log;
    for (int i = 0; i < 300; ++i)
        log += QByteArray(99, 'x') + "\r\n"; // 30,000 characters
    writeLog(log);
    server.respond = [](const auto &) { return replyText("3.1.4"); };
    hooks().debugMode = [] { return true; };
    SendErorReport("");

    ASSERT_EQ(server.requests.size(), 1);
    const QUrlQuery q(QString::fromLatin1(server.requests[0].body));
    // An empty address leaves the fldEmail field out instead of sending it empty.
    EXPECT_FALSE(q.hasQueryItem("fldEmail"));
    const QString error = q.queryItemValue("fldError", QUrl::FullyDecoded);
    // 20,099 is a multiple of 101, each line's 99 characters plus "||", so the cut falls at a line
    // end.
    EXPECT_EQ(error.size(), 20099); // 197 lines of 99 + "||": the first to reach 20,001
    EXPECT_TRUE(QFile::exists(logPath)); // debug mode keeps the log
    ASSERT_EQ(msg.asked.size(), 1u);
    // The server's version equals the program's, so no upgrade line is added.
    EXPECT_FALSE(msg.asked[0].prompt.contains("newer version"));
}

TEST_F(SupportFixture, HostileTicketIsNotStored)
{
    writeLog("line\r\n");
    // The "../" ticket fails IsValidTicket: nothing is stored, the log stays, and the user sees
    // the processing error.
    server.respond = [](const auto &) { return replyText("3.1.4", "../../x"); };
    SendErorReport("");
    EXPECT_TRUE(zz::settings().keys("Error").isEmpty());
    EXPECT_TRUE(QFile::exists(logPath));
    ASSERT_EQ(msg.asked.size(), 1u);
    EXPECT_TRUE(msg.asked[0].prompt.startsWith("Error Processing Server Information!!"));
}

TEST_F(SupportFixture, VersionCheckOutcomes)
{
    server.respond = [](const auto &) { return replyText("3.2.0"); };
    EXPECT_TRUE(CheckNewVersion(true));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].method, "GET");
    EXPECT_EQ(server.requests[0].target, "/support/ZozivoCurrentVersion.asp?");
    ASSERT_EQ(msg.asked.size(), 1u); // the announcement shows even when silent
    EXPECT_EQ(msg.asked[0].prompt, "Version 3.2.0 is out");

    server.respond = [](const auto &) { return replyText("3.1.4"); };
    EXPECT_TRUE(CheckNewVersion(false));
    EXPECT_EQ(msg.asked.back().prompt, "Your are using the latest version of Zozivo!!");

    // A two-part version fails ParseVersion, so the check returns false.
    server.respond = [](const auto &) { return replyText("3.1"); };
    EXPECT_FALSE(CheckNewVersion(false));
    EXPECT_TRUE(msg.asked.back().prompt.startsWith("Error Processing Server Information!!"));
}

TEST_F(SupportFixture, SilentServerTimesOut)
{
    // The server accepts the connection but never answers; the short timeout keeps the test quick
    // and leads to two prompts, timeout first, then the processing error.
    server.silent = true;
    hooks().timeoutMs = 300;
    EXPECT_FALSE(CheckNewVersion(false)); // connected, but no answer
    ASSERT_EQ(msg.asked.size(), 2u);
    EXPECT_TRUE(msg.asked[0].prompt.startsWith("Failed To Get Response Back From Server!!"));
    EXPECT_TRUE(msg.asked[1].prompt.startsWith("Error Processing Server Information!!"));
}

TEST_F(SupportFixture, NoServerConfigured)
{
    // With an empty host neither call sends anything; each shows one prompt, the first being
    // kNoServerMessage.
    zz::settings().save("Support", "Host", "");
    EXPECT_FALSE(CheckNewVersion(false));
    SendErorReport("");
    ASSERT_EQ(msg.asked.size(), 2u);
    EXPECT_EQ(msg.asked[0].prompt, kNoServerMessage);
    EXPECT_TRUE(server.requests.isEmpty());
}
