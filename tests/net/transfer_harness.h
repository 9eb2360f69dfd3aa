// Shared pieces of the network tests: a download manager wired to recording callbacks
// and driven on the test's own thread, the real servers it talks to, and file contents
// that are quick to make. Each test owns its harness; the destructor shuts the manager
// down.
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

struct Posted {
  uint32_t msg;
  uint64_t wParam;
  int64_t lParam;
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

class ManagerHarness {
 public:
  // Initialises a manager whose save folder is below `dir`; `adjust` may change the
  // environment before Init().
  explicit ManagerHarness(const test::TempDir& dir, const std::string& caFile = "",
                          const std::function<void(NetEnvironment&)>& adjust = {});
  ~ManagerHarness();

  // Queues a file whose result is recorded in `finished`.
  void Download(const std::string& remotePath, const std::string& localPath,
                const std::string& md5, int64_t size, int32_t taskId = 1);
  // Pumps until `done()` or `seconds` passed; false on time-out.
  bool PumpUntil(const std::function<bool()>& done, double seconds);
  // Pumps until no task is left.
  bool PumpUntilIdle(double seconds);
  std::vector<Posted> PostedMessages(uint32_t msg) const;
  std::string TraceText() const;

  DownloadManager manager;
  SpeedSettings speed;
  TransferLog log;
  LauncherFacts facts;
  std::vector<Finished> finished;
  std::vector<double> speedSamples;

 private:
  mutable std::mutex mutex_;
  std::vector<Posted> posted_;
};

}  // namespace vht::net::testing
