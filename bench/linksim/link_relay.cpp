#include "link_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vht::linksim {

namespace {

// The most one direction reads in a turn, so connections share the link in small turns.
constexpr int64_t kReadQuantum = 16 * 1024;
// A bucket may save up this much link time while its loop is late or the link is idle.
constexpr auto kBurstTime = std::chrono::milliseconds(5);
// The kernel buffers in front of the relay: small, so that bytes wait on the simulated
// link (in the delay lines) and not unseen in front of it.
constexpr int kSocketReceiveBytes = 256 * 1024;
constexpr int kMaxEvents = 128;

int64_t BurstBytes(int64_t rate) {
  return std::max<int64_t>(2 * kReadQuantum, rate * kBurstTime.count() / 1000);
}

void SetOption(int fd, int level, int name, int value) {
  ::setsockopt(fd, level, name, &value, sizeof value);
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

struct LinkRelay::Direction {
  Direction(const LinkOptions& options, Clock::time_point now)
      : line(options.queueBytes),
        bucket(options.perConnectionRate, BurstBytes(options.perConnectionRate), now) {}

  int from = -1;
  int to = -1;
  DelayLine line;
  TokenBucket bucket;
  bool readable = false;  // edge-triggered: set by the poll, cleared when a read would block
  bool writable = false;  // likewise for writes
  std::optional<Clock::time_point> endDue;  // the source ended; the end crosses then
  bool closed = false;                      // the end was passed on with shutdown()

  bool CanRead() const { return readable && !endDue && line.Room() > 0; }
};

// Tells the poll which socket of which connection an event is for.
struct LinkRelay::Endpoint {
  Connection* connection;
  int fd;
};

struct LinkRelay::Connection {
  Connection(int clientFd, int targetFd, const LinkOptions& options, Clock::time_point now)
      : client(clientFd), target(targetFd), ways{Direction(options, now), Direction(options, now)},
        clientEnd{this, clientFd}, targetEnd{this, targetFd} {
    ways[kUp].from = ways[kDown].to = client;
    ways[kUp].to = ways[kDown].from = target;
    // The client's handshake ended at once on loopback; on the link it would take a
    // round trip, so its first bytes leave no earlier than that.
    openAt = now + 2 * options.oneWayDelay;
  }
  ~Connection() {
    ::close(client);
    ::close(target);
  }

  int client;
  int target;
  Clock::time_point openAt;
  std::array<Direction, 2> ways;
  Endpoint clientEnd;
  Endpoint targetEnd;
  bool failed = false;

  bool IsFinished() const { return failed || (ways[kUp].closed && ways[kDown].closed); }
};

LinkRelay::LinkRelay(const LinkOptions& options)
    : options_(options),
      links_{TokenBucket(options.rate, BurstBytes(options.rate), Clock::now()),
             TokenBucket(options.rate, BurstBytes(options.rate), Clock::now())} {}

LinkRelay::~LinkRelay() {
  connections_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (epollFd_ >= 0) ::close(epollFd_);
}

int LinkRelay::Listen(std::string* error) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (listenFd_ < 0 || epollFd_ < 0) {
    *error = SystemError("socket");
    return -1;
  }
  SetOption(listenFd_, SOL_SOCKET, SO_REUSEADDR, 1);
  SetOption(listenFd_, SOL_SOCKET, SO_RCVBUF, kSocketReceiveBytes);  // accepted ones inherit it
  sockaddr_in address = options_.listen;
  socklen_t length = sizeof address;
  if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, SOMAXCONN) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    *error = SystemError("listen");
    return -1;
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = nullptr;
  if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event) != 0) {
    *error = SystemError("epoll_ctl");
    return -1;
  }
  return ntohs(address.sin_port);
}

bool LinkRelay::Run(std::string* error) {
  epoll_event events[kMaxEvents];
  for (;;) {
    std::optional<Clock::time_point> wake = NextWake(Clock::now());
    timespec timeout{};
    if (wake) {
      auto wait = std::max(Clock::duration::zero(), *wake - Clock::now());
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
      timeout.tv_sec = seconds.count();
      timeout.tv_nsec = std::chrono::nanoseconds(wait - seconds).count();
    }
    int count = ::epoll_pwait2(epollFd_, events, kMaxEvents, wake ? &timeout : nullptr, nullptr);
    if (count < 0 && errno != EINTR) {
      *error = SystemError("epoll_pwait2");
      return false;
    }
    Clock::time_point now = Clock::now();
    for (int i = 0; i < count; ++i) {
      if (events[i].data.ptr == nullptr) {
        AcceptAll(now);
      } else {
        OnSocketEvent(static_cast<Endpoint*>(events[i].data.ptr), events[i].events);
      }
    }
    ReadAll(now);
    WriteAll(now);
    CloseFinished();
  }
}

