// MainForm is the launcher's main window and the one receiver of the window messages
// with which the pipeline, the transfers, the toolkit and the running game reach the
// windows (context/window_messages.h). It owns the game button, the asset and the
// pre-download panels, the web content, the tray icon and the launcher's message
// endpoint "_VHT_LAUNCHER_", through which a second launcher start and the game talk
// to it.
//
// It reads the pipeline only through the context's published view and asks it for work
// only through the pipeline's poster. UI thread; the window deletes itself when closed.
#pragma once

#include <memory>
#include <string>

#include "app/game_questions.h"
#include "context/launcher_context.h"
#include "context/pre_download_view.h"
#include "kit/window.h"
#include "ui/main/asset_panel.h"
#include "ui/main/game_button.h"
#include "ui/main/news_panes.h"
#include "ui/main/pre_download_panel.h"
#include "ui/main/tray_icon.h"
#include "ui/main/web_content.h"
#include "update/pipeline.h"

namespace vht::kit {
class Button;
class Label;
}  // namespace vht::kit

namespace vht::ui {

class MainForm : public kit::Window {
 public:
  MainForm(LauncherContext& context, PipelinePoster poster);
  ~MainForm() override;

  std::string SkinFolder() const override { return "main"; }
  std::string SkinFile() const override { return "skin.xml"; }
  std::string WindowClassName() const override { return "Launcher"; }

  // The title, the installed version and the headline.
  void RefreshTitles();
  // The game button's text and state and the asset page, from the published view; may
  // resume an unfinished download or start an update by itself.
  void RefreshGameButton();
  // The close button and the system close.
  void RequestClose();
  // Hides to the tray or exits as the player chose; asks once on a first launch.
  void ShowCloseOptions();

  // A frame that reached the launcher's endpoint and is not the game's (a second start,
  // a balloon request).
  void OnFrame(const platform::Frame& frame);

  const AssetPanel& Assets() const { return assets_; }
  const PreDownloadPanel& PreDownload() const { return preDownload_; }
  NewsPanes& News() { return news_; }
  bool HasTrayIcon() const { return tray_ && tray_->IsShown(); }
  bool IsListening() const { return desk_ && desk_->listening(); }

 protected:
  void OnInitWindow() override;
  std::unique_ptr<kit::Control> CreateControl(const std::string& tag) override;
  bool HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
  void OnCloseRequest() override { RequestClose(); }
  bool OnEvent(const kit::Event& event) override;
  void OnBecameTopWindow() override;
  void OnClosed() override;

 private:
  void SetUpCaptionAndTitles();
  void SetUpGameButtonAndAssets();
  void ConnectToOthers();
  void ListenForOtherProcesses();
  bool HandleTransferMessage(uint32_t message, uint64_t wParam, int64_t lParam);
  void ShowMainWindow(uint64_t wParam, int64_t lParam);
  void HideToTray();
  void Exit();
  // The pipeline's state is read after the worker has run what is queued so far: a
  // state reports its entry before its switch is published.
  void LookAtPipelineThenRefresh();
  void OnGameButtonClick();
  void OpenSettings();
  // An update would start by itself now.
  bool AutoUpdateReady() const;
  void OpenInstallPathDialog();
  // The space check and the game folder before an installation; false stops it.
  bool PrepareInstallFolder();
  void OnPauseState(bool paused);
  void ApplyLanguageSwitch();
  void BuildPreDownloadPanel();

  LauncherContext& context_;
  PipelinePoster poster_;
  kit::Label* title_ = nullptr;
  kit::Label* version_ = nullptr;
  kit::Label* titleMain_ = nullptr;
  kit::Label* titleSub_ = nullptr;
  kit::Button* gameButton_ = nullptr;
  AssetPanel assets_;
  PreDownloadPanel preDownload_;
  WebContent web_;
  NewsPanes news_;
  std::unique_ptr<TrayIcon> tray_;
  std::string savedGameButtonTextId_;
  bool transfersPaused_ = false;
  uint64_t lastLook_ = 0;
  std::unique_ptr<GameQuestionDesk> desk_;
};

}  // namespace vht::ui
