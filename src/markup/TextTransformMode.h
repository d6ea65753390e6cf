// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which handle of a selected text or note item a drag holds.

namespace quillet {

enum class TextTransformMode { resize, rotate };

} // namespace quillet
