/*
 * Start builds a fresh WorkerLoop, launches Main and waits until Main has registered the loop and
 * run init; Stop quits the loop and joins once Main has run cleanup and unregistered the id.
 */
#include "base/worker_thread.h"

#include <system_error>

#include "base/thread_registry.h"

namespace vht {

WorkerThread::WorkerThread(int id, std::function<void()> init, std::function<void()> cleanup)
    : id_(id), init_(std::move(init)), cleanup_(std::move(cleanup)) {}

WorkerThread::~WorkerThread() { Stop(); }

bool WorkerThread::Start() {
  if (thread_.joinable()) return true;
  std::promise<void> started;
  auto ready = started.get_future();
  loop_ = std::make_unique<WorkerLoop>();
  try {
    thread_ = std::thread(&WorkerThread::Main, this, &started);
  } catch (const std::system_error&) {
    return false;
  }
  // `started` lives on this stack, so Start must not return before Main has set it.
  ready.wait();
  return true;
}

void WorkerThread::Main(std::promise<void>* started) {
  RegisterThread(id_, loop_.get());
  if (init_) init_();
  started->set_value();
  loop_->Run();
  if (cleanup_) cleanup_();
  UnregisterThread(id_);
}

void WorkerThread::Stop() {
  if (!thread_.joinable()) return;
  loop_->Quit();
  thread_.join();
}

}  // namespace vht
