// AnswerForm: the base of the modal questions that answer once, after they have
// closed, through a completion queued on the UI thread: Enter answers 1; Escape and
// the window's close answer 0; the subclass answers for its own buttons. UI thread;
// the window deletes itself when it closes.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "kit/window.h"

namespace vht::ui {

class AnswerForm : public kit::Window {
 public:
  // Builds `form` owned by `owner` (disabled while it is open), centres it over the
  // owner and shows it; a form that cannot be built answers 0.
  static void Open(std::unique_ptr<AnswerForm> form, kit::Window& owner, const QString& title);

 protected:
  explicit AnswerForm(std::function<void(int)> completion) : completion_(std::move(completion)) {}
  bool OnKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
  void OnCloseRequest() override { Answer(0); }
  // Closes the window and queues the completion; later answers are ignored.
  void Answer(int answer);

 private:
  std::function<void(int)> completion_;
};

}  // namespace vht::ui
