// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TerminationSignal.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace quillet {

namespace {
// Written only by the handler, which may do nothing but async-signal-safe calls.
int writeEnd = -1;
int readEnd = -1;

void onTerminate(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request the loop has not read: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}
} // namespace

TerminationSignal::TerminationSignal(QObject* parent)
    : QObject(parent)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = ends[0];
    writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    // Reads and writes the signal interrupts go on where they were.
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0) {
        ::close(std::exchange(readEnd, -1));
        ::close(std::exchange(writeEnd, -1));
        return;
    }
    m_notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignal::drain);
}

TerminationSignal::~TerminationSignal()
{
    if (!m_notifier)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    delete std::exchange(m_notifier, nullptr);
    ::close(std::exchange(readEnd, -1));
    ::close(std::exchange(writeEnd, -1));
}

void TerminationSignal::drain()
{
    char bytes[64];
    bool arrived = false;
    while (::read(readEnd, bytes, sizeof bytes) > 0)
        arrived = true;
    if (arrived)
        Q_EMIT received();
}

} // namespace quillet
