// Every test binary runs inside a QApplication on the offscreen platform (a
// QCoreApplication for headless code), with the standard paths in test mode
// so no test touches the user's files.
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#ifdef ZZ_TEST_HEADLESS
#include <QtCore/QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include <QtWidgets/QApplication>
using TestApplication = QApplication;
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

void zzInitResources();

namespace {

bool globMatches(const char *pattern, const char *name)
{
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*')
        return globMatches(pattern + 1, name) || (*name != '\0' && globMatches(pattern, name + 1));
    return *name != '\0' && (*pattern == '?' || *pattern == *name) && globMatches(pattern + 1, name + 1);
}

bool anyMatches(const std::string &patterns, const std::string &name)
{
    size_t from = 0;
    while (true) {
        const size_t to = patterns.find(':', from);
        if (globMatches(patterns.substr(from, to - from).c_str(), name.c_str()))
            return true;
        if (to == std::string::npos)
            return false;
        from = to + 1;
    }
}

// gtest's own reading of --gtest_filter: patterns, then "-" and those left out.
bool filterChooses(const std::string &filter, const std::string &name)
{
    const size_t dash = filter.find('-');
    std::string positive = filter.substr(0, dash);
    if (positive.empty())
        positive = "*";
    return anyMatches(positive, name)
        && (dash == std::string::npos || !anyMatches(filter.substr(dash + 1), name));
}

// ZZ_SHARE=k/n (one of a binary's ctest shares): of the tests the filter
// chooses, keeps the k-th share of n. The shares are dealt by the measured
// times in ZZ_TEST_TIMES ("Suite.Test seconds" a line, scripts/test-times
// writes it), longest first, each to the share with least time so far, so
// that they take about as long as each other whatever the tests' order; a
// test the file does not hold yet counts with the file's mean. Every share
// deals the same way from the same list, so each test is in exactly one.
void keepShare()
{
    const QByteArray share = qgetenv("ZZ_SHARE");
    // A death test's child runs the one test its parent chose.
    if (share.isEmpty() || !GTEST_FLAG_GET(internal_run_death_test).empty())
        return;
    int k = 0, n = 0;
    if (std::sscanf(share.constData(), "%d/%d", &k, &n) != 2 || n < 1 || k < 1 || k > n) {
        std::fprintf(stderr, "ZZ_SHARE=%s is not k/n\n", share.constData());
        std::exit(2);
    }
    std::map<std::string, double> measured;
    double sum = 0;
    QFile file(qEnvironmentVariable("ZZ_TEST_TIMES"));
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() == 2 && !fields[0].startsWith('#')) {
                measured[fields[0].toStdString()] = fields[1].toDouble();
                sum += fields[1].toDouble();
            }
        }
    }
    const double unmeasured = measured.empty() ? 1.0 : sum / double(measured.size());

    const std::string filter = GTEST_FLAG_GET(filter);
    std::vector<std::pair<double, std::string>> tests;
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(t)->name();
            if (filterChooses(filter, name)) {
                const auto it = measured.find(name);
                tests.emplace_back(it == measured.end() ? unmeasured : it->second, name);
            }
        }
    }
    std::sort(tests.begin(), tests.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<double> load(size_t(n), 0.0);
    std::string kept;
    for (const auto &[time, name] : tests) {
        const size_t least = size_t(std::min_element(load.begin(), load.end()) - load.begin());
        load[least] += time;
        if (least == size_t(k - 1))
            kept += (kept.empty() ? "" : ":") + name;
    }
    // An empty filter would run everything.
    GTEST_FLAG_SET(filter, kept.empty() ? std::string("-*") : kept);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    TestApplication app(argc, argv);
    zzInitResources();
    ::testing::InitGoogleTest(&argc, argv);
    keepShare();
    return RUN_ALL_TESTS();
}
