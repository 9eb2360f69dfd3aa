// The game asset panel of the main window: the tab box tab_assets with four pages —
// nothing, the install folder, a running download or apply, a check — each filled from
// its fragment of the main skin. The main window chooses the page and forwards the
// progress messages to the page shown; a page that does not show a message ignores it.
// Pages are owned by the tab box; everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>

#include "context/launcher_context.h"
#include "kit/box.h"
#include "ui/main/game_button.h"
#include "ui/main/panel_pages.h"
#include "update/pipeline.h"

namespace vht::kit {
class Button;
class Label;
class Progress;
class Window;
}  // namespace vht::kit

namespace vht::ui {

// What the pages need from the main window.
struct AssetPanelHooks : PanelHooks {
  // The install page's folder button.
  std::function<void()> chooseInstallFolder;
};

class TabAsset : public kit::VBox {
 public:
  // Finds the page's controls and sets their first texts.
  virtual void Init(const AssetPanelHooks& /*hooks*/) {}
  // Forgets the controls (the window is closing).
  virtual void Clear() {}
  // Re-applies the texts when the page is shown.
  virtual void Refresh() {}

  // Progress messages while the page is shown.
  virtual void OnCheckProgress(int /*percent*/) {}
  virtual void OnDownloadProgress(int64_t /*totalBytes*/, int64_t /*doneBytes*/) {}
  virtual void OnDownloadSpeed(int64_t /*secondsLeft*/, int64_t /*bytesPerSecond*/) {}
  virtual void OnPauseState(bool /*paused*/) {}
};

class TabAssetSetup : public TabAsset {
 public:
  void Init(const AssetPanelHooks& hooks) override;
  void Clear() override;
  void Refresh() override;

 private:
  kit::Label* FindLabel(const char* name);

  AssetPanelHooks hooks_;
  kit::Label* pathText_ = nullptr;
};

class TabAssetDownload : public TabAsset {
 public:
  void Init(const AssetPanelHooks& hooks) override;
  void Clear() override;
  void Refresh() override;
  void OnCheckProgress(int percent) override;
  void OnDownloadProgress(int64_t totalBytes, int64_t doneBytes) override;
  void OnDownloadSpeed(int64_t secondsLeft, int64_t bytesPerSecond) override;
  void OnPauseState(bool paused) override;

 private:
  void ForgetControls();
  void DrawInfo();
  void DrawSpeed();
  void DrawTime();
  void TogglePause();

  AssetPanelHooks hooks_;
  kit::Label* info_ = nullptr;
  kit::Label* time_ = nullptr;
  kit::Label* speed_ = nullptr;
  kit::Progress* progress_ = nullptr;
  kit::Button* control_ = nullptr;
  int64_t shownTotalBytes_ = 0;
  int64_t shownDoneBytes_ = 0;
  int64_t shownBytesPerSecond_ = 0;
  int64_t shownSecondsLeft_ = 0;
};

class TabAssetCheck : public TabAsset {
 public:
  void Init(const AssetPanelHooks& hooks) override;
  void Clear() override;
  void OnCheckProgress(int percent) override;

 private:
  kit::Label* text_ = nullptr;
  kit::Progress* progress_ = nullptr;
};

class AssetPanel {
 public:
  // Fills `tabs` with the four pages and shows the first. Nothing happens without tabs.
  void Build(kit::Window& window, kit::TabBox* tabs, const AssetPanelHooks& hooks);
  // Selects `page` and refreshes it.
  void Show(AssetPage page);
  // The page shown; null without the tab box.
  TabAsset* Shown() const;
  // Clears and removes the pages.
  void Clear();

 private:
  kit::TabBox* tabs_ = nullptr;
};

}  // namespace vht::ui
