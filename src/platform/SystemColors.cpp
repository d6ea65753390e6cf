// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace quillet::SystemColors {

namespace {
// Gives the named colours as constants and derives the others from the application palette at each
// call, so callers that keep no copy follow a theme change.
QPalette palette()
{
    // Without a GUI application the cast gives null, and a default palette stands in.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette()
                                                                        : QPalette();
}

bool isDarkAppearance()
{
    // Lightness runs from 0 to 255: a window colour at 127 is dark, at 128 light.
    return palette().color(QPalette::Window).lightness() < 128;
}
} // namespace

QColor label()
{
    return isDarkAppearance() ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

QColor secondaryLabel()
{
    // Partly transparent, about 55% and 50% opaque, so the background tints the text.
    return isDarkAppearance() ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
}

QColor red() { return QColor(255, 59, 48); }
QColor orange() { return QColor(255, 149, 0); }
QColor yellow() { return QColor(255, 204, 0); }
QColor green() { return QColor(40, 205, 65); }
QColor cyan() { return QColor(85, 190, 240); }
QColor blue() { return QColor(0, 122, 255); }
QColor purple() { return QColor(175, 82, 222); }
QColor pink() { return QColor(255, 45, 85); }
QColor brown() { return QColor(162, 132, 94); }

QColor accent()
{
    return palette().color(QPalette::Highlight);
}

QColor windowBackground()
{
    return palette().color(QPalette::Window);
}

QColor controlBackground()
{
    return palette().color(QPalette::Base);
}

} // namespace quillet::SystemColors
