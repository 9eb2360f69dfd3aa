/*
 * Runs a private Xvfb. Start spawns it with an announcing descriptor passed to -displayfd and
 * turns the number it writes into a DISPLAY value; the destructor sends SIGTERM and reaps it with
 * waitpid.
 */
#include "servers/xvfb_server.h"

#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "servers/child_process.h"

namespace vht::test {
namespace {

constexpr int kStartTimeoutMs = 20000;

}  // namespace

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

bool XvfbServer::Start(int width, int height, std::string* error) {
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  pid_ = SpawnAnnouncing(
      [&](int fd) {
        // For 1280 by 720 the screen is "1280x720x24", which is 24 bits deep; -noreset keeps the
        // server up when its last client disconnects.
        return std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fd), "-screen", "0",
                                        std::to_string(width) + "x" + std::to_string(height) + "x24",
                                        "-nolisten", "tcp", "-noreset"};
      },
      kStartTimeoutMs, &number);
  if (number.empty()) {
    *error = "Xvfb did not start (is it installed?)";
    return false;
  }
  // A written "1" becomes ":1".
  display_ = ":" + number;
  return true;
}

}  // namespace vht::test
