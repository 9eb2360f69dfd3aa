#include "progress_line.h"

#include <cstdio>

#include "base/human_format.h"
#include "context/window_messages.h"

namespace vht::vhtctl {

void ProgressLine::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  if (message == kMsgCheckProgress) {
    checkPercent_ = static_cast<int32_t>(lParam);
  } else if (message == kMsgDownloadSpeed) {
    OnTransferSpeed(static_cast<int64_t>(wParam), lParam);
  } else if (message == kMsgDownloadProgress) {
    OnTransferProgress(static_cast<int64_t>(wParam), lParam);
  }
}

void ProgressLine::OnTransferProgress(int64_t totalBytes, int64_t doneBytes) {
  total_ = totalBytes;
  done_ = doneBytes;
  checkPercent_ = -1;
}

void ProgressLine::OnTransferSpeed(int64_t secondsLeft, int64_t bytesPerSecond) {
  secondsLeft_ = secondsLeft;
  speed_ = bytesPerSecond;
}

void ProgressLine::SetStage(std::string stage) {
  if (stage == stage_) return;
  End();
  stage_ = std::move(stage);
  total_ = done_ = speed_ = secondsLeft_ = 0;
  checkPercent_ = -1;
  drawSoon_ = true;
}

void ProgressLine::Draw(bool force) {
  auto now = std::chrono::steady_clock::now();
  if (!force && !drawSoon_ && now - lastDraw_ < std::chrono::milliseconds(200)) {
    heldBack_ = true;
    return;
  }
  lastDraw_ = now;
  drawSoon_ = heldBack_ = false;
  int percent = checkPercent_;
  if (percent < 0) percent = PercentDone(done_, total_);
  std::fprintf(stderr, "\r%s%s%3d%%", stage_.c_str(), stage_.empty() ? "" : " ", percent);
  // A check or an apply has no sizes of its own.
  if (total_ > 0) {
    std::fprintf(stderr, " %s/%s %s/s %s ", FormatSizeText(done_).c_str(),
                 FormatSizeText(total_).c_str(), FormatSizeText(speed_).c_str(),
                 FormatDurationText(secondsLeft_).c_str());
  }
  drawn_ = true;
}

void ProgressLine::PrintAbove(std::string_view text) {
  End();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// The figures a held-back draw would have shown stay on the line.
void ProgressLine::End() {
  if (heldBack_) Draw(true);
  if (drawn_) std::fputc('\n', stderr);
  drawn_ = false;
}

}  // namespace vht::vhtctl
