// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GraphicalSession.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace quillet {

namespace {
// Checks for a display in two stages. require() first looks at the platform name and the display
// variables, and prints one line if they rule a window out. If they pass, it installs a message
// handler that catches the platform plugin failing later, while the application object is made.
// The handler it replaced is kept here and gets the messages that are neither dropped nor end the
// process.
QtMessageHandler previousHandler = nullptr;

void writeLine(const QByteArray& line)
{
    std::fputs(line.constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

QByteArray unreachableDisplayLine()
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // With DISPLAY=:0 and WAYLAND_DISPLAY=wayland-0 this becomes "DISPLAY=:0,
    // WAYLAND_DISPLAY=wayland-0"; an empty variable is left out.
    QByteArray named;
    if (!display.isEmpty())
        named += "DISPLAY=" + display;
    if (!wayland.isEmpty())
        named += QByteArray(named.isEmpty() ? "" : ", ") + "WAYLAND_DISPLAY=" + wayland;
    return "Quillet needs a graphical session: the display could not be opened (" + named + ").";
}

// The platform plugin reports a display it cannot open with a warning and then a fatal message;
// both become the one line.
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Qt aborts once a handler returns from a fatal message, so the process has to end in here.
    // _exit() skips exit handlers and static destructors.
    if (type == QtFatalMsg && message.contains(QLatin1String("Qt platform plugin"))) {
        writeLine(unreachableDisplayLine());
        ::_exit(1);
    }
    if (context.category && std::strncmp(context.category, "qt.qpa.", 7) == 0
        && (message.contains(QLatin1String("connect to display"), Qt::CaseInsensitive)
            || message.contains(QLatin1String("Could not load the Qt platform plugin"))))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

QString platformName(const QStringList& arguments, const std::function<QByteArray(const char*)>& environment)
{
    // The first -platform with a value wins over QT_QPA_PLATFORM; as the last argument,
    // "-platform" has no value and is passed over.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-platform") && i + 1 < arguments.size())
            return arguments[i + 1];
        if (arguments[i].startsWith(QLatin1String("-platform=")))
            return arguments[i].mid(10);
    }
    return QString::fromLocal8Bit(environment("QT_QPA_PLATFORM"));
}
} // namespace

std::optional<QString> GraphicalSession::missingDisplayMessage(
    const QStringList& arguments, const std::function<QByteArray(const char*)>& environment)
{
    // Only the desktop's windowing systems need one; "offscreen" and the like do not.
    const QString platform = platformName(arguments, environment);
    // The name can be a list with options, as in "wayland;xcb:option". One entry that is neither
    // xcb nor wayland* ends the check; an empty name skips the loop and leaves the decision to the
    // variables.
    for (const QString& name : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString plugin = name.section(QLatin1Char(':'), 0, 0);
        if (plugin != QLatin1String("xcb") && !plugin.startsWith(QLatin1String("wayland")))
            return std::nullopt;
    }
    if (!environment("DISPLAY").isEmpty() || !environment("WAYLAND_DISPLAY").isEmpty())
        return std::nullopt;
    return QStringLiteral("Quillet needs a graphical session: no X11 or Wayland display found "
                          "(DISPLAY / WAYLAND_DISPLAY are unset).");
}

bool GraphicalSession::require(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const std::optional<QString> missing
        = missingDisplayMessage(arguments, [](const char* name) { return qgetenv(name); });
    if (missing) {
        writeLine(missing->toLocal8Bit());
        return false;
    }
    previousHandler = qInstallMessageHandler(startupMessageHandler);
    return true;
}

} // namespace quillet
