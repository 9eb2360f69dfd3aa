// libFuzzer target over the frames a message endpoint receives: the input is the byte
// stream of one connection, decoded frame after frame as the endpoint does. Every frame
// read is exactly what the encoder makes of it, and the stream stops at the first
// invalid frame or an incomplete tail.
#include <cstdint>
#include <string>

#include "platform/message_endpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vht::platform;
  std::string stream(reinterpret_cast<const char*>(data), size);
  Frame frame;
  int64_t used;
  while ((used = DecodeFrame(stream, &frame)) > 0) {
    if (static_cast<uint64_t>(used) > stream.size()) __builtin_trap();
    if (frame.payload.size() > kMaxFramePayload) __builtin_trap();
    if (EncodeFrame(frame) != stream.substr(0, static_cast<size_t>(used))) __builtin_trap();
    stream.erase(0, static_cast<size_t>(used));
  }
  return 0;
}
