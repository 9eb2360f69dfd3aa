/*
 * Implements the install-folder dialog, which shows a folder below a chosen parent with the space
 * it needs and the space free there. It lets the picker replace that folder and closes on a button
 * or key with one answer posted to the completion. Folders picked by the player pass through
 * ShowFolder, which refuses unreadable free space before it stores and shows anything.
 */
#include "ui/setup/setup_path_form.h"

#include "base/human_format.h"
#include "base/thread_registry.h"
#include "context/disk_space_checks.h"
#include "context/local_files.h"
#include "kit/button.h"
#include "kit/resources.h"
#include "platform/disk_space.h"
#include "ui/dialogs/box_requests.h"
#include "ui/setup/folder_dialog.h"
#include "ui/setup/game_folder.h"

namespace vht::ui {
namespace {

// An unknown colour name gives a default, invalid QColor rather than failing.
QColor SkinColor(const std::string& name) {
  const auto& colors = kit::Resources::Instance().Colors();
  const auto it = colors.find(name);
  return it == colors.end() ? QColor() : it->second;
}

// Drops the last path part: "/games/vht" gives "/games", "/vht" gives "/", and a path without a
// slash comes back unchanged.
std::string ParentFolder(const std::string& folder) {
  const size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) return folder;
  return slash == 0 ? "/" : folder.substr(0, slash);
}

}  // namespace

std::string InstallFolderIn(const std::string& parent) {
  // Trailing slashes are stripped first, so "/games/" and "/games" both give "/games/" plus the
  // install folder name, and "/" gives "/" plus the name.
  std::string folder = parent;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/" + kInstallFolderName;
}

SetupPathForm::SetupPathForm(LauncherContext& context, PipelinePoster poster,
                             std::function<void(int)> completion)
    : context_(context), poster_(std::move(poster)), completion_(std::move(completion)) {}

void SetupPathForm::OnInitWindow() {
  const std::string folder = context_.SettingsSnapshot().gamePath;
  // The stored folder is shown as it is, without the refusal ShowFolder applies; an unreadable
  // size shows as 0, in red, because -1 is below the required bytes.
  ShowInstallFolder(folder, platform::FreeDiskSpace(folder));
  if (auto* ok = Find<kit::Button>("btn_ok")) SetFocusControl(ok);
}

bool SetupPathForm::OnEvent(const kit::Event& event) {
  if (event.type != kit::EventType::kClick) return false;
  const std::string& name = event.sender->Name();
  if (name == "btn_ok") {
    Answer(1);
  } else if (name == "btn_close") {
    Answer(0);
  } else if (name == "btn_change") {
    ChangeFolder();
  } else {
    return false;
  }
  return true;
}

void SetupPathForm::ShowFolder(const std::string& parent, bool save) {
  const int64_t freeBytes = platform::FreeDiskSpace(parent);
  if (freeBytes < 0) {
    ShowMessageBox(this, "STRING_ERROR_NOTICE", "STRING_ERROR_INVALID_DISKSPACE", "", "STRING_CONFIRM",
                   nullptr);
    return;
  }
  const std::string folder = InstallFolderIn(parent);
  if (save) StoreGameFolder(context_, poster_, folder);
  ShowInstallFolder(folder, freeBytes);
}

void SetupPathForm::ShowInstallFolder(const std::string& folder, int64_t freeBytes) {
  ShowFolderPath(Find<kit::Label>("text_set_path"), folder);
  ShowBoxText(Find<kit::Label>("lable_need_space"),
              BoxText::Filled("STRING_INSTALL_NEED_SPACE", {{"%ls", NeedText(kRequiredFreeBytes)}}));
  auto* free = Find<kit::Label>("lable_free_space");
  if (!free) return;
  ShowBoxText(free, BoxText::Filled("STRING_INSTALL_FREE_SPACE",
                                    {{"%ls", FormatSizeText(std::max<int64_t>(freeBytes, 0))}}));
  free->SetTextColor(kit::ControlState::kNormal,
                     SkinColor(freeBytes < kRequiredFreeBytes ? "red" : "graya2"));
}

void SetupPathForm::ChangeFolder() {
  // The picker starts in the parent of the current game folder, because ShowFolder appends the
  // install folder name to whatever is picked.
  const std::string start = ParentFolder(context_.SettingsSnapshot().gamePath);
  OpenFolderDialog(*this, kit::Resources::Instance().Text("STRING_SELECT_PATH"), start,
                   [this](int ok, const std::string& folder) {
                     if (ok) ShowFolder(folder, true);
                   });
}

bool SetupPathForm::OnKeyDown(int key, Qt::KeyboardModifiers /*modifiers*/) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    Answer(1);
  } else if (key == Qt::Key_Escape) {
    Answer(0);
  } else {
    return false;
  }
  return true;
}

void SetupPathForm::Answer(int answer) {
  // Once closing has begun, a later click or key posts nothing more.
  if (IsClosing()) return;
  Close();
  if (completion_) PostTask(kUiThread, [completion = completion_, answer] { completion(answer); });
}

void OpenSetupPathForm(kit::Window& owner, LauncherContext& context, PipelinePoster poster,
                       std::function<void(int confirmed)> completion) {
  auto form = std::make_unique<SetupPathForm>(context, std::move(poster), completion);
  // A window that cannot be created still answers 0, posted like a normal answer, so callers
  // always hear back asynchronously.
  if (!form->Create(&owner, kit::Resources::Instance().Text("STRING_INSTALL_GAME"))) {
    if (completion) PostTask(kUiThread, [completion] { completion(0); });
    return;
  }
  form->CenterWindow();
  // Ownership passes to the window, which deletes itself when it closes.
  form.release()->ShowWindow();
}

}  // namespace vht::ui
