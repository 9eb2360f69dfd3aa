// Relative paths that come from outside (version maps, patch lists, apply and update
// lists, resume records) must stay inside the folder they are joined to.
#pragma once

#include <string_view>

namespace vht {

// False for an empty path, an absolute path, a drive prefix ("C:"), a backslash, or an
// empty, "." or ".." component.
bool IsSafeRelativePath(std::string_view path);

}  // namespace vht
