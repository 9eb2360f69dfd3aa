// PrepareState: the first step of both stages. It reads the installed version map and
// hashes what the map cannot vouch for — every file when there is no map, the files an
// interrupted apply may have touched (the game's apply list is still there; the
// launcher's fetched map was never promoted) — then asks the gate service where the
// content lives; the launcher stage also takes the remote configuration from the answer,
// the game stage may get the remote map with it. Worker thread.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "update/state.h"

namespace vht {

class PrepareState : public State {
 public:
  PrepareState(Pipeline& pipeline, Stage stage);

  void Enter(State* previous) override;
  void Update() override;
  void OnMemoryLoaded(int32_t code, const std::string& url, std::string_view data,
                      const std::string& message) override;
  // The gate answered inside Enter: the first tick hashes and decides.
  int64_t MillisUntilNextTick() const override { return 0; }

 private:
  void PrepareLauncherSide();
  void PrepareGameSide();
  void RestoreAliasCopies(bool afterInterruptedApply);
  // The queued paths are hashed instead of trusted: their entries leave the local record.
  void QueueForHashing(std::vector<std::string> paths);
  void HashQueuedFiles();
  void TakeLauncherAnswer(int32_t code, std::string_view body);
  void TakeGameAnswer(int32_t code, const std::string& url, std::string_view body,
                      const std::string& message);
  void SetAnswerFailure(const std::string& text, std::string_view body);

  std::string hashBase_;                // the folder the queued paths are relative to
  std::vector<std::string> hashQueue_;  // relative paths still to hash
  const char* localRecord_ = nullptr;
  bool remoteMapFromGate_ = false;
};

}  // namespace vht
