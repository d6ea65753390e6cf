// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private X server with a window manager for the end-to-end tests, and the few questions the
// tests ask of it: the viewer windows of a process, their stacking, a screenshot. The server
// picks its own free display number. Input goes through xdotool.

#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

namespace quillet::e2e {

struct X11Window {
    QString id;
    QString name;
    bool isDialog = false;
    QRect geometry;
};

class X11Session {
public:
    // Starts the server and the window manager; empty when either failed (why() says why).
    static std::unique_ptr<X11Session> start();
    ~X11Session();

    QString display() const { return m_display; }
    static QString why();

    // The mapped top-level windows of a process, bottom of the stack first.
    QList<X11Window> windowsOf(qint64 pid) const;
    // Runs xdotool with these arguments; true when it succeeded.
    bool xdotool(const QStringList& arguments) const;
    QImage screenshot() const;

private:
    X11Session() = default;
    QString run(const QString& program, const QStringList& arguments) const;

    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
};

} // namespace quillet::e2e
