#include "servers/xvfb_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vht::test {
namespace {

constexpr int kStartTimeoutMs = 20000;

// Reads the display number Xvfb writes once it accepts clients; empty on timeout.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  pollfd waiting{fd, POLLIN, 0};
  while (::poll(&waiting, 1, kStartTimeoutMs) == 1) {
    char c = 0;
    if (::read(fd, &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  return number;
}

}  // namespace

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

bool XvfbServer::Start(int width, int height, std::string* error) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    *error = "no pipe";
    return false;
  }
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(pipeFds[1]),
                                   "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                                   "-nolisten", "tcp", "-noreset"};
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(pipeFds[0]);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string number = pid_ > 0 ? ReadDisplayNumber(pipeFds[0]) : std::string();
  ::close(pipeFds[0]);
  if (number.empty()) {
    *error = "Xvfb did not start (is it installed?)";
    return false;
  }
  display_ = ":" + number;
  return true;
}

}  // namespace vht::test
