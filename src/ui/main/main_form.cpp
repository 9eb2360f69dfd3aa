/*
 * Drives the launcher's main window. OnInitWindow wires the caption, the game button with its
 * asset panel, the pre-download panel, the web and news panes, then the message route, the box
 * owner, the endpoint and the tray, and ends with a first refresh. Messages arrive through
 * HandleMessage, and anything it does not claim falls to HandleTransferMessage, where the
 * pre-download panel gets first pick. Work for the pipeline is only posted through poster_, so a
 * refresh first lets the worker run what is already queued before the view is read. OnClosed drops
 * the helpers, unregisters the window and quits the application.
 */
#include "ui/main/main_form.h"

#include <QCoreApplication>

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "context/disk_space_checks.h"
#include "context/local_files.h"
#include "context/pre_download_view.h"
#include "context/window_messages.h"
#include "kit/browser/browser_control.h"
#include "kit/button.h"
#include "kit/resources.h"
#include "kit/skin_pack.h"
#include "system/game_balloon.h"
#include "system/game_process.h"
#include "ui/dialogs/box_requests.h"
#include "ui/main/common_texts.h"
#include "ui/main/usage_reports.h"
#include "ui/settings/setting_form.h"
#include "ui/setup/setup_path_form.h"
#include "update/installed_versions.h"

