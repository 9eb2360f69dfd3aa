// Runs a closure on the worker thread and waits for it: how a test reads or changes
// what the worker owns (the pipeline, the download manager, the context's worker
// fields). Test thread; the worker must be running.
#pragma once

#include <future>

#include "base/thread_registry.h"

namespace vht::test {

template <typename Fn>
void RunOnWorker(Fn fn) {
  std::promise<void> done;
  PostTask(kWorkerThread, [&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace vht::test
