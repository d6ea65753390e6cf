// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns a drawing of a given size into an icon with normal and high-density pixmaps.

#include <QIcon>
#include <QSize>
#include <functional>

class QPainter;

namespace quillet {

QIcon paintedIcon(const QSize& size, const std::function<void(QPainter&)>& paint);

} // namespace quillet
