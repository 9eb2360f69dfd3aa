// vhtctl map DIR [--version V]: prints the version map of a folder in the written form.
#include <cstdio>
#include <string>

#include "command.h"
#include "base/file_util.h"
#include "update/version_map_tools.h"

namespace vht::vhtctl {
namespace {

int Run(const Args& args) {
  std::string folder, version;
  // The first non-option argument is the folder; --version takes the next argument as its value.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--version" && i + 1 < args.size()) {
      version = args[++i];
    } else if (folder.empty()) {
      folder = args[i];
    } else {
      // A second folder argument empties `folder`, so the check below prints the usage and returns
      // 2.
      folder.clear();
      break;
    }
  }
  if (folder.empty() || !DirectoryExists(folder)) {
    std::fputs("usage: vhtctl map DIR [--version V]\n", stderr);
    return 2;
  }
  // The folder is hashed with an empty second argument, and an empty version (no --version) still
  // goes through VersionOrDefault.
  std::string text = FormatVersionMap(HashFolder(folder, ""), VersionOrDefault(version));
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

const VhtctlCommand kCommand("map", "map DIR [--version V]   print the version map of a folder",
                             "  0  the map is printed\n  2  bad usage, or no such folder\n", &Run);

}  // namespace
}  // namespace vht::vhtctl
