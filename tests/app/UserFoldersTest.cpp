// Widget tests run in parallel processes; the per-user files one of them writes must stay its own.

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace kt70::test {
namespace {

QString ConsoleStore() {
    return QSettings(QStringLiteral("BrivonKT70"), QStringLiteral("BrivonKT70")).fileName();
}

TEST(UserFoldersTest, PerUserFilesLieInAHomeOfThisProcess) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    if (const passwd* account = ::getpwuid(::getuid())) {
        EXPECT_STRNE(home, account->pw_dir) << "the account's own home is shared by every test";
    }
    const std::string prefix = std::string(home) + "/";
    EXPECT_TRUE(ConsoleStore().startsWith(QString::fromStdString(prefix)))
        << ConsoleStore().toStdString();
    // Where the console keeps its INI file when its program folder is read-only.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(std::string(config).rfind(prefix, 0), 0u) << config;
}

TEST(UserFoldersTest, GeometryStoredByAClosingTestInAnotherProcessDoesNotReachThisOne) {
    QSettings(QStringLiteral("BrivonKT70"), QStringLiteral("BrivonKT70")).clear();

    // The closing test stores the geometry and checks that it did.
    ChildProcess other(QCoreApplication::applicationFilePath().toStdString(),
                       {"--gtest_filter=ClosingTest."
                        "ClosingOnlineReleasesThenClosesThePortAndWritesTheConfiguration"});
    const ChildProcess::Result result = other.Finish();
    ASSERT_EQ(result.exit, 0) << result.out << result.err;
    ASSERT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;

    const QSettings store(QStringLiteral("BrivonKT70"), QStringLiteral("BrivonKT70"));
    EXPECT_FALSE(store.contains(QStringLiteral("Settings/MainLeft")))
        << store.fileName().toStdString();
}

} // namespace
} // namespace kt70::test
