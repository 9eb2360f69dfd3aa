// The balloon request another process (the game) sends to the launcher's endpoint: a
// fixed block of UTF-16LE strings, each terminated inside its field, followed by the
// 64-bit id of the window whose task-bar entry should flash. Pure functions, any thread;
// the message number that carries the block belongs to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vht::system {

// Field sizes in UTF-16 units, terminator included, and the block's byte layout.
inline constexpr size_t kBalloonTitleUnits = 64;
inline constexpr size_t kBalloonTextUnits = 256;
inline constexpr size_t kBalloonSoundUnits = 1024;
inline constexpr size_t kBalloonTitleOffset = 0;
inline constexpr size_t kBalloonTextOffset = kBalloonTitleOffset + 2 * kBalloonTitleUnits;  // 128
inline constexpr size_t kBalloonSoundOffset = kBalloonTextOffset + 2 * kBalloonTextUnits;   // 640
inline constexpr size_t kBalloonWindowOffset = kBalloonSoundOffset + 2 * kBalloonSoundUnits;  // 2688
inline constexpr size_t kBalloonRequestSize = kBalloonWindowOffset + 8;                       // 2696

struct BalloonRequest {
  std::string title;      // UTF-8
  std::string text;       // UTF-8
  std::string soundPath;  // UTF-8 full path of a sound file, or empty
  uint64_t flashWindow = 0;

  bool operator==(const BalloonRequest&) const = default;
};

enum BalloonParseCode : int32_t {
  kBalloonParsed = 0,
  kBalloonWrongSize = -1,     // the block is not exactly kBalloonRequestSize bytes
  kBalloonUnterminated = -2,  // a string fills its field without a terminator
};

// The block for `request`; strings longer than their field are cut at a character
// boundary so the terminator fits.
std::string EncodeBalloonRequest(const BalloonRequest& request);
// Reads a block; on failure `request` is untouched and `error` says which rule it broke.
int32_t ParseBalloonRequest(std::string_view block, BalloonRequest* request, std::string* error);

}  // namespace vht::system
