/*
 * Start launches linksim with its stdout going to a port file and polls that file until a whole
 * line holds the port. Through then rewrites an address so it goes through that port. The
 * destructor terminates and reaps the child.
 */
#include "bench/linksim/link_process.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "servers/child_process.h"

namespace vht::bench {

namespace {

constexpr int kPortChecks = 400;
constexpr auto kPortCheckPause = std::chrono::milliseconds(5);

// The span of the port digits in "scheme://host:PORT/...", or npos.
std::pair<size_t, size_t> PortSpan(const std::string& url) {
  size_t hostStart = url.find("://");
  if (hostStart == std::string::npos) return {std::string::npos, 0};
  size_t slash = url.find('/', hostStart + 3);
  size_t colon = url.rfind(':', slash);
  if (colon == std::string::npos || colon < hostStart + 3) return {std::string::npos, 0};
  return {colon + 1, slash == std::string::npos ? url.size() - colon - 1 : slash - colon - 1};
}

}  // namespace

int PortOf(const std::string& url) {
  auto [start, length] = PortSpan(url);
  return start == std::string::npos ? 0 : std::atoi(url.substr(start, length).c_str());
}

std::string LinkProcess::Through(const std::string& url) const {
  auto [start, length] = PortSpan(url);
  std::string through = url;
  if (start != std::string::npos) through.replace(start, length, std::to_string(port_));
  return through;
}

bool LinkProcess::Start(const LinkSpec& link, int targetPort, const std::string& folder,
                        std::string* error) {
  std::string portFile = folder + "/linksim-" + std::to_string(targetPort) + ".port";
  std::string logFile = folder + "/linksim.log";
  // Removing the old file keeps a previous run's port from being read.
  std::remove(portFile.c_str());
  pid_ = test::SpawnProgram({LINKSIM_PATH, "--listen", "127.0.0.1:0", "--target",
                             "127.0.0.1:" + std::to_string(targetPort), "--rtt-ms",
                             std::to_string(link.rttMs), "--rate",
                             std::to_string(link.bytesPerSecond)},
                            portFile, logFile);
  // Up to 400 checks 5 ms apart, about two seconds; none at all if the spawn failed.
  for (int check = 0; pid_ > 0 && check < kPortChecks; ++check) {
    std::ifstream in(portFile);
    std::string line;
    // getline stops at the newline without setting eof, so a number still being written without
    // its newline is not taken.
    if (std::getline(in, line) && !in.eof()) {  // the whole line, ended by its newline
      port_ = std::atoi(line.c_str());
      break;
    }
    std::this_thread::sleep_for(kPortCheckPause);
  }
  if (port_ > 0) return true;
  *error = "linksim did not start; see " + logFile;
  return false;
}

LinkProcess::~LinkProcess() {
  // Only a spawned child is signalled; waiting afterwards reaps it.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  test::WaitProgram(pid_);
}

}  // namespace vht::bench
