// Dates in the exports: the text of dates before, at and after 1899-12-30,
// and the workbook's serials as a spreadsheet reads them back, over a large
// sample of seconds and in LibreOffice itself.

#include "ExportFixture.h"

#include "export/ExcelExport.h"
#include "export/ExportText.h"
#include "platform/OleTypes.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace zz;
using namespace zz::exp;
using namespace zz::test;

namespace
{

constexpr int64_t kDay = 86400;

// The stored date of a day (since 1899-12-30) and a second of it.
double storedDate(int64_t second)
{
    const int64_t day = second >= 0 ? second / kDay : -((-second + kDay - 1) / kDay);
    return oleDateFromParts(day, second - day * kDay);
}

QString secondText(int64_t second)
{
    const int64_t day = second >= 0 ? second / kDay : -((-second + kDay - 1) / kDay);
    return QDateTime(QDate(1899, 12, 30).addDays(day), QTime(0, 0).addSecs(int(second - day * kDay)))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// What LibreOffice shows for a cell whose text is the given serial: it
// reads the text as a 64-bit double and takes the time of day from the
// days counted from 1970-01-01, rounded to 10 - (digits of that count)
// decimals of a second (2 to 9) and then cut to the second, so that
// 15:35:54.9999999 is 15:35:54 near 1970 and 15:35:55 further away.
// (LibreOffice 7.4, checked against it over a sample of 400 serials.)
int64_t libreOfficeSecond(const char *text)
{
    const double fromUnixDay = std::strtod(text, nullptr) - 25569.0;
    const double day = std::floor(fromUnixDay);
    const double raw = (fromUnixDay - day) * 86400.0;
    int decimals = 9;
    if (std::fabs(fromUnixDay) >= 1.0)
        decimals = std::clamp(10 - int(std::ceil(std::log10(std::fabs(fromUnixDay)))), 2, 9);
    const double scale = std::pow(10.0, decimals);
    double seconds = std::floor(raw * scale + 0.5) / scale;
    if (seconds >= 86400.0)
        seconds = raw;
    return (int64_t(day) + 25569) * kDay + int64_t(seconds);
}

std::string serialText(double serial)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.16G", serial); // as the workbook holds it
    return text;
}

// Seconds since 1899-12-30 of dates LibreOffice showed one second early.
const int64_t kHardSeconds[] = {
    26378 * kDay + 56155, // 1972-03-20 15:35:55, once written as 26378.64994212963
    2197961163, // 1969-08-24 08:46:03, once 25439.3653125
    2252042217, // 1971-05-12 07:16:57
    2231074606, // 1970-09-11 14:56:46
    2146457691, // 1968-01-06 06:14:51
    2226265469, // 1970-07-17 23:04:29
    2256312591, // 1971-06-30 17:29:51
};

// Dates before, at and after 1899-12-30, with the export text of each.
const struct {
    int64_t second;
    const char *text;
} kEpochCases[] = {
    { -109512 * kDay + 64800, "1600-02-29 18:00:00" },
    { -18109 * kDay + 45296, "1850-06-01 12:34:56" },
    { -1 * kDay + 21600, "1899-12-29 06:00:00" },
    { -1 * kDay + 86399, "1899-12-29 23:59:59" },
    { 0, "1899-12-30" },
    { 1 * kDay + 86399, "1899-12-31 23:59:59" },
    { 2958465 * kDay + 86399, "9999-12-31 23:59:59" },
};

} // namespace

TEST(ExportDates, TextOfDatesAroundTheEpoch)
{
    for (const auto &c : kEpochCases)
        EXPECT_EQ(generalDateText(storedDate(c.second)).toStdString(), c.text) << c.second;
    // A stored time a hair before midnight rounds into the next day, before
    // the epoch too.
    EXPECT_EQ(generalDateText(-1.99999999999).toStdString(), "1899-12-30");
    EXPECT_EQ(generalDateText(-2.99999999999).toStdString(), "1899-12-29");
}

TEST(ExportDates, WorkbookSerialsShowTheSecondTheDateTextShows)
{
    const struct {
        double ole;
        const char *shown;
    } cases[] = {
        { oleAt(1996, 12, 16, 2, 58, 50), "1996-12-16 02:58:50" },
        { oleAt(2024, 3, 9, 23, 59, 59), "2024-03-09 23:59:59" },
        { oleAt(2024, 3, 9, 12, 0, 0), "2024-03-09 12:00:00" },
        { oleAt(2024, 3, 9), "2024-03-09 00:00:00" },
        { oleAt(2024, 5, 1, 10, 20, 30), "2024-05-01 10:20:30" },
        { oleAt(1972, 3, 20, 15, 35, 55), "1972-03-20 15:35:55" },
        // A stored time a hair below the second is that second, as the
        // date text rounds it; 0.4 s past one stays in it.
        { oleAt(1996, 12, 16, 2, 58, 49) + 0.9996 / 86400, "1996-12-16 02:58:50" },
        { oleAt(1996, 12, 16, 2, 58, 49) + 0.4 / 86400, "1996-12-16 02:58:49" },
        { oleAt(2024, 3, 9, 23, 59, 59) + 0.9999 / 86400, "2024-03-10 00:00:00" },
        // Before 1899-12-30 the serial counts on with the time.
        { -1.25, "1899-12-29 06:00:00" },
        { -18109 - 45296 / 86400.0, "1850-06-01 12:34:56" },
        { -1.99999999999, "1899-12-30 00:00:00" },
    };
    for (const auto &c : cases) {
        const double serial = wholeSecondSerial(c.ole);
        const std::string text = serialText(serial);
        EXPECT_EQ(secondText(libreOfficeSecond(text.c_str())).toStdString(), c.shown) << text;
        // Off the second by less than a millisecond.
        EXPECT_NEAR(double(serial * 86400.0L - std::round(serial * 86400.0L)), 0.0, 1e-3) << text;
    }
}

