// EnterGameState: where every run that does not fail rests. On entry it offers to
// restart a launcher that has work waiting for its exit, or starts the game when the
// run was started to play. While current it refreshes the news, repeats the whole check
// and asks, in the background, what the server's current game version is and whether a
// next release can be pre-downloaded. Its timers wake the driver only when one is due.
// Worker thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/state.h"

namespace vht {

// The idle timers' periods in milliseconds, from the environment's intervals (minutes,
// used when 1 to 99).
struct IdlePeriods {
  int64_t refresh = 0;
  int64_t updateCheck = 0;
  int64_t preDownloadCheck = 0;

  static IdlePeriods From(int32_t refreshInterval, int32_t updateInterval);
};

class EnterGameState : public State {
 public:
  explicit EnterGameState(Pipeline& pipeline);

  void Enter(State* previous) override;
  void Update() override;
  void OnMemoryLoaded(int32_t code, const std::string& url, std::string_view data,
                      const std::string& message) override;
  int64_t MillisUntilNextTick() const override;

  // Runs the background chain now unless a request of it is in flight (front ends that
  // look for the next release once, without waiting for the timer).
  void CheckNextReleaseNow();

 private:
  bool OfferLauncherRestart();
  void StartGame();
  void TellPlayer(const std::string& contentKey);
  void StartBackgroundChain();
  void RequestGateAddresses();
  bool TakeCurrentRemoteVersion(std::string_view body);
  void LookForNextRelease();
  void TakeNextReleaseMap(std::string_view body);
  void RequestFromRelease(const std::vector<std::string>& fromGate, int32_t step, const std::string& path);

  IdlePeriods periods_;
  int64_t lastUpdateCheck_ = 0;
  int64_t lastPreDownloadCheck_ = 0;
  int32_t checkStep_ = 0;  // 0 no background request in flight, else its step
  std::vector<std::string> contentUrls_;
  std::vector<std::string> preDownloadUrls_;
};

}  // namespace vht
