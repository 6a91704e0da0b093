// The local CDDB database lookup and the server's list of sites.
#include "scan/cd/uFreeDb.h"

#include "scan/cd/CddbText.h"
#include "platform/basError.h"
#include "scan/cd/frmFreeDbServers.h"
#include "platform/TextCodec.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace zz::cd;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

const QStringList &localCategories()
{
    // The search order; "country" comes before "classical".
    static const QStringList categories{
        QStringLiteral("blues"),   QStringLiteral("country"), QStringLiteral("classical"), QStringLiteral("data"),
        QStringLiteral("folk"),    QStringLiteral("jazz"),    QStringLiteral("misc"),      QStringLiteral("newage"),
        QStringLiteral("reggae"),  QStringLiteral("rock"),    QStringLiteral("soundtrack")};
    return categories;
}

// The folder with or without a closing separator names the same place.
QString folderPath(const QString &folder)
{
    QString f = folder;
    // A lone separator is kept, so a root folder does not become empty and fail the check in
    // LookupMediaLocal.
    while (f.size() > 1 && (f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\'))))
        f.chop(1);
    return f;
}

QString rtrimmed(const QString &line)
{
    qsizetype end = line.size();
    // Also drops the carriage return that each CRLF line keeps after readLocalLines splits on
    // newlines.
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

} // namespace

void uFreeDb::LookupMediaLocal()
{
    try {
        const QString folder = folderPath(m_filePath);
        // Ends the lookup with errNoLocalFolder before any file is read.
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            emit ProtocolError(errNoLocalFolder, QStringLiteral("The folder for local database does not exist!"));
            return;
        }
        int count = 0;
        QString matches;
        // Each category folder that holds a file named by the disc id, with a title before its end
        // key, adds one match line of category, id and title.
        for (const QString &category : localCategories()) {
            const QString name = FindEntryFile(folder, category, m_discId);
            if (name.isEmpty())
                continue;
            const QString match = ReadLocalMatch(folder, category, name, m_discId, QStringLiteral("PLAYORDER="));
            if (match.isEmpty())
                continue;
            ++count;
            matches += match + kCrLf;
        }
        // The matches are wrapped the way the server would send them (202 for none, 200 for one,
        // 210 for a dot-ended list), so ParseQueryReply handles both lookups alike.
        QString reply;
        if (count == 0)
            reply = QStringLiteral("202 No match for disc ID ") + m_discId + QLatin1Char('.');
        else if (count == 1)
            reply = QStringLiteral("200 ") + matches;
        else
            reply = QStringLiteral("210 Found exact matches, list follows (until terminating `.')") + kCrLf + matches +
                    QLatin1Char('.');
        ParseQueryReply(reply);
        // A zero m_result after the parse means no match, and no entry is read.
        if (m_result == 0)
            return;
        // The entry comes from the category the parse settled on, which may be the first of
        // several matches; a missing file yields an empty name and so an empty entry.
        const QString name = FindEntryFile(folder, m_category, m_discId);
        const QString entry = ReadLocalEntry(folder, m_category, name, m_discId, QStringLiteral("PLAYORDER="));
        // A 210 header line goes before the entry lines so ParseMediaEntry sees the same shape as
        // a server read reply.
        ParseMediaEntry(QStringLiteral("210 ") + m_category + QLatin1Char(' ') + m_discId +
                        QStringLiteral(" CD database entry follows (until terminating `.')") + kCrLf + entry);
    } catch (...) {
        basError::HandleError(QStringLiteral("uFreeDb.LookupMediaLocal"), 0, QString());
        m_result = 0;
    }
}

QString uFreeDb::FindEntryFile(const QString &folder, const QString &category, const QString &discId) const
{
    // The names come from our own list or a checked reply; still, nothing
    // outside the category folders is ever opened.
    if (!isSafeCategory(category) || !isSafeDiscId(discId))
        return {};
    const QFileInfo entry(folder + QLatin1Char('/') + category + QLatin1Char('/') + discId);
    // The entry file is named by the disc id itself; the id is returned as the file name, or an
    // empty string when no such regular file exists.
    return entry.isFile() ? discId : QString();
}

// An entry's lines from its disc-id line on (never the file's first line,
// which names the format); none when the id is not there.
QStringList uFreeDb::readLocalLines(const QString &folder, const QString &category, const QString &fileName,
                                    const QString &discId) const
{
    if (fileName.isEmpty())
        return {};
    QStringList lines = ReadFile(folder + QLatin1Char('/') + category + QLatin1Char('/') + fileName).split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = rtrimmed(line);
    // The search starts at the second line and matches the id anywhere in a line, so the kept list
    // begins at the first line that holds it.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i).contains(discId)) {
            lines.remove(0, i);
            return lines;
        }
    }
    return {};
}

