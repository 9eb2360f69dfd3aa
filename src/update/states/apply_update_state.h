// ApplyUpdateState: turns what the download stage left in the update folder into the
// installed state, for the game and the launcher alike, in slices of about a second.
// A file reaches its folder only once its digest is the update record's; a patch is
// applied only to an old file whose digest is the installed map's, and a file whose
// patch cannot make it (or whose download is not what the map names) is fetched whole
// once more. With signed releases a file is placed only when its SHA-256 is also the
// accepted record's. The game records what it applies in the apply list, so an interrupted
// apply resumes; the launcher's running executable, browser runtime and fonts wait in
// the update folder for the exit, and the launcher's map is promoted here only when
// nothing waits (else by the replace mode, once they are in place). Worker thread.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "update/apply_list.h"
#include "update/release_guard.h"
#include "update/state.h"
#include "update/version_map.h"

namespace vht {

class ApplyUpdateState : public State {
 public:
  ApplyUpdateState(Pipeline& pipeline, Stage stage);

  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;
  void OnFileDownloaded(int32_t code, const std::string& remotePath,
                        const std::string& message) override;
  int64_t MillisUntilNextTick() const override;
  // The folder being updated and the size of the files that could not be placed.
  WriteTarget FailureTarget() const override;

 private:
  enum class FileResult { kPlaced, kFailed, kRefetching };

  // Both stages.
  const std::string& Folder() const { return folder_; }
  const VersionMap& UpdateRecord() const;
  const VersionMap& PatchRecord() const;
  void ApplySlice();
  FileResult ApplyFile(const std::string& path);
  // Makes the update folder's copy of `path` the file the update record names, with
  // its patch when one may be applied; false when that needs the whole file again.
  // `inPlace` is the digest of the file the folder holds now (empty when none reads).
  bool MakeSource(const std::string& path, const std::string& source, const std::string& md5,
                  const std::string& inPlace);
  bool MayPatch(const std::string& path) const;
  // The installed file a patch of `path` applies to (an alias's local name in the game).
  std::string OldFileOf(const std::string& path) const;
  FileResult Place(const std::string& path, const std::string& source, const std::string& target);
  bool CopyToAlias(const std::string& path, const std::string& target, const std::string& md5);
  void RefetchWhole(const std::string& path);
  void ResumeHeldTransfers();
  void RemovePatchFiles(const std::vector<std::string>& paths) const;
  // "Apply Failed" with the list, or the signed-release refusal among them.
  void SetApplyFailure();
  std::string FailureList() const;
  // Applies `patchFile` to `oldFile` into `newFile`; 0 or the applier's failure code.
  int ApplyPatch(const std::string& oldFile, const std::string& newFile,
                 const std::string& patchFile) const;
  // Game stage.
  void EnterGame();
  void FinishGame();
  // Launcher stage.
  void FinishLauncher();
  void WriteWaitingList(const char* listFile, const std::vector<std::string>& names) const;

  std::string folder_;  // the game folder or the launcher folder, as it was at entry
  std::vector<std::string> toApply_;
  size_t total_ = 0;
  std::vector<std::string> failures_;
  std::vector<std::string> applied_;
  VersionMap installed_;              // the installed map as read at entry: patches' old digests
  ApplyList applyList_;               // game stage
  std::vector<std::string> runtime_;  // launcher stage: waiting for the exit
  std::vector<std::string> fonts_;
  bool executableWaits_ = false;
  std::set<std::string> wholeFiles_;  // fetched whole again during this apply
  int32_t refetching_ = 0;            // whole files on their way
  SignedFiles signed_;
  TrustVerdict refusal_;  // the last file the accepted record refused
};

}  // namespace vht
