#include "kit/ui_thread.h"

#include <QObject>
#include <QTimer>

#include <chrono>

#include "base/thread_registry.h"

namespace vht::kit {

UiTaskRunner::UiTaskRunner() : receiver_(std::make_unique<QObject>()) {}

UiTaskRunner::~UiTaskRunner() = default;

void UiTaskRunner::PostDelayedTask(Closure task, int64_t delayMicros) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point due = Clock::now() + std::chrono::microseconds(delayMicros);
  QObject* receiver = receiver_.get();
  // Queued calls run in posting order; a delayed task then waits on a timer for the
  // rest of its delay, measured from the post.
  QMetaObject::invokeMethod(
      receiver,
      [receiver, due, task = std::move(task)]() mutable {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
        if (left.count() <= 0) {
          task();
          return;
        }
        QTimer::singleShot(left, Qt::PreciseTimer, receiver, std::move(task));
      },
      Qt::QueuedConnection);
}

UiThread::UiThread() { RegisterThread(kUiThread, &runner_); }

UiThread::~UiThread() { UnregisterThread(kUiThread); }

}  // namespace vht::kit
