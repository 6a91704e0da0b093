/*
 * Looks up an audio CD in a CDDB server or a local folder and keeps the answer: artist, album,
 * genre, year, notes and each track's name and time. A lookup starts from a TOC string, which
 * GetMediaTOC reads through the SG_IO or the ioctl reader. prepareLookup turns that string into
 * track times, the disc id and the query arguments; a "cddb query" reply then picks a category and
 * id, and a "cddb read" reply fills the fields. LookupMediaByToc does this in one call, while
 * StartLookupMediaByToc chains two requests and ends with LookupFinished from the event loop.
 * m_lookupSerial, raised by every CancelLookup, makes late answers of a dropped lookup fall away.
 */
#include "scan/cd/uFreeDb.h"

#include "scan/cd/CdDevice.h"
#include "scan/cd/CddbText.h"
#include "platform/basError.h"
#include "scan/cd/cFreeDbMCI.h"
#include "scan/cd/cFreeDbSPTI.h"
#include "platform/Settings.h"
#include "platform/Volumes.h"
#include "platform/TextCodec.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include "platform/gui/HttpClient.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

using namespace zz::cd;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// One chooser position for every instance, in twips.
int32_t g_popUpTop = 0;
int32_t g_popUpLeft = 0;

// Values that go into a request are sent as they are when plain; anything
// that could end or extend a query argument is percent-encoded.
QString urlPart(const QString &text)
{
    // Letters, digits and "-._~," pass as they are; a space becomes %20, "+" becomes %2B and "&"
    // becomes %26, so a value cannot split or end a query argument.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("-._~,")));
}

// The status code is the number in the reply's first three characters, such as 210 from "210 rock
// ...".
int32_t replyCode(const QString &reply) { return leadingNumber(reply.left(3)); }

// The text of a line after a key the line starts with (any letter case).
bool takeKey(const QString &line, QLatin1String key, QString &value)
{
    // For example, "dyear=1999" with key "DYEAR=" matches and gives "1999".
    if (!line.startsWith(key, Qt::CaseInsensitive))
        return false;
    value = line.mid(key.size());
    return true;
}

} // namespace

uFreeDb::uFreeDb(QObject *parent) : QObject(parent)
{
    m_appName = QCoreApplication::applicationName();
    // Falls back to a fixed name when the application has none, because the hello argument carries
    // it.
    if (m_appName.isEmpty())
        m_appName = QStringLiteral("Zozivo");
    m_appVersion = QCoreApplication::applicationVersion();
    m_server = zz::settings().get(QStringLiteral("Switches"), QStringLiteral("FreeDbUrl"));
    // No address until the owner sets one: without it no server is asked.
    g_popUpTop = 0;
    g_popUpLeft = 0;
}

uFreeDb::~uFreeDb()
{
    // Dropping the running request and raising the serial here means that no answer or queued
    // finish acts on this object after it is gone.
    CancelLookup();
}

void uFreeDb::ReadProperties(const QString &section)
{
    auto &s = zz::settings();
    // Each key falls back to the value held now, so a missing setting changes nothing.
    const auto read = [&](const char *key, const QString &current) {
        return s.get(section, QLatin1String(key), current);
    };
    m_appName = read("AppTitle", m_appName);
    m_appVersion = read("AppVer", m_appVersion);
    m_cddbInterface = s.getInt(section, QStringLiteral("CDDBIfc"), m_cddbInterface);
    m_server = read("CDDBServer", m_server);
    // The e-mail address goes through setEmailAddress only when it differs, so an invalid one
    // keeps the old address. The other fields are set directly and raise no PropertiesChanged.
    const QString email = read("UserEmail", m_email);
    if (email != m_email)
        setEmailAddress(email);
    m_filePath = read("CDDBFilePath", m_filePath);
}

