// Download benchmark: vhtctl download against its peers on the same nginx, over HTTP/1.1
// and HTTPS with HTTP/2 (aria2c speaks HTTP/1.1 over TLS too).
// - On loopback (the default): against aria2c and curl (file after file, then md5sum)
//   for a 1 GiB file and a mixed release of about 600 MiB; prints median wall times,
//   the ratios of vhtctl to both peers and each tool's peak memory.
// - With --link: through linksim at 50 ms round trip and 25 MB/s, against aria2c and
//   curl with five transfers at once (then md5sum), for a 1 GiB file and a mixed release
//   of about 320 MB with 1000 small files, and that release again at 100 ms; prints a
//   check of the link itself, then median wall times, the link's ideal time (bytes /
//   rate), vhtctl's ratios to aria2c and to the ideal, and the load average.
// - With --capped: vhtctl alone on loopback at a speed limit of 1000 KB/s, for one file
//   (one transfer) and five files at once (five transfers) of about 30 s each; prints
//   per round the average rate and the busiest one-second window against the limit,
//   from what vhtctl wrote, sampled every 10 ms.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data_sets.h"
#include "bench/linksim/link_process.h"
#include "peer_tools.h"
#include "servers/child_process.h"
#include "servers/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using namespace vht::bench;

constexpr char kUsage[] =
    "usage: bench_download [--link | --capped] [--rounds N] [--vhtctl-args \"ARGS\"] [1g|256m|mixed]\n"
    "  --link         through linksim at 50 ms and 25 MB/s (the mixed release also at 100 ms)\n"
    "  --capped       vhtctl alone at a 1000 KB/s limit, one and five transfers\n"
    "  --rounds N     runs of each tool per case; the median is reported (default 3)\n"
    "  --vhtctl-args  extra arguments for every vhtctl download, split at spaces\n"
    "  1g|256m|mixed  only this data set (256m: a 256 MiB file instead of 1 GiB)\n";

constexpr int64_t kLinkRate = 25'000'000;
constexpr int64_t kCheckFileBytes = 100'000'000;
constexpr int kCurlParallel = 5;

struct Options {
  bool link = false;
  bool capped = false;
  int rounds = 3;
  std::vector<std::string> vhtctlArgs;
  std::string only;  // one data set's name, or empty for the default ones
};

std::vector<std::string> SplitAtSpaces(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--link") {
      options->link = true;
    } else if (a == "--capped") {
      options->capped = true;
    } else if (a == "--rounds" && hasValue) {
      options->rounds = std::atoi(argv[++i]);
      if (options->rounds < 1) return false;
    } else if (a == "--vhtctl-args" && hasValue) {
      options->vhtctlArgs = SplitAtSpaces(argv[++i]);
    } else if (a == "1g" || a == "256m" || a == "mixed") {
      options->only = a;
    } else {
      return false;
    }
  }
  return true;
}

struct Protocol {
  std::string name;
  std::string url;  // nginx's base address for it
  bool http1;
};

std::vector<Protocol> Protocols(const vht::test::NginxServer& nginx) {
  return {{"http/1.1", nginx.HttpUrl(), true}, {"https+h2", nginx.HttpsUrl(), false}};
}

// The data sets of a mode: the default names, or the one on the command line.
std::vector<Dataset> PublishSets(const Options& options, const std::string& root) {
  std::vector<std::string> names = {"1g", "mixed"};
  if (!options.only.empty()) names = {options.only};
  std::vector<Dataset> sets;
  for (const std::string& name : names) {
    std::vector<Tier> tiers = name == "1g"     ? LargeFile(int64_t{1} << 30)
                              : name == "256m" ? LargeFile(int64_t{256} << 20)
                              : options.link   ? LinkMixedRelease()
                                               : LoopbackMixedRelease();
    sets.push_back(Publish(name, tiers, root));
    std::fprintf(stderr, "%s: %zu files, %.1f MB (%s)\n", name.c_str(), sets.back().files,
                 static_cast<double>(sets.back().bytes) / 1e6, sets.back().about.c_str());
  }
  return sets;
}

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  bool ok = false;
};

