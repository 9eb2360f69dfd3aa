// The main window on the real resource pack, offscreen, with the context in a temporary
// launcher folder and no pipeline running: the message table as the window answers it
// (the game button and the asset pages follow the published view, progress reaches the
// shown page, a pause changes both), the close request and its options, the exit a
// signal or the session's end asks for, the endpoint through which a second start and
// the game reach the window, and pictures of the window in four languages for a person
// to look at.
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "base/env.h"
#include "base/file_util.h"
#include "base/json_util.h"
#include "base/thread_registry.h"
#include "base/worker_thread.h"
#include "context/launcher_context.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "kit/button.h"
#include "kit/embedded_pack.h"
#include "kit/kit_fixture.h"
#include "kit/progress.h"
#include "kit/resources.h"
#include "kit/skin_pack.h"
#include "kit/ui_thread.h"
#include "net/download_manager.h"
#include "platform/instance_lock.h"
#include "platform/message_endpoint.h"
#include "platform/process.h"
#include "support/fixed_space_env.h"
#include "support/on_worker.h"
#include "support/temp_dir.h"
#include "system/game_process.h"
#include "system/game_windows.h"
#include "ui/dialogs/box_prompter.h"
#include "ui/dialogs/box_requests.h"
#include "ui/dialogs/msg_box.h"
#include "ui/dialogs/options_box.h"
#include "ui/entry/exit_requests.h"
#include "ui/main/common_texts.h"
#include "ui/launcher_ui_fixture.h"
#include "ui/main/main_form.h"
#include "ui/pipeline_pass.h"
#include "ui/settings/setting_form.h"
#include "ui/setup/setup_path_form.h"
#include "update/pipeline.h"
#include "update/state.h"
#include "update/states/state_factory.h"

namespace vht::ui {
namespace {

using kit::test::Click;
using kit::test::Drain;
using kit::test::DrainUntil;
using kit::test::FindOpenWindow;

constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int64_t kMiB = int64_t{1} << 20;

StateSummary State(StateType type, bool isGame) { return SummaryOf(type, isGame); }

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_ = fixture::StartLauncherUi(dir / "run");
    ASSERT_NE(ui_, nullptr);
    CreateDirectoryTree(dir / "launcher/save");
    space.freeBytes = int64_t{20} << 30;
  }
  void TearDown() override {
    for (kit::Window* window : kit::Window::OpenWindows()) window->Close();
    Drain();
    if (worker_) worker_->Stop();
    context.reset();
    ui_.reset();
  }

  // A launcher folder whose settings exist already (not a first launch) unless `firstLaunch`.
  void MakeContext(bool firstLaunch, const std::string& settingsJson = "{}") {
    if (!firstLaunch) dir.Write("launcher/save/" + std::string(kUserSettingsFile), settingsJson);
    context = std::make_unique<LauncherContext>(dir / "launcher", dir / "launcher");
    context->Initialize();
    context->SetPrompter(&prompter);
    UserSettings settings = context->SettingsSnapshot();
    settings.gamePath = dir / "game";
    context->ApplySettings(settings);
  }
  MainForm* Open(const std::string& language = "en", PipelinePoster poster = {}) {
    if (!context) MakeContext(false);
    EXPECT_TRUE(kit::Resources::Instance().Start("resources/", "themes/default", language));
    LoadLauncherCommonConfig(*context);
    auto* form = new MainForm(*context, poster);
    EXPECT_TRUE(form->Create(nullptr, "Launcher"));
    form->show();
    Drain();
    return form;
  }
  // The worker that delivers answers to the game.
  void StartWorker() {
    worker_ = std::make_unique<WorkerThread>(kWorkerThread, nullptr, nullptr);
    ASSERT_TRUE(worker_->Start());
  }
  // As the pipeline publishes a state, then tells the window.
  void Publish(MainForm* form, StateSummary current, StateSummary preDownload = {}) {
    context->PublishPipeline(current, preDownload);
    form->SendMessage(kMsgRefreshStatus);
    Drain();
  }
  void InstallGame() { dir.Write("game/" + std::string(system::kGameExecutableName), "#!/bin/sh\n"); }

