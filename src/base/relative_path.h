// Relative paths that come from outside (version maps, patch lists, apply and update
// lists, resume records) must stay inside the folder they are joined to.
#pragma once

#include <string_view>

namespace vht {

// False for an empty path, an absolute path, a drive prefix ("C:"), a backslash, or an
// empty, "." or ".." component.
bool IsSafeRelativePath(std::string_view path);

// A single file or folder name made only of ASCII letters, digits, '_', '-' and '.',
// not starting with '.', at most `maxLength` long: safe to join anywhere as it is.
bool IsPlainName(std::string_view name, size_t maxLength = 64);

}  // namespace vht