QString uFreeDb::ReadLocalMatch(const QString &folder, const QString &category, const QString &fileName,
                                const QString &discId, const QString &endKey) const
{
    try {
        const QStringList lines = readLocalLines(folder, category, fileName, discId);
        QString match;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            if (line.startsWith(QLatin1String("DTITLE="))) {
                // A continued title goes on the same match line.
                if (match.isEmpty())
                    match = category + QLatin1Char(' ') + discId + QLatin1Char(' ');
                // Seven characters skip the DTITLE= key; the category and id prefix is added only
                // once, before the first title line.
                match += line.mid(7);
            }
            // A match counts only once a line after the first holds the end key; a file without
            // one gives no match even when a title was read.
            if (i > 0 && line.contains(endKey))
                return match;
        }
        return {};
    } catch (...) {
        return {};
    }
}

QString uFreeDb::ReadLocalEntry(const QString &folder, const QString &category, const QString &fileName,
                                const QString &discId, const QString &endKey) const
{
    try {
        const QStringList lines = readLocalLines(folder, category, fileName, discId);
        QString entry;
        // Starts after the disc-id line and copies each line with CRLF up to and including the
        // end-key line, then closes with a lone dot; with no end key there is no entry.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            entry += lines.at(i) + kCrLf;
            if (lines.at(i).contains(endKey))
                return entry + QLatin1Char('.');
        }
        return {};
    } catch (...) {
        return {};
    }
}

QString uFreeDb::ReadFile(const QString &path) const
{
    try {
        QFile file(path);
        const qint64 size = file.size();
        // An entry is a few kilobytes; anything far larger is not one.
        if (size <= 0 || size > m_sizeLimit)
            return {};
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // At most m_sizeLimit bytes are read, even if the file grew after its size was taken.
        return zz::decodeText(file.read(m_sizeLimit));
    } catch (...) {
        basError::HandleError(QStringLiteral("uFreeDb.ReadFile"), 0, QString());
        return {};
    }
}

int16_t uFreeDb::GetServerSites()
{
    try {
        m_sites.clear();
        // When refuseWithoutEmail says so, nothing is sent and the site list stays empty.
        if (refuseWithoutEmail())
            return 0;
        const QString reply = ReadUrl(commandBase() + QStringLiteral("sites+") + helloPart());
        // Only a 210 reply carries the list; any other code leaves it empty and returns 0.
        if (leadingNumber(reply.left(3)) == 210) {
            const QStringList lines = replyLines(reply);
            // Site lines follow the code line up to a lone dot; a line is kept only if it mentions
            // http and its first word passes isSafeHost.
            for (qsizetype i = 1; i < lines.size() && lines.at(i) != QLatin1String("."); ++i) {
                const QString &line = lines.at(i);
                // The host becomes the next server to ask: only a plain host name will do.
                if (line.contains(QLatin1String("http")) && isSafeHost(line.section(QLatin1Char(' '), 0, 0)))
                    m_sites << line;
            }
        }
        return static_cast<int16_t>(m_sites.size());
    } catch (...) {
        return 0;
    }
}

QString uFreeDb::GetServer(int16_t index)
{
    // An index from 1 to the list size returns that whole stored site line, with no dialog.
    if (index >= 1 && index <= m_sites.size())
        return m_sites.at(index - 1);
    if (m_sites.isEmpty())
        return {};
    QStringList display;
    for (const QString &site : m_sites) {
        const QStringList p = splitLimited(site, QLatin1Char(' '), 15);
        // Display line: fields 0, 4 and 5 separated by tabs, then field 6 onward joined by spaces.
        QString line = p.value(0) + QLatin1Char('\t') + p.value(4) + QLatin1Char('\t') + p.value(5) + QLatin1Char('\t');
        for (qsizetype i = 6; i < p.size(); ++i)
            line += QLatin1Char(' ') + p.at(i);
        display << line;
    }
    int16_t chosen = 1;
    try {
        // An installed chooser takes the place of the frmFreeDbServers dialog; either one returns
        // a 1-based pick.
        chosen = m_chooser ? m_chooser(display) : frmFreeDbServers::GetSelection(display);
    } catch (...) {
        basError::HandleError(QStringLiteral("frmFreeDbServers.GetSelection"), 0, QString());
        return {};
    }
    // A pick outside 1 to the list size gives an empty server; a pick in range returns only the
    // host, the first word of the site line.
    if (chosen < 1 || chosen > m_sites.size())
        return {};
    return m_sites.at(chosen - 1).section(QLatin1Char(' '), 0, 0);
}