  static kit::Button* GameButton(MainForm* form) { return form->Find<kit::Button>("btn_game"); }
  static int AssetPage(MainForm* form) { return form->Find<kit::TabBox>("tab_assets")->CurrentIndex(); }
  template <typename T>
  static T* InPage(MainForm* form, const char* name) {
    return dynamic_cast<T*>(form->Assets().Shown()->FindByName(name));
  }

  test::TempDir dir;
  test::FixedSpaceEnv space;
  ScopedEnvOverride useSpace{&space};
  BoxPrompter prompter;
  std::unique_ptr<LauncherContext> context;
  std::unique_ptr<kit::UiThread> ui_;
  std::unique_ptr<WorkerThread> worker_;
};

struct ButtonCase {
  const char* what;
  bool installed;
  bool unfinished;
  StateSummary current;
  const char* textId;
  bool enabled;
  int page;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.what; }

class GameButtonTest : public MainFormTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(GameButtonTest, FollowsThePublishedPipeline) {
  const ButtonCase& c = GetParam();
  MakeContext(false);
  if (c.installed) InstallGame();
  if (c.unfinished) dir.Write("game/" + std::string(kTempGameMapFile), "{}");
  // A box shown earlier keeps an unfinished download from resuming by itself.
  context->messageBoxShown = true;
  MainForm* form = Open();
  Publish(form, c.current);
  EXPECT_EQ(GameButton(form)->TextId(), c.textId);
  EXPECT_EQ(GameButton(form)->Text(), kit::Resources::Instance().Text(c.textId));
  EXPECT_EQ(GameButton(form)->IsEnabled(), c.enabled);
  EXPECT_EQ(AssetPage(form), c.page);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GameButtonTest,
    ::testing::Values(
        ButtonCase{"not_installed", false, false, {}, "STRING_GET_GAME", true, 1},
        ButtonCase{"installed_idle", true, false, State(StateType::kEnterGame, true), "STRING_START_GAME", true, 0},
        ButtonCase{"unfinished_download", true, true, State(StateType::kEnterGame, true),
                   "STRING_DOWNLOAD_CONTINUE", true, 0},
        ButtonCase{"first_install_cut_off", false, true, {}, "STRING_DOWNLOAD_CONTINUE", true, 0},
        ButtonCase{"launcher_check", true, false, State(StateType::kPrepare, false), "STRING_START_GAME", false, 3},
        ButtonCase{"game_download", false, false, State(StateType::kDownloadFiles, true), "STRING_START_GAME",
                   false, 2},
        ButtonCase{"game_error_is_idle", true, false, State(StateType::kException, true), "STRING_START_GAME",
                   true, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(MainFormTest, StartsWithTitlesAndTheDisabledStartButton) {
  context = nullptr;
  MakeContext(false);
  context->worker.localGameVersionDisplay = "2.14.7";
  context->PublishPipeline(State(StateType::kPrepare, false), {});
  MainForm* form = Open();
  EXPECT_EQ(form->Find<kit::Label>("wnd_title")->Text(), kit::Resources::Instance().Text("STRING_GAME_TITLE"));
  EXPECT_EQ(form->Find<kit::Label>("text_version")->Text(), QStringLiteral("2.14.7"));
  EXPECT_FALSE(form->Find<kit::Label>("text_title_main")->Text().isEmpty());
  EXPECT_EQ(GameButton(form)->TextId(), "STRING_START_GAME");
  EXPECT_FALSE(GameButton(form)->IsEnabled());
  EXPECT_GT(form->Find<kit::Box>("jump_links")->Count(), 0);
  // The pre-download column has its four pages and shows that nothing is offered.
  EXPECT_EQ(form->Find<kit::TabBox>("tab_predlc")->Count(), 4);
  EXPECT_EQ(form->Find<kit::TabBox>("tab_predlc")->CurrentIndex(), 0);
}

TEST_F(MainFormTest, DownloadPageShowsSizesSpeedTimeAndPause) {
  MainForm* form = Open();
  Publish(form, State(StateType::kDownloadFiles, true));
  ASSERT_EQ(AssetPage(form), 2);
  EXPECT_EQ(InPage<kit::Label>(form, "text_download_time")->Text(),
            kit::Resources::Instance().Text("STRING_RESOURCE_WAITING"));

  form->SendMessage(kMsgDownloadProgress, 4 * kGiB, kGiB);
  auto* info = InPage<kit::Label>(form, "text_download_info");
  EXPECT_TRUE(info->Text().contains(QStringLiteral("25.00% ( 1.00G/ 4.00G)"))) << info->Text().toStdString();
  EXPECT_EQ(InPage<kit::Progress>(form, "progress")->Value(), 25);
  // Done above total is not believed; total 0 fills the bar and keeps the line.
  form->SendMessage(kMsgDownloadProgress, kGiB, 2 * kGiB);
  EXPECT_EQ(InPage<kit::Progress>(form, "progress")->Value(), 25);
  form->SendMessage(kMsgDownloadProgress, 0, 0);
  EXPECT_EQ(InPage<kit::Progress>(form, "progress")->Value(), 100);
  EXPECT_TRUE(info->Text().contains(QStringLiteral("25.00%")));

  form->SendMessage(kMsgDownloadSpeed, 3725, 5 * kMiB);
  EXPECT_TRUE(InPage<kit::Label>(form, "text_download_speed")->Text().contains(QStringLiteral(" 5.00M")));
  EXPECT_TRUE(InPage<kit::Label>(form, "text_download_time")->Text().contains(QStringLiteral("01:02:05")));

  auto* control = InPage<kit::Button>(form, "btn_download_ctrl");
  const QSize size = control->Rect().size();
  form->SendMessage(kMsgDownloadPauseState, 0, 1);
  EXPECT_TRUE(InPage<kit::Label>(form, "text_download_speed")->Text().contains(QStringLiteral("0.00KB")));
  EXPECT_EQ(GameButton(form)->TextId(), "STRING_DLC_PAUSED");
  EXPECT_EQ(GameButton(form)->Text(), kit::Resources::Instance().Text("STRING_DLC_PAUSED"));
  form->LayoutNow();
  EXPECT_EQ(control->Rect().size(), size);
  form->SendMessage(kMsgDownloadPauseState, 0, 0);
  EXPECT_EQ(GameButton(form)->TextId(), "STRING_START_GAME");
  // A refresh that saw the pause before its message came keeps the text to return to.
  form->SendMessage(kMsgDownloadPauseState, 0, 1);
  form->SendMessage(kMsgDownloadPauseState, 0, 1);
  form->SendMessage(kMsgDownloadPauseState, 0, 0);
  EXPECT_EQ(GameButton(form)->TextId(), "STRING_START_GAME");

  // The apply step hides the pause button and moves the bar.
  form->SendMessage(kMsgCheckProgress, 0, 70);
  EXPECT_FALSE(control->IsVisible());
  EXPECT_EQ(InPage<kit::Progress>(form, "progress")->Value(), 70);
}

TEST_F(MainFormTest, TurkishPutsThePercentSignFirst) {
  MakeContext(false, R"({"languageType": 10})");
  MainForm* form = Open("tr");
  Publish(form, State(StateType::kDownloadFiles, true));
  form->SendMessage(kMsgDownloadProgress, 8 * kMiB, kMiB);
  EXPECT_TRUE(InPage<kit::Label>(form, "text_download_info")->Text().contains(QStringLiteral("%12.50 (")))
      << InPage<kit::Label>(form, "text_download_info")->Text().toStdString();
}

TEST_F(MainFormTest, CheckAndSetupPages) {
  MainForm* form = Open();
  Publish(form, State(StateType::kCheckVersion, true));
  ASSERT_EQ(AssetPage(form), 3);
  form->SendMessage(kMsgCheckProgress, 0, 64);
  EXPECT_EQ(InPage<kit::Progress>(form, "progress")->Value(), 64);
  // Progress for a page that is not shown goes nowhere.
  form->SendMessage(kMsgDownloadProgress, 100, 50);
  EXPECT_EQ(InPage<kit::Progress>(form, "progress")->Value(), 64);

  Publish(form, {});
  ASSERT_EQ(AssetPage(form), 1);
  EXPECT_EQ(InPage<kit::Label>(form, "text_set_path")->Text().toStdString(), dir / "game");
  EXPECT_EQ(InPage<kit::Label>(form, "text_title")->Text(), kit::Resources::Instance().Text("STRING_SET_PATH"));
}

TEST_F(MainFormTest, GettingTheGameNeedsTheSpaceFirst) {
  MainForm* form = Open();
  Publish(form, {});
  ASSERT_EQ(GameButton(form)->TextId(), "STRING_GET_GAME");
  space.freeBytes = kGiB;
  Click(form, "btn_game");
  Drain();
  auto* box = FindOpenWindow<MsgBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->Find<kit::Label>("content")->Text().contains(QStringLiteral("4.00G")))
      << box->Find<kit::Label>("content")->Text().toStdString();
  EXPECT_FALSE(DirectoryExists(dir / "game"));
  Click(box, "btn_yes");
  Drain();

  space.freeBytes = 20 * kGiB;
  Click(form, "btn_game");
  Drain();
  EXPECT_EQ(FindOpenWindow<MsgBox>(), nullptr);
  EXPECT_TRUE(DirectoryExists(dir / "game"));
}

TEST_F(MainFormTest, ASecondGameIsRefused) {
  InstallGame();
  MainForm* form = Open();
  Publish(form, State(StateType::kEnterGame, true));
  ASSERT_TRUE(GameButton(form)->IsEnabled());
  auto game = platform::InstanceLock::TryAcquire(system::kGameInstanceLock);
  ASSERT_NE(game, nullptr);
  Click(form, "btn_game");
  Drain();
  auto* box = FindOpenWindow<MsgBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Find<kit::Label>("content")->Text(),
            kit::Resources::Instance().Text("STRING_ERROR_EXCEED_MAX_GAME_INSTANCE"));
  EXPECT_FALSE(box->FindControl("btn_no")->IsVisible());
}

TEST_F(MainFormTest, ALanguageChosenInTheSettingsAppliesWhenTheWindowIsOnTopAgain) {
  MainForm* form = Open();
  const QString englishHeadline = form->Find<kit::Label>("text_title_main")->Text();
  form->SendMessage(kMsgTopWindowChanged);
  Drain();
  EXPECT_EQ(kit::Resources::Instance().LanguageCode(), "en");

  UserSettings edited = context->SettingsSnapshot();
  edited.languageType = 13;  // Arabic
  context->ApplySettings(edited);
  form->SendMessage(kMsgTopWindowChanged);
  Drain();
  EXPECT_EQ(kit::Resources::Instance().LanguageCode(), "ar");
  EXPECT_EQ(context->UiLanguageCode(), "ar");
  EXPECT_FALSE(context->languageChanged);
  EXPECT_TRUE(form->IsRightToLeft());
  EXPECT_EQ(form->Find<kit::Label>("wnd_title")->Text(), kit::Resources::Instance().Text("STRING_GAME_TITLE"));
  EXPECT_NE(form->Find<kit::Label>("text_title_main")->Text(), englishHeadline);
  EXPECT_EQ(GameButton(form)->Text(), kit::Resources::Instance().Text(GameButton(form)->TextId()));
}

TEST_F(MainFormTest, SettingsOpenOverTheWindowAndHidingClosesThem) {
  MainForm* form = Open();
  Click(form, "btn_settings");
  Drain();
  ASSERT_NE(FindOpenWindow<SettingForm>(), nullptr);
  EXPECT_FALSE(form->isEnabled());
  form->SendMessage(kMsgHideToTray);
  EXPECT_TRUE(DrainUntil([] { return FindOpenWindow<SettingForm>() == nullptr; }));
  EXPECT_TRUE(form->isEnabled());
}

TEST_F(MainFormTest, InstallPageChoosesTheFolderInTheInstallPathDialog) {
  MainForm* form = Open();
  Publish(form, {});
  ASSERT_EQ(AssetPage(form), 1);
  Click(form, "btn_set_path");
  Drain();
  auto* dialog = FindOpenWindow<SetupPathForm>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(form->isEnabled());
  dialog->close();
  EXPECT_TRUE(DrainUntil([] { return FindOpenWindow<SetupPathForm>() == nullptr; }));
  // Cancelled: nothing was created for an install.
  EXPECT_FALSE(DirectoryExists(dir / "game"));
}

// A first launch's close button asks how to close; `option` is the name of the answer
// chosen ("0" tray, "1" exit).
void AnswerFirstClose(MainForm* form, const char* option) {
  Click(form, "btn_close");
  Drain();
  auto* options = FindOpenWindow<OptionsBox>();
  ASSERT_NE(options, nullptr);
  Click(options, option);
  Drain();
  Click(options, "btn_ok");
  Drain();
}

TEST_F(MainFormTest, FirstCloseAsksOnceAndExitIsRemembered) {
  MakeContext(true);
  AnswerFirstClose(Open(), "1");
  ASSERT_TRUE(DrainUntil([] { return FindOpenWindow<MainForm>() == nullptr; }));
  EXPECT_FALSE(context->SettingsSnapshot().closeToHide);
  EXPECT_TRUE(context->exitRequested);
  EXPECT_FALSE(context->HasMainWindow());
}

TEST_F(MainFormTest, TrayChoiceHidesAndIsNotAskedAgain) {
  MakeContext(true);
  MainForm* form = Open();
  AnswerFirstClose(form, "0");
  ASSERT_TRUE(DrainUntil([form] { return !form->isVisible() || form->isMinimized(); }));
  EXPECT_TRUE(context->SettingsSnapshot().closeToHide);
  EXPECT_NE(FindOpenWindow<MainForm>(), nullptr);

  form->showNormal();
  Drain();
  Click(form, "btn_close");
  Drain();
  EXPECT_EQ(FindOpenWindow<OptionsBox>(), nullptr);
  EXPECT_TRUE(!form->isVisible() || form->isMinimized());
}

// The close question's answer is stored and saved at once; it is no change of the
// settings window, so no settings report goes out.
TEST_F(MainFormTest, TheCloseAnswerIsSavedWithoutASettingsReport) {
  MakeContext(true);
  int reports = 0;
  context->SetSettingsListener([&reports](const SettingsChanges&, const UserSettings&) { ++reports; });
  MainForm* form = Open();
  AnswerFirstClose(form, "0");
  ASSERT_TRUE(DrainUntil([form] { return !form->isVisible() || form->isMinimized(); }));
  Json::Value saved;
  ASSERT_TRUE(ParseJson(dir.Read("launcher/save/" + std::string(kUserSettingsFile)), &saved));
  EXPECT_TRUE(saved["closeToHide"].asBool());
  EXPECT_EQ(reports, 0);
}

// A later launch never asks how to close: closing to the tray hides at once, even
// during a download, and closing to exit while nothing downloads exits at once.
TEST_F(MainFormTest, ALaterLaunchClosesAsChosenWithoutAsking) {
  struct Case {
    const char* what;
    const char* settings;
    StateSummary current;
    bool exits;
  };
  const Case cases[] = {
      {"to the tray during a download", R"({"closeToHide": true})", State(StateType::kDownloadFiles, true), false},
      {"to exit while idle", R"({"closeToHide": false})", State(StateType::kEnterGame, true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeContext(false, c.settings);
    MainForm* form = Open();
    Publish(form, c.current);
    Click(form, "btn_close");
    Drain();
    EXPECT_EQ(FindOpenWindow<MsgBox>(), nullptr);
    EXPECT_EQ(FindOpenWindow<OptionsBox>(), nullptr);
    if (c.exits) {
      EXPECT_TRUE(DrainUntil([] { return FindOpenWindow<MainForm>() == nullptr; }));
      EXPECT_TRUE(context->exitRequested);
    } else {
      EXPECT_TRUE(DrainUntil([form] { return !form->isVisible() || form->isMinimized(); }));
      EXPECT_EQ(FindOpenWindow<MainForm>(), form);
      EXPECT_FALSE(context->exitRequested);
      form->Close();
      Drain();
    }
  }
}

TEST_F(MainFormTest, ClosingDuringADownloadAsksWithCancelInFront) {
  MakeContext(false);
  MainForm* form = Open();
  Publish(form, State(StateType::kDownloadFiles, true));
  form->close();  // the system close
  Drain();
  auto* box = FindOpenWindow<MsgBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Find<kit::Label>("content")->Text(),
            kit::Resources::Instance().Text("STRING_CLOSE_CONFIRM_FOR_DOWNLOAD"));
  Click(box, "btn_no");
  Drain();
  ASSERT_TRUE(DrainUntil([] { return FindOpenWindow<MsgBox>() == nullptr; }));
  EXPECT_NE(FindOpenWindow<MainForm>(), nullptr);

  form->close();
  Drain();
  box = FindOpenWindow<MsgBox>();
  ASSERT_NE(box, nullptr);
  Click(box, "btn_yes");
  Drain();
  EXPECT_TRUE(DrainUntil([] { return FindOpenWindow<MainForm>() == nullptr; }));
}

// A kill, a hang-up, an interrupt or the session's end (the application asked to quit)
// closes the window as the tray menu's exit does, even during a download with "close to
// the tray" chosen: nothing asks, nothing hides.
TEST_F(MainFormTest, ASignalOrTheSessionsEndExitsWithoutAsking) {
  struct Case {
    const char* name;
    std::function<void()> request;
  };
  const Case cases[] = {
      {"SIGTERM", [] { ::raise(SIGTERM); }},
      {"SIGHUP", [] { ::raise(SIGHUP); }},
      {"SIGINT", [] { ::raise(SIGINT); }},
      {"the session ends",
       [] {
         QEvent quit(QEvent::Quit);
         QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeContext(false, R"({"closeToHide": true})");
    ExitRequests requests(*context);
    MainForm* form = Open();
    Publish(form, State(StateType::kDownloadFiles, true));
    c.request();
    EXPECT_TRUE(DrainUntil([] { return FindOpenWindow<MainForm>() == nullptr; }));
    EXPECT_EQ(FindOpenWindow<MsgBox>(), nullptr);
    EXPECT_TRUE(context->exitRequested);
  }
}

TEST_F(MainFormTest, SecondStartBringsTheHiddenWindowBack) {
  MainForm* form = Open();
  ASSERT_TRUE(form->IsListening());
  form->SendMessage(kMsgHideToTray);
  Drain();
  ASSERT_TRUE(!form->isVisible() || form->isMinimized());
  // What a second launcher start sends.
  ASSERT_TRUE(platform::SendFrame(kLauncherInstanceName, {kMsgShowMainWindow, 0, 0, {}}));
  EXPECT_TRUE(DrainUntil([form] { return form->isVisible() && !form->isMinimized(); }));
  // Other processes cannot close the launcher: the exit is dropped, the show after it
  // on the same connection still arrives.
  form->SendMessage(kMsgHideToTray);
  Drain();
  ASSERT_TRUE(platform::SendFrames(kLauncherInstanceName,
                                   {{kMsgExitLauncher, 0, 0, {}}, {kMsgShowMainWindow, 0, 0, {}}}));
  EXPECT_TRUE(DrainUntil([form] { return form->isVisible() && !form->isMinimized(); }));
  EXPECT_NE(FindOpenWindow<MainForm>(), nullptr);
}

// The launcher executable started again while this window holds the instance lock.
TEST_F(MainFormTest, TheLauncherStartedAgainBringsThisWindowForwardAndExits) {
  auto lock = platform::InstanceLock::TryAcquire(kLauncherInstanceName);
  ASSERT_NE(lock, nullptr);
  MainForm* form = Open();
  form->showMinimized();
  Drain();
  ASSERT_TRUE(form->isMinimized());
  const std::string launcher = JoinPath(std::getenv("VHT_BUILD_DIR"), "bin/launcher");
  const int64_t pid = platform::StartProcess(launcher, {}, {});
  ASSERT_GT(pid, 0);
  int status = -1;
  ASSERT_EQ(::waitpid(pid_t(pid), &status, 0), pid_t(pid));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(DrainUntil([form] { return form->isVisible() && !form->isMinimized(); }));
}

TEST_F(MainFormTest, TheGameIsAnswered) {
  StartWorker();
  MainForm* form = Open();
  ASSERT_TRUE(form->IsListening());
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<platform::Frame> heard;
  const int64_t gameId = 4242;
  auto game = platform::MessageEndpoint::Listen(system::GameEndpointName(gameId), [&](const platform::Frame& f) {
    std::lock_guard lock(mutex);
    heard.push_back(f);
    arrived.notify_all();
  });
  ASSERT_NE(game, nullptr);
  ASSERT_TRUE(platform::SendFrames(kLauncherInstanceName, {{kMsgGameHello, 0, gameId, {}},
                                                           {kMsgGameAskPreDownloadState, 0, 0, {}},
                                                           {kMsgGameAskPreDownloadSize, 0, 0, {}},
                                                           {kMsgGameAskPreDownloadSpeed, 0, 0, {}},
                                                           {kMsgGamePing, 0, 0, {}}}));
  DrainUntil([&] {
    std::lock_guard lock(mutex);
    return heard.size() >= 4;
  });
  std::lock_guard lock(mutex);
  ASSERT_EQ(heard.size(), 4u);
  const uint32_t expected[] = {kMsgPreDownloadState, kMsgPreDownloadSize, kMsgPreDownloadSpeed, kMsgGamePing};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(heard[i].message, expected[i]);
    EXPECT_EQ(heard[i].wParam, 0u);
    EXPECT_EQ(heard[i].lParam, 0);
  }
  EXPECT_EQ(context->gameWindows.Ids(), std::vector<int64_t>{gameId});
}

// --- The main window on a real pipeline, which the test puts into the state a case
// needs on the worker; the window asks it for work through its poster. ---

class MainFormPipelineTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    MakeContext(false);
    StartWorker();
    test::OnWorker([this] {
      pipeline = std::make_unique<Pipeline>(*context, downloads);
      poster = pipeline->Poster();
    });
  }
  void TearDown() override {
    for (kit::Window* window : kit::Window::OpenWindows()) window->Close();
    Drain();
    test::OnWorker([this] { pipeline.reset(); });
    MainFormTest::TearDown();
  }

  // Sets the pipeline's current state on the worker, as a pass would have left it.
  void Rest(StateType type, Stage stage) {
    test::OnWorker([&] { pipeline->SetState(MakeState(*pipeline, type, stage, nullptr, false)); });
  }
  fixture::PipelinePass CurrentPass() { return fixture::CurrentPass(*pipeline); }
  const vht::State* CurrentState() {
    const vht::State* state = nullptr;
    test::OnWorker([&] { state = pipeline->current(); });
    return state;
  }
  static bool Shown(MainForm* form) { return form->isVisible() && !form->isMinimized(); }

  net::DownloadManager downloads;
  std::unique_ptr<Pipeline> pipeline;
  PipelinePoster poster;
};

// "Show and update" restarts the game stage only from a resting state: during a
// launcher-stage run it just shows the window; from the idle or the error state of the
// game stage it starts a game-stage run (entering the game when asked to).
TEST_F(MainFormPipelineTest, ShowAndUpdateStartsAGameRunOnlyFromARestingState) {
  struct Case {
    const char* what;
    StateType type;
    Stage stage;
    int64_t lParam;
    fixture::PipelinePass after;
  };
  const Case cases[] = {
      {"launcher-stage run", StateType::kPrepare, Stage::kLauncher, 1, {1, false, false}},
      {"game stage idle", StateType::kEnterGame, Stage::kGame, 1, {1, true, true}},
      {"game stage error", StateType::kException, Stage::kGame, 0, {1, true, false}},
  };
  MainForm* form = Open("en", poster);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::OnWorker([this] { context->worker.autoEnterGame = false; });
    Rest(c.type, c.stage);
    form->SendMessage(kMsgHideToTray);
    Drain();
    form->SendMessage(kMsgShowMainWindow, 1, c.lParam);
    EXPECT_TRUE(DrainUntil([form] { return Shown(form); }));
    EXPECT_EQ(CurrentPass(), c.after);
  }
}

