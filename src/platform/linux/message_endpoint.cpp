/*
 * Carries frames between processes of the same user over Unix-domain stream sockets in the runtime
 * folder. A sender connects once per call, writes each encoded frame and closes. The listener's
 * thread accepts one connection at a time and buffers its bytes until DecodeFrame yields whole
 * frames, which it passes to the handler. The destructor writes to an eventfd that both Serve and
 * ReadConnection poll, so it can wake the thread and join it. Listen and LiveEndpoints test
 * whether a name is live by connecting to it.
 */
#include "platform/message_endpoint.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>

#include "platform/user_folders.h"

namespace vht::platform {
namespace {

constexpr int kReadTimeoutMs = 2000;  // a peer that stalls mid-frame is dropped
constexpr int kSendTimeoutMs = 2000;  // a receiver that stopped reading is given up
// Header layout: message at offset 0 (4 bytes), wParam at 4 (8), lParam at 12 (8) and payload
// length at 20 (4), so 24 bytes come before every payload.
constexpr size_t kHeaderSize = 4 + 8 + 8 + 4;

// Appends the low `bytes` bytes of value, least significant first; 0x01020304 with 4 bytes appends
// 04 03 02 01.
void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Inverse of PutLe; the caller must make sure at + bytes does not pass in.size(), which
// DecodeFrame does by checking the size before each read.
uint64_t GetLe(const std::string& in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return value;
}

// Fails for an unusable runtime folder, an empty name or a name containing a slash, so the path
// always stays directly inside the folder.
bool SocketAddress(const std::string& name, sockaddr_un* address, std::string* path) {
  std::string folder = RuntimeFolder();
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return false;
  *path = folder + "/" + name;
  // sun_path also needs room for the terminating NUL, hence >= rather than >.
  if (path->size() >= sizeof(address->sun_path)) return false;
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path->c_str(), path->size() + 1);
  return true;
}

// SO_PEERCRED gives the uid of the process at the other end; a failed query counts as another
// user.
bool PeerIsSameUser(int fd) {
  ucred cred {};
  socklen_t length = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::getuid();
}

// A connected socket to `name` whose owner is this user, or -1. The connect does not
// wait: an endpoint whose owner stopped accepting is not live. Sends give up after
// kSendTimeoutMs.
int Connect(const std::string& name) {
  sockaddr_un address;
  std::string path;
  if (!SocketAddress(name, &address, &path)) return -1;
  // Non-blocking only for the connect: a listener whose backlog is full makes connect fail at once
  // instead of waiting.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // 2000 ms splits into 2 s and 0 µs.
  timeval timeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
  // The chain stops at the first failing step; F_SETFL with 0 clears O_NONBLOCK so later sends
  // block, bounded by SO_SNDTIMEO.
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                   PeerIsSameUser(fd) && ::fcntl(fd, F_SETFL, 0) == 0 &&
                   ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0;
  if (!connected) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Loops because send may take only part of the data; a send timeout comes back as -1 and ends with
// false, and MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string EncodeFrame(const Frame& frame) {
  std::string out;
  out.reserve(kHeaderSize + frame.payload.size());
  PutLe(out, frame.message, 4);
  PutLe(out, frame.wParam, 8);
  PutLe(out, static_cast<uint64_t>(frame.lParam), 8);
  PutLe(out, frame.payload.size(), 4);
  out += frame.payload;
  return out;
}

// Reads the length before anything else, so an oversized frame is refused before its payload
// arrives; with a length field of 10, a 30-byte buffer returns 0 and a buffer of 34 or more bytes
// returns 34.
int64_t DecodeFrame(const std::string& data, Frame* frame) {
  if (data.size() < kHeaderSize) return 0;
  uint64_t length = GetLe(data, 20, 4);
  if (length > kMaxFramePayload) return -1;
  if (data.size() < kHeaderSize + length) return 0;
  frame->message = static_cast<uint32_t>(GetLe(data, 0, 4));
  frame->wParam = GetLe(data, 4, 8);
  frame->lParam = static_cast<int64_t>(GetLe(data, 12, 8));
  frame->payload = data.substr(kHeaderSize, length);
  return static_cast<int64_t>(kHeaderSize + length);
}

// A name that a live process already listens on is refused; a file left at the path otherwise is
// unlinked so bind can succeed.
std::unique_ptr<MessageEndpoint> MessageEndpoint::Listen(const std::string& name,
                                                         FrameHandler handler) {
  sockaddr_un address;
  std::string path;
  if (!SocketAddress(name, &address, &path) || IsEndpointLive(name)) return nullptr;
  ::unlink(path.c_str());  // a socket left behind by a process that died
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // At most 16 connections wait to be accepted; beyond that, the senders' non-blocking connects
  // fail.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return nullptr;
  }
  // Counter that the destructor writes to; it wakes the polls in Serve and ReadConnection alike.
  int wake = ::eventfd(0, EFD_CLOEXEC);
  if (wake < 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  return std::unique_ptr<MessageEndpoint>(
      new MessageEndpoint(name, path, fd, wake, std::move(handler)));
}

// thread_ is declared last, so Serve starts only after every other member is set.
MessageEndpoint::MessageEndpoint(std::string name, std::string path, int listenFd, int wakeFd,
                                 FrameHandler handler)
    : name_(std::move(name)),
      path_(std::move(path)),
      listenFd_(listenFd),
      wakeFd_(wakeFd),
      handler_(std::move(handler)),
      thread_(&MessageEndpoint::Serve, this) {}

// Wakes the thread, joins it, and only then closes the descriptors it polled and removes the
// socket path.
MessageEndpoint::~MessageEndpoint() {
  uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
  thread_.join();
  ::close(listenFd_);
  ::close(wakeFd_);
  ::unlink(path_.c_str());
}

// Serves connections one after another, so a waiting sender gets its turn only when the current
// connection ends; a wake ends the loop before the next accept.
void MessageEndpoint::Serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A connection from another user is closed unread.
    if (PeerIsSameUser(fd)) ReadConnection(fd);
    ::close(fd);
  }
}

