/*
 * Talks to the support server over HTTP for two jobs: uploading the error log and checking for a
 * newer version. sendReport reads the log into a form body and posts it through
 * ExecutePostToServer. It then parses the tagged reply for a ticket and the server's version,
 * tells the user, removes the log and records the ticket in the settings. checkVersion sends an
 * empty GET to the version path and compares the reply's version with the program's. Both run
 * inside basError traps and stop early when no host is set. The shell fills hooks() to supply the
 * version, debug mode, log path and the menu item to hide.
 */
#include "shell/basInternet.h"

#include "platform/Folders.h"
#include "platform/basError.h"
#include "shellbase/basResources.h"
#include "platform/gui/HttpClient.h"
#include "platform/MsgBox.h"
#include "platform/Settings.h"
#include "platform/TextCodec.h"
#include "platform/ZError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

namespace basInternet {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
constexpr int kMaxTagPosition = 32767; // positions were 16-bit numbers

QString section() { return QStringLiteral("Support"); }

// The shell's hook wins when set; otherwise the application's own version string is used, and that
// text is what the report's version field carries.
QString programVersionText()
{
    if (hooks().programVersion)
        return hooks().programVersion();
    return QCoreApplication::applicationVersion();
}

// Text that does not parse leaves the default 0.0.0, so a server version such as 1.0.0 then counts
// as newer.
Version programVersion()
{
    Version v;
    ParseVersion(programVersionText(), v);
    return v;
}

void notice(const QString &text, int16_t fontSize)
{
    basMsgBox::uMsgBox(text, zz::OkOnly, fontSize);
}

void errorProcessing()
{
    notice(QStringLiteral("Error Processing Server Information!!") + kCrLf + QStringLiteral("Please try again later!!"), 14);
}

// QUrl::toPercentEncoding works on the UTF-8 form and escapes every character outside the
// unreserved set, so an "&" or "=" inside the log cannot split the form fields.
QByteArray formEncode(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}
} // namespace

static void sendReport(const QString &email);
static bool checkVersion(bool silent);

const char *const kNoServerMessage = "No support server is configured.";

// One function-local instance, built on first use and shared by every caller; frmMenu sets
// hideSendErrorItem in its constructor and clears it in its destructor.
Hooks &hooks()
{
    static Hooks h;
    return h;
}

QString SupportHost()
{
    return basError::SupportHost();
}

QString SubmitPath()
{
    return zz::settings().get(section(), QStringLiteral("SubmitPath"), QStringLiteral("support/ZozivoSubmitError.asp"));
}

QString VersionCheckPath()
{
    return zz::settings().get(section(), QStringLiteral("VersionCheckPath"),
                              QStringLiteral("support/ZozivoCurrentVersion.asp"));
}

QString MakerWebAddress()
{
    return zz::settings().get(section(), QStringLiteral("WebAddress")).trimmed();
}

// Each tag is taken from its first occurrence anywhere in the reply, and all four must be present.
// For example, with "<Ticket>" at position 100 and "</Ticket>" at 112, the ticket is the 4
// characters from position 108, since "<Ticket>" is 8 long.
bool ProcessReplyBack(const QString &reply, ServerReply &out)
{
    const QString rootOpen = QStringLiteral("<Zozivo>");
    const QString rootClose = QStringLiteral("</Zozivo>");
    const qsizetype rootStart = reply.indexOf(rootOpen);
    if (rootStart < 0)
        return false;
    const qsizetype rootEnd = reply.indexOf(rootClose, rootStart);
    // A root whose closing tag lies past position 32767 rejects the whole reply, as do tags past
    // that position below.
    if (rootEnd < 0 || rootEnd > kMaxTagPosition)
        return false;

    const char *names[] = {"CurrentVersion", "ReleaseDate", "ExtraInfo", "Ticket"};
    QString values[4];
    for (int i = 0; i < 4; ++i) {
        const QString open = QStringLiteral("<%1>").arg(QLatin1String(names[i]));
        const QString close = QStringLiteral("</%1>").arg(QLatin1String(names[i]));
        const qsizetype a = reply.indexOf(open);
        if (a < 0 || a > kMaxTagPosition)
            return false;
        const qsizetype b = reply.indexOf(close, a);
        if (b < 0 || b > kMaxTagPosition)
            return false;
        // The content holds no "<": the first "<" after the opening tag is the closing tag's.
        if (reply.indexOf(QLatin1Char('<'), a + 1) != b)
            return false;
        // Because only the first occurrence is looked at, a tag that appears before the root
        // element fails the reply even when a later copy lies inside it.
        if (a < rootStart || b > rootEnd)
            return false;
        values[i] = reply.mid(a + open.size(), b - a - open.size());
    }
    out.currentVersion = values[0];
    out.releaseDate = values[1];
    out.extraInfo = values[2];
    out.ticket = values[3];
    return true;
}