// The request is decided on the pipeline the worker has, not on the last view the
// window saw: a run asked for just before is not replaced by a check.
TEST_F(MainFormPipelineTest, AShowRequestRightAfterARunStartsNothingMore) {
  MainForm* form = Open("en", poster);
  ASSERT_EQ(CurrentPass(), fixture::PipelinePass{});
  std::promise<void> release;
  PostTask(kWorkerThread, [held = release.get_future().share()] { held.wait(); });
  poster.Post([](Pipeline& p) { p.RestartUpdate(false, false); });
  form->SendMessage(kMsgShowMainWindow, 2, 0);  // the view still shows no state
  release.set_value();
  EXPECT_EQ(CurrentPass(), (fixture::PipelinePass{1, true, false}));
}

// A second launcher start while the pipeline rests brings the hidden window back and
// leaves the pipeline where it is.
TEST_F(MainFormPipelineTest, ASecondStartShowsTheWindowWithoutStartingACheck) {
  MainForm* form = Open("en", poster);
  ASSERT_TRUE(form->IsListening());
  Rest(StateType::kEnterGame, Stage::kGame);
  const vht::State* resting = CurrentState();
  form->SendMessage(kMsgHideToTray);
  Drain();
  ASSERT_FALSE(Shown(form));
  ASSERT_TRUE(platform::SendFrame(kLauncherInstanceName, {kMsgShowMainWindow, 0, 0, {}}));
  EXPECT_TRUE(DrainUntil([form] { return Shown(form); }));
  Drain();
  EXPECT_EQ(CurrentState(), resting);
}

