// SPDX-License-Identifier: GPL-3.0-or-later
#include "e2e/X11Session.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

namespace quillet::e2e {

namespace {
// Gives the tests a display of their own: it starts Xvfb, learns which display number it took,
// starts openbox there and waits until that manages the windows. When a step fails, start()
// returns null and leaves the reason in this string for why(). Afterwards windows are listed and
// driven by running xprop and xdotool against that display and reading their text output. Only
// screenshot() goes through this program's own Qt connection, so the application object must exist
// and be connected to the same display.
QString failure;

// Sleeps without an event loop, so it works before there is an application object. Only the sleeps
// count towards the timeout: 20000 allows 1000 tries, and if each condition took 50 ms the wait
// would last about 70 seconds.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return condition();
}
} // namespace

// Of use only after start() has returned null; a successful start does not set or clear it.
QString X11Session::why()
{
    return failure;
}

std::unique_ptr<X11Session> X11Session::start()
{
    // Each early return below destroys the session, and its destructor stops whatever was already
    // started.
    std::unique_ptr<X11Session> session(new X11Session);
    // The server writes the display number it chose to its standard output once it is ready.
    session->m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                     QStringLiteral("-screen"), QStringLiteral("0"),
                                                     QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"),
                                                     QStringLiteral("tcp")});
    if (!session->m_server.waitForStarted(10000)) {
        failure = QStringLiteral("Xvfb did not start: ") + session->m_server.errorString();
        return nullptr;
    }
    QByteArray number;
    // The number may arrive in pieces, and only the newline shows it is complete: "1" could be the
    // beginning of "12". A server that exits ends the wait early.
    waitFor([&] {
        session->m_server.waitForReadyRead(50);
        number += session->m_server.readAllStandardOutput();
        return number.contains('\n') || session->m_server.state() != QProcess::Running;
    }, 20000);
    // The result of waitFor() would not do here, as it is also true when the server has exited.
    if (!number.contains('\n')) {
        failure = QStringLiteral("Xvfb gave no display number");
        return nullptr;
    }
    // Output of "5" and a newline becomes ":5".
    session->m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), session->m_display);
    session->m_windowManager.setProcessEnvironment(environment);
    session->m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    session->m_windowManager.start(QStringLiteral("openbox"), {});
    if (!session->m_windowManager.waitForStarted(10000)) {
        failure = QStringLiteral("openbox did not start: ") + session->m_windowManager.errorString();
        return nullptr;
    }
    // The window manager is in charge once it has announced itself on the root window. One that
    // gave up while the new server was still settling is started again, and so is one that has
    // not announced itself long after starting (seen on a heavily loaded machine).
    int restarts = 0;
    QElapsedTimer sinceStart;
    sinceStart.start();
    const bool managing = waitFor([&] {
        const bool stuck = sinceStart.elapsed() > 15000;
        // At most three restarts, so four starts in all. A stuck process has to be ended first,
        // because a QProcess that is still running cannot be started again.
        if ((session->m_windowManager.state() == QProcess::NotRunning || stuck) && restarts < 3) {
            ++restarts;
            if (session->m_windowManager.state() != QProcess::NotRunning) {
                session->m_windowManager.kill();
                session->m_windowManager.waitForFinished(3000);
            }
            session->m_windowManager.start(QStringLiteral("openbox"), {});
            session->m_windowManager.waitForStarted(10000);
            // Gives the new process its own full 15 seconds before it counts as stuck.
            sinceStart.restart();
        }
        // xprop prints a window id only when the property is set on the root window; otherwise the
        // text is missing and the wait goes on.
        return session->run(QStringLiteral("xprop"), {QStringLiteral("-display"), session->m_display,
                                                      QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains(QLatin1String("window id"));
    }, 60000);
    if (!managing) {
        failure = QStringLiteral("openbox did not take charge of the display (%1 restarts)").arg(restarts);
        return nullptr;
    }
    return session;
}

X11Session::~X11Session()
{
    // The window manager goes first, while the server it is connected to is still there. Each gets
    // three seconds to end by itself before it is killed.
    for (QProcess* process : {&m_windowManager, &m_server}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
}

// Returns standard output alone and does not look at the exit code. A program that cannot be
// started or takes over ten seconds gives an empty string, in which callers find no match.
QString X11Session::run(const QString& program, const QStringList& arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Blocks without processing Qt events, so this program answers no clipboard requests until xdotool
// is done. A failed start, a timeout, a crash and a nonzero exit code all give false.
bool X11Session::xdotool(const QStringList& arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QList<X11Window> X11Session::windowsOf(qint64 pid) const
{
    // The window manager's stacking list, bottom first, holds exactly the managed windows.
    const QString stacking = run(QStringLiteral("xprop"), {QStringLiteral("-display"), m_display, QStringLiteral("-root"),
                                                           QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    // Filled in stacking order, so last() is the topmost window; the alert tests depend on that.
    QList<X11Window> windows;
    static const QRegularExpression idPattern(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = idPattern.globalMatch(stacking); it.hasNext();) {
        const QString id = it.next().captured();
        const QString properties = run(QStringLiteral("xprop"), {QStringLiteral("-display"), m_display, QStringLiteral("-id"), id,
                                                                 QStringLiteral("_NET_WM_PID"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                                                                 QStringLiteral("WM_STATE"), QStringLiteral("_NET_WM_NAME")});
        static const QRegularExpression pidPattern(QStringLiteral("_NET_WM_PID\\(CARDINAL\\) = (\\d+)"));
        // A window that closed since the list was read yields no process id here and is skipped,
        // like one that never set the property.
        const QRegularExpressionMatch pidMatch = pidPattern.match(properties);
        if (!pidMatch.hasMatch() || pidMatch.captured(1).toLongLong() != pid)
            continue;
        // Withdrawn or iconic windows are not on screen.
        if (!properties.contains(QLatin1String("window state: Normal")))
            continue;
        X11Window window;
        window.id = id;
        window.isDialog = properties.contains(QLatin1String("_NET_WM_WINDOW_TYPE_DIALOG"));
        // The greedy match runs to the last quote on the line, so quotes inside a title do not cut
        // it short. Without a match the name is empty.
        static const QRegularExpression namePattern(QStringLiteral("_NET_WM_NAME\\(UTF8_STRING\\) = \"(.*)\""));
        window.name = namePattern.match(properties).captured(1);
        const QString shell = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        // With the multiline option the anchors hold for each line, so other lines of the output
        // are passed over. X=10, Y=40, WIDTH=800 and HEIGHT=600 give QRect(10, 40, 800, 600);
        // values that are missing stay 0.
        static const QRegularExpression field(QStringLiteral("^(X|Y|WIDTH|HEIGHT)=(-?\\d+)$"), QRegularExpression::MultilineOption);
        int x = 0, y = 0, width = 0, height = 0;
        for (auto f = field.globalMatch(shell); f.hasNext();) {
            const QRegularExpressionMatch m = f.next();
            const int value = m.captured(2).toInt();
            if (m.captured(1) == QLatin1String("X")) x = value;
            else if (m.captured(1) == QLatin1String("Y")) y = value;
            else if (m.captured(1) == QLatin1String("WIDTH")) width = value;
            else height = value;
        }
        window.geometry = QRect(x, y, width, height);
        windows.append(window);
    }
    return windows;
}

// Window 0 stands for the whole screen. Without a screen the result is a null image, so callers
// should check bounds before reading pixels.
QImage X11Session::screenshot() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

} // namespace quillet::e2e
