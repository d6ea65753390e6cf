// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting for a model's background saves in tests.

#include "model/DocumentModel.h"
#include "support/EventLoop.h"

#include <optional>

namespace quillet::test {

// Starts a save through `start` and runs the event loop until it answers; false on time-out.
template <typename Start>
bool waitForSave(Start&& start, int timeoutMs = 20000)
{
    std::optional<bool> answer;
    start([&answer](bool saved) { answer = saved; });
    return waitUntil([&] { return answer.has_value(); }, timeoutMs) && *answer;
}

inline bool saveAndWait(DocumentModel& model)
{
    return waitForSave([&](DocumentModel::SaveCompletion done) { model.save(std::move(done)); });
}

inline bool saveAllEditsAndWait(DocumentModel& model)
{
    return waitForSave([&](DocumentModel::SaveCompletion done) { model.saveAllEdits(std::move(done)); });
}

// Lets a panel answer, then waits until no save of the model is running; false on time-out.
inline bool settleSaves(DocumentModel& model, int timeoutMs = 20000)
{
    processPendingEvents();
    return waitUntil([&] { return !model.isSaving(); }, timeoutMs);
}

} // namespace quillet::test