// The tray icon's menu item shows the window and starts nothing; a double click on the
// icon shows it and starts a launcher check when the pipeline rests.
TEST_F(MainFormPipelineTest, TheTrayMenuShowsTheWindowAndADoubleClickAlsoChecks) {
  MainForm* form = Open("en", poster);
  auto* icon = form->findChild<QSystemTrayIcon*>();
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(icon->contextMenu(), nullptr);
  const QList<QAction*> items = icon->contextMenu()->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), kit::Resources::Instance().Text("STRING_NOTIFYTRAY_OPEN"));
  EXPECT_EQ(items[1]->text(), kit::Resources::Instance().Text("STRING_NOTIFYTRAY_EXIT"));
  Rest(StateType::kEnterGame, Stage::kGame);
  const vht::State* resting = CurrentState();

  form->SendMessage(kMsgHideToTray);
  Drain();
  items[0]->trigger();
  EXPECT_TRUE(DrainUntil([form] { return Shown(form); }));
  EXPECT_EQ(CurrentState(), resting);

  form->SendMessage(kMsgHideToTray);
  Drain();
  emit icon->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(DrainUntil([form] { return Shown(form); }));
  EXPECT_EQ(CurrentPass(), (fixture::PipelinePass{1, false, false}));

  items[1]->trigger();
  EXPECT_TRUE(DrainUntil([] { return FindOpenWindow<MainForm>() == nullptr; }));
  EXPECT_TRUE(context->exitRequested);
}

