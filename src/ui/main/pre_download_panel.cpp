/*
 * Drives the pre-download panel. Build adds the four pages of kPreDownloadPages in PreDownloadPage
 * order, then applies the published page and code through OnStage, which later stage messages also
 * call. The offer page starts or continues a pre-download, with a confirmation dialog before a
 * first start, and the download page toggles pause. Both go through AskPipeline, which disables
 * the button and posts the request through the pipeline's poster. The download page keeps stage
 * codes, byte counts and texts for its labels and hover popup. The panel forwards transfer
 * messages and animation ticks to it only while it is shown, and closes its popup otherwise.
 */
#include "ui/main/pre_download_panel.h"

#include "base/human_format.h"
#include "base/thread_registry.h"
#include "context/window_messages.h"
#include "kit/button.h"
#include "kit/progress.h"
#include "kit/window.h"
#include "ui/dialogs/box_requests.h"
#include "ui/dialogs/progress_text.h"
#include "ui/main/panel_texts.h"
#include "ui/predownload/pre_dlc_form.h"
#include "ui/predownload/pre_dlc_popup_form.h"
#include "update/states/pre_download_state.h"

namespace vht::ui {
namespace {

// The download page's code for a pre-download that an update pass or a pause holds.
constexpr int32_t kHeldCode = -1;

// The pages in the order of PreDownloadPage.
constexpr PageKind<TabPreDlc> kPreDownloadPages[] = {
    {&MakePage<TabPreDlc, TabPreDlc>, "main/tab_predlc_none.xml"},
    {&MakePage<TabPreDlc, TabPreDlcBefore>, "main/tab_predlc_before.xml"},
    {&MakePage<TabPreDlc, TabPreDlcDownload>, "main/tab_predlc_download.xml"},
    {&MakePage<TabPreDlc, TabPreDlcFinish>, "main/tab_predlc_finish.xml"},
};

// The button swaps its look but keeps the size the page gave it.
void ApplyControlClass(kit::Button* control, const char* className) {
  // A missing button is skipped, so a fragment without btn_download_ctrl still works.
  if (control) control->ApplyClass(className);
}

// A click anywhere on the hint acts on the page's button; the hint also tells when
// the pointer comes and goes.
void AttachHint(kit::Box* hint, kit::EventType type, const kit::EventHandler& handler) {
  // Attaches the handler both to the hint and to events bubbling up from its children, so a press
  // on any label inside it counts.
  hint->AttachEvent(type, handler);
  hint->AttachBubbledEvent(type, handler);
}

void ShowOccupied() {
  ShowMessageBox(nullptr, "STRING_ERROR_NOTICE", "STRING_ERROR_DLC_OCCUPIED", "", "STRING_CONFIRM", nullptr);
}

}  // namespace

// --- Every page ---

bool TabPreDlc::RefuseWhileUpdateBusy() const {
  // Reads the published view's holdsPreDownload flag at the moment of the click, not when the page
  // was built.
  if (!UpdateBusy()) return false;
  ShowOccupied();
  return true;
}

void TabPreDlc::AskPipeline(kit::Button* button, std::function<bool(Pipeline&)> ask) {
  // The button stays disabled until the pipeline refreshes the page, so clicks cannot
  // queue several requests.
  if (button) button->SetEnabled(false);
  // The refusal has to run on the UI thread. ask runs inside the poster's task, and a false result
  // posts refused back with PostTask.
  auto refused = BindWeak(weak_, [button] {
    ShowOccupied();
    if (button) button->SetEnabled(true);
  });
  // When Post does not queue the request, the button is enabled again at once.
  const bool queued = hooks_.poster.Post([ask = std::move(ask), refused](Pipeline& pipeline) mutable {
    if (!ask(pipeline)) PostTask(kUiThread, refused);
  });
  if (!queued && button) button->SetEnabled(true);
}

// --- Offer page ---

void TabPreDlcBefore::Init(const PreDownloadPanelHooks& hooks) {
  // The base Init stores the hooks first, because the lookups and Refresh below read
  // hooks_.context.
  TabPreDlc::Init(hooks);
  info_ = FindIn<kit::Label>(this, "text_info");
  control_ = FindIn<kit::Button>(this, "btn_download_ctrl");
  if (control_) {
    control_->AttachClick([this](const kit::Event&) {
      OnStartClick();
      return true;
    });
  }
  if (auto* hint = FindIn<kit::Box>(this, "box_hint")) {
    AttachHint(hint, kit::EventType::kButtonDown, [this](const kit::Event&) {
      // The hint starts a download only while the button is enabled, so it also waits for the
      // pipeline's refresh.
      if (control_ && control_->IsEnabled()) OnStartClick();
      return true;
    });
  }
  // Refresh(0) sets the first text and look from the published started flag.
  Refresh(0);
}

void TabPreDlcBefore::Clear() {
  info_ = nullptr;
  control_ = nullptr;
}

void TabPreDlcBefore::Refresh(int32_t /*code*/) {
  // Any refresh enables the button again, which ends the wait that AskPipeline began.
  if (control_) control_->SetEnabled(true);
  const bool started = hooks_.context->Pipeline()->fields.preDownload.started;
  ApplyControlClass(control_, started ? "btn_continue_predlc" : "btn_download_predlc");
  if (info_) info_->SetTextId(started ? "STRING_PREDLC_CONTINUE" : "STRING_PREDLC_BEFORE", true);
}

void TabPreDlcBefore::OnStartClick() {
  if (RefuseWhileUpdateBusy()) return;
  // A pre-download begun before continues without asking again.
  if (hooks_.context->Pipeline()->fields.preDownload.started) return Confirm(false);
  kit::Window* main = GetWindow();
  if (!main) return;
  // The dialog answers later, and only confirmed == 1 proceeds. The busy check runs again then,
  // because the update may have become busy while the dialog was open.
  OpenPreDlcForm(*main, *hooks_.context, BindWeak(weak_, [this](int confirmed) {
                   if (confirmed == 1 && !RefuseWhileUpdateBusy()) Confirm(true);
                 }));
}

void TabPreDlcBefore::Confirm(bool inDialog) {
  // inDialog is true after the dialog's confirmation and false when a pre-download begun earlier
  // simply continues.
  AskPipeline(control_, [inDialog](Pipeline& pipeline) { return pipeline.ConfirmPreDownload(inDialog); });
}

// --- Download page ---

TabPreDlcDownload::~TabPreDlcDownload() { ClosePopup(); }

void TabPreDlcDownload::Init(const PreDownloadPanelHooks& hooks) {
  TabPreDlc::Init(hooks);
  title_ = FindIn<kit::Label>(this, "text_title");
  info_ = FindIn<kit::Label>(this, "text_info");
  progress_ = FindIn<kit::Progress>(this, "progress");
  control_ = FindIn<kit::Button>(this, "btn_download_ctrl");
  hint_ = FindIn<kit::Box>(this, "box_hint");
  // The page starts with the checking title, empty info and zero progress until the first Refresh
  // or transfer message.
  if (title_) title_->SetText(LanguageText("STRING_CHECK_ASSET"));
  if (info_) info_->SetText(QString());
  if (progress_) progress_->SetValue(0);
  if (control_) {
    control_->AttachClick([this](const kit::Event&) {
      OnControlClick();
      return true;
    });
  }
  if (!hint_) return;
  // One handler serves three events: a press acts on the button, entering opens the popup and
  // leaving may close it.
  for (kit::EventType type : {kit::EventType::kButtonDown, kit::EventType::kMouseEnter, kit::EventType::kMouseLeave}) {
    AttachHint(hint_, type, [this](const kit::Event& event) { return OnHintEvent(event); });
  }
}

bool TabPreDlcDownload::OnHintEvent(const kit::Event& event) {
  switch (event.type) {
    case kit::EventType::kButtonDown:
      if (control_ && control_->IsEnabled()) OnControlClick();
      return true;
    case kit::EventType::kMouseEnter:
      OpenPopup();
      return true;
    default:
      // Moving between the hint's own labels leaves one and enters the other.
      if (!hint_->Rect().contains(event.point)) ClosePopup();
      return true;
  }
}

void TabPreDlcDownload::Clear() {
  // Closes the popup before hint_ is forgotten, and zeroes the codes, so stage 0 (checking)
  // applies again.
  ClosePopup();
  title_ = info_ = nullptr;
  progress_ = nullptr;
  control_ = nullptr;
  hint_ = nullptr;
  stageCode_ = savedStageCode_ = dotCount_ = 0;
}

bool TabPreDlcDownload::HeldBack() const {
  // The page is held while the update is busy, while the main window last heard transfers were
  // paused (if it gave that hook), or while the stage code is negative, as kHeldCode is after a
  // pause or an update pass.
  return UpdateBusy() || (hooks_.transfersPaused && hooks_.transfersPaused()) || stageCode_ < 0;
}

void TabPreDlcDownload::Refresh(int32_t code) {
  // The redraw code keeps both stage codes and only redraws the percent. Any other code becomes
  // both the current and the saved stage and enables the button again.
  if (code == kPreDownloadRedrawCode) {
    DrawPercent();
  } else {
    // A held page shows zero speed and an unknown time instead of the last figures.
    if (code == kHeldCode) ResetSpeedAndTime();
    stageCode_ = savedStageCode_ = code;
    if (control_) control_->SetEnabled(true);
  }
  ShowControl(HeldBack());
}

void TabPreDlcDownload::ShowControl(bool held) {
  // Held shows the continue look with the pause title; running shows the pause look with the stage
  // title.
  ApplyControlClass(control_, held ? "btn_continue_predlc" : "btn_pause_predlc");
  if (held) {
    if (title_) title_->SetText(LanguageText("STRING_PREDLC_PAUSE"));
  } else {
    DrawTitle();
  }
}

void TabPreDlcDownload::DrawTitle(const char* suffix) {
  if (!title_) return;
  // Stage 0 is titled as checking and any other stage as downloading; the suffix carries the
  // animation's dots.
  const char* key = stageCode_ != 0 ? "STRING_PREDLC_DOWNLOAD" : "STRING_CHECK_ASSET";
  title_->SetText(LanguageText(key) + QString::fromLatin1(suffix));
}

void TabPreDlcDownload::ResetSpeedAndTime() {
  speedText_ = QStringLiteral("0KB/S");
  timeText_ = QStringLiteral("--:--:--");
  if (!popup_) return;
  popup_->SetSpeedText(speedText_);
  popup_->SetTimeText(timeText_);
}

void TabPreDlcDownload::OnDownloadProgress(int64_t totalBytes, int64_t doneBytes) {
  shownTotalBytes_ = totalBytes;
  shownDoneBytes_ = doneBytes;
  // The byte counts are stored even when done exceeds total, but nothing is drawn in that case.
  if (totalBytes < doneBytes) return;
  DrawPercent();
  if (progress_) progress_->SetValue(PercentDone(doneBytes, totalBytes));
  // trimmed drops the padding that the %5.2f formats leave, so " 1.50M" becomes "1.50M" inside the
  // brackets.
  sizeText_ = LeftToRightIsolate(QStringLiteral("(") + SizeText(doneBytes).trimmed() + QStringLiteral("/") +
                          SizeText(totalBytes).trimmed() + QStringLiteral(")"));
  if (popup_) popup_->SetSizeText(sizeText_);
}

void TabPreDlcDownload::DrawPercent() {
  // A zero total, or done above total, leaves the last percent on screen.
  if (!info_ || shownTotalBytes_ <= 0 || shownTotalBytes_ < shownDoneBytes_) return;
  const std::string percent = std::to_string(PercentDone(shownDoneBytes_, shownTotalBytes_));
  info_->SetText(LeftToRightIsolate(
      QString::fromStdString(PercentText(percent, hooks_.context->SettingsSnapshot().languageType))));
}

void TabPreDlcDownload::OnDownloadSpeed(int64_t secondsLeft, int64_t bytesPerSecond) {
  // Both texts are isolated so that their digits, colons and slash keep their order inside
  // right-to-left text.
  timeText_ = LeftToRightIsolate(QString::fromStdString(FormatDurationText(secondsLeft)));
  speedText_ = LeftToRightIsolate(SizeText(bytesPerSecond).trimmed() + QStringLiteral("/S"));
  if (!popup_) return;
  popup_->SetTimeText(timeText_);
  popup_->SetSpeedText(speedText_);
}

void TabPreDlcDownload::OnPauseState(bool paused) {
  if (control_) control_->SetEnabled(true);
  if (paused) {
    // Pausing saves the real stage and sets kHeldCode, so HeldBack is true; resuming restores the
    // saved stage.
    savedStageCode_ = stageCode_;
    stageCode_ = kHeldCode;
    ResetSpeedAndTime();
  } else {
    stageCode_ = savedStageCode_;
  }
  ShowControl(paused);
  // tellGame may be empty, in which case the game is not told the pause state.
  if (hooks_.tellGame) hooks_.tellGame({kMsgPreDownloadState, 0, paused ? kGameStatusHeldBack : kGameStatusDownloading});
}

void TabPreDlcDownload::OnAnimationTick() {
  // A held page keeps its pause title. Otherwise each tick adds one dot, from 0 to 3; after 3,
  // (3+1)%4 = 0 gives an empty suffix.
  if (HeldBack()) return;
  static const char* const kDots[] = {"", ".", "..", "..."};
  dotCount_ = (dotCount_ + 1) % 4;
  DrawTitle(kDots[dotCount_]);
}

void TabPreDlcDownload::OnControlClick() {
  if (RefuseWhileUpdateBusy()) return;
  AskPipeline(control_, [](Pipeline& pipeline) { return pipeline.TogglePreDownloadPause(); });
}

void TabPreDlcDownload::OpenPopup() {
  // Only one popup exists at a time, and it is placed using the top of the parent's rect.
  if (popup_ || !GetWindow() || !Parent()) return;
  popup_ = OpenPreDlcPopup(*GetWindow(), Parent()->Rect().top());
  if (!popup_) return;
  // The popup starts with the texts kept while it was closed, so it does not wait for the next
  // transfer message.
  popup_->SetSizeText(sizeText_);
  popup_->SetTimeText(timeText_);
  popup_->SetSpeedText(speedText_);
}

void TabPreDlcDownload::ClosePopup() {
  // The popup never took the focus, so there is none to give back.
  if (!popup_) return;
  popup_->Close();
  // The QPointer also becomes null if the popup is deleted elsewhere, so the popup_ checks see a
  // closed popup as gone.
  popup_ = nullptr;
}

// --- Finished page ---

void TabPreDlcFinish::Init(const PreDownloadPanelHooks& hooks) {
  TabPreDlc::Init(hooks);
  info_ = FindIn<kit::Label>(this, "text_info");
  Refresh(0);
}

void TabPreDlcFinish::Clear() { info_ = nullptr; }

void TabPreDlcFinish::Refresh(int32_t /*code*/) {
  if (info_) info_->SetTextId("STRING_PREDLC_FINISH", true);
}

// --- The panel ---

void PreDownloadPanel::Build(kit::Window& window, kit::TabBox* tabs, const PreDownloadPanelHooks& hooks) {
  context_ = hooks.context;
  tabs_ = tabs;
  if (!tabs_) return;
  // AddPages runs each page's Init with the hooks, so every page has its controls before OnStage
  // refreshes one.
  AddPages(window, *tabs_, kPreDownloadPages, hooks);
  // The stage messages sent before the window listened are in the published view.
  const PreDownloadFields& fields = context_->Pipeline()->fields.preDownload;
  OnStage(fields.page, fields.pageCode);
}

TabPreDlc* PreDownloadPanel::Shown() const { return tabs_ ? PageAt<TabPreDlc>(tabs_, tabs_->CurrentIndex()) : nullptr; }

int PreDownloadPanel::ShownPage() const { return tabs_ ? tabs_->CurrentIndex() : -1; }

void PreDownloadPanel::OnStage(int64_t page, int64_t code) {
  if (!tabs_) return;
  // A page out of range, such as the -1 a language change sends, keeps the current page; the shown
  // page still gets the code.
  if (page >= kPreDownloadPageNone && page <= kPreDownloadPageFinished) tabs_->SelectItem(int(page));
  if (TabPreDlc* shown = Shown()) shown->Refresh(int32_t(code));
  // The popup belongs to the download page while it is shown.
  if (!DownloadPage()) {
    if (TabPreDlcDownload* download = DownloadPageAnyway()) download->ClosePopup();
  }
}

TabPreDlcDownload* PreDownloadPanel::DownloadPageAnyway() const {
  // Looks the download page up by its fixed index in kPreDownloadPages, whether it is shown or
  // not.
  return PageAt<TabPreDlcDownload>(tabs_, kPreDownloadPageDownload);
}

TabPreDlcDownload* PreDownloadPanel::DownloadPage() const {
  return ShownPage() == kPreDownloadPageDownload ? DownloadPageAnyway() : nullptr;
}

bool PreDownloadPanel::TakesTransfers() const {
  if (!context_ || !DownloadPage()) return false;
  // Requires the pipeline's pre-download to be in its download step as well, so being the shown
  // page is not enough to claim the transfer messages.
  const StateSummary preDownload = context_->Pipeline()->preDownload;
  return preDownload.exists && preDownload.step == PreDownloadState::kDownload;
}

bool PreDownloadPanel::OnTransferMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  TabPreDlcDownload* page = TakesTransfers() ? DownloadPage() : nullptr;
  if (!page) return false;
  switch (message) {
    case kMsgDownloadSpeed:
      // wParam carries seconds left for speed and total bytes for progress; lParam carries bytes
      // per second or bytes done.
      page->OnDownloadSpeed(int64_t(wParam), lParam);
      return true;
    case kMsgDownloadProgress:
      page->OnDownloadProgress(int64_t(wParam), lParam);
      return true;
    case kMsgDownloadPauseState:
      // Only an lParam of 1 means paused; any other value resumes.
      page->OnPauseState(lParam == 1);
      return true;
    default:
      return false;
  }
}

void PreDownloadPanel::OnAnimationTick() {
  if (TabPreDlcDownload* page = DownloadPage()) {
    page->OnAnimationTick();
  } else if (TabPreDlcDownload* hidden = DownloadPageAnyway()) {
    // While the download page is hidden, each tick closes its popup, so a popup left open after a
    // page change does not stay open.
    hidden->ClosePopup();
  }
}

// Each page is cleared before the tab box removes them all (the download page closes its popup),
// and then tabs_ is forgotten.
void PreDownloadPanel::Clear() { RemovePages<TabPreDlc>(tabs_); }

}  // namespace vht::ui
