/*
 * Builds the three settings pages and wires their controls to the form. The general page edits
 * only the form's working copy, through pointers to UserSettings members. The resource and version
 * pages act at once, storing the game folder or posting repairs and updates to the pipeline's
 * worker, and their Refresh reads the pipeline's current state to enable their buttons. Each Init
 * stores the form first, because every later handler reaches the working copy, the context and the
 * poster through it. Buttons that start work disable themselves and cancel the form before
 * posting.
 */
#include "ui/settings/setting_pages.h"

#include <QLineEdit>

#include "context/languages.h"
#include "context/window_messages.h"
#include "kit/button.h"
#include "kit/combo.h"
#include "kit/edit.h"
#include "kit/resources.h"
#include "system/game_process.h"
#include "ui/dialogs/box_requests.h"
#include "ui/settings/setting_form.h"
#include "ui/setup/folder_dialog.h"
#include "ui/setup/game_folder.h"

namespace vht::ui::SettingComponents {
namespace {

// A missing control is skipped. The key is set as a text id attribute, not as the shown text.
void SetToolTipKey(kit::Control* control, const char* key) {
  if (control) control->SetAttribute("tooltiptextid", key);
}

// Work that brings a running game forward instead: when the game runs and its window
// came to the front, the main window hides to the tray; otherwise `work` runs. Decided
// on the worker, where asking the game's window may wait.
void UnlessGameComesForward(const PipelinePoster& poster, std::function<void(Pipeline&)> work) {
  poster.Post([work = std::move(work)](Pipeline& pipeline) {
    LauncherContext& context = pipeline.context();
    // Both conditions must hold: when the game runs but its window cannot be activated, the work
    // still runs.
    if (system::IsGameRunning() && context.gameWindows.ActivateGameWindow(kMsgRaiseGameWindow)) {
      // The hide request is posted as a message, because this code runs in a task on the worker.
      context.PostToMainWindow(kMsgHideToTray, 0, 0);
      return;
    }
    work(pipeline);
  });
}

void ReportClick(const PipelinePoster& poster, const std::string& action) {
  poster.Post([action](Pipeline& pipeline) {
    pipeline.downloads().Reports().ReportUiClick("setting_button", action);
  });
}

// The usage reports of an update started from the version page.
void ReportUpdateClick(Pipeline& pipeline, const std::string& detail, const std::string& attribution) {
  net::EventReporter& reports = pipeline.downloads().Reports();
  reports.ReportDetail(detail, "", "", "");
  reports.ReportAttribution({attribution, "", "", ""});
}

// The control's button disables itself and the window cancels before the work starts.
void StartFromButton(kit::Button* button, SettingForm& form) {
  // Disabling first stops a second click before the window closes. Cancel then answers the form
  // with false even though the work goes ahead.
  if (button) button->SetEnabled(false);
  form.Cancel();
}

}  // namespace

void TabPage::Init(const std::string& name, SettingForm& form) {
  SetName(name);
  form_ = &form;
}

// --- General settings ---

void TabPageNormal::Init(const std::string& name, SettingForm& form) {
  TabPage::Init(name, form);
  InitLanguageList();
  SetToolTipKey(FindByName("speed_tip"), "STRING_DOWNLOAD_LIMIT_TIP");
  SetToolTipKey(FindByName("predlc_speed_tip"), "STRING_PREDLC_LIMIT_TIP");
  if (auto* start = dynamic_cast<kit::CheckBox*>(FindByName("checkbox_start"))) {
    // The box starts from the working copy, and its two handlers write only the working copy,
    // leaving the applied settings to Confirm.
    start->Selected(form.Working().automaticStart, false);
    start->AttachEvent(kit::EventType::kSelect, [&form](const kit::Event&) {
      form.Working().automaticStart = true;
      return true;
    });
    start->AttachEvent(kit::EventType::kUnselect, [&form](const kit::Event&) {
      form.Working().automaticStart = false;
      return true;
    });
  }
  // Each pair of options is bound to one bool member: the first name sets it to true and the
  // second sets it to false.
  InitFlagOptions({"option_trayicon", "option_exit", &UserSettings::closeToHide});
  InitFlagOptions({"option_on", "option_off", &UserSettings::autoUpdate});
  // A speed group ties a no-limit option and a limit option to a bool member, and an edit to the
  // speed member; there is one group for downloads and one for pre-downloads.
  InitSpeedGroup({"option_nolimit_speed", "option_limit_speed", "text_speed", &UserSettings::downloadLimit,
                  &UserSettings::downloadSpeed});
  InitSpeedGroup({"predlc_option_nolimit_speed", "predlc_option_limit_speed", "predlc_text_speed",
                  &UserSettings::predlcLimit, &UserSettings::predlcSpeed});
}

void TabPageNormal::InitLanguageList() {
  auto* combo = dynamic_cast<kit::Combo*>(FindByName("combo_set_language"));
  if (!combo) return;
  combo->SetItemClass("language_item");
  int selected = 0;
  for (int index : kLanguageListOrder) {
    // Japanese is left out of the list. If the working copy selects it, selected stays 0 and the
    // first language shown is marked.
    if (index == kJapaneseIndex) continue;
    // selected is a position in the combo, not a language index, and languageIndices_ maps
    // positions back. For example, if the working language is the third entry kept, selected is 2.
    if (index == form_->Working().languageType) selected = static_cast<int>(languageIndices_.size());
    languageIndices_.push_back(index);
    combo->AddItem(QString(), kLanguages[index].nameKey);
  }
  combo->SelectItem(selected);
  combo->AttachEvent(kit::EventType::kSelect, [this](const kit::Event& event) {
    // An out-of-range index leaves the language unchanged.
    if (event.index >= 0 && event.index < static_cast<int>(languageIndices_.size())) {
      form_->Working().languageType = languageIndices_[event.index];
    }
    return true;
  });
}

void TabPageNormal::InitFlagOptions(const FlagOptions& options) {
  UserSettings& working = form_->Working();
  // Both options are visited; only the one matching the stored value is marked, and a missing
  // option is skipped.
  for (const bool value : {true, false}) {
    auto* option = dynamic_cast<kit::Option*>(FindByName(value ? options.onName : options.offName));
    if (!option) continue;
    if (working.*options.flag == value) option->Selected(true, false);
    // value is captured per option, so selecting either option writes its own constant into the
    // working copy.
    option->AttachEvent(kit::EventType::kSelect, [&working, flag = options.flag, value](const kit::Event&) {
      working.*flag = value;
      return true;
    });
  }
}

void TabPageNormal::InitSpeedGroup(const SpeedGroup& group) {
  UserSettings& working = form_->Working();
  auto* edit = dynamic_cast<kit::Edit*>(FindByName(group.editName));
  if (edit) {
    edit->SetEditText(QString::number(working.*group.speed));
    // The edit is enabled only while a limit is chosen, and the option handlers below keep it in
    // step.
    edit->SetEnabled(working.*group.limit);
  }
  for (const bool limited : {false, true}) {
    auto* option = dynamic_cast<kit::Option*>(FindByName(limited ? group.limitName : group.noLimitName));
    if (!option) continue;
    if (working.*group.limit == limited) option->Selected(true, false);
    option->AttachEvent(kit::EventType::kSelect, [&working, group, edit, limited](const kit::Event&) {
      working.*group.limit = limited;
      if (edit) edit->SetEnabled(limited);
      return true;
    });
  }
  // Without the edit's line field no input checks are attached, but the options still work.
  if (!edit || !edit->Field()) return;
  // Too large a number is corrected while typing; too small one when the edit is left.
  edit->AttachEvent(kit::EventType::kTextChange, [edit](const kit::Event&) {
    const QString text = edit->EditText();
    // A typed number above kMaxSpeedKbps is replaced at once by kMaxSpeedKbps. Empty text is left
    // for editingFinished to settle.
    if (!text.isEmpty() && text.toLongLong() > kMaxSpeedKbps) edit->SetEditText(QString::number(kMaxSpeedKbps));
    return true;
  });
  QObject::connect(edit->Field(), &QLineEdit::editingFinished, edit->Field(), [&working, group, edit] {
    // ClampSpeedInput's result is written back to both the edit and the working copy, so the shown
    // text and the stored speed agree.
    const int32_t speed = ClampSpeedInput(edit->EditText().toStdString());
    edit->SetEditText(QString::number(speed));
    working.*group.speed = speed;
  });
}

// --- Game resources ---

void TabPageResource::Init(const std::string& name, SettingForm& form) {
  TabPage::Init(name, form);
  SetToolTipKey(FindByName("local_tip"), "STRING_RESOURCE_LOCAL_TIP");
  SetToolTipKey(FindByName("repair_tip"), "STRING_RESOURCE_REPAIR_TIP");
  gamePath_ = dynamic_cast<kit::Label*>(FindByName("text_game_path"));
  findGame_ = dynamic_cast<kit::Button*>(FindByName("btn_find_game"));
  repair_ = dynamic_cast<kit::Button*>(FindByName("btn_repair_game"));
  // The path shown comes from the applied settings, not from the working copy.
  ShowFolderPath(gamePath_, form.Context().SettingsSnapshot().gamePath);
  if (findGame_) findGame_->AttachClick([this](const kit::Event&) { FindGame(); return true; });
  if (repair_) repair_->AttachClick([this](const kit::Event&) { Repair(); return true; });
}

void TabPageResource::Refresh() {
  // The game folder cannot be changed during a game update, and a repair cannot start while the
  // pipeline is busy.
  const StateSummary current = form_->Context().Pipeline()->current;
  if (findGame_) findGame_->SetEnabled(!current.gameUpdating);
  if (repair_) repair_->SetEnabled(!current.busy);
}

void TabPageResource::FindGame() {
  OpenFolderDialog(*form_, kit::Resources::Instance().Text("STRING_SELECT_PATH"),
                   form_->Context().SettingsSnapshot().gamePath,
                   [this](int ok, const std::string& folder) {
                     // A cancelled picker leaves everything unchanged.
                     if (ok) UseGameFolder(folder);
                   });
}

// A folder is taken only when it holds the game; it is stored at once, so it stays
// even when the window is then cancelled. The picker is not modal to the pipeline: a
// game update that began while it was open keeps its folder, and the choice is dropped.
void TabPageResource::UseGameFolder(const std::string& folder) {
  LauncherContext& context = form_->Context();
  // Refresh disables the find button to match the running update, and the chosen folder is
  // dropped.
  if (context.Pipeline()->current.gameUpdating) return Refresh();
  if (!context.GameExecutableExists(folder)) {
    // An invalid folder changes nothing; the error box is shown with no callback.
    ShowMessageBox(form_, "STRING_ERROR_NOTICE", "STRING_ERROR_INVALID_GAME_PATH", "", "STRING_CONFIRM",
                   nullptr);
    return;
  }
  ShowFolderPath(gamePath_, folder);
  // The working copy is updated too, so a later Confirm does not put the old path back.
  form_->Working().gamePath = folder;
  StoreGameFolder(context, form_->Poster(), folder);
  ReportClick(form_->Poster(), "game_path");
}

void TabPageResource::Repair() {
  // The form is cancelled before the task is posted. The task captures nothing from the window, so
  // it can run after the window is gone.
  StartFromButton(repair_, *form_);
  UnlessGameComesForward(form_->Poster(), [](Pipeline& pipeline) {
    pipeline.RepairGameFiles();
    // The repair's report follows the repair and is not sent when the game came forward instead.
    pipeline.downloads().Reports().ReportUiClick("setting_button", "click_repair");
  });
}

// --- Version ---

void TabPageVersion::Init(const std::string& name, SettingForm& form) {
  TabPage::Init(name, form);
  launcherUpdate_ = dynamic_cast<kit::Button*>(FindByName("btn_launcher_update"));
  gameUpdate_ = dynamic_cast<kit::Button*>(FindByName("btn_game_update"));
  if (launcherUpdate_) launcherUpdate_->AttachClick([this](const kit::Event&) { UpdateLauncher(); return true; });
  if (gameUpdate_) gameUpdate_->AttachClick([this](const kit::Event&) { UpdateGame(); return true; });
  // The agreement and privacy buttons open context links by key; each handler keeps its own copy
  // of the key string.
  const std::pair<const char*, const char*> links[] = {{"btn_agreement", "Service"}, {"btn_privacy", "Privacy"}};
  for (const auto& [button, link] : links) {
    if (kit::Control* control = FindByName(button)) {
      control->AttachClick([&form, key = std::string(link)](const kit::Event&) {
        form.Context().OpenLink(key, true);
        return true;
      });
    }
  }
}

void TabPageVersion::Refresh() {
  const auto view = form_->Context().Pipeline();
  const std::pair<const char*, std::string> versions[] = {
      {"label_launcher_version", view->fields.localLauncherVersion},
      {"label_game_version", view->fields.localGameVersionDisplay}};
  for (const auto& [name, version] : versions) {
    // Each label shows its version placed into STRING_VERSION_LABEL's %s.
    ShowBoxText(dynamic_cast<kit::Label*>(FindByName(name)),
                BoxText::Filled("STRING_VERSION_LABEL", {{"%s", version}}));
  }
  // Both update buttons follow one rule: they are enabled only while the pipeline is not busy.
  const bool idle = !view->current.busy;
  if (launcherUpdate_) launcherUpdate_->SetEnabled(idle);
  if (gameUpdate_) gameUpdate_->SetEnabled(idle);
}

void TabPageVersion::UpdateLauncher() {
  StartFromButton(launcherUpdate_, *form_);
  // Unlike the game update and the repair, the launcher update does not check for a running game
  // first. Its reports are sent before the restart.
  form_->Poster().Post([](Pipeline& pipeline) {
    ReportUpdateClick(pipeline, "21", "click_launch_update_launcher");
    pipeline.RestartUpdateInBackground();
  });
}

void TabPageVersion::UpdateGame() {
  StartFromButton(gameUpdate_, *form_);
  // The reports are sent only when the game did not come forward, and then the update restarts
  // with both flags true.
  UnlessGameComesForward(form_->Poster(), [](Pipeline& pipeline) {
    ReportUpdateClick(pipeline, "20", "click_launch_update_game");
    pipeline.RestartUpdate(true, true);
  });
}

}  // namespace vht::ui::SettingComponents
