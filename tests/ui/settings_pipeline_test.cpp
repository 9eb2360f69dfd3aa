// The settings window's buttons that start pipeline work, against a real pipeline on a
// real worker thread: which pass each one starts, and that the repair removes the
// game's version map first so that every file is checked again.
#include <future>

#include "base/worker_thread.h"
#include "context/local_files.h"
#include "net/download_manager.h"
#include "update/pipeline.h"
#include "update/state.h"
#include "ui/dialogs_fixture.h"
#include "support/on_worker.h"

namespace vht::ui {
namespace {

using namespace fixture;

using test::OnWorker;

class SettingsPipelineTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    ASSERT_TRUE(worker.Start());
    OnWorker([this] {
      pipeline = std::make_unique<Pipeline>(context, downloads);
      poster = pipeline->Poster();
    });
  }
  void TearDown() override {
    OnWorker([this] { pipeline.reset(); });
    DialogsTest::TearDown();
  }

  // The pass the pipeline runs now: its first state's type and stage, and whether it
  // enters the game when done.
  struct Pass {
    int32_t type = 0;
    bool isGame = false;
    bool autoEnter = false;
    bool operator==(const Pass&) const = default;
  };
  Pass CurrentPass() {
    Pass pass;
    OnWorker([&] {
      if (State* state = pipeline->current()) {
        pass = {static_cast<int32_t>(state->GetType()), state->IsGame(), context.worker.autoEnterGame};
      }
    });
    return pass;
  }

  net::DownloadManager downloads;
  WorkerThread worker{kWorkerThread, nullptr, nullptr};
  std::unique_ptr<Pipeline> pipeline;
  PipelinePoster poster;
};

TEST_F(SettingsPipelineTest, EachButtonStartsItsPassAndClosesTheWindow) {
  struct Case {
    const char* button;
    int page;
    Pass pass;
  };
  const Case cases[] = {
      {"btn_repair_game", 1, {1, true, false}},
      {"btn_game_update", 2, {1, true, true}},
      {"btn_launcher_update", 2, {1, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const std::string map = dir.Write("game/" + std::string(kGameMapFile), "{}");
    OnWorker([this] {  // a fresh, idle pipeline
      pipeline = std::make_unique<Pipeline>(context, downloads);
      poster = pipeline->Poster();
      context.PublishPipeline({}, {});
    });
    settingAnswers.clear();
    OpenSettingForm(*owner, context, poster, [this](bool confirmed) { settingAnswers.push_back(confirmed); });
    SettingForm* form = FindOpenWindow<SettingForm>();
    ASSERT_NE(form, nullptr);
    form->LayoutNow();
    ShowPage(form, c.page);
    Click(form, c.button);
    Drain();
    EXPECT_EQ(FindOpenWindow<SettingForm>(), nullptr);
    EXPECT_EQ(settingAnswers, std::vector<bool>{false});
    EXPECT_EQ(CurrentPass(), c.pass);
    EXPECT_EQ(FileExists(map), std::string(c.button) != "btn_repair_game");
  }
}

}  // namespace
}  // namespace vht::ui
