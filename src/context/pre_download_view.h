// What the pre-download panel and the running game are told about the pre-download,
// read from the pipeline's published view: whether the main update holds it back, the
// status the game hears, the answers to the game's three questions and the percent the
// panel shows. Pure functions of one view, so the window and the headless tools answer
// alike; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "context/launcher_context.h"

namespace vht {

// Pages of the pre-download panel, as kMsgPreDownloadStage selects them.
enum PreDownloadPage : int32_t {
  kPreDownloadPageNone = 0,
  kPreDownloadPageOffer = 1,
  kPreDownloadPageDownload = 2,
  kPreDownloadPageFinished = 3,
};

// The status the game hears (kMsgPreDownloadState's lParam).
enum PreDownloadGameStatus : int32_t {
  kGameStatusNone = 0,
  kGameStatusOffered = 1,
  kGameStatusHeldBack = 2,
  kGameStatusDownloading = 3,
  kGameStatusFinished = 4,
};

// On the download page: the update is busy, the transfer is paused or the page's code
// says an update pass stopped it.
bool IsPreDownloadHeldBack(const PipelineView& view);
int32_t PreDownloadStatusForGame(const PipelineView& view);
// The download's percent, truncated; 100 when nothing is to be fetched.
int32_t PreDownloadPercent(const PreDownloadFields& fields);

struct GameAnswer {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  bool operator==(const GameAnswer&) const = default;
};
// The answer to the game's question `question` (kMsgGameAsk…); none for another message.
std::optional<GameAnswer> AnswerGameQuestion(const PipelineView& view, uint32_t question);

}  // namespace vht
