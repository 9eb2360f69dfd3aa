// ProgressLine: the launcher's progress texts as one redrawn line on standard error —
// an optional stage label, the percent, sizes done and total, speed and time left —
// fed with the main window's progress messages or straight from the download manager
// as its observer. For scripts the same figures go to standard output as one JSON
// object a line, closed by an object with the exit code. Used by one thread (the one
// that receives the reports).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/transfer_observer.h"

namespace vht::vhtctl {

// How progress reaches the reader.
enum class ProgressStyle {
  kLine,  // the redrawn line on standard error, for a person at a terminal
  kJson,  // JSON lines on standard output, for scripts and CI
  kNone,  // nothing (standard error is a file or a pipe)
};

// The style a command's arguments and standard error ask for: "--json" gives JSON,
// "--progress" the line; otherwise the line only when standard error is a terminal.
ProgressStyle ChooseProgressStyle(bool json, bool forceLine);

// The word for an exit code in the final JSON object: "done", "failed", "usage" or
// "stopped".
const char* ExitReason(int exitCode);

class ProgressLine : public net::TransferObserver {
 public:
  explicit ProgressLine(ProgressStyle style = ProgressStyle::kLine) : style_(style) {}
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
  // The run's end: with JSON, the final object {"exit", "reason", and "error" (a
  // failure's text) or "message"}; the line is ended either way.
  void Finish(int exitCode, const std::string& text);

 private:
  void WriteJsonLine(int percent);

  ProgressStyle style_;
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
