/*
 * Wires a DownloadManager to fields of the harness and to recording callbacks, then drives it by
 * calling Pump() on the caller's own thread. The constructor builds a NetEnvironment whose getters
 * read the harness's speed, log and facts fields and whose store and post callbacks write back
 * into it. It lets the caller adjust that environment, then hands it to Init(); the destructor
 * calls Shutdown(). Download() queues a file whose completion and speed callbacks append to
 * finished and speedSamples. Posted window messages are the only state kept under a mutex.
 */
#include "transfer_harness.h"

#include <chrono>

#include "base/file_util.h"
#include "base/md5.h"

namespace vht::net::testing {

// nginx is declared before faults, so it is already constructed when its root() is handed over and
// both servers serve the same folder.
Servers::Servers() : faults(nginx.root()) {}

// Short-circuits, so the fault server starts only once nginx has, and error holds the first
// failure.
bool Servers::Start(std::string* error) { return nginx.Start(error) && faults.Start(error); }

std::string Servers::Publish(const std::string& relative, const std::string& content) {
  nginx.Write(relative, content);
  // The digest is of the given content, so a test can pass it straight to Download() as the
  // expected MD5.
  return Md5OfBuffer(content);
}

ManagerHarness::ManagerHarness(const test::TempDir& dir, const std::string& caFile,
                               const std::function<void(NetEnvironment&)>& adjust) {
  NetEnvironment env;
  env.saveFolder = dir / "save";
  env.caFile = caFile;
  // Each lambda reads the field when called, so a test can change speed, log or facts after
  // construction and the manager sees the new value.
  env.speedSettings = [this] { return speed; };
  env.loadTransferLog = [this] { return log; };
  env.storeTransferLog = [this](const TransferLog& l) { log = l; };
  env.launcherFacts = [this] { return facts; };
  env.postToMainWindow = [this](uint32_t msg, uint64_t w, int64_t l) {
    std::lock_guard lock(mutex_);
    posted_.push_back({msg, w, l});
  };
  // Runs after the defaults and before Init(), so it can replace any of them.
  if (adjust) adjust(env);
  manager.Init(std::move(env));
}

// The destructor body runs before the members are destroyed, so callbacks that use speed, log or
// posted_ stay valid during Shutdown().
ManagerHarness::~ManagerHarness() { manager.Shutdown(); }

void ManagerHarness::Download(const std::string& remotePath, const std::string& localPath,
                              const std::string& md5, int64_t size, int32_t taskId) {
  manager.DownloadFile(
      remotePath, localPath, md5, size,
      [this](int32_t id, int32_t code, const std::string& path, const std::string& message) {
        finished.push_back({id, code, path, message});
      },
      [this](int32_t, double bytesPerSecond) {
        speedSamples.push_back(bytesPerSecond);
        // Each sample is both recorded for the test and fed back into the manager.
        manager.AddSpeedSample(bytesPerSecond);
      },
      taskId);
}

bool ManagerHarness::PumpUntil(const std::function<bool()>& done, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // done() is checked before each pump, so a condition already true returns at once; the deadline
  // is checked only between pumps, so one slow Pump() can run past it.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    manager.Pump();
  }
  return true;
}

bool ManagerHarness::PumpUntilIdle(double seconds) {
  return PumpUntil([this] { return !manager.HasWork(); }, seconds);
}

// Copies the matching messages under the lock, so the caller gets a snapshot that later posts do
// not change.
std::vector<Posted> ManagerHarness::PostedMessages(uint32_t msg) const {
  std::lock_guard lock(mutex_);
  std::vector<Posted> out;
  for (const Posted& p : posted_) {
    if (p.msg == msg) out.push_back(p);
  }
  return out;
}

std::string ManagerHarness::TraceText() const {
  std::string text;
  ReadWholeFile(manager.TraceFilePath(), &text);
  return text;
}

}  // namespace vht::net::testing
