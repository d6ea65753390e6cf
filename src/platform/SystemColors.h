// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system palette in one place: fixed sRGB values for the named colours, the label colour,
// accent and window background from the application palette.

#include <QColor>

namespace quillet::SystemColors {

QColor label();
QColor secondaryLabel();
QColor red();
QColor orange();
QColor yellow();
QColor green();
QColor cyan();
QColor blue();
QColor purple();
QColor pink();
QColor brown();
QColor accent();
QColor windowBackground();
QColor controlBackground();

} // namespace quillet::SystemColors
