// Every test binary runs inside a QApplication on the offscreen platform (a
// QCoreApplication for headless code), with the standard paths in test mode
// so no test touches the user's files.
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

void zzInitResources();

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
    return RUN_ALL_TESTS();
}
