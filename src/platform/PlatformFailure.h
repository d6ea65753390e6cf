// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why something the machine or the desktop was asked for failed, as a value: its kind and what
// a message about it needs. No floor below the model words a failure for the user; the model and
// the widgets choose the words from the kind (model/FailureWording.h), so these floors are
// tested by kind, never by sentence.

#include <QString>

namespace quillet {

struct PlatformFailure {
    enum class Kind {
        moduleMissing,    // no module file at `path`
        moduleUnloadable, // the dynamic loader refused the module at `path`, saying `reason`
        moduleMismatched, // the module at `path` lacks the table this program was built with
        trashMissing,     // the desktop's trash library is not installed
        trashRefused,     // the trash refused `path`, saying `reason`
        restoreFolderGone, // the folder `path` was trashed from is gone
        restoreNameTaken,  // a file stands at `path` again
        restoreNotInTrash, // nothing trashed from `path` is left in the trash
        restoreRefused,    // moving it back to `path` failed, saying `reason`
        fileNotReplaced,  // `path` could not be written: `posixError`, `reason`
    };

    Kind kind;
    QString path;       // the file or module concerned
    QString reason;     // the system's or the library's own words, when it gave any
    int posixError = 0; // 0 when the system gave none

    bool operator==(const PlatformFailure&) const = default;
};

} // namespace quillet
