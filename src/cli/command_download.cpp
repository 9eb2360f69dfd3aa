// vhtctl download: fetches every file of a version map with the launcher's download
// manager (digests checked, resume records kept beside the files), printing
// "<code> <path> <message>" per file on stdout; progress is a line on stderr when that
// is a terminal (or --progress asks), or JSON lines on stdout (--json, where each file
// is an object too). SIGINT or SIGTERM stops it cleanly, keeping the resume records, so
// the same command continues.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/json_util.h"
#include "command.h"
#include "net/download_manager.h"
#include "progress_line.h"
#include "update/version_map.h"

namespace vht::vhtctl {
namespace {

constexpr char kUsage[] =
    "download --base URL [--base URL ...] --map MAP --dest DIR [--ca FILE] [--limit KBPS] "
    "[--http1] [--transfers N] [--json] [--progress]   fetch a version map's files into DIR";
constexpr char kExits[] =
    "  0      every file is in place and its digest checked\n"
    "  1      a file failed; its line says why\n"
    "  2      bad usage, or a map that cannot be used\n"
    "  128+N  stopped by signal N (130 SIGINT, 143 SIGTERM); resume records are kept, and\n"
    "         the same command continues\n";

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
  bool json = false;
  bool progress = false;
};

bool ParseOptions(const Args& args, Options* options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--http1") {
      options->http1 = true;
    } else if (a == "--json") {
      options->json = true;
    } else if (a == "--progress") {
      options->progress = true;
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

// Says why the run ended on stderr and, with --json, as the final object.
int Report(ProgressLine& progress, int code, const std::string& text) {
  progress.Finish(code, text);
  std::fprintf(stderr, "vhtctl download: %s\n", text.c_str());
  return code;
}

void PrintFileResult(bool json, int32_t code, const std::string& path, const std::string& message) {
  if (json) {
    Json::Value line(Json::objectValue);
    line["file"] = path;
    line["code"] = code;
    line["message"] = message;
    std::fprintf(stdout, "%s\n", WriteJsonCompact(line).c_str());
  } else {
    std::fprintf(stdout, "%d %s %s\n", code, path.c_str(), message.c_str());
  }
  std::fflush(stdout);
}

int Run(const Args& args) {
  Options options;
  const bool usable = ParseOptions(args, &options);
  ProgressLine progress(ChooseProgressStyle(HasFlag(args, "--json"), options.progress));
  if (!usable) return Report(progress, kExitUsage, std::string("usage: vhtctl ") + kUsage);
  VersionMap map;
  std::string error;
  if (!LoadVersionMap(options.map, &map, &error)) {
    return Report(progress, kExitUsage, "cannot use " + options.map + ": " + error);
  }
  map.erase(kVersionKey);

  progress.SetStage("download");
  net::NetEnvironment env;
  env.saveFolder = options.dest;
  env.caFile = options.caFile;
  env.http1Only = options.http1;
  env.maxTransfers = options.transfers;
  env.observer = &progress;
  net::DownloadManager manager;
  manager.Init(std::move(env));
  net::TransferEngine& transfers = manager.Transfers();
  transfers.ApplySpeedLimit(net::JobMode::kNormal, std::max(options.limitKbps, 0));

  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  size_t succeeded = 0;
  int64_t total = 0;
  auto onFinished = [&](int32_t, int32_t code, const std::string& path, const std::string& message) {
    if (code == 0) ++succeeded;
    PrintFileResult(options.json, code, path, message);
  };
  auto onSpeed = [&](int32_t, double bytesPerSecond) { transfers.AddSpeedSample(bytesPerSecond); };
  int32_t id = 0;
  for (const auto& [path, entry] : map) {
    total += entry.size;
    transfers.DownloadFile({options.bases, path, JoinPath(options.dest, path), entry.md5, entry.size, id++,
                          onFinished, onSpeed});
  }
  transfers.AnnounceJob(total);
  while (transfers.HasWork() && stopSignal == 0) {
    transfers.Pump();
    progress.Draw(false);
  }
  progress.Draw(true);
  // A signal that arrives after the last file finished does not make the run "stopped".
  bool interrupted = stopSignal != 0 && transfers.HasWork();
  manager.Shutdown();
  if (interrupted) return Report(progress, 128 + stopSignal, "stopped; run the same command to continue");
  if (succeeded == map.size()) return Report(progress, 0, std::to_string(succeeded) + " files in place");
  return Report(progress, kExitFailed, std::to_string(map.size() - succeeded) + " of " +
                                           std::to_string(map.size()) + " files failed");
}

const VhtctlCommand kCommand("download", kUsage, kExits, &Run);

}  // namespace
}  // namespace vht::vhtctl
