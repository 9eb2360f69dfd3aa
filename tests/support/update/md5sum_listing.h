// What md5sum says about a folder, as the independent reference for our maps.
#pragma once

#include <map>
#include <string>

namespace vht::test {

// Relative path → digest as md5sum prints it, for every file below `dir` except
// written maps ("*_version_map.txt").
std::map<std::string, std::string> Md5sumBelow(const std::string& dir);

}  // namespace vht::test
