/*
 * Keeps the command line's run-wide overrides in one process-wide instance; each setter marks its
 * value as set and stores it cut to kCapacity.
 */
#include "context/run_overrides.h"

#include "base/text.h"

namespace vht {
namespace {

void Store(const std::string& value, bool* set, std::string* field) {
  *set = true;
  *field = Utf16ToUtf8(TruncateUtf16(Utf8ToUtf16(value), RunOverrides::kCapacity));
}

}  // namespace

void RunOverrides::SetLanguage(const std::string& code) { Store(code, &languageSet, &language); }
void RunOverrides::SetPlatform(const std::string& word) { Store(word, &platformSet, &platform); }
void RunOverrides::SetTextRendering(const std::string& mode) {
  Store(mode, &textRenderingSet, &textRendering);
}

RunOverrides& Overrides() {
  static RunOverrides overrides;
  return overrides;
}

}  // namespace vht
