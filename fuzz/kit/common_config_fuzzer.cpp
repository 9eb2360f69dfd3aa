// libFuzzer target over the pack's common configuration (common_config.json): titles,
// links and menu entries for a language with an English fallback, and the language
// table entries it overwrites.
#include <cstdint>
#include <string>

#include "kit/common_config.h"
#include "kit/kit_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vht::fuzz::StartOffscreenToolkit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vht;
  fuzz::WriteThemeFile("common_config.json", std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char* language : {"en", "ja"}) {
    kit::CommonConfig config;
    kit::LoadCommonConfig("NONE", language, &config);
    for (const kit::MenuEntry& entry : config.menuEntries) {
      if (entry.normalImage.empty() || entry.hotImage.empty()) __builtin_trap();
    }
  }
  return 0;
}