// Runs the commands one after the other in `cwd`; the time is the total, the memory the
// largest.
Run Measure(const CommandList& commands, const std::string& cwd, const std::string& log) {
  ::sync();
  Run run{0, 0, true};
  auto start = std::chrono::steady_clock::now();
  std::string here = fs::current_path().string();
  fs::current_path(cwd);
  for (const auto& argv : commands) {
    struct rusage usage {};
    int status = vht::test::WaitProgram(vht::test::SpawnProgram(argv, log), &usage);
    run.peakKiB = std::max(run.peakKiB, usage.ru_maxrss);
    run.ok = run.ok && status == 0;
  }
  fs::current_path(here);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct ToolResult {
  std::vector<double> seconds;
  long peakKiB = 0;
  int failures = 0;

  double median() const { return Median(seconds); }
};

// Each round runs every tool once, so that a change in the machine's load spreads over
// all of them.
std::map<std::string, ToolResult> RunRounds(const Dataset& set, const std::string& base,
                                            const std::vector<Tool>& tools, int rounds,
                                            const std::string& work) {
  std::map<std::string, ToolResult> results;
  for (int round = 0; round < rounds; ++round) {
    for (const Tool& tool : tools) {
      std::string dest = work + "/dest";
      fs::remove_all(dest);
      fs::create_directories(dest);
      std::string log = work + "/" + tool.name + ".log";
      Run run = Measure(tool.commands(set, base + set.name + "/", work), dest, log);
      ToolResult& result = results[tool.name];
      if (!run.ok) {
        std::fprintf(stderr, "%s failed, see %s\n", tool.name.c_str(), log.c_str());
        ++result.failures;
      }
      result.seconds.push_back(run.seconds);
      result.peakKiB = std::max(result.peakKiB, run.peakKiB);
    }
  }
  return results;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

void RunOnLoopback(const Options& options, const vht::test::NginxServer& nginx,
                   const std::string& work) {
  std::vector<Dataset> sets = PublishSets(options, nginx.root());
  std::printf("%-6s %-9s %-12s %9s %9s %10s\n", "data", "protocol", "tool", "median s",
              "MiB/s", "peak MiB");
  for (const Dataset& set : sets) {
    for (const Protocol& protocol : Protocols(nginx)) {
      std::vector<Tool> tools =
          PeerTools({nginx.CaFile(), protocol.http1, options.vhtctlArgs, 0});
      auto results = RunRounds(set, protocol.url, tools, options.rounds, work);
      for (const Tool& tool : tools) {
        const ToolResult& result = results[tool.name];
        std::printf("%-6s %-9s %-12s %9.2f %9.1f %10.1f\n", set.name.c_str(),
                    protocol.name.c_str(), tool.name.c_str(), result.median(),
                    static_cast<double>(set.bytes) / 1048576.0 / result.median(),
                    result.peakKiB / 1024.0);
      }
      double ours = results["vhtctl"].median();
      std::printf("%-6s %-9s vhtctl/aria2c %.2f (goal <= 0.80)  vhtctl/curl+md5sum %.2f (goal <= 1.20)\n",
                  set.name.c_str(), protocol.name.c_str(), ours / results["aria2c"].median(),
                  ours / results["curl+md5sum"].median());
      std::fflush(stdout);
    }
  }
}

// Fetches a 1-byte file twice and a 100 MB file on one connection through the link with
// curl, and prints the times beside what the link should give: two round trips for the
// first request (its connection's handshake and the request), one for the next, and
// the rate's time plus a round trip for the large file.
void PrintLinkCheck(const LinkSpec& link, const std::string& checkBase, const std::string& work) {
  std::string log = work + "/check.log";
  fs::remove(log);
  std::string tiny = checkBase + "tiny/0.bin";
  bool ok = vht::test::RunProgram({"curl", "-s", "-f", "-w", "%{time_total}\n", "-o", "/dev/null",
                                   tiny, "-o", "/dev/null", tiny, "-o", "/dev/null",
                                   checkBase + "large/0.bin"},
                                  log);
  std::ifstream in(log);
  double first = 0, again = 0, large = 0;
  if (!ok || !(in >> first >> again >> large)) {
    std::printf("link check at %d ms: curl failed, see %s\n", link.rttMs, log.c_str());
    return;
  }
  double rtt = link.RttSeconds();
  std::printf("link check at %d ms, %.1f MB/s (curl, HTTP/1.1, one connection): 1 byte %.3f s "
              "new connection (expect %.3f), %.3f s again (expect %.3f); %.0f MB %.2f s "
              "(expect %.2f)\n",
              link.rttMs, static_cast<double>(link.bytesPerSecond) / 1e6, first, 2 * rtt, again,
              rtt, static_cast<double>(kCheckFileBytes) / 1e6, large,
              link.IdealSeconds(kCheckFileBytes) + rtt);
}

// "43.10/43.52/44.02", and " FAILED n" when a run failed.
std::string RunsText(const ToolResult& result) {
  std::string text;
  char number[32];
  for (double seconds : result.seconds) {
    std::snprintf(number, sizeof number, "%s%.2f", text.empty() ? "" : "/", seconds);
    text += number;
  }
  if (result.failures > 0) text += " FAILED " + std::to_string(result.failures);
  return text;
}

void PrintLinkedResults(const Dataset& set, const LinkSpec& link, const Protocol& protocol,
                        const std::vector<Tool>& tools,
                        const std::map<std::string, ToolResult>& results) {
  double ideal = link.IdealSeconds(set.bytes);
  for (const Tool& tool : tools) {
    const ToolResult& result = results.at(tool.name);
    std::printf("%-6s %4d %-9s %-15s %9.2f %7.1f %8.2f %9.1f  %s\n", set.name.c_str(),
                link.rttMs, protocol.name.c_str(), tool.name.c_str(), result.median(),
                static_cast<double>(set.bytes) / 1e6 / result.median(), result.median() / ideal,
                result.peakKiB / 1024.0, RunsText(result).c_str());
  }
  double ours = results.at("vhtctl").median();
  std::printf("%-6s %4d %-9s ideal %.2f s  vhtctl/aria2c %.2f  vhtctl/ideal %.2f  (load %s)\n",
              set.name.c_str(), link.rttMs, protocol.name.c_str(), ideal,
              ours / results.at("aria2c").median(), ours / ideal, LoadAverage().c_str());
  std::fflush(stdout);
}

struct LinkCase {
  LinkSpec link;
  std::vector<std::string> sets;  // the data sets measured on this link
};

void RunThroughLink(const Options& options, const vht::test::NginxServer& nginx,
                    const std::string& work) {
  std::vector<Dataset> sets = PublishSets(options, nginx.root());
  Publish("check", {{"tiny", ".bin", 1, 1, 1}, {"large", ".bin", 1, kCheckFileBytes, kCheckFileBytes}},
          nginx.root());
  const LinkCase cases[] = {{{50, kLinkRate}, {"1g", "256m", "mixed"}},
                            {{100, kLinkRate}, {"mixed"}}};
  std::string vhtctlArgs;
  for (const std::string& arg : options.vhtctlArgs) vhtctlArgs += " " + arg;
  std::printf("vhtctl download%s; aria2c -x5 -s5 -k32M; curl --parallel --parallel-max %d, "
              "then md5sum; rounds: %d (median shown)\n",
              vhtctlArgs.c_str(), kCurlParallel, options.rounds);
  for (const LinkCase& linkCase : cases) {
    std::vector<const Dataset*> chosen;
    for (const Dataset& set : sets) {
      if (std::ranges::find(linkCase.sets, set.name) != linkCase.sets.end()) chosen.push_back(&set);
    }
    if (chosen.empty()) continue;
    for (const Protocol& protocol : Protocols(nginx)) {
      LinkProcess process;
      std::string error;
      if (!process.Start(linkCase.link, PortOf(protocol.url), work, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
      }
      std::string base = process.Through(protocol.url);
      if (protocol.http1) {
        PrintLinkCheck(linkCase.link, base + "check/", work);
        std::printf("%-6s %4s %-9s %-15s %9s %7s %8s %9s  %s\n", "data", "rtt", "protocol",
                    "tool", "median s", "MB/s", "x ideal", "peak MiB", "runs s");
      }
      std::vector<Tool> tools =
          PeerTools({nginx.CaFile(), protocol.http1, options.vhtctlArgs, kCurlParallel});
      for (const Dataset* set : chosen) {
        auto results = RunRounds(*set, base, tools, options.rounds, work);
        PrintLinkedResults(*set, linkCase.link, protocol, tools, results);
      }
    }
  }
}

// The capped runs: vhtctl's speed limit in KB/s (of 1024 bytes), and the cases that
// run about 30 s at it: one file alone (one transfer) and five files at once.
constexpr int kCappedLimitKbps = 1000;
constexpr double kCappedLimitBytes = kCappedLimitKbps * 1024.0;
constexpr auto kSampleEvery = std::chrono::milliseconds(10);

struct CappedCase {
  std::string name;
  int transfers;
  int64_t fileBytes;
};

// How much a process has written so far (its file writes, and a few bytes of records and
// output), from /proc; -1 once it is gone.
int64_t BytesWritten(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  int64_t value = 0;
  while (in >> key >> value) {
    if (key == "wchar:") return value;
  }
  return -1;
}

struct Sample {
  double seconds;
  int64_t written;
};

// Runs vhtctl while sampling what it wrote every few milliseconds, until it exits.
std::vector<Sample> SampleWrites(const std::vector<std::string>& argv, const std::string& cwd,
                                 const std::string& log, bool* ok) {
  std::string here = fs::current_path().string();
  fs::current_path(cwd);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = vht::test::SpawnProgram(argv, log);
  fs::current_path(here);
  std::vector<Sample> samples;
  int status = 0;
  while (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
    int64_t written = BytesWritten(pid);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (written >= 0) samples.push_back({seconds, written});
    std::this_thread::sleep_for(kSampleEvery);
  }
  *ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return samples;
}

struct PaceFigures {
  double averageRatio = 0;  // the download's bytes over its time, against the limit
  double busiestRatio = 0;  // the most written in any one second, against the limit
  double seconds = 0;       // from the first byte to the last
};

// The download runs from the last sample before the first byte to the first sample
// that holds every byte; windows span a second or a sample more.
PaceFigures FiguresOf(const std::vector<Sample>& samples, int64_t bytes) {
  PaceFigures figures;
  if (samples.empty()) return figures;
  const int64_t base = samples.front().written;
  size_t first = 0;
  while (first + 1 < samples.size() && samples[first + 1].written == base) ++first;
  size_t last = first;
  while (last + 1 < samples.size() && samples[last].written - base < bytes) ++last;
  figures.seconds = samples[last].seconds - samples[first].seconds;
  if (figures.seconds <= 0) return figures;
  figures.averageRatio = static_cast<double>(bytes) / figures.seconds / kCappedLimitBytes;
  size_t from = first;
  for (size_t i = first; i <= last; ++i) {
    while (from + 1 < i && samples[i].seconds - samples[from + 1].seconds >= 1.0) ++from;
    double span = samples[i].seconds - samples[from].seconds;
    if (span < 1.0) continue;
    double rate = static_cast<double>(samples[i].written - samples[from].written) / span;
    figures.busiestRatio = std::max(figures.busiestRatio, rate / kCappedLimitBytes);
  }
  return figures;
}

void RunCapped(const Options& options, const vht::test::NginxServer& nginx, const std::string& work) {
  const CappedCase cases[] = {{"capped1", 1, 30'000'000}, {"capped5", 5, 6'000'000}};
  std::vector<std::string> args = options.vhtctlArgs;
  args.insert(args.end(), {"--limit", std::to_string(kCappedLimitKbps)});
  Tool vhtctl = PeerTools({nginx.CaFile(), true, args, 0}).front();
  std::printf("capped: vhtctl --limit %d (%.0f B/s), http/1.1, written bytes sampled every %lld ms\n",
              kCappedLimitKbps, kCappedLimitBytes, static_cast<long long>(kSampleEvery.count()));
  std::printf("%-8s %9s %8s %9s %12s %14s\n", "case", "transfers", "MB", "seconds", "avg/limit",
              "busiest 1 s/limit");
  for (const CappedCase& c : cases) {
    Dataset set = Publish(c.name, {{"Data", ".bin", c.transfers, c.fileBytes, c.fileBytes}},
                          nginx.root());
    for (int round = 0; round < options.rounds; ++round) {
      std::string dest = work + "/dest";
      fs::remove_all(dest);
      fs::create_directories(dest);
      std::string log = work + "/vhtctl.log";
      bool ok = false;
      auto samples = SampleWrites(vhtctl.commands(set, nginx.HttpUrl() + set.name + "/", work).front(),
                                  dest, log, &ok);
      PaceFigures figures = FiguresOf(samples, set.bytes);
      std::printf("%-8s %9d %8.1f %9.2f %12.3f %14.3f%s  (load %s)\n", c.name.c_str(), c.transfers,
                  static_cast<double>(set.bytes) / 1e6, figures.seconds, figures.averageRatio,
                  figures.busiestRatio, ok ? "" : " FAILED", LoadAverage().c_str());
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  vht::test::NginxServer nginx;
  std::string error;
  if (!nginx.Start(&error)) {
    std::fprintf(stderr, "nginx: %s\n", error.c_str());
    return 1;
  }
  std::string work = fs::path(nginx.root()).parent_path().string() + "/bench";
  fs::create_directories(work);
  std::fprintf(stderr, "making the data sets...\n");
  if (options.link) {
    RunThroughLink(options, nginx, work);
  } else if (options.capped) {
    RunCapped(options, nginx, work);
  } else {
    RunOnLoopback(options, nginx, work);
  }
  fs::remove_all(work);
  return 0;
}
