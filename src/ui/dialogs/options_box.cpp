/*
 * Builds a radio list from the request and answers with the chosen index. OnInitWindow adds one
 * option per entry and names it by its position, so the select handler can read that position back
 * into request_.selected. OK and the system close both go through Answer; Escape only closes.
 */
#include "ui/dialogs/options_box.h"

#include "base/thread_registry.h"
#include "kit/button.h"

namespace vht::ui {

OptionsBox::OptionsBox(OptionsBoxRequest request) : request_(std::move(request)) {}

void OptionsBox::OnInitWindow() {
  ShowBoxText(Find<kit::Label>("content"), request_.content);
  if (auto* list = Find<kit::Box>("option_vlist")) {
    for (size_t i = 0; i < request_.options.size(); ++i) {
      auto option = std::make_unique<kit::Option>();
      option->ApplyClass("btn_radio");
      option->SetName(std::to_string(i));
      option->SetGroup(request_.groupName);
      ShowBoxText(option.get(), request_.options[i]);
      option->Selected(static_cast<int>(i) == request_.selected, false);
      option->AttachEvent(kit::EventType::kSelect, [this](const kit::Event& event) {
        // The option's name is its index as text, set above, so stoi gives back its position in
        // options.
        request_.selected = std::stoi(event.sender->Name());
        return true;
      });
      list->Add(std::move(option));
    }
  }
  auto* ok = Find<kit::Button>("btn_ok");
  ShowBoxText(ok, request_.button);
  if (ok) {
    ok->AttachClick([this](const kit::Event&) { Answer(); return true; });
    SetFocusControl(ok);
  }
}

bool OptionsBox::OnKeyDown(int key, Qt::KeyboardModifiers /*modifiers*/) {
  if (key != Qt::Key_Escape) return false;
  Close();  // no answer
  return true;
}

void OptionsBox::Answer() {
  // A box that is already closing answers no more, so OK followed by the system close still gives
  // one completion.
  if (IsClosing()) return;
  Close();
  if (request_.completion) {
    // The completion and the index are copied into the task because the box deletes itself once
    // closed.
    PostTask(kUiThread, [completion = request_.completion, index = request_.selected] {
      completion(index);
    });
  }
}

}  // namespace vht::ui
