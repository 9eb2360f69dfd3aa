/*
 * Reads the command line as name/value pairs into LinkOptions. It then checks that the four
 * required options were given and that the listen address is on loopback. When no queue size was
 * given, it derives one from the rate and the delay.
 */
#include "link_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vht::linksim {

const char kLinkUsage[] =
    "linksim --listen 127.0.0.1:PORT --target HOST:PORT --rtt-ms MS --rate BYTES_PER_S\n"
    "        [--per-conn-rate BYTES_PER_S] [--queue-bytes N]\n"
    "Forwards TCP connections from the loopback address to the target, delaying the data by\n"
    "half the round trip in each direction and capping each direction's rate in total and\n"
    "per connection (0 = no cap). PORT 0 picks a free port; the port is printed on stdout.";

namespace {

// What a connection running at `rate` has in flight on its delay line, twice over, plus
// room for reads that arrive in a burst.
constexpr size_t kQueueMargin = 256 * 1024;

bool ParseAddress(const std::string& text, sockaddr_in* address) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  char* end = nullptr;
  long port = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || end == text.c_str() + colon + 1 || port < 0 || port > 65535) return false;
  address->sin_family = AF_INET;
  address->sin_port = htons(static_cast<uint16_t>(port));
  return ::inet_pton(AF_INET, host.c_str(), &address->sin_addr) == 1;
}

// Only non-negative, finite, fully consumed numbers pass: "1e6" is accepted, while "-1", "5x" and
// "" are refused.
bool ParseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(*value) && *value >= 0;
}

bool IsLoopback(const sockaddr_in& address) {
  // The top octet of the host-order address, so any 127.x.y.z passes.
  return (ntohl(address.sin_addr.s_addr) >> 24) == 127;
}

// Example: no per-connection cap, rate 1,000,000 B/s, one-way delay 20 ms gives 20,000 bytes in
// flight, so 40,000 + 262,144 = 302,144. With no rate at all, 100 MiB/s is assumed.
size_t DefaultQueueBytes(const LinkOptions& options) {
  int64_t rate = options.perConnectionRate > 0 ? options.perConnectionRate : options.rate;
  if (rate == 0) rate = int64_t{100} << 20;
  double inFlight = static_cast<double>(rate) *
                    std::chrono::duration<double>(options.oneWayDelay).count();
  return static_cast<size_t>(2 * inFlight) + kQueueMargin;
}

}  // namespace

bool ParseLinkOptions(int argc, char** argv, LinkOptions* options, std::string* error) {
  bool hasListen = false, hasTarget = false, hasRtt = false, hasRate = false;
  // Every option takes the next argument as its value, so a trailing name without one fails.
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) {
      *error = name + " needs a value";
      return false;
    }
    std::string value = argv[++i];
    double number = 0;
    bool ok = true;
    if (name == "--listen") {
      ok = hasListen = ParseAddress(value, &options->listen);
    } else if (name == "--target") {
      ok = hasTarget = ParseAddress(value, &options->target);
    } else if (name == "--rtt-ms") {
      ok = hasRtt = ParseNumber(value, &number);
      // Half the round trip in microseconds: milliseconds × 1000 / 2, e.g. 40 ms becomes 20,000
      // µs.
      options->oneWayDelay = std::chrono::microseconds(std::llround(number * 500));
    } else if (name == "--rate") {
      ok = hasRate = ParseNumber(value, &number);
      options->rate = std::llround(number);
    } else if (name == "--per-conn-rate") {
      ok = ParseNumber(value, &number);
      options->perConnectionRate = std::llround(number);
    } else if (name == "--queue-bytes") {
      ok = ParseNumber(value, &number) && number >= 1;
      options->queueBytes = static_cast<size_t>(number);
    } else {
      *error = "unknown option " + name;
      return false;
    }
    if (!ok) {
      *error = "bad value for " + name + ": " + value;
      return false;
    }
  }
  if (!hasListen || !hasTarget || !hasRtt || !hasRate) {
    *error = "--listen, --target, --rtt-ms and --rate are required";
    return false;
  }
  if (!IsLoopback(options->listen)) {
    *error = "linksim listens on 127.0.0.0/8 only";
    return false;
  }
  // 0 means not given, since --queue-bytes itself must be at least 1.
  if (options->queueBytes == 0) options->queueBytes = DefaultQueueBytes(*options);
  return true;
}

}  // namespace vht::linksim
