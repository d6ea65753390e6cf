// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns SIGTERM (what the desktop sends every program at logout, and what `kill` sends) into a
// signal on the main thread, so the process can end as its quit command does instead of being
// cut off. The handler only writes a byte to a pipe that the event loop watches. One instance at
// a time; while it lives, SIGTERM no longer ends the process by itself.

#include <QObject>

class QSocketNotifier;

namespace quillet {

class TerminationSignal : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignal(QObject* parent = nullptr);
    // Gives SIGTERM back its default action.
    ~TerminationSignal() override;

    // Whether the handler is in place (false when the pipe could not be made).
    bool isWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // SIGTERM arrived; several that came before the event loop looked count as one.
    void received();

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quillet
