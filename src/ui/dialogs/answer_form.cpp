/*
 * Shows an AnswerForm and turns keys and closing into one queued answer. Answer is the only path
 * to the completion, and IsClosing drops every answer after the first.
 */
#include "ui/dialogs/answer_form.h"

#include "base/thread_registry.h"

namespace vht::ui {

void AnswerForm::Open(std::unique_ptr<AnswerForm> form, kit::Window& owner, const QString& title) {
  if (!form->Create(&owner, title)) {
    // A form that fails to build still answers 0, queued like any other answer and never run
    // inside Open.
    if (form->completion_) PostTask(kUiThread, [completion = form->completion_] { completion(0); });
    return;
  }
  form->CenterWindow();
  form.release()->ShowWindow();
}

bool AnswerForm::OnKeyDown(int key, Qt::KeyboardModifiers /*modifiers*/) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    Answer(1);
  } else if (key == Qt::Key_Escape) {
    Answer(0);
  } else {
    return false;
  }
  return true;
}

void AnswerForm::Answer(int answer) {
  if (IsClosing()) return;
  Close();
  if (completion_) PostTask(kUiThread, [completion = completion_, answer] { completion(answer); });
}

}  // namespace vht::ui
