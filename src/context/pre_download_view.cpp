/*
 * Derives, with no state of its own, what the pre-download panel and the running game are told
 * from one PipelineView. The panel page chooses the game status. On the download page, a held-back
 * check (the main update holds it, the transfer is paused, or the page code is negative) turns
 * "downloading" into "held back" and zeroes the speed answer. AnswerGameQuestion maps each of the
 * three game questions to its reply message.
 */
#include "context/pre_download_view.h"

#include "base/human_format.h"
#include "context/window_messages.h"

namespace vht {
namespace {

bool OnDownloadPage(const PipelineView& view) {
  return view.fields.preDownload.page == kPreDownloadPageDownload;
}

}  // namespace

bool IsPreDownloadHeldBack(const PipelineView& view) {
  const PreDownloadFields& fields = view.fields.preDownload;
  // A negative pageCode is enough by itself, even while the transfer runs and no update holds it.
  return view.current.holdsPreDownload || fields.transferPaused || fields.pageCode < 0;
}

int32_t PreDownloadStatusForGame(const PipelineView& view) {
  switch (view.fields.preDownload.page) {
    case kPreDownloadPageOffer:
      return kGameStatusOffered;
    case kPreDownloadPageDownload:
      // Held back matters only on the download page; on the offer or finished page the same flags
      // leave the status unchanged.
      return IsPreDownloadHeldBack(view) ? kGameStatusHeldBack : kGameStatusDownloading;
    case kPreDownloadPageFinished:
      return kGameStatusFinished;
    default:
      return kGameStatusNone;
  }
}

int32_t PreDownloadPercent(const PreDownloadFields& fields) {
  return PercentDone(fields.doneBytes, fields.totalBytes);
}

std::optional<GameAnswer> AnswerGameQuestion(const PipelineView& view, uint32_t question) {
  const PreDownloadFields& fields = view.fields.preDownload;
  switch (question) {
    case kMsgGameAskPreDownloadState:
      return GameAnswer{kMsgPreDownloadState, 0, PreDownloadStatusForGame(view)};
    case kMsgGameAskPreDownloadSize:
      // Off the download page the size reply is all zeros, whatever the byte fields still hold.
      if (!OnDownloadPage(view)) return GameAnswer{kMsgPreDownloadSize, 0, 0};
      return GameAnswer{kMsgPreDownloadSize, static_cast<uint64_t>(fields.totalBytes), fields.doneBytes};
    case kMsgGameAskPreDownloadSpeed:
      // A held-back transfer answers zero seconds and zero bytes per second rather than its last
      // measured speed.
      if (!OnDownloadPage(view) || IsPreDownloadHeldBack(view)) return GameAnswer{kMsgPreDownloadSpeed, 0, 0};
      return GameAnswer{kMsgPreDownloadSpeed, static_cast<uint64_t>(fields.secondsLeft), fields.bytesPerSecond};
    default:
      return std::nullopt;
  }
}

}  // namespace vht
