// Run-wide choices the command line makes for one run: the interface language, the
// platform word handed to the game, and the text rendering mode. Written once by the
// entry point before any thread starts; read afterwards.
#pragma once

#include <string>

namespace vht {

struct RunOverrides {
  // Each value keeps at most 31 UTF-16 units, like the fixed buffers it replaces; a
  // longer value is cut at a character boundary.
  static constexpr size_t kCapacity = 32;

  bool languageSet = false;
  std::string language;
  bool platformSet = false;
  std::string platform;
  bool textRenderingSet = false;
  std::string textRendering;

  void SetLanguage(const std::string& code);
  void SetPlatform(const std::string& word);
  void SetTextRendering(const std::string& mode);
};

RunOverrides& Overrides();

}  // namespace vht
