// The user's interface locale as the environment gives it (LC_ALL, LC_MESSAGES, LANG),
// for choosing the first-start language.
#pragma once

#include <string>

namespace vht::platform {

// For example "zh_CN.UTF-8" or "de_AT"; empty when nothing is set.
std::string UserLocaleName();

}  // namespace vht::platform
