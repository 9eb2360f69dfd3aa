// DownloadFilesState: queues every file the check found (a patch where the patch list
// has one, else the whole file) with the download manager into the update folder and
// waits until each has reported. Nothing installed changes here. Worker thread.
#pragma once

#include <cstdint>
#include <string>

#include "update/state.h"

namespace vht {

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

 private:
  void QueueDownloads();
  void WarnAboutUnfinishedPreDownload();
  void ReportFinished();
  bool UsesPatches() const;

  bool probing_ = false;
  int32_t queued_ = 0;
  int32_t finished_ = 0;
};

}  // namespace vht
