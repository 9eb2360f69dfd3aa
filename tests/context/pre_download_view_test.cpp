// What the game hears about the pre-download, from the published view alone: the
// status of the page the pipeline asked for, held back while the main update is busy,
// the transfer is paused or an update pass stopped it; the byte counts only with the
// download page; the time and speed only while the download really runs.
#include <gtest/gtest.h>

#include "context/pre_download_view.h"
#include "context/window_messages.h"

namespace vht {
namespace {

struct ViewCase {
  const char* name;
  int32_t page;
  int32_t pageCode;
  bool updateBusy;  // the main update's state holds a pre-download back
  bool paused;
  int32_t status;
  GameAnswer size;
  GameAnswer speed;
};

PipelineView ViewOf(const ViewCase& c) {
  PipelineView view;
  view.current.exists = true;
  view.current.holdsPreDownload = c.updateBusy;
  PreDownloadFields& fields = view.fields.preDownload;
  fields.page = c.page;
  fields.pageCode = c.pageCode;
  fields.transferPaused = c.paused;
  fields.totalBytes = 5000;
  fields.doneBytes = 1250;
  fields.secondsLeft = 12;
  fields.bytesPerSecond = 300;
  return view;
}

constexpr GameAnswer kNoSize{kMsgPreDownloadSize, 0, 0};
constexpr GameAnswer kSize{kMsgPreDownloadSize, 5000, 1250};
constexpr GameAnswer kNoSpeed{kMsgPreDownloadSpeed, 0, 0};
constexpr GameAnswer kSpeed{kMsgPreDownloadSpeed, 12, 300};

TEST(PreDownloadViewTest, TheGameHearsThePageStatusAndTheFiguresOfARunningDownload) {
  const ViewCase cases[] = {
      {"nothing offered", 0, 0, false, false, 0, kNoSize, kNoSpeed},
      {"offered", 1, 0, false, false, 1, kNoSize, kNoSpeed},
      {"checking", 2, 0, false, false, 3, kSize, kSpeed},
      {"downloading", 2, 1, false, false, 3, kSize, kSpeed},
      {"downloading, no current state", 2, 1, false, false, 3, kSize, kSpeed},
      {"paused", 2, 1, false, true, 2, kSize, kNoSpeed},
      {"stopped by an update pass", 2, -1, false, false, 2, kSize, kNoSpeed},
      {"update checking", 2, 1, true, false, 2, kSize, kNoSpeed},
      {"update fetching its map", 2, 1, true, false, 2, kSize, kNoSpeed},
      {"update comparing", 2, 1, true, false, 2, kSize, kNoSpeed},
      {"update asking for patches", 2, 1, false, false, 3, kSize, kSpeed},
      {"update downloading", 2, 1, true, false, 2, kSize, kNoSpeed},
      {"update applying", 2, 1, true, false, 2, kSize, kNoSpeed},
      {"update failed", 2, 1, false, false, 3, kSize, kSpeed},
      {"finished", 3, 0, false, false, 4, kNoSize, kNoSpeed},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PipelineView view = ViewOf(c);
    EXPECT_EQ(AnswerGameQuestion(view, kMsgGameAskPreDownloadState),
              (GameAnswer{kMsgPreDownloadState, 0, c.status}));
    EXPECT_EQ(AnswerGameQuestion(view, kMsgGameAskPreDownloadSize), c.size);
    EXPECT_EQ(AnswerGameQuestion(view, kMsgGameAskPreDownloadSpeed), c.speed);
  }
}

TEST(PreDownloadViewTest, OnlyTheThreeQuestionsAreAnswered) {
  const PipelineView view = ViewOf({"downloading", 2, 1, false, false, 3, kSize, kSpeed});
  for (uint32_t message : {kMsgGameHello, kMsgGamePing, kMsgPreDownloadState, kMsgShowMainWindow}) {
    EXPECT_FALSE(AnswerGameQuestion(view, message).has_value()) << message;
  }
}

TEST(PreDownloadViewTest, PercentIsTruncatedAndFullWithNothingToFetch) {
  const struct {
    int64_t total, done;
    int32_t percent;
  } cases[] = {{1000, 429, 42}, {1000, 999, 99}, {1000, 1000, 100}, {0, 0, 100}, {3, 1, 33}};
  for (const auto& c : cases) {
    PreDownloadFields fields;
    fields.totalBytes = c.total;
    fields.doneBytes = c.done;
    EXPECT_EQ(PreDownloadPercent(fields), c.percent) << c.total << " " << c.done;
  }
}

}  // namespace
}  // namespace vht
