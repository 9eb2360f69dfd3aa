// ApplyUpdateState: turns what the download stage left in the update folder into the
// installed state. The game is applied in slices of about a second — patches against
// the installed files, whole files moved into place, each one checked against the
// update record's digest before it is installed — and records its progress in the apply
// list, so an interrupted apply resumes. The launcher is applied at once; its running
// executable, browser runtime and fonts are listed for the exit. Worker thread.
#pragma once

#include <string>
#include <vector>

#include "update/apply_list.h"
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

 private:
  // Game stage.
  void EnterGame();
  void ApplyGameSlice();
  bool ApplyGameFile(const std::string& path);
  void RefetchWhole(const std::string& path);
  void FinishGame();
  // Launcher stage.
  void ApplyLauncher();
  bool ApplyLauncherFile(const std::string& path, std::vector<std::string>* runtime,
                         std::vector<std::string>* fonts, std::vector<std::string>* patchFiles,
                         std::string* errors);
  void PromoteLauncherMap(const std::vector<std::string>& runtime,
                          const std::vector<std::string>& fonts,
                          const std::vector<std::string>& patchFiles);

  // Applies `patchFile` to `oldFile` into `newFile`; 0 or the applier's failure code.
  int ApplyPatch(const std::string& oldFile, const std::string& newFile,
                 const std::string& patchFile) const;
  bool UsesPatches(const VersionMap& patches) const;

  std::vector<std::string> toApply_;
  size_t total_ = 0;
  std::vector<std::string> failures_;
  ApplyList applyList_;
  std::vector<std::string> wholeFiles_;  // patched output was wrong: installed whole
  int32_t refetching_ = 0;               // whole files on their way
};

}  // namespace vht
