// PreDlcForm: the modal question before a first pre-download — what it does, the space
// the offered release needs and the space free where it is stored. It answers once,
// after it has closed, through its completion queued on the UI thread: 1 confirm,
// 0 cancel (the buttons, the close button, Escape, the window's close). UI thread;
// the window deletes itself when it closes.
#pragma once

#include <cstdint>
#include <functional>

#include "context/launcher_context.h"
#include "ui/dialogs/answer_form.h"

namespace vht::ui {

class PreDlcForm : public AnswerForm {
 public:
  PreDlcForm(LauncherContext& context, std::function<void(int)> completion);
  std::string SkinFolder() const override { return "predlc"; }
  std::string SkinFile() const override { return "skin.xml"; }
  std::string WindowClassName() const override { return "PreDlcForm"; }

 protected:
  void OnInitWindow() override;
  bool OnEvent(const kit::Event& event) override;

 private:
  LauncherContext& context_;
};

// Opens the dialog owned by `owner` (disabled while it is open), centred over it.
void OpenPreDlcForm(kit::Window& owner, LauncherContext& context, std::function<void(int confirmed)> completion);

}  // namespace vht::ui
