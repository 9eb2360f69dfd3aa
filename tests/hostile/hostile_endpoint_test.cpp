// Message endpoints against hostile peers: a peer of another user is refused on both
// sides even when the runtime folder lets it reach the socket, and frames that are too
// large, cut short or never finished are dropped with their connection while the owner
// keeps receiving from everyone else.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/message_endpoint.h"
#include "platform/user_folders.h"
#include "support/endpoint_peers.h"
#include "support/temp_dir.h"

namespace vht::platform {
namespace {

constexpr uid_t kNobody = 65534;

std::vector<uint32_t> Messages(const std::vector<Frame>& frames) {
  std::vector<uint32_t> messages;
  for (const Frame& f : frames) messages.push_back(f.message);
  return messages;
}

// A socket connected to the socket at `path` without any of the sender's checks.
int RawConnect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the other side closed `fd` within 10 s (a close with our bytes unread
// resets the connection).
bool ClosedByPeer(int fd) {
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char byte;
  const ssize_t n = ::recv(fd, &byte, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

using test::InChild;

class HostileEndpointTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    // A stranger must be able to reach the folder below it to try the sockets.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    folder = RuntimeFolder();
    ASSERT_FALSE(folder.empty());
  }
  // Lets every user reach the runtime folder's sockets, as a careless system might,
  // so that only the endpoints' own peer check stands in the way. The endpoints use
  // the folder only while it is private again.
  void OpenRuntimeFolder(mode_t mode) { ASSERT_EQ(::chmod(folder.c_str(), mode), 0); }
  std::string SocketPath(const std::string& name) const { return folder + "/" + name; }

  test::TempDir dir;
  std::string folder;
};

TEST_F(HostileEndpointTest, AnOwnerRefusesAPeerOfAnotherUser) {
  if (::getuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  test::FrameRecorder received;
  auto endpoint = MessageEndpoint::Listen("_VHT_LAUNCHER_", [&](const Frame& f) { received.Add(f); });
  ASSERT_NE(endpoint, nullptr);
  OpenRuntimeFolder(0711);
  const std::string path = SocketPath("_VHT_LAUNCHER_");
  ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
  // The stranger connects and sends a whole frame; the owner hangs up on it.
  const int stranger = InChild([&path] {
    if (::setuid(kNobody) != 0) return 2;
    int fd = RawConnect(path);
    if (fd < 0) return 3;
    // The owner may hang up before the frame is sent.
    const std::string wire = EncodeFrame({2026, 1, 0, "stranger"});
    (void)!::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL);
    return ClosedByPeer(fd) ? 0 : 4;
  });
  EXPECT_EQ(stranger, 0) << "2: setuid, 3: connect, 4: not closed";
  OpenRuntimeFolder(0700);
  ASSERT_TRUE(SendFrame("_VHT_LAUNCHER_", {2, 0, 0, "own"}));
  EXPECT_EQ(Messages(received.WaitFor(1)), std::vector<uint32_t>{2});
}

TEST_F(HostileEndpointTest, ASenderRefusesAnEndpointOfAnotherUser) {
  if (::getuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  int ready[2];
  int report[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(report), 0);
  OpenRuntimeFolder(0777);
  const std::string path = SocketPath("_VHT_GAME_.7");
  // A stranger's listener under a game endpoint's name: it reports how many bytes it
  // was sent.
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setuid(kNobody) != 0) ::_exit(2);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) ::_exit(3);
    (void)!::write(ready[1], "r", 1);
    int64_t total = 0;
    timeval timeout{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    for (int c = ::accept(fd, nullptr, nullptr); c >= 0; c = ::accept(fd, nullptr, nullptr)) {
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      char buffer[256];
      for (ssize_t n; (n = ::recv(c, buffer, sizeof buffer, 0)) > 0;) total += n;
      ::close(c);
    }
    (void)!::write(report[1], &total, sizeof total);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(report[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  OpenRuntimeFolder(0700);
  EXPECT_FALSE(SendFrame("_VHT_GAME_.7", {2530, 0, 0, "for the game only"}));
  EXPECT_FALSE(IsEndpointLive("_VHT_GAME_.7"));
  EXPECT_EQ(LiveEndpoints("_VHT_GAME_"), std::vector<std::string>());
  int64_t total = -1;
  ASSERT_EQ(::read(report[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
  EXPECT_EQ(total, 0) << "bytes the stranger received";
  ::waitpid(pid, nullptr, 0);
  ::close(ready[0]);
  ::close(report[0]);
}

// What a hostile peer of the same user sends on one connection, and which of its
// messages the owner may take from it.
struct MalformedCase {
  const char* name;
  std::string wire;
  bool keepOpen;  // the peer stays connected without sending more
  std::vector<uint32_t> delivered;
};

std::string Header(uint32_t message, uint32_t payloadLength) {
  std::string header = EncodeFrame({message, 0, 0, ""});
  for (int i = 0; i < 4; ++i) header[20 + i] = static_cast<char>((payloadLength >> (8 * i)) & 0xFF);
  return header;
}

// CTest names the cases by this.
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class MalformedFrameTest : public HostileEndpointTest,
                           public testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedFrameTest, IsDroppedWithItsConnectionAndTheOwnerKeepsReceiving) {
  const MalformedCase& c = GetParam();
  test::FrameRecorder received;
  auto endpoint = MessageEndpoint::Listen("_VHT_LAUNCHER_", [&](const Frame& f) { received.Add(f); });
  ASSERT_NE(endpoint, nullptr);
  int fd = RawConnect(SocketPath("_VHT_LAUNCHER_"));
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::send(fd, c.wire.data(), c.wire.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.wire.size()));
  if (!c.keepOpen) ::close(fd);
  // An honest sender still gets through, and the hostile connection is closed.
  ASSERT_TRUE(SendFrame("_VHT_LAUNCHER_", {2, 0, 0, "honest"}));
  std::vector<uint32_t> expected = c.delivered;
  expected.push_back(2);
  EXPECT_EQ(Messages(received.WaitFor(expected.size())), expected);
  if (c.keepOpen) {
    EXPECT_TRUE(ClosedByPeer(fd));
    ::close(fd);
  }
  EXPECT_TRUE(IsEndpointLive("_VHT_LAUNCHER_"));
}

const MalformedCase kMalformedCases[] = {
    {"Oversized", Header(11, kMaxFramePayload + 1) + std::string(4096, 'x'), false, {}},
    {"OversizedAfterAGoodFrame", EncodeFrame({12, 0, 0, "good"}) + Header(13, 0xFFFFFFFF), false, {12}},
    {"TruncatedHeader", Header(14, 0).substr(0, 10), false, {}},
    {"TruncatedPayload", Header(15, 100) + std::string(50, 'y'), false, {}},
    {"NeverFinished", Header(16, 100) + std::string(50, 'y'), true, {}},
    {"LargestPayloadIsStillTaken", Header(17, kMaxFramePayload) + std::string(kMaxFramePayload, 'z'), false, {17}},
};

INSTANTIATE_TEST_SUITE_P(Endpoint, MalformedFrameTest, testing::ValuesIn(kMalformedCases),
                         [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vht::platform
