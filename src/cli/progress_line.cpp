/*
 * Turns the pipeline's progress reports into one of three outputs: a line on stderr redrawn with a
 * carriage return, JSON objects on stdout, or nothing. Reports only set fields, through OnMessage
 * or the transfer-observer calls. Draw renders those fields, at most once per 200 ms unless forced
 * or a new stage asks. End closes a drawn line after first drawing any held-back figures. Finish
 * ends the run.
 */
#include "progress_line.h"

#include <unistd.h>

#include <cstdio>

#include "base/human_format.h"
#include "base/json_util.h"
#include "context/window_messages.h"

namespace vht::vhtctl {

ProgressStyle ChooseProgressStyle(bool json, bool forceLine) {
  if (json) return ProgressStyle::kJson;
  // For example, with no flags and stderr redirected to a file, isatty fails and nothing is drawn.
  return forceLine || ::isatty(STDERR_FILENO) ? ProgressStyle::kLine : ProgressStyle::kNone;
}

namespace {

void PrintJsonLine(const Json::Value& object) {
  const std::string text = WriteJsonCompact(object);
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace

const char* ExitReason(int exitCode) {
  if (exitCode == 0) return "done";
  if (exitCode == 1) return "failed";
  if (exitCode == 2) return "usage";
  // Any other code, such as 130, counts as stopped.
  return "stopped";
}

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
  // When sizes arrive, the percent switches back from a check's own percent to done over total.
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
  // A draw within 200 ms of the last one is skipped but remembered, so that End can still show its
  // figures.
  if (!force && !drawSoon_ && now - lastDraw_ < std::chrono::milliseconds(200)) {
    heldBack_ = true;
    return;
  }
  lastDraw_ = now;
  drawSoon_ = heldBack_ = false;
  int percent = checkPercent_;
  if (percent < 0) percent = PercentDone(done_, total_);
  if (style_ == ProgressStyle::kJson) return WriteJsonLine(percent);
  if (style_ == ProgressStyle::kNone) return;
  // The leading carriage return overwrites the previous text. For example, stage "game download"
  // at 42 percent gives "game download  42%".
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
  // The newline keeps the last drawn figures on screen; when no line was drawn, nothing is
  // printed.
  if (drawn_) std::fputc('\n', stderr);
  drawn_ = false;
}

void ProgressLine::WriteJsonLine(int percent) {
  Json::Value line(Json::objectValue);
  line["phase"] = stage_;
  line["percent"] = percent;
  line["done"] = Json::Int64(done_);
  line["total"] = Json::Int64(total_);
  line["speed"] = Json::Int64(speed_);
  line["secondsLeft"] = Json::Int64(secondsLeft_);
  PrintJsonLine(line);
}

void ProgressLine::Finish(int exitCode, const std::string& text) {
  End();
  // In line style the outcome's text is printed by the caller, not here.
  if (style_ != ProgressStyle::kJson) return;
  Json::Value last(Json::objectValue);
  last["exit"] = exitCode;
  last["reason"] = ExitReason(exitCode);
  last[exitCode == 0 ? "message" : "error"] = text;
  PrintJsonLine(last);
}

}  // namespace vht::vhtctl