// Every second of a large sample across 1900 to 2100, one more around 1970
// (where LibreOffice rounds the time finest), the dates around the epoch and
// those once shown early: the workbook's text, read as a spreadsheet reads
// it, shows the second stored.
TEST(ExportDates, ASpreadsheetShowsTheStoredSecondOfEverySerial)
{
    std::vector<int64_t> seconds(std::begin(kHardSeconds), std::end(kHardSeconds));
    for (const auto &c : kEpochCases)
        seconds.push_back(c.second);
    std::mt19937_64 random(48);
    std::uniform_int_distribution<int64_t> wide(2 * kDay, 73415 * kDay + kDay - 1); // 1900-01-01 to 2100-12-31
    std::uniform_int_distribution<int64_t> near1970(24563 * kDay, 26388 * kDay); // 1967-04-01 to 1972-03-31
    for (int i = 0; i < 200000; ++i)
        seconds.push_back(wide(random));
    for (int i = 0; i < 50000; ++i)
        seconds.push_back(near1970(random));
    int wrong = 0;
    for (const int64_t second : seconds) {
        const std::string text = serialText(wholeSecondSerial(storedDate(second)));
        const int64_t shown = libreOfficeSecond(text.c_str());
        if (shown != second && ++wrong <= 10)
            ADD_FAILURE() << secondText(second).toStdString() << " is written as " << text << ", shown as "
                          << secondText(shown).toStdString();
    }
    EXPECT_EQ(wrong, 0) << "of " << seconds.size();
}

// LibreOffice itself reads a workbook of files dated at the hard cases.
TEST(ExportDates, LibreOfficeShowsTheStoredSecondOfHardCases)
{
    if (officeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
    SandboxDir sandbox;
    QLocale::setDefault(QLocale::c());
    struct CatalogAt {
        explicit CatalogAt(const QString &path) { zz::CatalogPath = path; }
        ~CatalogAt() { zz::CatalogPath.clear(); }
    } catalogue(sandbox.file(QStringLiteral("Zozivo.cd")));
    std::vector<std::pair<QString, int64_t>> files; // name, second
    for (const int64_t s : kHardSeconds)
        files.emplace_back(QStringLiteral("hard %1.txt").arg(files.size()), s);
    for (const auto &c : kEpochCases)
        files.emplace_back(QStringLiteral("epoch %1.txt").arg(files.size()), c.second);
    // Seconds of a sample whose nearest serial a spreadsheet shows early.
    std::mt19937_64 random(1970);
    std::uniform_int_distribution<int64_t> near1970(24563 * kDay, 26388 * kDay);
    for (int i = 0; i < 100000 && files.size() < 40; ++i) {
        const int64_t s = near1970(random);
        if (libreOfficeSecond(serialText(double(s) / 86400.0).c_str()) != s)
            files.emplace_back(QStringLiteral("near %1.txt").arg(files.size()), s);
    }

    int32_t cd = 0;
    {
        classData d;
        CdTransfer t;
        t.Name = QStringLiteral("dates");
        t.MediaType = 5;
        t.TypeExt = 5;
        t.LastScanned = oleAt(2024, 4, 6);
        cd = basClasses::recCdAppend(d, t);
        DirTransfer dt;
        dt.CdId = cd;
        dt.Path = QStringLiteral("\\");
        dt.Attr = 16;
        dt.Date = oleAt(2024, 4, 6);
        d.GetCdGoto(cd);
        const int32_t dirId = basClasses::recDirAppend(d, dt);
        d.GetCdGoto(cd).GetDirGoto(dirId).GetFileAppendStart();
        for (const auto &[name, second] : files) {
            FileTransfer f;
            f.CdId = cd;
            f.DirId = dirId;
            f.Name = name;
            f.Size = 1;
            f.Attr = 32;
            f.Date = storedDate(second);
            basClasses::recFileAppend(d, f);
        }
        classDir &dir = d.GetCdGoto(cd).GetDirGoto(0); // the current one, still appending
        if (dir.GetDirId() != dirId)
            d.GetCdGoto(cd).GetDirGoto(dirId);
        dir.GetFileAppendFinish();
        d.GetCdGoto(cd).GetDirGoto(dirId).updateDirSize(double(files.size()), 0, int32_t(files.size()),
            int32_t(files.size()));
        d.GetCdGoto(cd);
        d.GetCdCommit(cd);
    }
    const QString book = sandbox.file(QStringLiteral("dates.xlsx"));
    ASSERT_TRUE(ExportToExcelOneSheet(book, { cd }, nullProgress()));
    QString log;
    const auto sheets = readBackSheets(sandbox, { book }, &log);
    const auto sheet = sheets.find(QStringLiteral("dates-Sheet2.csv"));
    ASSERT_TRUE(sheet != sheets.end()) << log.toStdString();
    const std::vector<QStringList> &rows = sheet->second;
    ASSERT_FALSE(rows.empty()) << log.toStdString();
    size_t seen = 0;
    for (const auto &[name, second] : files)
        for (const QStringList &row : rows)
            if (row.value(2) == name) {
                ++seen;
                EXPECT_EQ(row.value(4).toStdString(), secondText(second).toStdString()) << name.toStdString();
            }
    EXPECT_EQ(seen, files.size()) << "every file has its row, once";
}
