// Shared pieces of the network tests: a download manager wired to recording callbacks
// and a recording observer, driven on the test's own thread, the real servers it talks
// to, and file contents that are quick to make. Each test owns its harness; the
// destructor shuts the manager down.
#pragma once

#include "support/random_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/download_manager.h"
#include "servers/fault_server.h"
#include "servers/nginx_server.h"
#include "support/temp_dir.h"

namespace vht::net::testing {

struct Finished {
  int32_t taskId;
  int32_t code;
  std::string remotePath;
  std::string message;
};

struct Progress {
  int64_t total;
  int64_t done;
};

struct Speed {
  int64_t secondsLeft;
  int64_t bytesPerSecond;
};

using ::vht::test::PseudoRandomBytes;

// A real nginx and a fault server that serve the same folder.
class Servers {
 public:
  Servers();
  bool Start(std::string* error);
  test::NginxServer nginx;
  test::FaultServer faults;
  // Writes a file into the served folder and returns its digest.
  std::string Publish(const std::string& relative, const std::string& content);
};

// A test of file transfers: the servers are running, and Local() names a file below the
// "update" folder of the test's temporary folder.
class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::string Local(const std::string& name) const { return dir / ("update/" + name); }
  std::string LocalContent(const std::string& name) const;

  Servers servers;
  test::TempDir dir;
};

class ManagerHarness : public TransferObserver {
 public:
  // Initialises a manager whose save folder is below `dir`; `adjust` may change the
  // environment before Init().
  explicit ManagerHarness(const test::TempDir& dir, const std::string& caFile = "",
                          const std::function<void(NetEnvironment&)>& adjust = {});
  ~ManagerHarness() override;

  // What the manager told its observer, in order; any thread may read.
  std::vector<Progress> ProgressEvents() const;
  std::vector<Speed> SpeedEvents() const;
  std::vector<bool> PauseEvents() const;

  // Queues a file from `bases` whose result is recorded in `finished`.
  void Download(const std::string& remotePath, const std::string& localPath,
                const std::string& md5, int64_t size, int32_t taskId = 1);
  // Pumps until `done()` or `seconds` passed; false on time-out.
  bool PumpUntil(const std::function<bool()>& done, double seconds);
  // Pumps until no task is left.
  bool PumpUntilIdle(double seconds);
  std::string TraceText() const;

  DownloadManager manager;
  // The base URLs the harness's requests walk.
  std::vector<std::string> bases;
  TransferLog log;
  LauncherFacts facts;
  std::vector<Finished> finished;
  std::vector<double> speedSamples;

 private:
  void OnTransferProgress(int64_t totalBytes, int64_t doneBytes) override;
  void OnTransferSpeed(int64_t secondsLeft, int64_t bytesPerSecond) override;
  void OnTransferPaused(bool paused) override;

  mutable std::mutex mutex_;
  std::vector<Progress> progress_;
  std::vector<Speed> speeds_;
  std::vector<bool> pauses_;
};

}  // namespace vht::net::testing
