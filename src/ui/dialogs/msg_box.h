// MsgBox is the launcher's question and notice dialog: a title, a message, an optional
// detail line and one or two buttons. It answers once through its completion, queued
// on the UI thread after it closed: 1 for yes, 0 for no, Escape or the system close.
// Created by the box requests on the UI thread; deletes itself when closed.
#pragma once

#include <functional>

#include "kit/window.h"
#include "ui/dialogs/box_text.h"

namespace vht::ui {

struct MsgBoxRequest {
  BoxText title;
  BoxText content;
  BoxText detail;
  BoxText yes;
  BoxText no;
  bool swapLook = false;  // the no button takes the primary look
  std::function<void(int)> completion;
};

class MsgBox : public kit::Window {
 public:
  explicit MsgBox(MsgBoxRequest request);
  std::string SkinFolder() const override { return "msgbox"; }
  std::string SkinFile() const override { return "skin.xml"; }
  std::string WindowClassName() const override { return "MsgBox"; }

  // Called when any MsgBox closes (the launcher's "box open" bookkeeping).
  static void SetClosedObserver(std::function<void()> observer);

 protected:
  void OnInitWindow() override;
  bool OnKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
  void OnCloseRequest() override { Answer(0); }
  void OnClosed() override;

 private:
  void Answer(int answer);
  MsgBoxRequest request_;
};

}  // namespace vht::ui