void LinkRelay::AcceptAll(Clock::time_point now) {
  for (;;) {
    int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return;
    int target = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (target < 0) {
      ::close(client);
      continue;
    }
    SetOption(client, IPPROTO_TCP, TCP_NODELAY, 1);
    SetOption(target, IPPROTO_TCP, TCP_NODELAY, 1);
    SetOption(target, SOL_SOCKET, SO_RCVBUF, kSocketReceiveBytes);
    const sockaddr_in& address = options_.target;
    int rc = ::connect(target, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    auto connection = std::make_unique<Connection>(client, target, options_, now);
    if (rc != 0 && errno != EINPROGRESS) continue;  // closes both
    for (Endpoint* end : {&connection->clientEnd, &connection->targetEnd}) {
      epoll_event event{};
      event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
      event.data.ptr = end;
      ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, end->fd, &event);
    }
    connections_.push_back(std::move(connection));
  }
}

void LinkRelay::OnSocketEvent(Endpoint* endpoint, uint32_t events) {
  // Errors and hang-ups mark both flags: the next read or write reports what happened.
  bool in = (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
  bool out = (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) != 0;
  for (Direction& way : endpoint->connection->ways) {
    if (in && way.from == endpoint->fd) way.readable = true;
    if (out && way.to == endpoint->fd) way.writable = true;
  }
}

std::vector<LinkRelay::Reader> LinkRelay::Readers() const {
  std::vector<Reader> readers;
  for (const auto& connection : connections_) {
    for (Way way : {kUp, kDown}) {
      if (connection->ways[way].CanRead()) readers.push_back({connection.get(), way});
    }
  }
  return readers;
}

Clock::time_point LinkRelay::Due(const Connection& connection, Way way,
                                 Clock::time_point now) const {
  Clock::time_point leaves = way == kUp ? std::max(now, connection.openAt) : now;
  return leaves + options_.oneWayDelay;
}

// Reads in turns of at most kReadQuantum per direction, starting with another direction
// each pass, so that connections share the link's rate evenly.
void LinkRelay::ReadAll(Clock::time_point now) {
  for (TokenBucket& link : links_) link.Refill(now);
  for (auto& connection : connections_) {
    for (Direction& way : connection->ways) way.bucket.Refill(now);
  }
  std::vector<Reader> readers = Readers();
  if (readers.empty()) return;
  std::rotate(readers.begin(), readers.begin() + static_cast<ptrdiff_t>(rotation_++ % readers.size()),
              readers.end());
  while (!readers.empty()) {
    size_t before = readers.size();
    bool moved = false;
    std::erase_if(readers, [&](const Reader& reader) {
      bool read = ReadOnce(reader, now);
      moved = moved || read;
      return !reader.connection->ways[reader.way].CanRead() || reader.connection->failed;
    });
    if (!moved && readers.size() == before) return;  // every reader waits for tokens
  }
}

// One turn of one direction; true when it moved bytes.
bool LinkRelay::ReadOnce(const Reader& reader, Clock::time_point now) {
  Direction& way = reader.connection->ways[reader.way];
  TokenBucket& link = links_[reader.way];
  int64_t allowed = std::min({kReadQuantum, static_cast<int64_t>(way.line.Room()),
                              link.Available(), way.bucket.Available()});
  if (allowed <= 0) return false;
  ssize_t n = way.line.ReadFrom(way.from, static_cast<size_t>(allowed),
                                Due(*reader.connection, reader.way, now));
  if (n > 0) {
    link.Take(n);
    way.bucket.Take(n);
    return true;
  }
  if (n == 0) {
    way.endDue = Due(*reader.connection, reader.way, now);
  } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
    way.readable = false;
  } else {
    reader.connection->failed = true;
  }
  return false;
}

void LinkRelay::WriteAll(Clock::time_point now) {
  for (auto& connection : connections_) {
    for (Direction& way : connection->ways) {
      if (way.writable && !way.line.IsEmpty()) {
        DelayLine::WriteResult result = way.line.WriteDue(way.to, now);
        if (result == DelayLine::WriteResult::kBlocked) way.writable = false;
        if (result == DelayLine::WriteResult::kFailed) connection->failed = true;
      }
      if (way.endDue && *way.endDue <= now && way.line.IsEmpty() && !way.closed) {
        ::shutdown(way.to, SHUT_WR);
        way.closed = true;
      }
    }
  }
}

void LinkRelay::CloseFinished() {
  std::erase_if(connections_, [](const auto& connection) { return connection->IsFinished(); });
}

// The earliest moment something can move without a new poll event: a due chunk or end
// for a writable side, or tokens for a readable one. Empty when only events can help.
std::optional<Clock::time_point> LinkRelay::NextWake(Clock::time_point now) const {
  std::optional<Clock::time_point> wake;
  auto consider = [&](Clock::time_point t) { wake = wake ? std::min(*wake, t) : t; };
  for (const auto& connection : connections_) {
    for (Way w : {kUp, kDown}) {
      const Direction& way = connection->ways[w];
      std::optional<Clock::time_point> due = way.line.NextDue();
      if (due && way.writable) consider(*due);
      if (way.endDue && !way.closed && way.line.IsEmpty()) consider(*way.endDue);
      if (way.CanRead()) {
        int64_t want = std::min(kReadQuantum, static_cast<int64_t>(way.line.Room()));
        consider(std::max({now, links_[w].ReadyAt(want), way.bucket.ReadyAt(want)}));
      }
    }
  }
  return wake;
}

}  // namespace vht::linksim
