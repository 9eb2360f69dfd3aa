// ProgressLine: the launcher's progress texts as one redrawn line on standard error —
// an optional stage label, the percent, sizes done and total, speed and time left —
// fed with the main window's progress messages or straight from the download manager
// as its observer. Used by one thread (the one that receives the reports).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/transfer_observer.h"

namespace vht::vhtctl {

class ProgressLine : public net::TransferObserver {
 public:
  void OnTransferProgress(int64_t totalBytes, int64_t doneBytes) override;
  void OnTransferSpeed(int64_t secondsLeft, int64_t bytesPerSecond) override;
  void OnTransferPaused(bool) override {}
  // Takes 2127 (percent of a check or an apply), 2128 (seconds left, bytes per second)
  // and 2129 (total, done); the percent shown follows whichever came last.
  void OnMessage(uint32_t message, uint64_t wParam, int64_t lParam);
  // A new stage ("game download") keeps the last line of the one before and starts
  // over with its own figures; its first Draw is not held back.
  void SetStage(std::string stage);
  // Redraws at most five times a second, or at once when `force`.
  void Draw(bool force);
  // Ends a drawn line so that `text` (whole lines) stands on its own.
  void PrintAbove(std::string_view text);
  // Ends a drawn line with its latest figures; the next Draw starts a new one.
  void End();

 private:
  std::string stage_;
  int64_t total_ = 0;
  int64_t done_ = 0;
  int64_t speed_ = 0;
  int64_t secondsLeft_ = 0;
  int32_t checkPercent_ = -1;  // -1: the sizes give the percent
  bool drawn_ = false;
  bool drawSoon_ = false;
  bool heldBack_ = false;  // a draw was skipped since the last one
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace vht::vhtctl
