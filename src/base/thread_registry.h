// The registry of the launcher's named threads: id 0 is the UI thread, id 1 the
// worker. Any thread may post to an id; a post to an id with no registered runner is
// dropped (the thread is starting or already gone). Repeating work is a RepeatingTimer
// owned by the object it serves.
#pragma once

#include <cstdint>

#include "base/task_runner.h"

namespace vht {

enum ThreadId : int { kUiThread = 0, kWorkerThread = 1 };

void RegisterThread(int id, TaskRunner* runner);
void UnregisterThread(int id);
bool IsThreadRegistered(int id);
// True when the calling thread is the one registered under `id`.
bool IsOnThread(int id);

bool PostTask(int id, Closure task);
bool PostDelayedTask(int id, Closure task, int64_t delayMicros);

}  // namespace vht
