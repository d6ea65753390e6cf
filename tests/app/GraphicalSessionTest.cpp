// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GraphicalSession.h"
#include "support/QtPrinting.h"

#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

using namespace quillet;

// Checks when a start is refused for want of a display, and what the user is told. The decision is
// first tested as a function of the arguments and an environment lookup, without touching the real
// environment. The binary is then started with chosen display variables, and its exit code and
// error lines are compared.
TEST(GraphicalSession, OnlyADesktopPlatformWithoutADisplayIsRefused)
{
    struct Case {
        QStringList arguments;
        QMap<QByteArray, QByteArray> environment;
        bool refused;
    };
    // The "-platform" argument outranks the variable: "offscreen" given there needs no display,
    // and "xcb" given there is refused even with the variable set to "offscreen". In "wayland;xcb"
    // both choices need a display, so the list is refused as well.
    const Case cases[] = {
        {{"quillet"}, {}, true},
        {{"quillet", "a.png"}, {{"QT_QPA_PLATFORM", "xcb"}}, true},
        {{"quillet"}, {{"QT_QPA_PLATFORM", "wayland;xcb"}}, true},
        {{"quillet"}, {{"DISPLAY", ":0"}}, false},
        {{"quillet"}, {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{"quillet"}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},
        {{"quillet", "-platform", "offscreen"}, {}, false},
        {{"quillet", "-platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
    };
    for (const Case& c : cases) {
        // The lookup returns an empty value for a name that is not in the map, so unset variables
        // read as empty.
        const auto message = GraphicalSession::missingDisplayMessage(
            c.arguments, [&](const char* name) { return c.environment.value(name); });
        EXPECT_EQ(message.has_value(), c.refused) << c.arguments.join(' ').toStdString();
    }
}

namespace {
// The real binary with the display variables as given and no offscreen platform.
struct Launch {
    // Stays -1 when the process does not finish in time and becomes -2 when it crashes, so neither
    // can pass for the expected 1.
    int exitCode = -1;
    QList<QByteArray> errorLines;
};

Launch launchWith(const QMap<QString, QString>& display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited values are removed first, so the child sees only the display variables the test
    // names.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    for (auto it = display.begin(); it != display.end(); ++it)
        environment.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QUILLET_BINARY, {});
    Launch launch;
    if (!process.waitForFinished(20000)) {
        // The process is killed and waited for, so that the QProcess is not destroyed while its
        // child is running.
        process.kill();
        process.waitForFinished();
        return launch;
    }
    launch.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // Trimming removes the final newline, which would otherwise add an empty last entry. Empty
    // output still splits into one empty entry, so the tests check the text as well as the count.
    launch.errorLines = process.readAllStandardError().trimmed().split('\n');
    return launch;
}
} // namespace

TEST(GraphicalSession, WithoutADisplayTheBinarySaysSoInOneLineAndExitsOne)
{
    const Launch unset = launchWith({});
    EXPECT_EQ(unset.exitCode, 1);
    ASSERT_EQ(unset.errorLines.size(), 1) << unset.errorLines.join('\n').toStdString();
    EXPECT_TRUE(unset.errorLines[0].startsWith("Quillet needs a graphical session")) << unset.errorLines[0].toStdString();

    // A display that is named but cannot be opened.
    const Launch unreachable = launchWith({{"DISPLAY", ":4093"}});
    EXPECT_EQ(unreachable.exitCode, 1);
    ASSERT_EQ(unreachable.errorLines.size(), 1) << unreachable.errorLines.join('\n').toStdString();
    EXPECT_TRUE(unreachable.errorLines[0].contains("DISPLAY=:4093")) << unreachable.errorLines[0].toStdString();
}
