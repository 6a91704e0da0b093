#pragma once
// The support-server client: error-report upload and the version check.
// Host, paths and the maker's web address are settings (section "Support");
// with no host configured both jobs say so instead of failing.

#include <QtCore/QString>

#include <cstdint>
#include <functional>

namespace basInternet {

struct ServerReply
{
    QString currentVersion;
    QString releaseDate;
    QString extraInfo;
    QString ticket;
};

struct Version
{
    int16_t major = 0;
    int16_t minor = 0;
    int16_t revision = 0;
};

// Settings of the support server.
QString SupportHost();
QString SubmitPath();
QString VersionCheckPath();
QString MakerWebAddress();
extern const char *const kNoServerMessage;

// True when the reply has the tagged form; the outputs are set only then.
bool ProcessReplyBack(const QString &reply, ServerReply &out);
// Three numeric parts, each a 16-bit number; false otherwise.
bool ParseVersion(const QString &text, Version &out);
bool IsNewer(const Version &server, const Version &program);

// The form body of the upload: the first lines of the log (until 20,001
// characters or more), blanks as "_", each line followed by "||"; every
// field value form-encoded; the e-mail field only when one was given.
QByteArray BuildErrorReportBody(const QString &logPath, const QString &email, const QString &version);
// Only letters, digits and "-": a ticket that becomes a settings key.
bool IsValidTicket(const QString &ticket);

// Connects, sends one request and reads the reply. False when no connection
// could be made (and, unless silent, says so).
bool ExecutePostToServer(const QString &host, const QString &path, const QString &verb, const QByteArray &data,
                         QString &reply, bool silent);

void SendErorReport(const QString &email);
bool CheckNewVersion(bool silent);

// The shell plugs these in: the program's version and debug mode, where the
// log lives, and hiding the Help menu's send item after an upload.
struct Hooks
{
    std::function<QString()> programVersion;
    std::function<bool()> debugMode;
    std::function<QString()> errorLogPath;
    std::function<void()> hideSendErrorItem;
    int timeoutMs = 20000;
};
Hooks &hooks();

} // namespace basInternet
