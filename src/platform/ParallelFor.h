// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pool helpers.

#include <functional>

class QThreadPool;

namespace quillet {

// Runs work(0 … count-1) on a thread pool (the global one unless given) and returns when every
// item is done. The calling thread takes items too, so a busy pool (or a caller that is itself a
// pool thread) slows the work down but never deadlocks it. Items are taken in index order, one
// at a time, so an item may wait for items before it (every earlier one has been taken).
void parallelFor(int count, const std::function<void(int)>& work, int maxHelpers = -1, QThreadPool* pool = nullptr);

} // namespace quillet
