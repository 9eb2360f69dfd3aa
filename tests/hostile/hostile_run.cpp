/*
 * Runs vhtctl as a child of GNU time under an environment that points every per-user folder below
 * the sandbox root, and collects exit code, stderr, last message box, peak memory and the entries
 * changed outside the allowed folders. Update and PreDownload only build the argument list for
 * Run, which snapshots the root, spawns, optionally runs a callback and a loop guard, then reads
 * the logs and snapshots again. PublishGame writes release trees below the private folder and
 * hands them to the release publisher. ExpectCleanFailure and ExpectInstalled turn an outcome into
 * test expectations, using ForeignFiles to check the game folder's contents.
 */
#include "hostile_run.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>

#include "base/file_util.h"
#include "servers/child_process.h"
#include "update/release_publisher.h"

namespace vht::test {
namespace {

// Name of the test's own folder below the root; Run adds it to the allowed paths, so served trees,
// releases and logs never show up as outside changes.
constexpr char kPrivate[] = "private";
// Everything a launcher might write for its user lands below the root: the child gets
// these variables pointed at folders there.
constexpr std::pair<const char*, const char*> kConfined[] = {
    {"HOME", "home"},
    {"TMPDIR", "tmp"},
    {"XDG_RUNTIME_DIR", "run"},
    {"XDG_CONFIG_HOME", "home/.config"},
    {"XDG_DATA_HOME", "home/.local/share"},
    {"XDG_CACHE_HOME", "home/.cache"}};

// Sets the confining variables (and the sanitizer's options) for a child started while
// it lives; the test process gets its own values back afterwards.
class ConfinedEnvironment {
 public:
  explicit ConfinedEnvironment(const TempDir& root) {
    for (const auto& [variable, folder] : kConfined) Set(variable, root / folder);
    // Freed blocks that a sanitised build keeps back to catch late uses (up to 256 MiB)
    // would count as the launcher's own memory.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // An existing value is kept in front, e.g. "detect_leaks=0" becomes
    // "detect_leaks=0:quarantine_size_mb=8"; when unset the value is just "quarantine_size_mb=8".
    Set("ASAN_OPTIONS", std::string(sanitizer ? std::string(sanitizer) + ":" : "") + "quarantine_size_mb=8");
  }
  // Restores in the order recorded, unsetting each variable that had no value before, so the test
  // process sees its own environment again.
  ~ConfinedEnvironment() {
    for (const auto& [variable, value] : saved_) {
      if (value) {
        ::setenv(variable.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(variable.c_str());
      }
    }
  }

 private:
  // The old value is saved before it is overwritten; nullopt marks a variable that was absent,
  // which the destructor then unsets rather than setting to "".
  void Set(const char* variable, const std::string& value) {
    const char* was = std::getenv(variable);
    saved_.emplace_back(variable, was ? std::optional<std::string>(was) : std::nullopt);
    ::setenv(variable, value.c_str(), 1);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The last "[TITLE]" block of vhtctl's console prompter, up to its answer line.
std::string LastBox(const std::string& errors) {
  size_t start = errors.rfind("\n[");
  // A box starts after the last newline followed by '['; only when there is none and the text
  // itself begins with '[' does it start at 0, otherwise there is no box.
  start = start == std::string::npos ? (errors.rfind('[', 0) == 0 ? 0 : std::string::npos) : start + 1;
  if (start == std::string::npos) return "";
  size_t answer = errors.find("->", start);
  size_t end = answer == std::string::npos ? std::string::npos : errors.find('\n', answer);
  // E.g. "x\n[Error]\ntext\n-> OK\nvhtctl update: 1" gives "[Error]\ntext\n-> OK"; with no "->"
  // line the box runs to the end of the text.
  return errors.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// WNOWAIT leaves the child waitable so WaitProgram can still reap it; with WNOHANG a zero si_pid
// means it has not exited, which is why info starts zeroed.
bool IsRunning(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// Waits for `pid` (GNU time), killing its child (vhtctl) once `loopGuard` says yes.
int WaitGuarded(pid_t pid, const std::function<bool()>& loopGuard, bool* stopped) {
  // Without a guard the loop is skipped and this just waits; with one, the guard is polled every
  // 20 ms until GNU time exits.
  while (loopGuard && IsRunning(pid)) {
    if (loopGuard()) {
      // The children of GNU time's main thread are vhtctl; killing them lets time end on its own,
      // so its exit status and memory report are still written.
      std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
      for (pid_t child = 0; children >> child;) ::kill(child, SIGKILL);
      *stopped = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WaitProgram(pid);
}

// From the last "vhtctl update: " to the next newline; if none follows, npos minus the offset
// makes substr take the rest of the text.
std::string LastLine(const std::string& errors) {
  size_t at = errors.rfind("vhtctl update: ");
  if (at == std::string::npos) return "";
  return errors.substr(at, errors.find('\n', at) - at);
}

}  // namespace

// vhtctl comes from VHT_BUILD_DIR, else "./bin/vhtctl" relative to the working directory; each
// confined folder is created so the child finds them, and "run" is limited to its owner.
HostileSandbox::HostileSandbox() {
  UseFolders("launcher", "game folder");
  const char* build = std::getenv("VHT_BUILD_DIR");
  vhtctl_ = std::string(build ? build : ".") + "/bin/vhtctl";
  CreateDirectoryTree(Private("logs"));
  for (const auto& [variable, folder] : kConfined) CreateDirectoryTree(dir_ / folder);
  ::chmod((dir_ / "run").c_str(), 0700);
}

std::string HostileSandbox::Private(const std::string& relative) const {
  return dir_ / (std::string(kPrivate) + "/" + relative);
}

// Both paths are relative to the root; changing them moves what Run allows and what WriteSettings
// and Update target.
void HostileSandbox::UseFolders(const std::string& home, const std::string& game) {
  home_ = dir_ / home;
  game_ = dir_ / game;
  // Both exist before the first run, as the install-path dialog leaves them.
  CreateDirectoryTree(home_);
  CreateDirectoryTree(game_);
}

void HostileSandbox::WriteSettings(const std::string& gateUrl, const std::string& extraMembers) const {
  std::string text = R"({"GateURLs": [")" + gateUrl + R"("])";
  if (!extraMembers.empty()) text += ", " + extraMembers;
  // The settings path is home_ made relative to the root, e.g. root "/tmp/r" and home
  // "/tmp/r/launcher" give "launcher/save/setting.json".
  dir_.Write(home_.substr(root().size() + 1) + "/save/setting.json", text + "}");
}

// Run sends stderr to this file, so a test callback can read it while vhtctl is still running.
std::string HostileSandbox::ErrorsSoFar() const {
  std::string errors;
  ReadWholeFile(Private("logs/err.txt"), &errors);
  return errors;
}

HostileOutcome HostileSandbox::Update(const std::vector<std::string>& extra,
                                      const std::function<void()>& whileRunning,
                                      const std::function<bool()>& loopGuard) const {
  std::vector<std::string> command = {"update", "--home", home_, "--game-path", game_, "--yes"};
  command.insert(command.end(), extra.begin(), extra.end());
  return Run(command, whileRunning, loopGuard);
}

HostileOutcome HostileSandbox::PreDownload() const { return Run({"predownload", "--home", home_, "--yes"}, {}, {}); }

HostileOutcome HostileSandbox::Run(const std::vector<std::string>& command, const std::function<void()>& whileRunning,
                                   const std::function<bool()>& loopGuard) const {
  // The run may write its two folders and its runtime folder; the test writes below
  // "private".
  std::vector<std::string> allowed = {home_, game_, dir_ / "run", dir_ / kPrivate};
  allowed.insert(allowed.end(), alsoAllowed_.begin(), alsoAllowed_.end());
  // The snapshot leaves out the allowed folders; the diff taken after the run becomes
  // outsideChanges.
  const TreeSnapshot before = TreeSnapshot::Take(root(), allowed);
  // GNU time forks vhtctl from its own small process: the child's peak then is
  // vhtctl's own, where a child spawned from this test would count the test's pages.
  const std::string rssPath = Private("logs/rss.txt");
  // "%M" makes time write vhtctl's peak resident size in KiB to rssPath.
  std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", rssPath, vhtctl_};
  argv.insert(argv.end(), command.begin(), command.end());
  const std::string errorsPath = Private("logs/err.txt");
  // Removing the old log keeps ErrorsSoFar from seeing the previous run's text during this one.
  RemoveFile(errorsPath);
  HostileOutcome outcome;
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = -1;
  {
    // The confined variables hold only for the spawn; leaving the block restores the test's own
    // environment before the callback runs.
    ConfinedEnvironment confined(dir_);
    pid = SpawnProgram(argv, "/dev/null", errorsPath);
  }
  // The callback runs on this thread, so the loop guard is first asked only after it returns.
  if (pid > 0 && whileRunning) whileRunning();
  outcome.exitCode = WaitGuarded(pid, loopGuard, &outcome.stoppedByGuard);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string rss;
  ReadWholeFile(rssPath, &rss);
  // The number sits on the last line, after any "Command exited..." line: "…status 1\n12345\n"
  // searches from before the final newline and parses "12345"; a file with no newline is parsed
  // whole.
  outcome.peakRssKiB = std::atoll(rss.substr(rss.rfind('\n', rss.size() - 2) + 1).c_str());
  ReadWholeFile(errorsPath, &outcome.errors);
  outcome.box = LastBox(outcome.errors);
  outcome.lastLine = LastLine(outcome.errors);
  outcome.outsideChanges = TreeSnapshot::Take(root(), allowed).ChangesSince(before);
  return outcome;
}

namespace {

// Each version is written below private/releases/<version>, so publishing the same release again
// rewrites the same folder.
std::string WriteRelease(const HostileSandbox& sandbox, const GameRelease& release) {
  const std::string folder = sandbox.Private("releases/" + release.version);
  for (const auto& [path, content] : release.files) {
    CreateParentFolders(JoinPath(folder, path));
    WriteFileAtomic(JoinPath(folder, path), content);
  }
  return folder;
}

}  // namespace

std::string PublishGame(const HostileSandbox& sandbox, const std::string& tree,
                        const std::string& baseUrl, const GameRelease& release,
                        const std::vector<GameRelease>& earlier) {
  PublishRequest request;
  request.outFolder = tree;
  request.baseUrl = baseUrl;
  request.game = {WriteRelease(sandbox, release), release.version, {}};
  for (const GameRelease& old : earlier) request.game.earlier.push_back({WriteRelease(sandbox, old), old.version});
  // The launcher release is an empty folder at version "1.0.0".
  request.launcher = ReleaseSource{sandbox.Private("launcher release"), "1.0.0", {}};
  CreateDirectoryTree(request.launcher->folder);
  return PublishRelease(request).text;
}

namespace {

// What the launcher itself keeps in the game folder.
const std::vector<std::string> kLauncherFiles = {"version_map.txt", "tmp_version_map.txt"};

}  // namespace

void ExpectCleanFailure(const HostileSandbox& sandbox, const std::string& name,
                        const HostileOutcome& outcome, const std::string& detail,
                        const std::vector<ReleaseFiles>& allowed, const std::string& message) {
  Report(name, outcome);
  EXPECT_FALSE(outcome.stoppedByGuard) << "killed by the loop guard; it would not have ended";
  EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
  EXPECT_NE(outcome.box.find(message), std::string::npos) << outcome.box << "\n" << outcome.errors;
  // An empty detail is always found, so tests pass "" when no particular file must be named.
  EXPECT_NE(outcome.box.find(detail), std::string::npos) << outcome.box;
  EXPECT_EQ(outcome.outsideChanges, std::vector<std::string>());
  EXPECT_EQ(ForeignFiles(sandbox.game(), allowed, kLauncherFiles), std::vector<std::string>());
  EXPECT_LT(outcome.peakRssKiB, kPeakRssBoundKiB);
}

void ExpectInstalled(const HostileSandbox& sandbox, const std::string& name,
                     const HostileOutcome& outcome, const ReleaseFiles& release) {
  Report(name, outcome);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(outcome.outsideChanges, std::vector<std::string>());
  // ForeignFiles flags only files present with wrong contents; the loop below catches release
  // files that are missing.
  EXPECT_EQ(ForeignFiles(sandbox.game(), {release}, kLauncherFiles), std::vector<std::string>());
  for (const auto& [path, content] : release) {
    EXPECT_TRUE(FileExists(JoinPath(sandbox.game(), path))) << path;
  }
  EXPECT_LT(outcome.peakRssKiB, kPeakRssBoundKiB);
}

void Report(const std::string& name, const HostileOutcome& outcome) {
  // peakRssKiB >> 10 truncates to whole MiB, e.g. 153600 KiB prints as 150.
  std::printf("[hostile] %s: exit %d after %.1f s, peak RSS of vhtctl %lld MiB\n%s\n%s\n",
              name.c_str(), outcome.exitCode, outcome.seconds,
              static_cast<long long>(outcome.peakRssKiB >> 10), outcome.box.c_str(),
              outcome.lastLine.c_str());
}

std::vector<std::string> ForeignFiles(const std::string& folder,
                                      const std::vector<std::map<std::string, std::string>>& allowed,
                                      const std::vector<std::string>& ignored) {
  std::vector<std::string> lines;
  std::error_code error;
  // A walk error ends the loop quietly, returning the lines gathered so far.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    // Strips the folder and one separator, e.g. "<game>/data/level.bin" gives "data/level.bin",
    // the key used in ignored and allowed.
    const std::string relative = it->path().string().substr(folder.size() + 1);
    if (std::find(ignored.begin(), ignored.end(), relative) != ignored.end()) continue;
    std::string content;
    ReadWholeFile(it->path().string(), &content);
    bool known = false;
    for (const auto& files : allowed) {
      auto file = files.find(relative);
      // A file is known when any allowed release has the same path with byte-equal content; a
      // match in one release is enough.
      known = known || (file != files.end() && file->second == content);
    }
    if (!known) lines.push_back(relative + " (" + std::to_string(content.size()) + " bytes)");
  }
  return lines;
}

}  // namespace vht::test
