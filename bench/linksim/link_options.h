// The link a linksim process simulates, read from its command line: where it listens
// (loopback only), where it forwards, the round trip, and the byte rates in total and
// per connection. Parsed once on the main thread before the relay starts.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vht::linksim {

struct LinkOptions {
  sockaddr_in listen{};
  sockaddr_in target{};
  // Half the round trip: every byte waits this long in each direction.
  std::chrono::microseconds oneWayDelay{0};
  // Bytes per second in each direction, all connections together; 0 is unlimited.
  int64_t rate = 0;
  // Bytes per second in each direction of one connection; 0 is unlimited.
  int64_t perConnectionRate = 0;
  // How many bytes one direction of a connection may hold before reading stops.
  size_t queueBytes = 0;
};

extern const char kLinkUsage[];

// Fills `options` from argv; false with a reason for anything missing or malformed,
// and for a listen address outside 127.0.0.0/8.
bool ParseLinkOptions(int argc, char** argv, LinkOptions* options, std::string* error);

}  // namespace vht::linksim