bool ParseVersion(const QString &text, Version &out)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    int16_t n[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int v = parts[i].trimmed().toInt(&ok);
        if (!ok || v < -32768 || v > 32767)
            return false;
        n[i] = static_cast<int16_t>(v);
    }
    out = {n[0], n[1], n[2]};
    return true;
}

// Compares major, then minor, then revision as numbers, so 1.10.0 is newer than 1.9.5; equal
// versions are not newer.
bool IsNewer(const Version &s, const Version &p)
{
    if (s.major != p.major)
        return s.major > p.major;
    if (s.minor != p.minor)
        return s.minor > p.minor;
    return s.revision > p.revision;
}

// Throws FileNotFound when the log cannot be opened; in sendReport that error reaches the trap set
// up by SendErorReport. The length is checked before each line is added, so the line that crosses
// the limit is kept whole: 19,990 characters plus a 50-character line give 20,042 with its "||".
QByteArray BuildErrorReportBody(const QString &logPath, const QString &email, const QString &version)
{
    QString log;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        throw zz::ZError(zz::err::FileNotFound, QStringLiteral("File not found"), QStringLiteral("basInternet.SendErorReport"));
    while (!f.atEnd() && log.size() < 20001) {
        QByteArray line = f.readLine();
        // Every trailing CR and LF goes, so CRLF line endings leave no stray CR before the "||".
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        log += zz::decodeText(line) + QStringLiteral("||");
    }
    log.replace(QLatin1Char(' '), QLatin1Char('_'));

    QByteArray body = "fldError=" + formEncode(log) + "&fldVersion=" + formEncode(version);
    if (!email.isEmpty())
        body += "&fldEmail=" + formEncode(email);
    return body;
}

// One to 64 characters, so an empty Ticket tag in an otherwise well-formed reply is refused as
// well.
bool IsValidTicket(const QString &ticket)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return re.match(ticket).hasMatch();
}

// Always plain http with a 256 KiB cap and the hooks' timeout. The result says only whether the
// request went out: a reply that is incomplete or not 2xx still returns true with reply left
// empty.
bool ExecutePostToServer(const QString &host, const QString &path, const QString &verb, const QByteArray &data,
                         QString &reply, bool silent)
{
    reply.clear();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // The host setting may carry a port ("127.0.0.1:8080").
    const QUrl hostUrl = QUrl::fromUserInput(host);
    // QUrl::port() is -1 when the host text has no port, so the scheme's default port is used
    // then.
    url.setHost(hostUrl.host());
    if (hostUrl.port() > 0)
        url.setPort(hostUrl.port());
    url.setPath(QLatin1Char('/') + path);

    zz::HttpOptions opt;
    opt.timeoutMs = hooks().timeoutMs;
    opt.maxBytes = 256 * 1024;
    zz::HttpResult r;
    if (verb == QLatin1String("GET")) {
        // For GET the data becomes the query; with no data the URL is rebuilt with a trailing "?",
        // so it still ends in an empty query.
        url.setQuery(QString::fromLatin1(data));
        if (data.isEmpty())
            url = QUrl(url.toString() + QLatin1Char('?'));
        r = zz::httpGet(url, opt);
    } else {
        opt.contentType = "application/x-www-form-urlencoded";
        r = zz::httpPost(url, data, opt);
    }
    if (!r.sent) {
        if (!silent)
            notice(QStringLiteral("Internet Connection To Server Failed!!") + kCrLf
                       + QStringLiteral("Please verify you internet connection!!"),
                   14);
        return false;
    }
    // When only reply stays empty, the caller's ProcessReplyBack fails and a processing error
    // follows the failure notice unless the call is silent.
    if (r.complete && r.status >= 200 && r.status < 300) {
        reply = zz::decodeText(r.body);
    } else if (!silent) {
        notice(QStringLiteral("Failed To Get Response Back From Server!!") + kCrLf
                   + QStringLiteral("Please Try Again Later!!"),
               14);
    }
    return true;
}