namespace vht::ui {
namespace {

// A missing key gives an empty title, so the label is blanked rather than left showing old text.
std::string TitleOf(const LauncherContext& context, const char* key) {
  auto it = context.ui.titles.find(key);
  return it == context.ui.titles.end() ? std::string() : it->second;
}

}  // namespace

MainForm::MainForm(LauncherContext& context, PipelinePoster poster)
    : context_(context), poster_(poster), web_(context, poster), news_(context) {}

MainForm::~MainForm() = default;

std::unique_ptr<kit::Control> MainForm::CreateControl(const std::string& tag) {
  if (tag == "CefControl") return kit::CreateWebControl();
  return nullptr;
}

void MainForm::OnInitWindow() {
  setWindowIcon(QIcon(kit::Resources::Instance().Image("main/icon.png", 2.0)));
  SetUpCaptionAndTitles();
  SetUpGameButtonAndAssets();
  BuildPreDownloadPanel();
  web_.SetUp(*this);
  news_.SetUp(*this);
  ConnectToOthers();
  ReportWindowOpened(poster_);
  // This runs last, once every control has been found and every route connected, so the refresh
  // can reach the button, the titles and the news.
  LookAtPipelineThenRefresh();
}

void MainForm::SetUpCaptionAndTitles() {
  if (auto* close = Find<kit::Button>("btn_close")) {
    close->AttachClick([this](const kit::Event&) {
      RequestClose();
      return true;
    });
  }
  title_ = Find<kit::Label>("wnd_title");
  version_ = Find<kit::Label>("text_version");
  titleMain_ = Find<kit::Label>("text_title_main");
  titleSub_ = Find<kit::Label>("text_title_sub");
  RefreshTitles();
}

void MainForm::SetUpGameButtonAndAssets() {
  gameButton_ = Find<kit::Button>("btn_game");
  if (gameButton_) {
    gameButton_->AttachClick([this](const kit::Event&) {
      OnGameButtonClick();
      return true;
    });
    // Disabled until the pipeline's first state says what the button does.
    gameButton_->SetTextId(kStartGame);
    gameButton_->SetEnabled(false);
  }
  AssetPanelHooks hooks;
  hooks.context = &context_;
  hooks.poster = poster_;
  // The panel reads the flag through a lambda, so it always sees the current value that
  // OnPauseState and later refreshes set.
  hooks.transfersPaused = [this] { return transfersPaused_; };
  hooks.chooseInstallFolder = [this] { OpenInstallPathDialog(); };
  assets_.Build(*this, Find<kit::TabBox>("tab_assets"), hooks);
}

// The pipeline's messages, the boxes' owner, the endpoint for other processes, the tray.
void MainForm::ConnectToOthers() {
  context_.SetMainWindow(BindWeak(Weak(), [this](uint32_t message, uint64_t wParam, int64_t lParam) {
    HandleMessage(message, wParam, lParam);
  }));
  SetBoxMainWindow(this);
  ListenForOtherProcesses();
  // Tray actions come back as window messages on this window, so they are handled in the same
  // place as the pipeline's messages.
  tray_ = std::make_unique<TrayIcon>(this, [this](uint32_t message, uint64_t wParam) {
    SendMessage(message, wParam, 0);
  });
}

void MainForm::BuildPreDownloadPanel() {
  PreDownloadPanelHooks hooks;
  hooks.context = &context_;
  hooks.poster = poster_;
  hooks.transfersPaused = [this] { return transfersPaused_; };
  hooks.tellGame = [this](const GameAnswer& answer) { PostGameAnswer(context_, answer); };
  preDownload_.Build(*this, Find<kit::TabBox>("tab_predlc"), hooks);
}

// The game's questions are answered by the desk; the window takes the rest.
void MainForm::ListenForOtherProcesses() {
  // The frame is copied into a task for the UI thread, and the weak token check drops it if the
  // window has gone in the meantime.
  desk_ = std::make_unique<GameQuestionDesk>(context_, [token = Weak().Token(), this](const platform::Frame& frame) {
    PostTask(kUiThread, [token, this, frame] {
      if (!token.expired()) OnFrame(frame);
    });
  });
}

void MainForm::OnFrame(const platform::Frame& frame) {
  if (frame.message == kMsgBalloonRequest) {
    system::BalloonRequest request;
    std::string error;
    // Only a frame whose wParam is 0 and whose payload parses shows a balloon, and only while a
    // tray exists. A balloon frame never falls through to the show-window case.
    if (frame.wParam == 0 && tray_ &&
        system::ParseBalloonRequest(frame.payload, &request, &error) == system::kBalloonParsed) {
      tray_->ShowBalloon(request);
    }
    return;
  }
  // A request to show the window from another process keeps its wParam and lParam, so it reaches
  // ShowMainWindow just like a local message.
  if (frame.message == kMsgShowMainWindow) SendMessage(frame.message, frame.wParam, frame.lParam);
}

bool MainForm::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case kMsgShowMainWindow:
      ShowMainWindow(wParam, lParam);
      return true;
    case kMsgHideToTray:
      HideToTray();
      return true;
    case kMsgExitLauncher:
      Exit();
      return true;
    case kMsgRefreshStatus:
    // Both cases re-read the pipeline after its queued work, never straight from the current view.
    case kMsgRefreshGameButton:
      LookAtPipelineThenRefresh();
      return true;
    case kMsgLanguageChanged:
      RefreshTitles();
      web_.ReloadPage();
      RefreshGameButton();
      web_.RebuildLinkBar();
      news_.Refresh();
      if (tray_) tray_->RefreshTexts();
      preDownload_.OnLanguageChanged();
      return true;
    case kMsgRefreshContent:
      web_.ReloadPage();
      news_.Refresh();
      return true;
    case kMsgPreDownloadStage:
      preDownload_.OnStage(int64_t(wParam), lParam);
      return true;
    case kMsgAnimationTick:
      preDownload_.OnAnimationTick();
      return true;
    case kMsgTopWindowChanged:
      OnBecameTopWindow();
      return true;
    default:
      // Anything else may be transfer progress, and a message nobody knows returns false.
      return HandleTransferMessage(message, wParam, lParam);
  }
}

