// Which font files the system's font configuration (fontconfig: the per-user and system
// font folders it scans) lists. Every program's font database knows the faces of such a
// file already; registering it again only parses it again. Process-wide fontconfig
// state; call from one thread (the UI thread).
#pragma once

#include <string>
#include <vector>

namespace vht::platform {

// The files of `paths` that are not listed under exactly that path (all of them when
// fontconfig is unusable).
std::vector<std::string> UnlistedFontFiles(const std::vector<std::string>& paths);

}  // namespace vht::platform
