/*
 * Lists md5sum's digest for each file below a folder, keyed by relative path, through a shell
 * pipe.
 */
#include "support/update/md5sum_listing.h"

#include <cstdio>

namespace vht::test {

std::map<std::string, std::string> Md5sumBelow(const std::string& dir) {
  std::map<std::string, std::string> digests;
  std::string command = "cd '" + dir + "' && find . -type f ! -name '*_version_map.txt' -exec md5sum {} +";
  FILE* pipe = ::popen(command.c_str(), "r");
  char line[4096];
  while (pipe && std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    // Offset 36 skips the 32-digit digest, the two spaces and "./", and the length also drops the
    // trailing newline.
    digests[text.substr(36, text.size() - 37)] = text.substr(0, 32);  // "<md5>  ./<path>\n"
  }
  if (pipe) ::pclose(pipe);
  return digests;
}

}  // namespace vht::test
