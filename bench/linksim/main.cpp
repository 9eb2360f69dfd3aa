// linksim: a link simulator for benchmarks. A TCP relay on the loopback address that
// delays the data by half a round trip in each direction and caps the rate in total and
// per connection, since the kernel's traffic shaping is not available to us. Prints the
// port it listens on, then relays until it is stopped or its parent exits.
#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>
#include <string>

#include "link_options.h"
#include "link_relay.h"

int main(int argc, char** argv) {
  vht::linksim::LinkOptions options;
  std::string error;
  if (!vht::linksim::ParseLinkOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "linksim: %s\nusage: %s\n", error.c_str(), vht::linksim::kLinkUsage);
    return 2;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a benchmark that dies takes its link with it
  vht::linksim::LinkRelay relay(options);
  int port = relay.Listen(&error);
  if (port >= 0) {
    std::printf("%d\n", port);
    std::fflush(stdout);
    relay.Run(&error);
  }
  std::fprintf(stderr, "linksim: %s\n", error.c_str());
  return 1;
}
