// A private D-Bus session bus (dbus-daemon) for tests of what the launcher asks the
// desktop for, such as notifications: it listens on a socket in a temporary folder,
// allows every name, activates no service, and stops with the object. Used by the
// thread that made it.
#pragma once

#include <sys/types.h>

#include <string>

namespace vht::test {

class SessionBus {
 public:
  SessionBus() = default;
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Starts dbus-daemon with its configuration and socket in `folder`; false with
  // `error` set when it is not installed or does not answer within 20 s.
  bool Start(const std::string& folder, std::string* error);
  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace vht::test
