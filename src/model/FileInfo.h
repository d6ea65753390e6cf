// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the information popover: a label and its value, with a fresh identity per row.

#include <QString>
#include <QUuid>

namespace quillet {

struct FileInfo {
    QUuid id = QUuid::createUuid();
    QString label;
    QString value;
};

} // namespace quillet