// Progress of a check, a download or an apply, for the asset page shown, unless the
// pre-download's transfers are running.
bool MainForm::HandleTransferMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  // While its transfers run, the pre-download panel takes the transfer messages. The pause flag is
  // still recorded so the next button refresh sees it.
  if (preDownload_.OnTransferMessage(message, wParam, lParam)) {
    if (message == kMsgDownloadPauseState) transfersPaused_ = lParam == 1;
    return true;
  }
  TabAsset* page = assets_.Shown();
  switch (message) {
    case kMsgCheckProgress:
      // With no asset page shown, progress is swallowed but still reported as handled.
      if (page) page->OnCheckProgress(int(lParam));
      return true;
    case kMsgDownloadSpeed:
      if (page) page->OnDownloadSpeed(int64_t(wParam), lParam);
      return true;
    case kMsgDownloadProgress:
      if (page) page->OnDownloadProgress(int64_t(wParam), lParam);
      return true;
    case kMsgDownloadPauseState:
      OnPauseState(lParam == 1);
      return true;
    default:
      return false;
  }
}

void MainForm::ShowMainWindow(uint64_t wParam, int64_t lParam) {
  if (isMinimized()) showNormal();
  ShowWindow(true);
  // Hidden by its click, the close button never saw the pointer leave.
  if (auto* close = Find<kit::Button>("btn_close")) close->OnMouseLeave();
  // A wParam of 1 restarts the update, playing afterwards when lParam is 1. A wParam of 2 restarts
  // it in the background. Any other value only shows the window.
  if (wParam != 1 && wParam != 2) return;
  // Decided on the worker: the view may not show yet a run asked for a moment ago.
  poster_.Post([wParam, play = lParam == 1](Pipeline& pipeline) {
    // A busy pipeline ignores the request instead of breaking into its running pass.
    if (pipeline.IsBusy()) return;
    if (wParam == 1) {
      pipeline.RestartUpdate(play, false);
    } else {
      pipeline.RestartUpdateInBackground();
    }
  });
}

void MainForm::HideToTray() {
  // Any open settings form is closed before the window goes away.
  CloseOpenSettingForm();
  // Without a notification area the task bar keeps the way back.
  if (HasTrayIcon()) {
    hide();
  } else {
    showMinimized();
  }
}

void MainForm::Exit() {
  context_.exitRequested = true;
  Close();
}

void MainForm::LookAtPipelineThenRefresh() {
  // Each call takes a new number, and a reply whose number is no longer the latest is dropped.
  // With calls 3 and 4 both in flight, only the reply to 4 refreshes the window.
  const uint64_t look = ++lastLook_;
  auto refresh = BindWeak(Weak(), [this, look](bool paused) {
    if (look != lastLook_) return;
    transfersPaused_ = paused;
    RefreshTitles();
    RefreshGameButton();
    RefreshOpenSettingForm();
    news_.FollowNewsAddress();
  });
  // The pause state is read on the worker after everything queued before this task, then carried
  // to the UI thread.
  const bool queued = poster_.Post([refresh](Pipeline& pipeline) {
    PostTask(kUiThread, [refresh, paused = pipeline.transfers().IsPaused()]() mutable { refresh(paused); });
  });
  // If the poster refuses the task, the window refreshes at once and treats transfers as not
  // paused.
  if (!queued) refresh(false);
}

void MainForm::RefreshTitles() {
  const std::shared_ptr<const PipelineView> view = context_.Pipeline();
  if (title_) title_->SetTextId("STRING_GAME_TITLE", true);
  // Holding the shared pointer keeps this snapshot of the view alive while its fields are read.
  if (version_) version_->SetUtf8Text(view->fields.localGameVersionDisplay);
  if (titleMain_) titleMain_->SetUtf8Text(TitleOf(context_, "title_main"));
  if (titleSub_) titleSub_->SetUtf8Text(TitleOf(context_, "title_sub"));
}

