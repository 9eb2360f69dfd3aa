/*
 * Implements the message box. It lays the request's texts onto the named controls, hides the empty
 * ones, wires its buttons to answers and reports each close to one process-wide observer. Answer
 * closes the window first and then queues the completion on the UI thread. IsClosing turns every
 * later answer into a no-op, so a click, Escape and a close together yield at most one completion.
 * The observer is set through SetClosedObserver and runs from OnClosed.
 */
#include "ui/dialogs/msg_box.h"

#include "base/thread_registry.h"
#include "kit/button.h"

namespace vht::ui {
namespace {

std::function<void()>& ClosedObserver() {
  static std::function<void()> observer;
  return observer;
}

// The two buttons trade their look for every state: background images and colours
// and text colours.
void SwapLook(kit::Button* a, kit::Button* b) {
  if (!a || !b) return;
  for (int s = 0; s < kit::kStateCount; ++s) {
    const auto state = static_cast<kit::ControlState>(s);
    // a's value is saved before it is overwritten by b's, for each of the three properties.
    const kit::ImageRef image = a->StateImage(state);
    a->SetStateImage(state, b->StateImage(state));
    b->SetStateImage(state, image);
    const QColor color = a->StateColor(state);
    a->SetStateColor(state, b->StateColor(state));
    b->SetStateColor(state, color);
    const QColor text = a->TextColor(state);
    a->SetTextColor(state, b->TextColor(state));
    b->SetTextColor(state, text);
  }
}

}  // namespace

MsgBox::MsgBox(MsgBoxRequest request) : request_(std::move(request)) {}

void MsgBox::SetClosedObserver(std::function<void()> observer) {
  ClosedObserver() = std::move(observer);
}

void MsgBox::OnInitWindow() {
  auto* yes = Find<kit::Button>("btn_yes");
  auto* no = Find<kit::Button>("btn_no");
  // Only the looks are swapped; yes still answers 1 and no still answers 0.
  if (request_.swapLook) SwapLook(yes, no);
  ShowBoxText(Find<kit::Label>("title"), request_.title);
  ShowBoxText(Find<kit::Label>("content"), request_.content);
  ShowBoxText(Find<kit::Label>("detail"), request_.detail);
  ShowBoxText(yes, request_.yes);
  ShowBoxText(no, request_.no);
  // Visibility is judged after ShowBoxText, on the text each control now shows.
  if (auto* detail = Find<kit::Label>("detail")) detail->SetVisible(!detail->Text().isEmpty());
  for (auto* button : {yes, no}) {
    if (button) button->SetVisible(!button->Text().isEmpty());
  }
  if (yes) yes->AttachClick([this](const kit::Event&) { Answer(1); return true; });
  if (no) no->AttachClick([this](const kit::Event&) { Answer(0); return true; });
  // Focus goes to the visible yes button, otherwise to the visible no button; with neither
  // visible, nothing is focused.
  if (yes && yes->IsVisible()) {
    SetFocusControl(yes);
  } else if (no && no->IsVisible()) {
    SetFocusControl(no);
  }
}

bool MsgBox::OnKeyDown(int key, Qt::KeyboardModifiers /*modifiers*/) {
  if (key != Qt::Key_Escape) return false;
  Answer(0);
  return true;
}

void MsgBox::Answer(int answer) {
  if (IsClosing()) return;
  Close();
  if (request_.completion) {
    PostTask(kUiThread, [completion = request_.completion, answer] { completion(answer); });
  }
}

void MsgBox::OnClosed() {
  // Runs on every close, whether the box was answered by a button, by Escape or by the window's
  // own close.
  if (ClosedObserver()) ClosedObserver()();
}

}  // namespace vht::ui