void uFreeDb::WriteProperties(const QString &section) const
{
    auto &s = zz::settings();
    s.save(section, QStringLiteral("AppTitle"), m_appName);
    s.save(section, QStringLiteral("AppVer"), m_appVersion);
    s.saveInt(section, QStringLiteral("CDDBIfc"), m_cddbInterface);
    s.save(section, QStringLiteral("CDDBServer"), m_server);
    s.save(section, QStringLiteral("UserEmail"), m_email);
    s.save(section, QStringLiteral("CDDBFilePath"), m_filePath);
}

void uFreeDb::setAppName(const QString &v)
{
    m_appName = v;
    emit PropertiesChanged();
}

void uFreeDb::setAppVersion(const QString &v)
{
    m_appVersion = v;
    emit PropertiesChanged();
}

void uFreeDb::setCDDBInterface(int32_t v)
{
    m_cddbInterface = v;
    emit PropertiesChanged();
}

void uFreeDb::setCDDBServer(const QString &v)
{
    m_server = v;
    emit PropertiesChanged();
}

void uFreeDb::setEmailAddress(const QString &v)
{
    // An address that fails isEmailAddress is ignored, with no signal; a valid one is stored
    // trimmed.
    if (!isEmailAddress(v))
        return;
    m_email = v.trimmed();
    emit PropertiesChanged();
}

void uFreeDb::setCDDBFilePath(const QString &v)
{
    m_filePath = v;
    emit PropertiesChanged();
}

// The position is held in file-level variables, so every instance and the chooser dialog share it.
void uFreeDb::setPopUpLocTop(int32_t twips) { g_popUpTop = twips; }
void uFreeDb::setPopUpLocLeft(int32_t twips) { g_popUpLeft = twips; }
int32_t uFreeDb::PopUpLocTop() { return g_popUpTop; }
int32_t uFreeDb::PopUpLocLeft() { return g_popUpLeft; }

QString uFreeDb::GetTrackName(int16_t index) const
{
    // Indexes are 1-based: index 1 is the first name, and 0 or a number past the end gives an
    // empty string.
    if (index < 1 || index > m_trackNames.size())
        return {};
    return m_trackNames.at(index - 1);
}

int16_t uFreeDb::GetTrackTime(int16_t index) const
{
    if (index < 1 || index > static_cast<int>(m_trackTimes.size()))
        return 0;
    // Stored in seconds as int32 and narrowed to int16 on the way out.
    return static_cast<int16_t>(m_trackTimes.at(static_cast<size_t>(index - 1)));
}

// ---- table of contents ---------------------------------------------------

QString uFreeDb::GetMediaTOC(const QString &drive)
{
    return basError::trapOr("uFreeDb.GetMeduaTOC", 0, QString(), QString(), [&] {
        // An empty device means no optical drive could be found for the text given.
        const QString device = resolveCdDevice(drive);
        if (device.isEmpty())
            return QString();
        // Interface 0 tries the SG_IO reader and then the ioctl reader, 1 uses only SG_IO and 2
        // only the ioctl. Any other value reads nothing and returns an empty string.
        if (m_cddbInterface == 0 || m_cddbInterface == 1) {
            cFreeDbSPTI reader;
            if (reader.InitMediaToc(device))
                return reader.GetTOC();
        }
        if (m_cddbInterface == 0 || m_cddbInterface == 2) {
            cFreeDbMCI reader;
            if (reader.InitMediaToc(device))
                return reader.GetTOC();
        }
        return QString();
    });
}

QString uFreeDb::GetMediaInfo(const QString &drive)
{
    try {
        // The same serial number the catalogue keeps as the medium's disk id.
        const QString text = drive.trimmed();
        // A /dev/ node is turned into its mount point, and any other text is used as the path
        // itself; an unmounted node gives an empty path and so an empty result.
        const QString path = text.startsWith(QLatin1String("/dev/")) ? mountPointOf(QDir::cleanPath(text)) : text;
        if (path.isEmpty())
            return {};
        const zz::VolumeFacts facts = zz::volumes().facts(path);
        // Only a ready ISO 9660 or UDF volume gives a serial number.
        if (!facts.ready || (facts.fsType != QLatin1String("iso9660") && facts.fsType != QLatin1String("udf")))
            return {};
        // For example, serial 305441741 gives "1234ABCD", in upper-case hex without leading zeros.
        return QString::number(static_cast<uint32_t>(facts.serialNumber), 16).toUpper();
    } catch (...) {
        return {};
    }
}

