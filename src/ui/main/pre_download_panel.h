// The pre-download panel of the main window: the tab box tab_predlc with four pages —
// nothing offered, the offer, the running or held pre-download, finished — each filled
// from its fragment of the main skin. The pipeline chooses the page (kMsgPreDownloadStage,
// and the published view when the window opens); while the pre-download is in its
// download step the main window hands it the transfer messages. The pages ask the
// pipeline for work only through its poster. Pages are owned by the tab box; the
// confirmation dialog and the hover popup are windows of their own. UI thread.
#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>

#include "context/pre_download_view.h"
#include "ui/main/panel_pages.h"
#include "ui/predownload/pre_dlc_popup_form.h"

namespace vht::kit {
class Button;
class Label;
class Progress;
}  // namespace vht::kit

namespace vht::ui {

// What the pages need from the main window.
struct PreDownloadPanelHooks : PanelHooks {
  // Delivers a message to the game's windows.
  std::function<void(const GameAnswer&)> tellGame;
};

// The page code that only redraws the texts (a language switch).
inline constexpr int32_t kPreDownloadRedrawCode = -11;

class TabPreDlc : public kit::VBox {
 public:
  // Finds the page's controls and sets their first texts.
  virtual void Init(const PreDownloadPanelHooks& hooks) { hooks_ = hooks; }
  // Forgets the controls (the window is closing).
  virtual void Clear() {}
  // The pipeline showed the page with `code` (on the download page: 0 checking,
  // 1 downloading, -1 stopped by an update pass; kPreDownloadRedrawCode redraws).
  virtual void Refresh(int32_t /*code*/) {}

 protected:
  // The main update is checking, downloading or applying: nothing may start now.
  bool UpdateBusy() const { return hooks_.context->Pipeline()->current.holdsPreDownload; }
  // Refuses a start or a resume while the update is busy; true when refused.
  bool RefuseWhileUpdateBusy() const;
  // Queues `ask` to the pipeline; when it refuses (the update became busy meanwhile),
  // the refusal is shown and the button is enabled again.
  void AskPipeline(kit::Button* button, std::function<bool(Pipeline&)> ask);

  PreDownloadPanelHooks hooks_;
  WeakFlag weak_;
};

class TabPreDlcBefore : public TabPreDlc {
 public:
  void Init(const PreDownloadPanelHooks& hooks) override;
  void Clear() override;
  void Refresh(int32_t code) override;

 private:
  void OnStartClick();
  void Confirm(bool inDialog);

  kit::Label* info_ = nullptr;
  kit::Button* control_ = nullptr;
};

class TabPreDlcDownload : public TabPreDlc {
 public:
  ~TabPreDlcDownload() override;
  void Init(const PreDownloadPanelHooks& hooks) override;
  void Clear() override;
  void Refresh(int32_t code) override;

  void OnDownloadProgress(int64_t totalBytes, int64_t doneBytes);
  void OnDownloadSpeed(int64_t secondsLeft, int64_t bytesPerSecond);
  void OnPauseState(bool paused);
  void OnAnimationTick();
  void OpenPopup();
  void ClosePopup();
  PreDlcPopupForm* Popup() const { return popup_.data(); }

 private:
  bool HeldBack() const;
  void ResetSpeedAndTime();
  void ShowControl(bool held);
  void DrawTitle(const char* suffix = "");
  void DrawPercent();
  void OnControlClick();
  bool OnHintEvent(const kit::Event& event);

  kit::Label* title_ = nullptr;
  kit::Label* info_ = nullptr;
  kit::Progress* progress_ = nullptr;
  kit::Button* control_ = nullptr;
  kit::Box* hint_ = nullptr;
  int32_t stageCode_ = 0;
  int32_t savedStageCode_ = 0;
  int32_t dotCount_ = 0;
  int64_t shownTotalBytes_ = 0;
  int64_t shownDoneBytes_ = 0;
  QString sizeText_ = QStringLiteral("(--/--)");
  QString timeText_ = QStringLiteral("--:--:--");
  QString speedText_ = QStringLiteral("0KB/S");
  QPointer<PreDlcPopupForm> popup_;
};

class TabPreDlcFinish : public TabPreDlc {
 public:
  void Init(const PreDownloadPanelHooks& hooks) override;
  void Clear() override;
  void Refresh(int32_t code) override;

 private:
  kit::Label* info_ = nullptr;
};

class PreDownloadPanel {
 public:
  // Fills `tabs` with the four pages and shows the page of the published view.
  // Nothing happens without tabs.
  void Build(kit::Window& window, kit::TabBox* tabs, const PreDownloadPanelHooks& hooks);
  // kMsgPreDownloadStage: selects `page` when it is one (other values keep the page),
  // then refreshes the page shown with `code`.
  void OnStage(int64_t page, int64_t code);
  // The download page when it is shown, else null.
  TabPreDlcDownload* DownloadPage() const;
  // The transfer messages are the pre-download's: it is in its download step and its
  // page is shown.
  bool TakesTransfers() const;
  // Hands kMsgDownloadSpeed, kMsgDownloadProgress and kMsgDownloadPauseState to the
  // download page when the transfers are the pre-download's; false otherwise.
  bool OnTransferMessage(uint32_t message, uint64_t wParam, int64_t lParam);
  void OnAnimationTick();
  void OnLanguageChanged() { OnStage(-1, kPreDownloadRedrawCode); }
  // The page shown (-1 and null without the tab box).
  int ShownPage() const;
  TabPreDlc* Shown() const;
  // Clears and removes the pages.
  void Clear();

 private:
  TabPreDlcDownload* DownloadPageAnyway() const;

  LauncherContext* context_ = nullptr;
  kit::TabBox* tabs_ = nullptr;
};

}  // namespace vht::ui
