// PreDownloadState: fetches the next game release into a folder of its own below the
// pre-download folder while the installed release stays playable, beside the main
// chain and at the pre-download speed limit. It learns the release's addresses from
// the gate, compares its map with the installed game, fetches a patch from the
// installed version where the release's patch list has one and the file whole
// otherwise, and tells the panel and the game how far it is. Worker thread; the driver owns the state and ends it when it finished.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "update/release_guard.h"
#include "update/state.h"

namespace vht {

class PreDownloadState : public State {
 public:
  // The steps, in order; a state resting at kEnded waits for its error box to close.
  enum StepNumber : int32_t {
    kEnded = 0,
    kAskPreDownload = 1,  // the gate's pre_download answer
    kAskGate = 2,         // the gate's "PreDlcAddr"
    kFetchMap = 3,        // the next release's map, compared with the game
    kFetchPatchList = 4,  // its patches from the installed version
    kDownload = 5,        // probe the patch naming, then every file
    kFinish = 6,
    kFailed = 7,
  };

  explicit PreDownloadState(Pipeline& pipeline);

  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;
  void OnMemoryLoaded(int32_t code, const std::string& url, std::string_view data,
                      const std::string& message) override;
  void OnFileProbed(int32_t code, const std::string& url, bool found,
                    const std::string& message) override;
  void OnFileDownloaded(int32_t code, const std::string& remotePath,
                        const std::string& message) override;
  void OnDownloadSpeed(double bytesPerSecond) override;
  int64_t MillisUntilNextTick() const override;
  int32_t Step() const override { return step_; }

  // An update pass starts: the transfers stop, and the next idle check resumes them
  // unless the player had paused them.
  void StopForUpdate();

 private:
  void GoTo(StepNumber step);
  void Fail(int32_t code, std::string text, std::string detail);
  void Request(const std::vector<std::string>& baseUrls, const std::string& path);
  void TakeAddresses(std::string_view body);
  void TakeGateAddresses(std::string_view body);
  void TakeReleaseMap(std::string_view body);
  void CompareWithGame(const std::string& version, std::string_view body);
  // With signed releases the next release's map waits for its record, which is kept in
  // the release's folder and vouches for every file fetched there.
  void OnRecordLoaded(int32_t code, const std::string& url, std::string_view data, const std::string& message);
  void StartJobs();
  void FinishWhenDownloaded();
  void EndWithFailure();
  void Conclude();
  std::string ReleaseFolder() const;

  int32_t step_ = kEnded;
  int32_t remaining_ = 0;
  bool hasWork_ = false;
  bool RecordDue() const { return result == 0 && !mapText_.empty() && !recordAsked_; }

  // The next release's content addresses, from its own answers.
  std::vector<std::string> contentUrls_;
  std::string mapText_;  // the next release's map while its record is on the way
  bool recordAsked_ = false;
  SignedDownloads signed_;
};

}  // namespace vht
