// The thread registry, the worker loop, timers, once-only callbacks, weak binding and
// work spread over the cores.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "base/once_callback.h"
#include "base/parallel_tasks.h"
#include "base/repeating_timer.h"
#include "base/thread_registry.h"
#include "base/weak_binding.h"
#include "base/worker_thread.h"

namespace vht {
namespace {

constexpr int kTestThread = 7;

// Runs `fn` on the worker and waits for it.
template <typename Fn>
void RunOn(int id, Fn fn) {
  std::promise<void> done;
  ASSERT_TRUE(PostTask(id, [&] { fn(); done.set_value(); }));
  done.get_future().wait();
}

TEST(WorkerThreadTest, RunsInitTasksInOrderAndCleanupOnItsOwnThread) {
  std::vector<int> order;
  std::thread::id initThread, cleanupThread, taskThread;
  {
    WorkerThread worker(kTestThread, [&] { initThread = std::this_thread::get_id(); },
                        [&] { cleanupThread = std::this_thread::get_id(); });
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(IsThreadRegistered(kTestThread));
    EXPECT_FALSE(IsOnThread(kTestThread));
    for (int i = 0; i < 5; ++i) PostTask(kTestThread, [&order, i] { order.push_back(i); });
    RunOn(kTestThread, [&] {
      taskThread = std::this_thread::get_id();
      EXPECT_TRUE(IsOnThread(kTestThread));
    });
    worker.Stop();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(initThread, taskThread);
  EXPECT_EQ(cleanupThread, taskThread);
  EXPECT_NE(taskThread, std::this_thread::get_id());
  EXPECT_FALSE(IsThreadRegistered(kTestThread));
  EXPECT_FALSE(PostTask(kTestThread, [] {}));
}

TEST(WorkerThreadTest, DelayedTasksRunByDueTimeNotPostingOrder) {
  WorkerThread worker(kTestThread, nullptr, nullptr);
  ASSERT_TRUE(worker.Start());
  std::vector<int> order;
  std::promise<void> done;
  PostDelayedTask(kTestThread, [&] { order.push_back(2); done.set_value(); }, 40000);
  PostDelayedTask(kTestThread, [&] { order.push_back(1); }, 10000);
  PostTask(kTestThread, [&] { order.push_back(0); });
  done.get_future().wait();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// A marker posted well after the timer's periods proves no further run happened first.
int RunsSeenAfter(const std::atomic<int>& runs, int64_t delayMicros) {
  std::promise<int> seen;
  PostDelayedTask(kTestThread, [&] { seen.set_value(runs.load()); }, delayMicros);
  return seen.get_future().get();
}

TEST(RepeatingTimerTest, StopsAfterItsCount) {
  WorkerThread worker(kTestThread, nullptr, nullptr);
  ASSERT_TRUE(worker.Start());
  std::atomic<int> runs{0};
  RepeatingTimer timer;
  RunOn(kTestThread, [&] {
    EXPECT_FALSE(timer.Start(kTestThread, 1000, 0, [] {}));
    EXPECT_TRUE(timer.Start(kTestThread, 1000, 3, [&] { ++runs; }));
  });
  EXPECT_EQ(RunsSeenAfter(runs, 200000), 3);
  RunOn(kTestThread, [&] { EXPECT_FALSE(timer.IsRunning()); });
}

TEST(RepeatingTimerTest, StopAndDestructionCancelTheRunsToCome) {
  WorkerThread worker(kTestThread, nullptr, nullptr);
  ASSERT_TRUE(worker.Start());
  std::atomic<int> stoppedRuns{0};
  std::atomic<int> destroyedRuns{0};
  RepeatingTimer stopped;
  auto destroyed = std::make_unique<RepeatingTimer>();
  RunOn(kTestThread, [&] {
    stopped.Start(kTestThread, 500, RepeatingTimer::kForever, [&] { ++stoppedRuns; });
    destroyed->Start(kTestThread, 500, RepeatingTimer::kForever, [&] { ++destroyedRuns; });
  });
  while (stoppedRuns < 3 || destroyedRuns < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int stoppedAt = 0;
  int destroyedAt = 0;
  RunOn(kTestThread, [&] {
    stopped.Stop();
    destroyed.reset();
    stoppedAt = stoppedRuns;
    destroyedAt = destroyedRuns;
  });
  EXPECT_EQ(RunsSeenAfter(stoppedRuns, 20000), stoppedAt);
  EXPECT_EQ(destroyedRuns.load(), destroyedAt);
}

TEST(RepeatingTimerTest, TaskMayDestroyItsOwnTimer) {
  WorkerThread worker(kTestThread, nullptr, nullptr);
  ASSERT_TRUE(worker.Start());
  auto timer = std::make_unique<RepeatingTimer>();
  std::atomic<int> runs{0};
  RunOn(kTestThread, [&] {
    timer->Start(kTestThread, 500, RepeatingTimer::kForever, [&, alive = std::make_shared<int>(7)] {
      ++runs;
      timer.reset();
      EXPECT_EQ(*alive, 7);  // the running task's captures outlive its timer
    });
  });
  EXPECT_EQ(RunsSeenAfter(runs, 20000), 1);
}

TEST(WorkerThreadTest, StartsAgainAfterStopWithAnEmptyQueue) {
  WorkerThread worker(kTestThread, nullptr, nullptr);
  std::atomic<int> runs{0};
  ASSERT_TRUE(worker.Start());
  PostDelayedTask(kTestThread, [&] { ++runs; }, 10'000'000);  // left behind by the stop
  worker.Stop();
  ASSERT_TRUE(worker.Start());
  EXPECT_TRUE(IsThreadRegistered(kTestThread));
  EXPECT_EQ(RunsSeenAfter(runs, 1000), 0);
  worker.Stop();
  EXPECT_FALSE(IsThreadRegistered(kTestThread));
}

TEST(OnceCallbackTest, RunsOnceWithMoveOnlyCapturesAndEmptiesItself) {
  auto owned = std::make_unique<int>(41);
  OnceCallback<int(int)> add([owned = std::move(owned)](int n) { return *owned + n; });
  ASSERT_TRUE(add);
  OnceCallback<int(int)> moved = std::move(add);
  EXPECT_FALSE(add);
  EXPECT_EQ(std::move(moved).Run(1), 42);
  EXPECT_FALSE(moved);
}

TEST(WeakBindingTest, ClosureIsDroppedOnceItsOwnerIsGone) {
  struct Owner {
    int calls = 0;
    WeakFlag weak;
  };
  auto owner = std::make_unique<Owner>();
  auto callback = BindWeak(owner->weak, [o = owner.get()](int n) { o->calls += n; });
  callback(2);
  EXPECT_EQ(owner->calls, 2);
  owner->weak.Invalidate();
  callback(5);
  EXPECT_EQ(owner->calls, 2);
  auto later = BindWeak(owner->weak, [] { FAIL() << "ran after its owner died"; });
  owner.reset();
  later();
}

TEST(RunOnAllCores, RunsEveryTaskOnceAndReturnsWhenAllHaveRun) {
  for (size_t count : {0, 1, 2, 3, 257}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> runs(count);
    RunOnAllCores(count, [&](size_t i) {
      std::this_thread::sleep_for(std::chrono::microseconds(i % 3 * 100));  // uneven tasks
      ++runs[i];
    });
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
  }
}

}  // namespace
}  // namespace vht