void MainForm::RefreshGameButton() {
  if (!gameButton_ || !assets_.Shown()) return;
  const std::shared_ptr<const PipelineView> view = context_.Pipeline();
  const UserSettings settings = context_.SettingsSnapshot();
  GameButtonFacts facts;
  facts.current = view->current;
  facts.transfersPaused = transfersPaused_;
  // The facts mix the published view with checks made now on the UI thread: the executable on
  // disk, the temp version map and whether the game runs.
  facts.gameInstalled = context_.GameExecutableExists(settings.gamePath);
  facts.unfinishedUpdate = TempVersionMapExists(context_);
  facts.updateAvailable = GameUpdateAvailable(view->fields);
  facts.autoUpdate = settings.autoUpdate;
  facts.errorShown = view->fields.errorShown;
  facts.messageBoxShown = context_.messageBoxShown;
  facts.messageBoxOpen = context_.messageBoxOpen;
  facts.gameRunning = system::IsGameRunning();
  const GameButtonLook look = DecideGameButton(facts);
  gameButton_->SetTextId(look.textId, look.forceText);
  if (look.startNow != GameButtonStart::kNone) {
    // startNow is set only with the continue and update ids, and both are in the events table, so
    // the pointer here is never null. An automatic start reports the same events as a click would.
    ReportGameButton(poster_, *EventsOfGameButton(look.textId));
    // Both flags are true here, as a click on the continue or update text also asks.
    poster_.Post([](Pipeline& pipeline) { pipeline.RestartUpdate(true, true); });
  }
  gameButton_->SetEnabled(look.enabled);
  assets_.Show(look.page);
}

bool MainForm::OnEvent(const kit::Event& event) {
  // Only a click on btn_settings is taken, and every other event returns false.
  if (event.type != kit::EventType::kClick || event.sender->Name() != "btn_settings") return false;
  OpenSettings();
  return true;
}

bool MainForm::AutoUpdateReady() const {
  // These are the same conditions IdleLook uses for an automatic update, apart from an update
  // being available.
  return context_.SettingsSnapshot().autoUpdate && !context_.Pipeline()->fields.errorShown &&
         !context_.messageBoxOpen && !system::IsGameRunning();
}

void MainForm::OpenSettings() {
  // This is read before the form opens, so only a change from not ready to ready triggers a
  // refresh once the form is confirmed.
  const bool readyAtOpen = AutoUpdateReady();
  OpenSettingForm(*this, context_, poster_, BindWeak(Weak(), [this, readyAtOpen](bool confirmed) {
                    // Automatic updates just switched on may start a waiting update.
                    if (confirmed && !readyAtOpen && AutoUpdateReady()) RefreshGameButton();
                  }));
}

void MainForm::OpenInstallPathDialog() {
  OpenSetupPathForm(*this, context_, poster_, BindWeak(Weak(), [this](int confirmed) {
                      // An answer of zero stops here. So does a failed space check, before any
                      // restart is posted or any event is reported.
                      if (confirmed == 0 || !PrepareInstallFolder()) return;
                      // Installed from here, the game is not started afterwards.
                      poster_.Post([](Pipeline& pipeline) { pipeline.RestartUpdate(false, false); });
                      ReportGameButton(poster_, *EventsOfGameButton(kGetGame));
                    }));
}

bool MainForm::PrepareInstallFolder() {
  // Too little space shows its own message and nothing starts.
  if (!CheckInstallSpace(context_, {})) return false;
  CreateDirectoryTree(context_.SettingsSnapshot().gamePath);
  return true;
}

void MainForm::OnGameButtonClick() {
  std::vector<int32_t> freeSlots;
  // A positive count blocks the click with the instance-limit notice, and nothing is posted or
  // reported.
  if (system::CollectFreeGameSlots(&freeSlots) > 0) {
    ShowMessageBox(nullptr, "STRING_ERROR_NOTICE", "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE", "", "STRING_CONFIRM",
                   nullptr);
    return;
  }
  // The click acts on the text shown now. The paused text gets an empty click and no events, so
  // pressing it does nothing.
  const std::string textId = gameButton_->TextId();
  const GameButtonClick click = ClickOfGameButton(textId);
  // Only the get-game text checks space and creates the folder, and a failure there stops the
  // click before the restart.
  if (click.checkInstallSpace && !PrepareInstallFolder()) return;
  if (click.restart) {
    poster_.Post([honour = click.honourDisableAutoEnter](Pipeline& pipeline) {
      pipeline.RestartUpdate(true, honour);
    });
  }
  // Events are reported after the restart is posted, and only for text ids found in the events
  // table.
  if (const GameButtonEvents* events = EventsOfGameButton(textId)) ReportGameButton(poster_, *events);
}