// ---- lookup ----------------------------------------------------------------

void uFreeDb::resetResults()
{
    // m_discId and m_queryText are not cleared here; prepareLookup sets them only when the TOC has
    // enough numbers.
    m_artist.clear();
    m_album.clear();
    m_category.clear();
    m_genre.clear();
    m_notes.clear();
    m_year.clear();
    m_albumLength = 0;
    m_trackCount = 0;
    m_result = 0;
    m_lastReplyLine.clear();
    m_trackNames.clear();
    m_trackTimes.clear();
}

bool uFreeDb::prepareLookup(const QString &toc)
{
    resetResults();
    const std::vector<int32_t> pieces = tocNumbers(toc);
    // With fewer than two numbers there is no track: the lookup ends with m_result 0.
    if (pieces.size() < 2)
        return false;
    // The first n numbers are the track start offsets in frames, and the last is the end of the
    // disc.
    const size_t n = pieces.size() - 1;
    // Each track's time is the gap to the next offset, in whole seconds; the last track runs to
    // the end number.
    for (size_t i = 1; i <= n; ++i)
        m_trackTimes.push_back(static_cast<int32_t>((int64_t(pieces[i]) - pieces[i - 1]) / kFramesPerSecond));
    // Both ends are truncated to whole seconds separately before subtracting.
    m_albumLength = static_cast<int16_t>(pieces[n] / kFramesPerSecond - pieces[0] / kFramesPerSecond);
    m_trackCount = static_cast<int16_t>(n);
    m_discId = CalMediaID(toc);

    // The arguments of "cddb query": id, track count, every track's
    // frame offset, the disc length in seconds.
    QStringList parts{m_discId, QString::number(n)};
    for (size_t i = 0; i < n; ++i)
        parts << QString::number(pieces[i]);
    parts << QString::number(pieces[n] / kFramesPerSecond);
    // For example, a TOC of {150, 20000, 40000} gives "id+2+150+20000+" followed by the end in
    // seconds, where id is what CalMediaID returns.
    m_queryText = parts.join(QLatin1Char('+'));
    return true;
}

int32_t uFreeDb::LookupMediaByToc(const QString &toc)
{
    // Both would fill the same results.
    CancelLookup();
    try {
        // A TOC that cannot be used returns 0, the value resetResults left in m_result.
        if (!prepareLookup(toc))
            return 0;
        if (m_queryLocal)
            LookupMediaLocal();
        else
            LookupMediaRemote();
    } catch (...) {
        basError::HandleError(QStringLiteral("uFreeDb.LookupMediaByToc"), 0, QString());
        m_result = 0;
    }
    return m_result;
}

void uFreeDb::StartLookupMediaByToc(const QString &toc)
{
    CancelLookup();
    // finishLookupLater emits only while this flag is set, so exactly one LookupFinished comes
    // from a lookup that is not cancelled.
    m_lookupRunning = true;
    try {
        const bool ready = prepareLookup(toc);
        if (ready && m_queryLocal)
            LookupMediaLocal(); // a folder on this machine: no wait worth avoiding
        // An unusable TOC finishes with result 0; a local search finishes with whatever
        // LookupMediaLocal set.
        if (!ready || m_queryLocal) {
            finishLookupLater();
            return;
        }
        // refuseWithoutEmail emits ProtocolError at once; LookupFinished still comes later from
        // the event loop.
        if (refuseWithoutEmail()) {
            finishLookupLater();
            return;
        }
        // The first step of the chain: queryAnswered parses the reply and may send the read
        // request.
        requestAsync(queryUrl(helloPart()), &uFreeDb::queryAnswered);
    } catch (...) {
        basError::HandleError(QStringLiteral("uFreeDb.StartLookupMediaByToc"), 0, QString());
        m_result = 0;
        finishLookupLater();
    }
}

