// Short bursts of independent work spread over the processor's cores, for the tools'
// heavy computations (making patches). Called on any thread, which takes part in the work
// and returns once every task has run; the helper threads live only for that call.
#pragma once

#include <cstddef>
#include <functional>

namespace vht {

// Calls task(i) once for every i below `count`: on the calling thread and on helper
// threads, one per further core and eight threads in all at most, each taking the next
// index until none is left. A helper that cannot be started leaves its share to the
// others. Tasks must not throw; they report failures through their own state.
void RunOnAllCores(size_t count, const std::function<void(size_t index)>& task);

}  // namespace vht
