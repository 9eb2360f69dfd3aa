/*
 * Returns the first non-empty value among LC_ALL, LC_MESSAGES and LANG, in that order, else an
 * empty string.
 */
#include "platform/user_locale.h"

#include <cstdlib>

namespace vht::platform {

std::string UserLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

}  // namespace vht::platform
