// The settings window's buttons that start pipeline work, against a real pipeline on a
// real worker thread: which pass each one starts, that the repair removes the game's
// version map first so that every file is checked again, and that with the game
// running both game buttons only bring the game forward and hide the launcher.
#include <algorithm>
#include <cstdlib>
#include <future>
#include <mutex>

#include "base/worker_thread.h"
#include "context/local_files.h"
#include "net/download_manager.h"
#include "platform/instance_lock.h"
#include "platform/message_endpoint.h"
#include "system/game_process.h"
#include "system/game_windows.h"
#include "update/pipeline.h"
#include "update/state.h"
#include "ui/dialogs_fixture.h"
#include "ui/pipeline_pass.h"
#include "support/on_worker.h"

namespace vht::ui {
namespace {

using namespace fixture;

using kit::test::DrainUntil;
using test::OnWorker;

// Runs the settings window's pipeline buttons against a real pipeline on a real worker thread.
// SetUp starts the worker and builds the pipeline and its poster there, so the forms post to it,
// and TearDown releases it on the same thread before the base fixture ends. One test opens the
// window, shows the button's page, clicks, and then reads the pass the pipeline began and whether
// the game's version map file survived. The other test holds the game's instance lock and listens
// on a game endpoint inside a private runtime folder, and checks that each game button only raises
// the game window and hides the launcher.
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
    // The pipeline is worker-only, so it is destroyed on the worker before the base teardown.
    OnWorker([this] { pipeline.reset(); });
    DialogsTest::TearDown();
  }

  PipelinePass CurrentPass() { return fixture::CurrentPass(*pipeline); }

  net::DownloadManager downloads;
  WorkerThread worker{kWorkerThread, nullptr, nullptr};
  std::unique_ptr<Pipeline> pipeline;
  PipelinePoster poster;
};

TEST_F(SettingsPipelineTest, EachButtonStartsItsPassAndClosesTheWindow) {
  struct Case {
    const char* button;
    int page;
    PipelinePass pass;
  };
  const Case cases[] = {
      {"btn_repair_game", 1, {1, true, false}},
      {"btn_game_update", 2, {1, true, true}},
      {"btn_launcher_update", 2, {1, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The map file is written again on each pass because the repair case deletes it.
    const std::string map = dir.Write("game/" + std::string(kGameMapFile), "{}");
    // A new pipeline and an empty published state for each case, so no pass from an earlier case
    // remains and the buttons are enabled.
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
    // Every button closes the window answering false, the same as a cancel.
    EXPECT_EQ(settingAnswers, std::vector<bool>{false});
    EXPECT_EQ(CurrentPass(), c.pass);
    // Only the repair removes the map; the two update buttons leave it in place.
    EXPECT_EQ(FileExists(map), std::string(c.button) != "btn_repair_game");
  }
}

TEST_F(SettingsPipelineTest, WithTheGameRunningTheGameButtonsOnlyBringItForward) {
  // The game's lock and window live in a runtime folder of this test's own.
  const char* shared = std::getenv("XDG_RUNTIME_DIR");
  const std::string previous = shared ? shared : "";
  ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  CreateDirectoryTree(dir / "run");
  // Holding the game's instance lock is the state this test treats as the game running.
  auto game = platform::InstanceLock::TryAcquire(system::kGameInstanceLock);
  ASSERT_NE(game, nullptr);
  std::mutex mutex;
  std::vector<uint32_t> heard;
  // Id 77 is the endpoint that receives the raise request; each frame's message is recorded under
  // the lock.
  auto window = platform::MessageEndpoint::Listen(system::GameEndpointName(77), [&](const platform::Frame& f) {
    std::lock_guard lock(mutex);
    heard.push_back(f.message);
  });
  ASSERT_NE(window, nullptr);
  auto heardSoFar = [&] {
    std::lock_guard lock(mutex);
    return heard;
  };
  const std::string map = dir.Write("game/" + std::string(kGameMapFile), "{}");
  for (const auto& [button, page] : {std::pair{"btn_repair_game", 1}, std::pair{"btn_game_update", 2}}) {
    SCOPED_TRACE(button);
    mainMessages.clear();
    settingAnswers.clear();
    {
      std::lock_guard lock(mutex);
      heard.clear();
    }
    OpenSettingForm(*owner, context, poster, [this](bool confirmed) { settingAnswers.push_back(confirmed); });
    SettingForm* form = FindOpenWindow<SettingForm>();
    ASSERT_NE(form, nullptr);
    form->LayoutNow();
    ShowPage(form, page);
    Click(form, button);
    // The test waits for both effects, the game endpoint hearing something and the main window
    // getting kMsgHideToTray, because they arrive on different paths.
    EXPECT_TRUE(DrainUntil([&] {
      return !heardSoFar().empty() &&
             std::find(mainMessages.begin(), mainMessages.end(), kMsgHideToTray) != mainMessages.end();
    }));
    EXPECT_EQ(heardSoFar(), std::vector<uint32_t>{kMsgRaiseGameWindow});
    EXPECT_EQ(FindOpenWindow<SettingForm>(), nullptr);
    EXPECT_EQ(settingAnswers, std::vector<bool>{false});
    // No pass starts and the map file stays, so the buttons did no pipeline work.
    EXPECT_EQ(CurrentPass(), PipelinePass{});
    EXPECT_TRUE(FileExists(map));
  }
  // The endpoint and the lock are released before the environment variable is restored, because
  // they live under the redirected folder.
  window.reset();
  game.reset();
  if (previous.empty()) {
    ::unsetenv("XDG_RUNTIME_DIR");
  } else {
    ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
  }
}

}  // namespace
}  // namespace vht::ui
