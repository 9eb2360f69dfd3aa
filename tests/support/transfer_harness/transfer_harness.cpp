/*
 * Wires the test servers and a DownloadManager to recording callbacks. Servers hands nginx's root
 * to the fault server, so a file published once is served by both. ManagerHarness builds a
 * NetEnvironment whose transfer log and launcher facts are its own fields, registers itself as
 * observer, and calls Init(). Download queues requests whose finish and speed callbacks append to
 * public vectors, and PumpUntil drives the manager on the calling thread. Observer events are
 * stored under a mutex and returned as copies.
 */
#include "support/transfer_harness/transfer_harness.h"

#include <chrono>

#include "base/file_util.h"
#include "base/md5.h"

namespace vht::net::testing {

// `faults` can use nginx.root() here because members are built in declaration order and `nginx` is
// declared first.
Servers::Servers() : faults(nginx.root()) {}

// Short-circuits: the fault server starts only if nginx started, and `error` holds the first
// failure.
bool Servers::Start(std::string* error) { return nginx.Start(error) && faults.Start(error); }

std::string Servers::Publish(const std::string& relative, const std::string& content) {
  nginx.Write(relative, content);
  return Md5OfBuffer(content);
}

void TransferTest::SetUp() {
  std::string error;
  ASSERT_TRUE(servers.Start(&error)) << error;
}

std::string TransferTest::LocalContent(const std::string& name) const {
  std::string content;
  ReadWholeFile(Local(name), &content);
  return content;
}

ManagerHarness::ManagerHarness(const test::TempDir& dir, const std::string& caFile,
                               const std::function<void(NetEnvironment&)>& adjust) {
  NetEnvironment env;
  env.saveFolder = dir / "save";
  env.caFile = caFile;
  // The load and store hooks read and write the harness's `log` field, so a test can seed it
  // before a run or inspect it afterwards.
  env.loadTransferLog = [this] { return log; };
  env.storeTransferLog = [this](const TransferLog& l) { log = l; };
  env.launcherFacts = [this] { return facts; };
  env.observer = this;
  if (adjust) adjust(env);
  manager.Init(std::move(env));
}

ManagerHarness::~ManagerHarness() { manager.Shutdown(); }

void ManagerHarness::Download(const std::string& remotePath, const std::string& localPath,
                              const std::string& md5, int64_t size, int32_t taskId) {
  FileRequest request;
  request.baseUrls = bases;
  request.remotePath = remotePath;
  request.localPath = localPath;
  request.md5 = md5;
  request.size = size;
  request.taskId = taskId;
  request.onFinished = [this](int32_t id, int32_t code, const std::string& path,
                              const std::string& message) {
    finished.push_back({id, code, path, message});
  };
  request.onSpeed = [this](int32_t, double bytesPerSecond) {
    speedSamples.push_back(bytesPerSecond);
    // Each sample is recorded and also passed back into the manager's own speed tracking.
    manager.Transfers().AddSpeedSample(bytesPerSecond);
  };
  manager.Transfers().DownloadFile(std::move(request));
}

bool ManagerHarness::PumpUntil(const std::function<bool()>& done, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    // done() is tested before the deadline and before each Pump, so a condition already true
    // returns true without pumping, and a time-out returns false even if the last Pump finished
    // the work.
    if (std::chrono::steady_clock::now() > deadline) return false;
    manager.Transfers().Pump();
  }
  return true;
}

bool ManagerHarness::PumpUntilIdle(double seconds) {
  return PumpUntil([this] { return !manager.Transfers().HasWork(); }, seconds);
}

void ManagerHarness::OnTransferProgress(int64_t totalBytes, int64_t doneBytes) {
  std::lock_guard lock(mutex_);
  progress_.push_back({totalBytes, doneBytes});
}

void ManagerHarness::OnTransferSpeed(int64_t secondsLeft, int64_t bytesPerSecond) {
  std::lock_guard lock(mutex_);
  speeds_.push_back({secondsLeft, bytesPerSecond});
}

void ManagerHarness::OnTransferPaused(bool paused) {
  std::lock_guard lock(mutex_);
  pauses_.push_back(paused);
}

std::vector<Progress> ManagerHarness::ProgressEvents() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

std::vector<Speed> ManagerHarness::SpeedEvents() const {
  std::lock_guard lock(mutex_);
  return speeds_;
}

std::vector<bool> ManagerHarness::PauseEvents() const {
  std::lock_guard lock(mutex_);
  return pauses_;
}

std::string ManagerHarness::TraceText() const {
  std::string text;
  ReadWholeFile(manager.Transfers().TraceFilePath(), &text);
  return text;
}

}  // namespace vht::net::testing
