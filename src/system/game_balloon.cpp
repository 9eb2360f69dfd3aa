/*
 * Converts balloon requests to and from the fixed byte block laid out in the header. The three
 * UTF-16LE string fields are written and read two bytes per unit, low byte first, and the window
 * id follows as eight little-endian bytes. Encoding starts from an all-zero block, so any unit
 * left unwritten acts as a terminator. Parsing checks the size first, then each field in title,
 * text, sound order, and copies into the caller's request only once all of them succeed.
 */
#include "system/game_balloon.h"

#include "base/text.h"

namespace vht::system {
namespace {

// Where a string lives in the block and how many UTF-16 units it may take, terminator included;
// `name` appears only in parse errors.
struct Field {
  const char* name;
  size_t offset;
  size_t units;
};

constexpr Field kTitle{"title", kBalloonTitleOffset, kBalloonTitleUnits};
constexpr Field kText{"text", kBalloonTextOffset, kBalloonTextUnits};
constexpr Field kSound{"sound path", kBalloonSoundOffset, kBalloonSoundUnits};

void PutString(std::string& block, const Field& field, const std::string& utf8) {
  std::u16string units = TruncateUtf16(Utf8ToUtf16(utf8), field.units);
  for (size_t i = 0; i < units.size(); ++i) {
    block[field.offset + 2 * i] = static_cast<char>(units[i] & 0xFF);
    block[field.offset + 2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
}

// The field's string up to its terminator; false when the field has none.
bool GetString(std::string_view block, const Field& field, std::string* utf8) {
  std::u16string units;
  for (size_t i = 0; i < field.units; ++i) {
    size_t at = field.offset + 2 * i;
    // Example: the bytes 0x41 0x00 give the unit 0x0041.
    char16_t unit = static_cast<char16_t>(static_cast<uint8_t>(block[at]) |
                                          static_cast<uint8_t>(block[at + 1]) << 8);
    if (unit == 0) {
      *utf8 = Utf16ToUtf8(units);
      return true;
    }
    units += unit;
  }
  return false;
}

}  // namespace

std::string EncodeBalloonRequest(const BalloonRequest& request) {
  std::string block(kBalloonRequestSize, '\0');
  PutString(block, kTitle, request.title);
  PutString(block, kText, request.text);
  PutString(block, kSound, request.soundPath);
  for (int i = 0; i < 8; ++i)
    block[kBalloonWindowOffset + i] = static_cast<char>((request.flashWindow >> (8 * i)) & 0xFF);
  return block;
}

int32_t ParseBalloonRequest(std::string_view block, BalloonRequest* request, std::string* error) {
  if (block.size() != kBalloonRequestSize) {
    *error = "balloon request of " + std::to_string(block.size()) + " bytes, expected " +
             std::to_string(kBalloonRequestSize);
    return kBalloonWrongSize;
  }
  BalloonRequest parsed;
  for (auto [field, out] : {std::pair{kTitle, &parsed.title}, std::pair{kText, &parsed.text},
                            std::pair{kSound, &parsed.soundPath}}) {
    // The first unterminated field stops the parse. For example, a title whose 64 units are all
    // non-zero returns kBalloonUnterminated before the text is read.
    if (!GetString(block, field, out)) {
      *error = std::string("balloon request's ") + field.name + " is not terminated in its field";
      return kBalloonUnterminated;
    }
  }
  for (int i = 0; i < 8; ++i)
    parsed.flashWindow |= uint64_t(static_cast<uint8_t>(block[kBalloonWindowOffset + i])) << (8 * i);
  *request = std::move(parsed);
  return kBalloonParsed;
}

}  // namespace vht::system
