// The thread registry, the worker loop and weak binding.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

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

TEST(WorkerThreadTest, RepeatingTaskStopsAfterItsCount) {
  WorkerThread worker(kTestThread, nullptr, nullptr);
  ASSERT_TRUE(worker.Start());
  std::atomic<int> runs{0};
  ASSERT_TRUE(PostRepeatingTask(kTestThread, [&] { ++runs; }, 1000, 3));
  // A later marker well after three periods proves no fourth run happened before it.
  std::promise<int> seen;
  PostDelayedTask(kTestThread, [&] { seen.set_value(runs.load()); }, 200000);
  EXPECT_EQ(seen.get_future().get(), 3);
  EXPECT_FALSE(PostRepeatingTask(kTestThread, [] {}, 1000, 0));
}

TEST(WorkerThreadTest, EndlessRepeatingTaskEndsWithItsThread) {
  std::atomic<int> runs{0};
  {
    WorkerThread worker(kTestThread, nullptr, nullptr);
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(PostRepeatingTask(kTestThread, [&] { ++runs; }, 500, -1));
    while (runs < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int after = runs;
  // A new thread under the same id must not inherit the old repeating task.
  WorkerThread again(kTestThread, nullptr, nullptr);
  ASSERT_TRUE(again.Start());
  std::promise<void> done;
  PostDelayedTask(kTestThread, [&] { done.set_value(); }, 20000);
  done.get_future().wait();
  EXPECT_EQ(runs, after);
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

}  // namespace
}  // namespace vht
