// A linksim child process between the benchmark's downloaders and nginx, simulating a
// link with the given round trip and rate. Started and destroyed by the benchmark's one
// thread; destroying it stops the process by its pid.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vht::bench {

struct LinkSpec {
  int rttMs;
  int64_t bytesPerSecond;  // each direction, all connections together

  // The time the link needs for `bytes` at its rate.
  double IdealSeconds(int64_t bytes) const {
    return static_cast<double>(bytes) / static_cast<double>(bytesPerSecond);
  }
  double RttSeconds() const { return rttMs / 1000.0; }
};

class LinkProcess {
 public:
  LinkProcess() = default;
  ~LinkProcess();
  LinkProcess(const LinkProcess&) = delete;
  LinkProcess& operator=(const LinkProcess&) = delete;

  // Starts linksim towards 127.0.0.1:`targetPort`, its output in `folder`, and waits
  // for the port it listens on; false with a reason otherwise.
  bool Start(const LinkSpec& link, int targetPort, const std::string& folder,
             std::string* error);
  // `url` ("scheme://127.0.0.1:PORT/...") with its port replaced by the link's.
  std::string Through(const std::string& url) const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The port of a "scheme://host:PORT/..." address; 0 when it names none.
int PortOf(const std::string& url);

}  // namespace vht::bench
