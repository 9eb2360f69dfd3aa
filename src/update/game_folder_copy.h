// A copy of a file into the game folder that never leaves a half-made file there, even
// when the launcher is killed in the middle: the copy is made in the update folder and
// renamed into place. Worker thread.
#pragma once

#include <string>

namespace vht {

// Copies `from` over `to` (in the game folder) by way of a file in `updateFolder`.
bool CopyIntoGameFolder(const std::string& from, const std::string& to, const std::string& updateFolder);

}  // namespace vht
