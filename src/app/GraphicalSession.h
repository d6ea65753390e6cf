// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a display is there to open windows on. Without one the windowing system's plugin would
// abort the process with a long hint about reinstalling; Quillet says so in one line and exits 1.
// Called at the very start of the process, before the application object exists.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quillet {

class GraphicalSession {
public:
    // The line to print when the platform that will be used needs a display and none is named;
    // none when the session looks usable. `environment` reads one variable.
    static std::optional<QString> missingDisplayMessage(const QStringList& arguments,
                                                        const std::function<QByteArray(const char*)>& environment);

    // Prints the message and returns false when there is no display; otherwise makes a display
    // that cannot be opened end the process the same way, with status 1.
    static bool require(int argc, char** argv);
};

} // namespace quillet
