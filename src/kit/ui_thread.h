// The UI thread's task runner on Qt's event loop: closures posted to thread id 0 from
// any thread run on the thread that owns the QApplication, in due-time order. UiThread
// registers the runner as id 0 for its lifetime; create it on the UI thread after the
// QApplication and destroy it before.
#pragma once

#include <memory>

#include "base/task_runner.h"

class QObject;

namespace vht::kit {

class UiTaskRunner : public TaskRunner {
 public:
  UiTaskRunner();
  ~UiTaskRunner() override;
  void PostDelayedTask(Closure task, int64_t delayMicros) override;

 private:
  std::unique_ptr<QObject> receiver_;
};

class UiThread {
 public:
  UiThread();
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

 private:
  UiTaskRunner runner_;
};

}  // namespace vht::kit