void uFreeDb::CancelLookup()
{
    // Raising the serial makes every pending answer and queued finish of the earlier lookup return
    // without effect.
    ++m_lookupSerial;
    m_lookupRunning = false;
    // Deleting the request aborts it without a word back.
    delete m_request;
    m_request = nullptr;
}

void uFreeDb::requestAsync(const QString &url, void (uFreeDb::*answered)(const QString &reply))
{
    // The request is a child of this object, so it is also deleted with it.
    m_request = new zz::HttpRequest(QUrl(url), httpOptions(), this);
    const quint64 serial = m_lookupSerial;
    connect(m_request, &zz::HttpRequest::finished, this, [this, serial, answered](const zz::HttpResult &r) {
        // m_request is cleared before replyText can emit ProtocolError, so a CancelLookup in a
        // receiver does not delete the request that is still emitting.
        m_request->deleteLater();
        m_request = nullptr;
        try {
            const QString reply = replyText(r);
            // A receiver of ProtocolError may have dropped this lookup.
            if (serial != m_lookupSerial)
                return;
            (this->*answered)(reply);
        } catch (...) {
            basError::HandleError(QStringLiteral("uFreeDb.LookupMediaRemote"), 0, QString());
            // A lookup cancelled by an error receiver gets no finish.
            if (serial != m_lookupSerial)
                return;
            m_result = 0;
            finishLookupLater();
        }
    });
}

void uFreeDb::queryAnswered(const QString &reply)
{
    // An empty reply, a code with no match or a bad category ends the lookup here with m_result 0.
    if (!takeQueryReply(reply)) {
        finishLookupLater();
        return;
    }
    // The read uses the category and disc id the query reply has just set.
    requestAsync(readUrl(helloPart()), &uFreeDb::readAnswered);
}

void uFreeDb::readAnswered(const QString &reply)
{
    takeReadReply(reply);
    finishLookupLater();
}

void uFreeDb::finishLookupLater()
{
    // Always from the event loop, never inside StartLookupMediaByToc, so a
    // caller sees one order of events whatever the lookup came to.
    const quint64 serial = m_lookupSerial;
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            // A stale serial or an already finished lookup makes the queued call do nothing.
            if (serial != m_lookupSerial || !m_lookupRunning)
                return;
            m_lookupRunning = false;
            emit LookupFinished(m_result);
        },
        Qt::QueuedConnection);
}

QString uFreeDb::helloPart() const
{
    // The user is the text before the first "@" and the host is the text after it up to any
    // further "@".
    const qsizetype at = m_email.indexOf(QLatin1Char('@'));
    const QString user = m_email.left(at);
    const QString host = m_email.mid(at + 1).section(QLatin1Char('@'), 0, 0);
    // Spaces in the application name and version become underscores, so an app named "My App" is
    // sent as "My_App".
    const auto client = [](QString text) { return text.trimmed().replace(QLatin1Char(' '), QLatin1Char('_')); };
    return QStringLiteral("&hello=") + urlPart(user) + QLatin1Char('+') + urlPart(host) + QLatin1Char('+') +
           urlPart(client(m_appName)) + QLatin1Char('+') + urlPart(client(m_appVersion)) + QStringLiteral("&proto=5");
}

QString uFreeDb::commandBase() const
{
    // The request goes over plain HTTP to the cddb.cgi script on m_server.
    return QStringLiteral("http://") + m_server + QStringLiteral("/~cddb/cddb.cgi/?cmd=");
}

