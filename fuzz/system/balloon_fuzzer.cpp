// libFuzzer target over the game's balloon request block. The input is tried as it
// came and cut or padded to the block's size, so that mutations reach the fields. A
// block that parses encodes to one that parses to the same request.
#include <cstdint>
#include <string>
#include <string_view>

#include "system/game_balloon.h"

namespace {

void Check(std::string_view block) {
  using namespace vht::system;
  BalloonRequest request;
  std::string error;
  if (ParseBalloonRequest(block, &request, &error) != kBalloonParsed) {
    if (error.empty() || !(request == BalloonRequest())) __builtin_trap();
    return;
  }
  BalloonRequest again;
  if (ParseBalloonRequest(EncodeBalloonRequest(request), &again, &error) != kBalloonParsed) __builtin_trap();
  if (!(again == request)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string block(reinterpret_cast<const char*>(data), size);
  Check(block);
  block.resize(vht::system::kBalloonRequestSize, '\0');
  Check(block);
  return 0;
}
