// The UI thread's task runner on Qt's event loop: tasks posted to id 0 from any thread
// run on the UI thread in order, delayed tasks wait their delay, repeating tasks stop
// after their count, and posts after the runner left are refused.
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/repeating_timer.h"
#include "base/thread_registry.h"
#include "kit/kit_fixture.h"
#include "kit/ui_thread.h"

namespace vht::kit::test {
namespace {

// Runs the event loop until `done` or five seconds passed.
template <typename Done>
void RunUntil(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
}

TEST(UiThreadTest, PostsFromAnotherThreadRunOnTheUiThreadInOrder) {
  App();
  UiThread ui;
  std::vector<int> order;
  std::atomic<int> onUi{0};
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) {
      EXPECT_TRUE(PostTask(kUiThread, [&, i] {
        order.push_back(i);
        onUi += IsOnThread(kUiThread);
      }));
    }
  });
  poster.join();
  RunUntil([&] { return order.size() == 50; });
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(onUi, 50);
}

TEST(UiThreadTest, DelayedTasksRunByDueTimeAfterTheirDelay) {
  App();
  UiThread ui;
  std::vector<int> order;
  QElapsedTimer clock;
  clock.start();
  qint64 ranAt30 = 0;
  PostDelayedTask(kUiThread, [&] { order.push_back(30); ranAt30 = clock.elapsed(); }, 30000);
  PostDelayedTask(kUiThread, [&] { order.push_back(10); }, 10000);
  PostTask(kUiThread, [&] { order.push_back(0); });
  RunUntil([&] { return order.size() == 3; });
  EXPECT_EQ(order, (std::vector<int>{0, 10, 30}));
  EXPECT_GE(ranAt30, 30);
}

TEST(UiThreadTest, TimersStopAfterTheirCountAndPostsAfterLeavingFail) {
  App();
  int runs = 0;
  {
    UiThread ui;
    RepeatingTimer timer;
    ASSERT_TRUE(timer.Start(kUiThread, 2000, 3, [&] { ++runs; }));
    RunUntil([&] { return runs >= 3; });
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(PostTask(kUiThread, [] {}));
}

}  // namespace
}  // namespace vht::kit::test
