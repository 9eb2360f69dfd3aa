// DownloadFilesState: queues every file the check found (a patch where the patch list
// has one, else the whole file) with the download manager into the update folder and
// waits until each has reported; a file a pre-download of the release fetched already
// is taken over instead. With signed releases every fetched or taken-over file must be
// what the accepted record names, or it is deleted. Nothing installed changes here.
// Worker thread.
#pragma once

#include <cstdint>
#include <string>

#include "update/release_guard.h"
#include "update/state.h"

namespace vht {

// Moves what a pre-download already fetched of this release from `preDownloadFolder`
// into `updateFolder` under `name`. True when the file is complete there, so nothing
// needs fetching (with `checkDigest`, only when its digest is `md5`); a partial file
// moves with its resume record and its download resumes (false). A target the download
// manager is already resuming for `md5` is kept; a failed move only means a download.
bool TakeOverPreDownloaded(const std::string& preDownloadFolder, const std::string& updateFolder,
                           const std::string& name, const std::string& md5, bool checkDigest);

class DownloadFilesState : public State {
 public:
  DownloadFilesState(Pipeline& pipeline, Stage stage);

  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;
  void OnFileProbed(int32_t code, const std::string& url, bool found,
                    const std::string& message) override;
  void OnFileDownloaded(int32_t code, const std::string& remotePath,
                        const std::string& message) override;
  int64_t MillisUntilNextTick() const override;
  WriteTarget FailureTarget() const override { return target_; }

 private:
  void QueueDownloads();
  void WarnAboutUnfinishedPreDownload();
  void ReportFinished();
  bool UsesPatches() const;

  SignedDownloads signed_;
  bool probing_ = false;
  int32_t queued_ = 0;
  WriteTarget target_;  // the update folder and the bytes this download fetches into it
  int32_t finished_ = 0;
};

}  // namespace vht
