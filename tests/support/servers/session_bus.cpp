/*
 * Runs a private dbus-daemon for a test. Start writes a configuration whose socket is named bus in
 * the given folder and whose policy allows every send, eavesdrop and name. It then spawns the
 * daemon with an announcing descriptor and keeps the address it writes, where an empty address
 * means it failed. The destructor sends SIGTERM and waits for the daemon.
 */
#include "servers/session_bus.h"

#include <signal.h>

#include <fstream>
#include <vector>

#include "servers/child_process.h"

namespace vht::test {
namespace {

constexpr int kStartTimeoutMs = 20000;

std::string Configuration(const std::string& folder) {
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + folder + R"(/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

}  // namespace

SessionBus::~SessionBus() {
  // A pid of 0 or below means no daemon was spawned, so nothing is signalled or waited for.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  WaitProgram(pid_);
}

bool SessionBus::Start(const std::string& folder, std::string* error) {
  const std::string config = folder + "/session.conf";
  // The configuration has to be on disk before dbus-daemon starts, since it reads it through
  // --config-file.
  std::ofstream(config) << Configuration(folder);
  // dbus-daemon prints its address once it accepts clients.
  pid_ = SpawnAnnouncing(
      [&config](int fd) {
        return std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                        "--print-address=" + std::to_string(fd)};
      },
      kStartTimeoutMs, &address_);
  if (address_.empty()) {
    *error = "dbus-daemon did not start (is it installed?)";
    return false;
  }
  return true;
}

}  // namespace vht::test