void MainForm::OnPauseState(bool paused) {
  transfersPaused_ = paused;
  TabAsset* page = assets_.Shown();
  if (!page) return;
  page->OnPauseState(paused);
  if (!gameButton_) return;
  if (paused) {
    // A refresh that saw the pause first has already put the paused text up.
    if (gameButton_->TextId() != kDownloadPaused) savedGameButtonTextId_ = gameButton_->TextId();
    gameButton_->SetTextId(kDownloadPaused);
  } else {
    // A busy pipeline's button says "start" whenever nothing was saved.
    gameButton_->SetTextId(savedGameButtonTextId_.empty() ? kStartGame : savedGameButtonTextId_);
  }
}

void MainForm::RequestClose() {
  const UserSettings settings = context_.SettingsSnapshot();
  const std::shared_ptr<const PipelineView> view = context_.Pipeline();
  // Confirmation is asked only when the player would otherwise exit during a pass or with a
  // pre-download present. With closeToHide set, or nothing under way, the choice goes straight to
  // the close options.
  if (settings.closeToHide || !(view->current.busy || view->preDownload.exists)) {
    ShowCloseOptions();
    return;
  }
  // The cancel button wears the primary look: staying is the safe answer.
  ShowMessageBox(nullptr, "STRING_NOTICE", "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", "STRING_CANCEL", "STRING_CONFIRM",
                 BindWeak(Weak(), [this](int answer) {
                   if (answer != 0) ShowCloseOptions();
                 }),
                 true);
}

void MainForm::ShowCloseOptions() {
  // The options box appears at most once: only on a first launch while closeChoicePending is set,
  // and that flag is cleared before the box opens.
  if (!(context_.Startup().isFirstLaunch && context_.ui.closeChoicePending)) {
    SendMessage(context_.SettingsSnapshot().closeToHide ? kMsgHideToTray : kMsgExitLauncher);
    return;
  }
  context_.ui.closeChoicePending = false;
  ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options",
                 {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"}, "STRING_CONFIRM",
                 BindWeak(Weak(), [this](int index) {
                   // Index 1 is the exit option, so every other index stores hiding to the tray.
                   context_.StoreCloseToHide(index != 1);
                   context_.PostToMainWindow(kMsgRefreshStatus, 0, 0);
                   SendMessage(index == 1 ? kMsgExitLauncher : kMsgHideToTray);
                 }));
}

// A language chosen in the settings is applied once the settings window has gone and
// this window is on top again.
void MainForm::OnBecameTopWindow() {
  // exchange clears the flag as it reads it, so one language change is applied once, however often
  // the window comes back on top.
  if (!context_.languageChanged.exchange(false)) return;
  // Posted rather than run here, so the switch happens after the top-window handling has returned.
  PostTask(kUiThread, BindWeak(Weak(), [this] { ApplyLanguageSwitch(); }));
}

void MainForm::ApplyLanguageSwitch() {
  const std::string code = context_.SettingsSnapshot().languageCode;
  // If the toolkit cannot switch, neither the stored UI language nor the common config changes.
  // The broadcast follows only a successful config load.
  if (!kit::SwitchLanguage(code)) return;
  context_.SetUiLanguageCode(code);
  if (LoadLauncherCommonConfig(context_)) SendMessage(kMsgLanguageChanged);
}

void MainForm::OnClosed() {
  // The endpoint and tray go first, then the panels. The raw control pointers are nulled, and the
  // boxes and the context stop pointing at this window before the application quits.
  desk_.reset();
  tray_.reset();
  assets_.Clear();
  preDownload_.Clear();
  web_.Clear();
  news_.Clear();
  title_ = version_ = titleMain_ = titleSub_ = nullptr;
  gameButton_ = nullptr;
  SetBoxMainWindow(nullptr);
  context_.SetMainWindow(nullptr);
  QCoreApplication::quit();
}

}  // namespace vht::ui