bool uFreeDb::refuseWithoutEmail()
{
    if (!m_email.isEmpty())
        return false;
    // The hello argument needs an address, so no request is sent without one.
    emit ProtocolError(errMissingEmail, QStringLiteral("Missing or Malformed Email address"));
    return true;
}

zz::HttpOptions uFreeDb::httpOptions() const
{
    zz::HttpOptions options;
    options.timeoutMs = m_timeoutMs;
    options.maxBytes = m_sizeLimit;
    options.userAgent = QByteArrayLiteral("uFreedb");
    return options;
}

QString uFreeDb::queryUrl(const QString &hello) const
{
    return commandBase() + QStringLiteral("cddb+query+") + m_queryText + hello;
}

QString uFreeDb::readUrl(const QString &hello) const
{
    return commandBase() + QStringLiteral("cddb+read+") + m_category + QLatin1Char('+') + m_discId + hello;
}

// True when the query found an entry to read; an empty reply (the request
// failed) finds none.
bool uFreeDb::takeQueryReply(const QString &reply)
{
    // The first reply line is kept for the caller even when the parse finds nothing.
    m_lastReplyLine = replyLines(reply).value(0);
    if (reply.isEmpty()) {
        m_result = 0;
        return false;
    }
    ParseQueryReply(reply);
    // m_result is 2 or 1 when a category was taken; any other code leaves the 0 from resetResults.
    return m_result != 0;
}

void uFreeDb::takeReadReply(const QString &reply)
{
    m_lastReplyLine = replyLines(reply).value(0);
    if (reply.isEmpty())
        m_result = 0;
    else
        ParseMediaEntry(reply);
}

void uFreeDb::LookupMediaRemote()
{
    // The blocking path, with the same e-mail rule as StartLookupMediaByToc.
    if (refuseWithoutEmail()) {
        m_result = 0;
        return;
    }
    const QString hello = helloPart();
    // The entry is read only when the query found one; both requests share one hello argument.
    if (takeQueryReply(ReadUrl(queryUrl(hello))))
        takeReadReply(ReadUrl(readUrl(hello)));
}

QString uFreeDb::ReadUrl(const QString &url)
{
    // Pending events are handled first so the window stays responsive before the request.
    QCoreApplication::processEvents();
    try {
        return replyText(zz::httpGet(QUrl(url), httpOptions()));
    } catch (...) {
        emit ProtocolError(errUnknown, QStringLiteral("UnKnown Error."));
        return {};
    }
}

QString uFreeDb::replyText(const zz::HttpResult &r)
{
    int32_t code = 0;
    // A failed transfer is mapped to a protocol error code and gives an empty reply, which the
    // parsers take as no result.
    switch (r.failure) {
    case zz::HttpResult::None:
    case zz::HttpResult::HttpStatus: // the CDDB code in the body decides
        return zz::decodeText(r.body);
    case zz::HttpResult::TimedOut: code = errTimeout; break;
    case zz::HttpResult::TooLarge: code = errReplyTooLong; break;
    case zz::HttpResult::HostNotFound: code = errNameNotResolved; break;
    case zz::HttpResult::Refused: code = errCannotConnect; break;
    case zz::HttpResult::Other: code = errUnknown; break;
    }
    emit ProtocolError(code, code == errUnknown ? QStringLiteral("UnKnown Error.") : errDesc(code));
    return {};
}

QString uFreeDb::errDesc(int32_t code)
{
    switch (code) {
    case errTimeout:
        return QStringLiteral("The operation timed out");
    case errNameNotResolved:
        return QStringLiteral("The server name or address could not be resolved");
    case errCannotConnect:
        return QStringLiteral("A connection with the server could not be established");
    case errReplyTooLong:
        return QStringLiteral("The server's reply is too long");
    case errBadReply:
        return QStringLiteral("The server's reply could not be understood");
    default:
        return QStringLiteral("UnKnown Error");
    }
}

// ---- reply parsers ---------------------------------------------------------

