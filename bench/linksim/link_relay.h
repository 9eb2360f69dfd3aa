// The relay: accepts TCP connections on the loopback address, opens one to the target
// for each, and moves the bytes both ways through delay lines metered by token buckets
// (one per direction for the whole link, one per direction of each connection). Runs
// on the thread that calls Run() and owns every socket it opens.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "delay_line.h"
#include "link_options.h"
#include "token_bucket.h"

namespace vht::linksim {

class LinkRelay {
 public:
  explicit LinkRelay(const LinkOptions& options);
  ~LinkRelay();
  LinkRelay(const LinkRelay&) = delete;
  LinkRelay& operator=(const LinkRelay&) = delete;

  // Binds and listens; returns the port, or -1 with a reason.
  int Listen(std::string* error);
  // Relays until the process is stopped; returns only on a fatal error, with a reason.
  bool Run(std::string* error);

 private:
  enum Way { kUp = 0, kDown = 1 };  // up: from the client to the target
  struct Direction;
  struct Connection;
  struct Endpoint;
  struct Reader {
    Connection* connection;
    Way way;
  };

  void AcceptAll(Clock::time_point now);
  void OnSocketEvent(Endpoint* endpoint, uint32_t events);
  void ReadAll(Clock::time_point now);
  bool ReadOnce(const Reader& reader, Clock::time_point now);
  void WriteAll(Clock::time_point now);
  void CloseFinished();
  std::optional<Clock::time_point> NextWake(Clock::time_point now) const;
  std::vector<Reader> Readers() const;
  Clock::time_point Due(const Connection& connection, Way way, Clock::time_point now) const;

  LinkOptions options_;
  int listenFd_ = -1;
  int epollFd_ = -1;
  std::array<TokenBucket, 2> links_;
  std::vector<std::unique_ptr<Connection>> connections_;
  size_t rotation_ = 0;
};

}  // namespace vht::linksim
