// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the end-to-end test program sets up once: the X session and the installed binary.

#include <QString>

namespace quillet::e2e {

class X11Session;

struct EndToEndEnvironment {
    static inline X11Session* x11 = nullptr;
    static inline QString binary;
};

} // namespace quillet::e2e
