// Where the update pipeline meets signed releases (release_trust.h): whether the
// deployment asks for them, where each stage keeps the record it accepted, the check of
// a record fetched with a version map, and the check of every file against the
// accepted record before it is placed. With no "ReleaseKeys" every check here passes
// and nothing more is fetched. Worker thread (and the replace mode's only thread).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/launcher_context.h"
#include "update/release_trust.h"
#include "update/state.h"
#include "update/states/request_patch_state.h"

namespace vht {

bool SignedReleasesOn(const EnvironmentConfig& environment);
// The record a stage accepted last: the game folder's, or the launcher folder's.
std::string AcceptedRecordPath(LauncherContext& context, Stage stage);
// Checks the record fetched with the stage's `map` (or, for the pre-download, the next
// release's map) and keeps it at `keepAt` when it passes; its counter must not be below
// the one the stage accepted before.
TrustVerdict AcceptRecordFor(LauncherContext& context, Stage stage, std::string_view text, const VersionMap& map,
                             const std::string& keepAt);

// The digests one accepted record vouches for, read once per apply or download.
class SignedFiles {
 public:
  // Reads the record kept at `recordFile`; with signing off every check passes.
  void Load(const EnvironmentConfig& environment, const std::string& recordFile);
  // A file made for `path` (downloaded, patched or taken over) before it is placed.
  TrustVerdict CheckFile(const std::string& path, const std::string& file) const;
  // A file fetched for `path`: the whole file, or (`isPatch`) the patch served at
  // `remotePath` ("patchs/<folder>/…").
  TrustVerdict CheckFetched(const std::string& path, const std::string& remotePath, bool isPatch,
                            const std::string& file) const;

 private:
  bool on_ = false;
  bool loaded_ = false;
  std::string recordFile_;
  ReleaseRecord record_;
};

// The files one download step fetches into its folder, each checked against the
// accepted record as it arrives; one that fails is deleted at once.
class SignedDownloads {
 public:
  void Start(const EnvironmentConfig& environment, const std::string& recordFile, const std::string& folder);
  // `file` is being fetched for `path`.
  void Expect(const std::string& path, const FileToFetch& file);
  // The transfer of `remotePath` ended well; a file no transfer of this step fetched passes.
  TrustVerdict OnArrived(const std::string& remotePath);
  // Whether `file`, taken over into the folder for `path`, may stay.
  bool KeepsTakenOver(const std::string& path, const FileToFetch& file);

 private:
  TrustVerdict CheckOrDelete(const std::string& path, const FileToFetch& file);

  SignedFiles files_;
  std::string folder_;
  std::map<std::string, std::pair<std::string, FileToFetch>> expected_;  // by remote path
};

}  // namespace vht
