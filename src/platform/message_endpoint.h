// Message endpoints: how the launcher's first instance, the launcher and the game
// talk. An endpoint is a Unix-domain socket "<name>" in the runtime folder; each
// connection carries one or more frames (u32 message, u64 wParam, i64 lParam,
// u32 payload length, payload; little-endian). Only peers of the same user are
// accepted, on both sides. Nothing waits long on a peer: a connect to an owner that
// stopped accepting fails at once, a send gives up after 2 s, and a connection gets at
// most 2 s to deliver its frames.
//
// The listening side owns a MessageEndpoint; it receives frames on its own thread
// and hands them to the callback there (the owner posts them to its thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vht::platform {

struct Frame {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  std::string payload;
};

// Largest payload accepted; a bigger frame drops its connection.
constexpr uint32_t kMaxFramePayload = 1 << 20;

class MessageEndpoint {
 public:
  using FrameHandler = std::function<void(const Frame&)>;

  // Listens under `name`; null when the name is taken by a live endpoint or the
  // runtime folder is unusable. A stale socket left by a dead process is replaced.
  static std::unique_ptr<MessageEndpoint> Listen(const std::string& name, FrameHandler handler);
  ~MessageEndpoint();
  MessageEndpoint(const MessageEndpoint&) = delete;
  MessageEndpoint& operator=(const MessageEndpoint&) = delete;

  const std::string& name() const { return name_; }

 private:
  MessageEndpoint(std::string name, std::string path, int listenFd, int wakeFd, FrameHandler handler);
  void Serve();
  void ReadConnection(int fd);

  std::string name_;
  std::string path_;
  int listenFd_;
  int wakeFd_;
  FrameHandler handler_;
  std::thread thread_;
};

// Sends frames to the endpoint `name`; false when nobody listens or the peer is
// another user.
bool SendFrames(const std::string& name, const std::vector<Frame>& frames);
bool SendFrame(const std::string& name, const Frame& frame);
// Whether an endpoint accepts connections under `name` right now.
bool IsEndpointLive(const std::string& name);
// Names of the live endpoints whose name starts with `prefix`, in name order.
std::vector<std::string> LiveEndpoints(const std::string& prefix);

// The wire form of one frame, shared with the stand-in game.
std::string EncodeFrame(const Frame& frame);
// Decodes one frame from the front of `data`; returns the bytes used, 0 when more
// bytes are needed, -1 when the frame is invalid.
int64_t DecodeFrame(const std::string& data, Frame* frame);

}  // namespace vht::platform
