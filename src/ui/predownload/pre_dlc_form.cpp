/*
 * Fills the pre-download question's two size labels when its window is initialised, and turns its
 * three button clicks into a single answer through AnswerForm. OpenPreDlcForm builds the form and
 * hands it to AnswerForm::Open with the localised title.
 */
#include "ui/predownload/pre_dlc_form.h"

#include "kit/label.h"
#include "kit/resources.h"
#include "platform/disk_space.h"
#include "ui/main/panel_texts.h"

namespace vht::ui {

PreDlcForm::PreDlcForm(LauncherContext& context, std::function<void(int)> completion)
    : AnswerForm(std::move(completion)), context_(context) {}

void PreDlcForm::OnInitWindow() {
  auto* need = Find<kit::Label>("text_size_value");
  auto* free = Find<kit::Label>("text_space_value");
  if (need) need->SetText(SizeText(context_.Pipeline()->fields.preDownload.size).trimmed());
  // A missing free-space label leaves only the needed size shown.
  if (!free) return;
  // The release folder may not exist yet: the space is the one of its file system.
  const int64_t freeBytes = platform::FreeDiskSpace(context_.PreDownloadFolder());
  // A negative result means the space could not be read; the label is then left blank rather than
  // showing a wrong size.
  free->SetText(freeBytes < 0 ? QString() : SizeText(freeBytes).trimmed());
}

bool PreDlcForm::OnEvent(const kit::Event& event) {
  if (event.type != kit::EventType::kClick) return false;
  const std::string& name = event.sender->Name();
  if (name == "btn_confirm") {
    Answer(1);
  } else if (name == "btn_cancel" || name == "btn_close") {
    Answer(0);
  } else {
    return false;
  }
  return true;
}

void OpenPreDlcForm(kit::Window& owner, LauncherContext& context, std::function<void(int confirmed)> completion) {
  AnswerForm::Open(std::make_unique<PreDlcForm>(context, std::move(completion)), owner,
                   kit::Resources::Instance().Text("STRING_PREDLC_WND_TITLE"));
}

}  // namespace vht::ui
