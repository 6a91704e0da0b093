/*
 * Turns sizes, attribute bits, notes and paths into display text, and tests a file name against a
 * ";"-terminated extension list.
 */
#include "shellbase/basCommonText.h"

#include "platform/basApiFile.h"
#include "platform/basError.h"

#include <QtCore/QLocale>

#include <cmath>

namespace basCommon {

QString formatSize(double size)
{
    return basError::trap("basCommon.formatSize", zz::LogAndPassOn, {}, [&] {
        QLocale loc;
        // Clearing OmitGroupSeparator forces group separators even when the locale omits them by
        // default.
        loc.setNumberOptions(loc.numberOptions() & ~QLocale::OmitGroupSeparator);
        // Whole units, halves away from zero as the display format rounds.
        const double whole = std::floor(std::fabs(size) + 0.5);
        return Padl(loc.toString(whole, 'f', 0), 16);
    });
}

QString Padl(const QString &text, int16_t width)
{
    if (text.size() >= width)
        return text;
    // Example: "1,235" padded to 16 gets 11 leading blanks.
    return QString(width - text.size(), QLatin1Char(' ')) + text;
}

QString FormatAttr(int32_t attr)
{
    return basError::trap("basCommon.FormatAttr", zz::LogAndPassOn, {}, [&] {
        // Words appear in this table's order, not in bit order: attr 33 gives " readonly-archive
        // ", and attr 0 gives two blanks.
        static const struct { int32_t bit; const char *word; } kWords[] = {
            {16, "directory"}, {2, "hidden"}, {1, "readonly"}, {4, "system"}, {32, "archive"},
        };
        QString text;
        for (const auto &w : kWords) {
            if (!(attr & w.bit))
                continue;
            if (!text.isEmpty())
                text += QLatin1Char('-');
            text += QLatin1String(w.word);
        }
        return QLatin1Char(' ') + text + QLatin1Char(' ');
    });
}

QString RemoveCrLf(const QString &text)
{
    QString s = text;
    // "a\r\nb" becomes "a_b".
    s.replace(QLatin1Char('\r'), QLatin1Char('_'));
    s.remove(QLatin1Char('\n'));
    return s;
}

int16_t IsFileMatched(const QString &fileName, const QString &patternList)
{
    return basError::trap("basCommon.IsFileMatched", zz::LogAndPassOn, {}, [&]() -> int16_t {
        // The catch-all check is case-sensitive; the extension check below ignores case, so
        // "*.TXT;" matches "x.txt".
        if (patternList.contains(QLatin1String("*.*;")))
            return 1;
        const QString entry = QLatin1String("*.") + basApiFile::getFileExtension(fileName) + QLatin1Char(';');
        if (patternList.contains(entry, Qt::CaseInsensitive))
            return 0;
        return 2;
    });
}

QString NoPath(const QString &path)
{
    // When a path has any "/", only "/" separates, so "a/b\c" gives "b\c"; a path with no
    // separator comes back whole.
    const QChar sep = path.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    const qsizetype i = path.lastIndexOf(sep);
    return i < 0 ? path : path.mid(i + 1);
}

} // namespace basCommon
