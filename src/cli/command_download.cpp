// vhtctl download: fetches every file of a version map with the launcher's download
// manager (digests checked, resume records kept beside the files), drawing a progress
// line on stderr and printing "<code> <path> <message>" per file on stdout. SIGINT or
// SIGTERM stops it cleanly, keeping the resume records, so the same command continues.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "command.h"
#include "net/download_manager.h"
#include "progress_line.h"
#include "update/version_map.h"

namespace vht::vhtctl {
namespace {

constexpr char kUsage[] =
    "download --base URL [--base URL ...] --map MAP --dest DIR [--ca FILE] [--limit KBPS] "
    "[--http1] [--transfers N]   fetch a version map's files into DIR";

volatile sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal) { stopSignal = signal; }

struct Options {
  std::vector<std::string> bases;
  std::string map;
  std::string dest;
  std::string caFile;
  int32_t limitKbps = 0;
  bool http1 = false;
  int transfers = 5;  // as "MaxTransfers" of the launcher's setting.json
};

bool ParseOptions(const Args& args, Options* options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--http1") {
      options->http1 = true;
    } else if (!hasValue) {
      return false;
    } else if (a == "--base") {
      options->bases.push_back(args[++i]);
    } else if (a == "--map") {
      options->map = args[++i];
    } else if (a == "--dest") {
      options->dest = args[++i];
    } else if (a == "--ca") {
      options->caFile = args[++i];
    } else if (a == "--limit") {
      options->limitKbps = std::atoi(args[++i].c_str());
      if (options->limitKbps <= 0) return false;
    } else if (a == "--transfers") {
      options->transfers = std::atoi(args[++i].c_str());
      if (options->transfers <= 0) return false;
    } else {
      return false;
    }
  }
  return !options->bases.empty() && !options->map.empty() && !options->dest.empty();
}

int Run(const Args& args) {
  Options options;
  if (!ParseOptions(args, &options)) {
    std::fprintf(stderr, "usage: vhtctl %s\n", kUsage);
    return 2;
  }
  VersionMap map;
  std::string error;
  if (!LoadVersionMap(options.map, &map, &error)) {
    std::fprintf(stderr, "vhtctl download: cannot use %s: %s\n", options.map.c_str(),
                 error.c_str());
    return 2;
  }
  map.erase(kVersionKey);

  ProgressLine progress;
  net::NetEnvironment env;
  env.saveFolder = options.dest;
  env.caFile = options.caFile;
  env.http1Only = options.http1;
  env.maxTransfers = options.transfers;
  env.observer = &progress;
  net::DownloadManager manager;
  manager.Init(std::move(env));
  manager.ApplySpeedLimit(net::JobMode::kNormal, std::max(options.limitKbps, 0));

  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  size_t succeeded = 0;
  int64_t total = 0;
  auto onFinished = [&](int32_t, int32_t code, const std::string& path, const std::string& message) {
    if (code == 0) ++succeeded;
    std::fprintf(stdout, "%d %s %s\n", code, path.c_str(), message.c_str());
    std::fflush(stdout);
  };
  auto onSpeed = [&](int32_t, double bytesPerSecond) { manager.AddSpeedSample(bytesPerSecond); };
  int32_t id = 0;
  for (const auto& [path, entry] : map) {
    total += entry.size;
    manager.DownloadFile({options.bases, path, JoinPath(options.dest, path), entry.md5, entry.size, id++,
                          onFinished, onSpeed});
  }
  manager.AnnounceJob(total);
  while (manager.HasWork() && stopSignal == 0) {
    manager.Pump();
    progress.Draw(false);
  }
  progress.Draw(true);
  progress.End();
  // A signal that arrives after the last file finished does not make the run "stopped".
  bool interrupted = stopSignal != 0 && manager.HasWork();
  manager.Shutdown();
  if (interrupted) {
    std::fprintf(stderr, "vhtctl download: stopped; run the same command to continue\n");
    return 128 + stopSignal;
  }
  return succeeded == map.size() ? 0 : 1;
}

const VhtctlCommand kCommand("download", kUsage, &Run);

}  // namespace
}  // namespace vht::vhtctl