void uFreeDb::ParseQueryReply(const QString &reply)
{
    const int32_t code = replyCode(reply);
    if (code == 200) {
        // "200 category discid title"
        static const QRegularExpression stop(QStringLiteral("[ \\r\\n]"));
        // Skips the three-digit code and the space after it.
        const QString rest = reply.mid(4);
        const qsizetype end = rest.indexOf(stop);
        // For example, "200 rock 7a0b1c09 Artist / Album" gives the category "rock".
        const QString category = end < 0 ? rest : rest.left(end);
        if (!isSafeCategory(category)) {
            m_result = 0;
            emit ProtocolError(errBadReply, errDesc(errBadReply));
            return;
        }
        m_category = category;
        // 2 is a single match from the status line, and 1 comes from the first entry listed under
        // a 210 or 211 status.
        m_result = 2;
    } else if (code == 202) {
        // 202 means no match.
        m_result = 0;
    } else if (code == 210 || code == 211) {
        const QStringList lines = replyLines(reply);
        // The first entry follows the status line as "category discid title".
        const QStringList fields = lines.size() > 1 ? lines.at(1).split(QLatin1Char(' ')) : QStringList();
        const QString category = fields.value(0);
        const QString discId = fields.value(1);
        if (!isSafeCategory(category) || !isSafeDiscId(discId)) {
            m_result = 0;
            emit ProtocolError(errBadReply, errDesc(errBadReply));
            return;
        }
        m_category = category;
        m_discId = discId;
        m_result = 1;
    }
}

void uFreeDb::ParseMediaEntry(const QString &reply)
{
    const int32_t code = replyCode(reply);
    // The fields found here are added to the results; m_result keeps the value the query set.
    if (code == 210) {
        QString title;
        bool haveTitle = false;
        QString lastTrackKey;
        bool haveTrackKey = false;
        for (const QString &line : replyLines(reply)) {
            // A line holding only "." ends the entry.
            if (line == QLatin1String("."))
                break;
            try {
                QString value;
                if (takeKey(line, QLatin1String("DYEAR="), value)) {
                    m_year = value;
                } else if (takeKey(line, QLatin1String("DGENRE="), value)) {
                    if (!value.isEmpty())
                        m_genre = value;
                } else if (takeKey(line, QLatin1String("DTITLE="), value)) {
                    // A long title goes on over several DTITLE lines.
                    title += value;
                    haveTitle = true;
                } else if (line.startsWith(QLatin1String("TTITLE"), Qt::CaseInsensitive)) {
                    const qsizetype eq = line.indexOf(QLatin1Char('='));
                    const QString key = eq < 0 ? line : line.left(eq);
                    const QString text = eq < 0 ? QString() : line.mid(eq + 1);
                    // A repeated key continues the last name, so "TTITLE0=Long na" followed by
                    // "TTITLE0=me" gives one name, "Long name"; keys are compared with their
                    // letter case.
                    if (haveTrackKey && key == lastTrackKey && !m_trackNames.isEmpty())
                        m_trackNames.last() += text;
                    else
                        m_trackNames << text;
                    lastTrackKey = key;
                    haveTrackKey = true;
                } else if (takeKey(line, QLatin1String("EXTD="), value)) {
                    m_notes += value;
                }
            } catch (...) {
                // A line that cannot be read is skipped.
            }
        }
        if (haveTitle) {
            // "Artist / Album" splits into artist and album; a title without " / " is used as
            // both.
            const QStringList parts = title.split(QStringLiteral(" / "));
            m_artist = title.isEmpty() ? QString() : parts.at(0);
            m_album = parts.size() > 1 ? parts.at(1) : m_artist;
        }
        if (!m_notes.isEmpty())
            m_notes = unescapeCddb(m_notes);
    } else {
        // No entry came (401 "No such CD entry", a server error, or some
        // other text): the lookup has found nothing usable.
        m_result = 0;
    }
}