void MessageEndpoint::ReadConnection(int fd) {
  // One connection gets at most kReadTimeoutMs in all, so a peer that trickles bytes
  // can neither hold other senders off nor delay the endpoint's destruction for long.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  std::string buffer;
  char chunk[4096];
  for (;;) {
    Frame frame;
    int64_t used;
    // Hands over every complete frame already buffered before reading more; a frame split across
    // recv calls waits here for its rest.
    while ((used = DecodeFrame(buffer, &frame)) > 0) {
      buffer.erase(0, static_cast<size_t>(used));
      handler_(frame);
    }
    // An oversized length ends the connection; that frame and any bytes after it are dropped.
    if (used < 0) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // A timeout, a poll error or a wake each end the connection.
    if (::poll(p, 2, static_cast<int>(left.count())) <= 0 || p[1].revents) return;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 means the sender closed; any partial frame left in the buffer is dropped.
    if (n <= 0) return;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

// Uses one connection for all the frames; after the first failed write, no further frame is
// written.
bool SendFrames(const std::string& name, const std::vector<Frame>& frames) {
  int fd = Connect(name);
  if (fd < 0) return false;
  bool ok = true;
  for (const auto& frame : frames) ok = ok && WriteAll(fd, EncodeFrame(frame));
  ::close(fd);
  return ok;
}

bool SendFrame(const std::string& name, const Frame& frame) { return SendFrames(name, {frame}); }

// A stale socket file with no listener fails the connect; a live listener sees this probe as an
// empty connection and closes it.
bool IsEndpointLive(const std::string& name) {
  int fd = Connect(name);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Only socket entries whose names start with prefix are probed, so stale files and other entries
// are left out.
std::vector<std::string> LiveEndpoints(const std::string& prefix) {
  std::vector<std::string> names;
  std::string folder = RuntimeFolder();
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name.rfind(prefix, 0) == 0 && e->d_type == DT_SOCK && IsEndpointLive(name))
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vht::platform