// Pictures for a person to look at: the window as a player sees it at the start, in
// the install page, and downloading, in four languages.
TEST_F(MainFormTest, RendersInFourLanguages) {
  const char* root = std::getenv("VHT_BUILD_DIR");
  const std::string folder = JoinPath(root ? root : ".", "screens/main");
  CreateDirectoryTree(folder);
  MakeContext(false);
  context->worker.localGameVersionDisplay = "2.14.7.1203";
  for (const char* language : {"en", "zh_CN", "ar", "th"}) {
    MainForm* form = Open(language);
    Publish(form, {});
    EXPECT_TRUE(form->RenderToImage(1.0).save(QString::fromStdString(JoinPath(folder, std::string("setup_") + language + ".png"))));
    Publish(form, State(StateType::kDownloadFiles, true));
    form->SendMessage(kMsgDownloadProgress, 3600 * kMiB, 1530 * kMiB);
    form->SendMessage(kMsgDownloadSpeed, 206, 8 * kMiB + 431 * 1024);
    // The share keeps its order inside a right-to-left sentence.
    EXPECT_TRUE(InPage<kit::Label>(form, "text_download_info")->Text().contains(QChar(0x2066)));
    EXPECT_TRUE(form->RenderToImage(1.0).save(QString::fromStdString(JoinPath(folder, std::string("download_") + language + ".png"))));
    form->Close();
    Drain();
  }
}

}  // namespace
}  // namespace vht::ui
