// Runs a closure on the worker thread and waits for it, so a test thread can touch
// the worker's objects; everything posted to the worker before it has run by then.
#pragma once

#include <future>

#include "base/thread_registry.h"

namespace vht::test {

template <typename Fn>
void OnWorker(Fn fn) {
  std::promise<void> done;
  PostTask(kWorkerThread, [&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace vht::test
