#pragma once
// The program's CDDB client: reads an audio CD's table of contents, computes
// its disc id and track lengths, and looks its titles up on a CDDB server
// (protocol level 5 over HTTP) or in a local CDDB database folder.
// Non-visual; the scan dialog owns one.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace zz
{
class HttpRequest;
struct HttpOptions;
struct HttpResult;
} // namespace zz

class uFreeDb : public QObject
{
    Q_OBJECT

public:
    explicit uFreeDb(QObject *parent = nullptr);
    ~uFreeDb() override;

    // Error numbers of ProtocolError.
    static constexpr int32_t errMissingEmail = 8880;
    static constexpr int32_t errNoLocalFolder = 8885;
    static constexpr int32_t errBadReply = 8886;
    static constexpr int32_t errUnknown = 8888;
    static constexpr int32_t errReplyTooLong = 8889;
    static constexpr int32_t errTimeout = 12002;
    static constexpr int32_t errNameNotResolved = 12007;
    static constexpr int32_t errCannotConnect = 12029;

    // Settings the host window keeps for the control (absent keys keep the
    // current value).
    void ReadProperties(const QString &section);
    void WriteProperties(const QString &section) const;

    QString AppName() const { return m_appName; }
    void setAppName(const QString &v);
    QString AppVersion() const { return m_appVersion; }
    void setAppVersion(const QString &v);
    int32_t CDDBInterface() const { return m_cddbInterface; }
    void setCDDBInterface(int32_t v);
    QString CDDBServer() const { return m_server; }
    void setCDDBServer(const QString &v);
    QString EmailAddress() const { return m_email; }
    // Kept only when it looks like an address; otherwise the old one stays.
    void setEmailAddress(const QString &v);
    QString CDDBFilePath() const { return m_filePath; }
    void setCDDBFilePath(const QString &v);
    void setQueryLocalDatabase(bool v) { m_queryLocal = v; }
    static void setPopUpLocTop(int32_t twips);
    static void setPopUpLocLeft(int32_t twips);
    static int32_t PopUpLocTop();
    static int32_t PopUpLocLeft();

    // Network limits; a server that takes longer or sends more ends the request.
    void setRequestTimeoutMs(int ms) { m_timeoutMs = ms; }
    void setReplySizeLimit(qint64 bytes) { m_sizeLimit = bytes; }

    // Table of contents (drive: a device node or a path on a mounted disc).
    QString GetMediaTOC(const QString &drive);
    QString GetMediaInfo(const QString &drive);

    // Disc id and lengths of a TOC text.
    static QString CalMediaID(const QString &toc);
    static int32_t CalAlbumlength(const QString &toc);
    static QString CalTracklength(const QString &toc);
    static QString SecondsToTimeString(int16_t seconds);
    static QString LeftZeroPad(const QString &text, int16_t width);

    // Lookup: 0 nothing found, 1 first of several matches, 2 the exact match.
    int32_t LookupMediaByToc(const QString &toc);
    // The same lookup without waiting for the server: returns at once, and
    // LookupFinished(result) follows from the event loop once the server
    // has answered, failed or run out of time, under the same limits (any
    // ProtocolError comes before it). A new lookup or CancelLookup drops a
    // running one: its request is aborted and it reports nothing more.
    void StartLookupMediaByToc(const QString &toc);
    void CancelLookup();
    bool LookupRunning() const { return m_lookupRunning; }
    int32_t ReviseMediaEntry(const QString &entry) const { return m_result; }
    // The first line of the server's last reply in this lookup (its CDDB
    // code and text), so a caller can tell "no match" from a server error;
    // empty when no reply came.
    QString LastReplyLine() const { return m_lastReplyLine; }
    static QString errDesc(int32_t code);

    QString GetMediaID() const { return m_discId; }
    QString GetArtistName() const { return m_artist; }
    QString GetAlbumName() const { return m_album; }
    QString GetAlbumCategory() const { return m_category; }
    QString GetAlbumGenre() const { return m_genre.isEmpty() ? m_category : m_genre; }
    int16_t GetAlbumLength() const { return m_albumLength; }
    int16_t GetAlbumTracks() const { return m_trackCount; }
    QString GetAlbumNotes() const { return m_notes; }
    QString GetAlbumYear() const { return m_year; }
    QString GetTrackName(int16_t index) const;
    int16_t GetTrackTime(int16_t index) const;

    // Server list.
    int16_t GetServerSites();
    QString GetServer(int16_t index);
    QStringList ServerSites() const { return m_sites; }
    // Asks the user to pick one of the display lines; returns its 1-based
    // index. Defaults to the chooser dialog; tests install their own.
    using ServerChooser = std::function<int16_t(const QStringList &lines)>;
    void setServerChooser(ServerChooser chooser) { m_chooser = std::move(chooser); }

    // The reply parsers, shared by the server and the local lookup.
    void ParseQueryReply(const QString &reply);
    void ParseMediaEntry(const QString &reply);

signals:
    void ProtocolError(int32_t number, const QString &description);
    void PropertiesChanged();
    void LookupFinished(int32_t result);

private:
    void resetResults();
    bool prepareLookup(const QString &toc);
    void LookupMediaRemote();
    void LookupMediaLocal();
    QString ReadUrl(const QString &url);
    QString replyText(const zz::HttpResult &result);
    void requestAsync(const QString &url, void (uFreeDb::*answered)(const QString &reply));
    void queryAnswered(const QString &reply);
    void readAnswered(const QString &reply);
    void finishLookupLater();
    // The steps the waiting and the background lookup both take.
    bool refuseWithoutEmail();
    zz::HttpOptions httpOptions() const;
    QString queryUrl(const QString &hello) const;
    QString readUrl(const QString &hello) const;
    bool takeQueryReply(const QString &reply);
    void takeReadReply(const QString &reply);
    QString helloPart() const;
    QString commandBase() const;
    QString FindEntryFile(const QString &folder, const QString &category, const QString &discId) const;
    QString ReadLocalMatch(const QString &folder, const QString &category, const QString &fileName,
                           const QString &discId, const QString &endKey) const;
    QString ReadLocalEntry(const QString &folder, const QString &category, const QString &fileName,
                           const QString &discId, const QString &endKey) const;
    QString ReadFile(const QString &path) const;
    QStringList readLocalLines(const QString &folder, const QString &category, const QString &fileName,
                               const QString &discId) const;

    QString m_appName;
    QString m_appVersion;
    int32_t m_cddbInterface = 0;
    QString m_server;
    QString m_email;
    QString m_filePath;
    bool m_queryLocal = false;
    int m_timeoutMs = 20000;
    qint64 m_sizeLimit = 1024 * 1024;

    QStringList m_sites;
    ServerChooser m_chooser;

    // The lookup running without waiting; the serial tells a dropped
    // lookup's late steps from the current one's.
    bool m_lookupRunning = false;
    quint64 m_lookupSerial = 0;
    zz::HttpRequest *m_request = nullptr;

    QString m_queryText;
    QString m_lastReplyLine;
    int32_t m_result = 0;
    QString m_discId;
    QString m_artist;
    QString m_album;
    QString m_category;
    QString m_genre;
    int16_t m_albumLength = 0;
    int16_t m_trackCount = 0;
    QString m_notes;
    QString m_year;
    QStringList m_trackNames;
    std::vector<int32_t> m_trackTimes;
};
