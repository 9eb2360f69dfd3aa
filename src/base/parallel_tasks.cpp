/*
 * Spreads indexed tasks over threads that share one atomic counter, each thread taking the next
 * index until `count` is reached.
 */
#include "base/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace vht {

void RunOnAllCores(size_t count, const std::function<void(size_t index)>& task) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) task(i);
  };
  // Example: 3 tasks on 16 cores give 3 threads, the caller and two helpers; 0 tasks start no
  // helper.
  size_t threads = std::min<size_t>(count, std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace vht
