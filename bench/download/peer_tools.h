// The downloaders the benchmark compares: vhtctl download, aria2c (five connections,
// 32 MiB pieces, MD5 checked while it downloads) and curl (one file after the other, or
// N transfers at once, then md5sum). Each turns a data set into the commands that fetch
// it into the current folder. Used by the benchmark's one thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data_sets.h"

namespace vht::bench {

using CommandList = std::vector<std::vector<std::string>>;

struct Tool {
  std::string name;
  // The commands that fetch `set` from `base` (ending in "/"), writing their input
  // files to `work`.
  std::function<CommandList(const Dataset& set, const std::string& base, const std::string& work)>
      commands;
};

struct ToolSetup {
  std::string caFile;
  bool http1 = false;                   // HTTP/1.1 only, also over TLS
  std::vector<std::string> vhtctlArgs;  // appended to every vhtctl download
  int curlParallel = 0;                 // transfers at once; 0 is one after the other
};

// vhtctl, aria2c and curl, in that order.
std::vector<Tool> PeerTools(const ToolSetup& setup);

}  // namespace vht::bench
