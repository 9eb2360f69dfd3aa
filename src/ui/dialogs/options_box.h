// OptionsBox asks the player to choose one of a list of radio options. The OK button
// and the system close answer the selected index through the completion, queued on
// the UI thread after the box closed; Escape closes it without an answer. Created by
// the box requests on the UI thread; deletes itself when closed.
#pragma once

#include <functional>
#include <vector>

#include "kit/window.h"
#include "ui/dialogs/box_text.h"

namespace vht::ui {

struct OptionsBoxRequest {
  BoxText content;
  std::string groupName;
  std::vector<BoxText> options;
  int selected = 0;
  BoxText button;
  std::function<void(int)> completion;
};

class OptionsBox : public kit::Window {
 public:
  explicit OptionsBox(OptionsBoxRequest request);
  std::string SkinFolder() const override { return "optionsbox"; }
  std::string SkinFile() const override { return "skin.xml"; }
  std::string WindowClassName() const override { return "OptionsBox"; }
  int Selected() const { return request_.selected; }

 protected:
  void OnInitWindow() override;
  bool OnKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
  void OnCloseRequest() override { Answer(); }

 private:
  void Answer();
  OptionsBoxRequest request_;
};

}  // namespace vht::ui
