// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Process entry: sets up the libraries and the application object, then runs the event loop.

namespace quillet {

class QuilletApp {
public:
    static int run(int argc, char** argv);
};

} // namespace quillet
