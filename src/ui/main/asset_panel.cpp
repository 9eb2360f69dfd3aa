/*
 * Implements the four asset pages and the panel that switches between them. Build adds the pages
 * from kAssetPages, whose order must match AssetPage because Show selects by that value. Show then
 * calls Refresh on the page that is now current. Each page holds raw pointers to its skin
 * controls, which Init sets and Clear nulls, and every draw checks them first. The download page
 * also keeps the last sizes and speed, so a refresh while paused can redraw them.
 */
#include "ui/main/asset_panel.h"

#include "base/human_format.h"
#include "kit/button.h"
#include "kit/progress.h"
#include "kit/window.h"
#include "ui/dialogs/progress_text.h"
#include "ui/main/panel_texts.h"
#include "ui/setup/game_folder.h"

namespace vht::ui {
namespace {

// Both setters allow a null control, because a skin fragment may lack any of them.
void SetProgress(kit::Progress* progress, int value) {
  if (progress) progress->SetValue(value);
}

void SetLabel(kit::Label* label, const QString& text) {
  if (label) label->SetText(text);
}

// The pages in the order of AssetPage.
constexpr PageKind<TabAsset> kAssetPages[] = {
    {&MakePage<TabAsset, TabAsset>, "main/tab_asset_none.xml"},
    {&MakePage<TabAsset, TabAssetSetup>, "main/tab_asset_setup.xml"},
    {&MakePage<TabAsset, TabAssetDownload>, "main/tab_asset_download.xml"},
    {&MakePage<TabAsset, TabAssetCheck>, "main/tab_asset_check.xml"},
};

// The path is read on each call, so the install page shows the folder from the current settings
// snapshot.
std::string GamePath(const AssetPanelHooks& hooks) { return hooks.context->SettingsSnapshot().gamePath; }

}  // namespace

// --- Install page ---

kit::Label* TabAssetSetup::FindLabel(const char* name) { return FindIn<kit::Label>(this, name); }

void TabAssetSetup::Init(const AssetPanelHooks& hooks) {
  hooks_ = hooks;
  if (kit::Label* title = FindLabel("text_title")) title->SetTextId("STRING_SET_PATH");
  pathText_ = FindLabel("text_set_path");
  ShowFolderPath(pathText_, GamePath(hooks_));
  if (auto* button = FindIn<kit::Button>(this, "btn_set_path")) {
    button->AttachClick([this](const kit::Event&) {
      if (hooks_.chooseInstallFolder) hooks_.chooseInstallFolder();
      return true;
    });
  }
}

void TabAssetSetup::Clear() { pathText_ = nullptr; }

void TabAssetSetup::Refresh() {
  if (kit::Label* title = FindLabel("text_title")) title->SetTextId("STRING_SET_PATH", true);
  ShowFolderPath(pathText_, GamePath(hooks_));
}

// --- Download page ---

void TabAssetDownload::Init(const AssetPanelHooks& hooks) {
  hooks_ = hooks;
  // Zeroed so that DrawInfo draws nothing until the first progress arrives, since it needs a
  // positive total.
  shownTotalBytes_ = shownDoneBytes_ = shownBytesPerSecond_ = shownSecondsLeft_ = 0;
  info_ = FindIn<kit::Label>(this, "text_download_info");
  time_ = FindIn<kit::Label>(this, "text_download_time");
  speed_ = FindIn<kit::Label>(this, "text_download_speed");
  progress_ = FindIn<kit::Progress>(this, "progress");
  control_ = FindIn<kit::Button>(this, "btn_download_ctrl");
  for (kit::Label* label : {info_, time_, speed_}) SetLabel(label, QString());
  SetProgress(progress_, 0);
  if (control_) {
    control_->AttachClick([this](const kit::Event&) {
      TogglePause();
      return true;
    });
  }
}

void TabAssetDownload::ForgetControls() {
  info_ = time_ = speed_ = nullptr;
  progress_ = nullptr;
  control_ = nullptr;
}

void TabAssetDownload::Clear() {
  ForgetControls();
  shownTotalBytes_ = shownDoneBytes_ = shownBytesPerSecond_ = shownSecondsLeft_ = 0;
}

void TabAssetDownload::Refresh() {
  SetLabel(info_, QStringLiteral(" "));
  SetLabel(speed_, QString());
  if (time_) time_->SetTextId("STRING_RESOURCE_WAITING", true);
  if (control_) control_->SetVisible(true);
  // Only when paused are the stored numbers drawn at once; otherwise the waiting text stays until
  // the next progress or speed message.
  if (hooks_.transfersPaused && hooks_.transfersPaused()) {
    DrawInfo();
    DrawSpeed();
    DrawTime();
  }
}

void TabAssetDownload::OnCheckProgress(int percent) {
  // The apply step: nothing left to pause.
  if (control_) control_->SetVisible(false);
  SetProgress(progress_, percent);
}

void TabAssetDownload::OnDownloadProgress(int64_t totalBytes, int64_t doneBytes) {
  // A done count above the total is dropped, which keeps the percent at or below 100.
  if (totalBytes < doneBytes) return;
  shownTotalBytes_ = totalBytes;
  shownDoneBytes_ = doneBytes;
  DrawInfo();
  SetProgress(progress_, PercentDone(doneBytes, totalBytes));
}

void TabAssetDownload::OnDownloadSpeed(int64_t secondsLeft, int64_t bytesPerSecond) {
  shownSecondsLeft_ = secondsLeft;
  shownBytesPerSecond_ = bytesPerSecond;
  DrawInfo();
  DrawSpeed();
  DrawTime();
}

void TabAssetDownload::OnPauseState(bool paused) {
  if (!control_) return;
  control_->SetEnabled(true);
  control_->ApplyClass(paused ? "btn_continue" : "btn_pause");
  // A paused transfer moves nothing, so the speed shows zero instead of the last rate.
  if (paused && speed_) speed_->SetText(FilledText("STRING_DOWNLOAD_SPEED", QStringLiteral("0.00KB")));
}

void TabAssetDownload::DrawInfo() {
  // With no total yet (zero after Init or Clear) there is nothing to show, and this also avoids
  // dividing by zero below.
  if (!info_ || shownTotalBytes_ <= 0) return;
  const StateSummary current = hooks_.context->Pipeline()->current;
  // With no current state, or when it is the game, the asset text is used; otherwise the text for
  // the launcher's own download.
  const char* key = !current.exists || current.isGame ? "STRING_DOWNLOAD_ASSET" : "STRING_DOWNLOAD_LAUNCHER";
  // Example: 30 of 120 bytes gives 25.0, which DownloadShareText prints as "25.00%".
  const double percent = double(shownDoneBytes_) / double(shownTotalBytes_) * 100.0;
  const std::string share = DownloadShareText(percent, FormatSizeText(shownDoneBytes_), FormatSizeText(shownTotalBytes_),
                                              hooks_.context->SettingsSnapshot().languageType);
  info_->SetText(FilledText(key, LeftToRightIsolate(QString::fromStdString(share))));
}

void TabAssetDownload::DrawSpeed() {
  SetLabel(speed_, FilledText("STRING_DOWNLOAD_SPEED", SizeText(shownBytesPerSecond_)));
}

void TabAssetDownload::DrawTime() {
  SetLabel(time_, FilledText("STRING_DOWNLOAD_TIME", QString::fromStdString(FormatDurationText(shownSecondsLeft_))));
}

void TabAssetDownload::TogglePause() {
  // The button stays disabled until the pause state comes back, so clicks cannot
  // queue several toggles.
  control_->SetEnabled(false);
  // The toggle runs on the pipeline through the poster; the answer comes back as OnPauseState,
  // which enables the button again.
  hooks_.poster.Post([](Pipeline& pipeline) { pipeline.downloads().TogglePause(); });
}

// --- Check page ---

void TabAssetCheck::Init(const AssetPanelHooks&) {
  text_ = FindIn<kit::Label>(this, "text_check_asset");
  progress_ = FindIn<kit::Progress>(this, "progress");
  SetLabel(text_, QString());
  SetProgress(progress_, 0);
}

void TabAssetCheck::Clear() {
  text_ = nullptr;
  progress_ = nullptr;
}

// The check page shows no text while progressing, so the label is cleared on each report.
void TabAssetCheck::OnCheckProgress(int percent) {
  SetLabel(text_, QString());
  SetProgress(progress_, percent);
}

// --- The panel ---

void AssetPanel::Build(kit::Window& window, kit::TabBox* tabs, const AssetPanelHooks& hooks) {
  tabs_ = tabs;
  if (!tabs_) return;
  AddPages(window, *tabs_, kAssetPages, hooks);
  // Shows the empty page until the main window chooses another.
  tabs_->SelectItem(kAssetNone);
}

TabAsset* AssetPanel::Shown() const { return tabs_ ? PageAt<TabAsset>(tabs_, tabs_->CurrentIndex()) : nullptr; }

void AssetPanel::Show(AssetPage page) {
  if (!tabs_) return;
  tabs_->SelectItem(page);
  // Refresh runs on every Show, even when the page was already selected.
  if (TabAsset* shown = Shown()) shown->Refresh();
}

void AssetPanel::Clear() { RemovePages<TabAsset>(tabs_); }

}  // namespace vht::ui