void SendErorReport(const QString &email)
{
    // Errors thrown by sendReport, such as a missing log, are logged and shown to the user with a
    // resource text as the message.
    basError::trap("basInternet.SendErorReport", zz::LogAndPrompt, basResources::LoadResStringMod(10001),
                   [&] { sendReport(email); });
}

// The order matters: the log is removed and the ticket saved only after a reply with a valid
// ticket, so a failed send leaves the log in place to be sent again.
static void sendReport(const QString &email)
{
    const QString host = SupportHost();
    if (host.isEmpty()) {
        notice(QString::fromLatin1(kNoServerMessage), 12);
        return;
    }
    const QString logPath = hooks().errorLogPath ? hooks().errorLogPath() : zz::folders::writePath(QStringLiteral("Zozivo.err"));
    const QByteArray body = BuildErrorReportBody(logPath, email, programVersionText());
    QString reply;
    if (!ExecutePostToServer(host, SubmitPath(), QStringLiteral("POST"), body, reply, false))
        return;
    ServerReply sr;
    if (!ProcessReplyBack(reply, sr) || !IsValidTicket(sr.ticket)) {
        errorProcessing();
        return;
    }
    Version server;
    // A server version that does not parse simply adds no newer-version line to the notice.
    const bool newer = ParseVersion(sr.currentVersion, server) && IsNewer(server, programVersion());
    QString text = QStringLiteral("The error log is sent to the Zozivo support!!") + kCrLf
        + QStringLiteral("Your follow-up ticket number is [") + sr.ticket + QStringLiteral("]") + kCrLf;
    if (newer)
        text += kCrLf + QStringLiteral("Please note that a newer version (") + sr.currentVersion
            + QStringLiteral(") of Zozivo is avilable for download from our ") + MakerWebAddress();
    text += kCrLf + kCrLf + QStringLiteral("Thank you!!");
    // The notice uses a smaller font when the extra newer-version lines are included.
    notice(text, newer ? 9 : 10);

    const bool debug = hooks().debugMode && hooks().debugMode();
    // In debug mode the log stays on disk after a successful upload.
    if (!debug)
        QFile::remove(logPath);
    // The ticket becomes a key under "Error" with an empty value; IsValidTicket has already
    // limited it to letters, digits and "-".
    zz::settings().save(QStringLiteral("Error"), sr.ticket, QString());
    if (hooks().hideSendErrorItem)
        hooks().hideSendErrorItem();
}

bool CheckNewVersion(bool silent)
{
    // Any error thrown by the check is only logged, and the call then returns false.
    return basError::trapOr("basInternet.CheckNewVersion", zz::LogOnly, QString(), false,
                            [&] { return checkVersion(silent); });
}

// Silent suppresses the no-host, connection, parse and already-latest messages, but a newer
// version is still announced with the server's extra text. The result is true whenever a reply was
// parsed, newer or not.
static bool checkVersion(bool silent)
{
    const QString host = SupportHost();
    if (host.isEmpty()) {
        if (!silent)
            notice(QString::fromLatin1(kNoServerMessage), 12);
        return false;
    }
    QString reply;
    if (!ExecutePostToServer(host, VersionCheckPath(), QStringLiteral("GET"), QByteArray(), reply, silent))
        return false;
    ServerReply sr;
    Version server;
    if (!ProcessReplyBack(reply, sr) || !ParseVersion(sr.currentVersion, server)) {
        if (!silent)
            errorProcessing();
        return false;
    }
    if (IsNewer(server, programVersion()))
        notice(sr.extraInfo, 11);
    else if (!silent)
        notice(QStringLiteral("Your are using the latest version of Zozivo!!"), 14);
    return true;
}

} // namespace basInternet
