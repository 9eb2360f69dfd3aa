// One vhtctl update run in a confined sandbox, for the hostile tests: the launcher and
// game folders, the per-user runtime, home, config and temporary folders all lie below
// one temporary root, so that a snapshot of that root taken before and after the run
// shows every entry the run created or changed outside the two folders it may write.
// vhtctl's peak memory is measured by GNU time around it. Used by the test's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace vht::test {

// How a run ended.
struct HostileOutcome {
  int exitCode = -1;
  std::string errors;    // everything vhtctl wrote on stderr
  std::string box;       // the last message box as the player saw it, "" when none
  std::string lastLine;  // vhtctl's final "vhtctl update: ..." line
  int64_t peakRssKiB = 0;
  double seconds = 0;
  std::vector<std::string> outsideChanges;  // TreeSnapshot lines outside the allowed folders
  bool stoppedByGuard = false;              // the run's loop guard ended it
};

// The generous bound on the launcher's peak memory under any hostile input.
inline constexpr int64_t kPeakRssBoundKiB = 300 << 10;

class HostileSandbox {
 public:
  HostileSandbox();

  const std::string& root() const { return dir_.path(); }
  std::string operator/(const std::string& relative) const { return dir_ / relative; }
  const std::string& home() const { return home_; }  // the launcher folder
  const std::string& game() const { return game_; }  // the game folder
  const std::string& vhtctl() const { return vhtctl_; }  // the build's vhtctl
  // A folder of the test's own below root() (served trees, releases): not watched.
  std::string Private(const std::string& relative) const;

  // save/setting.json of the launcher folder: the gate and `extraMembers` (JSON members
  // such as "\"StallSeconds\": 2").
  void WriteSettings(const std::string& gateUrl, const std::string& extraMembers = "") const;
  // Chooses another launcher or game folder below root() for the next runs.
  void UseFolders(const std::string& home, const std::string& game);

  // Lets runs write below `path` too (a folder the test moves a launcher folder to).
  void AllowWrites(const std::string& path) { alsoAllowed_.push_back(path); }

  // vhtctl update --home … --game-path … --yes, watched as described above;
  // `whileRunning` (may be empty) runs once the child has started. `loopGuard` (may be
  // empty) is asked while vhtctl runs; once it says yes, vhtctl is killed, so that a
  // run that would never end fails instead.
  HostileOutcome Update(const std::vector<std::string>& extra = {},
                        const std::function<void()>& whileRunning = {},
                        const std::function<bool()>& loopGuard = {}) const;
  // vhtctl predownload --home … --yes, watched as Update() is.
  HostileOutcome PreDownload() const;
  // What vhtctl wrote on stderr so far in the current or last run.
  std::string ErrorsSoFar() const;

 private:
  HostileOutcome Run(const std::vector<std::string>& command, const std::function<void()>& whileRunning,
                     const std::function<bool()>& loopGuard) const;

  TempDir dir_;
  std::string home_;
  std::string game_;
  std::string vhtctl_;
  std::vector<std::string> alsoAllowed_;
};

// Relative path → content.
using ReleaseFiles = std::map<std::string, std::string>;
struct GameRelease {
  std::string version;  // F1_F2_F3
  ReleaseFiles files;
};

// Publishes `release`, with patches from each of `earlier`, below `tree` for `baseUrl`
// as `vhtctl publish` lays it out, an empty launcher release beside it. Returns the
// publisher's text, empty on success.
std::string PublishGame(const HostileSandbox& sandbox, const std::string& tree,
                        const std::string& baseUrl, const GameRelease& release,
                        const std::vector<GameRelease>& earlier = {});

inline constexpr char kUpdateErrorText[] = "Update error. Please try again.";

// The promises of a run that fails: exit 1 with the error box saying `message` and
// naming `detail`, nothing changed outside the launcher and game folders, every game
// file absent or holding one of the `allowed` releases' contents, and the memory bound
// kept.
void ExpectCleanFailure(const HostileSandbox& sandbox, const std::string& name,
                        const HostileOutcome& outcome, const std::string& detail,
                        const std::vector<ReleaseFiles>& allowed, const std::string& message = kUpdateErrorText);
// The promises of a run that copes: exit 0 with `release` installed in full, nothing
// changed outside, and the memory bound kept.
void ExpectInstalled(const HostileSandbox& sandbox, const std::string& name,
                     const HostileOutcome& outcome, const ReleaseFiles& release);

// Prints what the player saw, the peak memory and the time, for the test log.
void Report(const std::string& name, const HostileOutcome& outcome);

// Lines for files in `folder` (the game folder) that are neither absent nor hold one of
// `allowed` contents for their path; `ignored` names files the launcher keeps there.
std::vector<std::string> ForeignFiles(const std::string& folder,
                                      const std::vector<std::map<std::string, std::string>>& allowed,
                                      const std::vector<std::string>& ignored);

}  // namespace vht::test
