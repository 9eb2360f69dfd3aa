/*
 * Queues message and option box requests to the UI thread and opens each box there over an owner
 * that is still open. The request is built on the calling thread, while the posted task resolves
 * the owner when it runs. If the window closes in between, the box is dropped and its completion
 * never runs. The main window and the request hook live in function-local statics, set by
 * SetBoxMainWindow and SetMessageBoxHooks.
 */
#include "ui/dialogs/box_requests.h"

#include <QPointer>

#include "base/thread_registry.h"
#include "ui/dialogs/msg_box.h"
#include "ui/dialogs/options_box.h"

namespace vht::ui {
namespace {

QPointer<kit::Window>& MainWindow() {
  // QPointer becomes null when the window is destroyed, so a deleted main window reads as null,
  // not a dangling pointer.
  static QPointer<kit::Window> window;
  return window;
}

std::function<void()>& RequestHook() {
  static std::function<void()> hook;
  return hook;
}

// UI thread: the owner for a request, or null when the box must not be shown.
kit::Window* ResolveOwner(kit::Window* requested) {
  // Example: a null requested owner with no main window registered resolves to null, and the box
  // is not shown.
  kit::Window* owner = requested ? requested : MainWindow().data();
  return kit::Window::IsOpen(owner) && !owner->IsClosing() ? owner : nullptr;
}

void OpenBox(kit::Window* owner, std::unique_ptr<kit::Window> box, const QString& title) {
  // A failed Create destroys the box together with its request, so the completion is never run.
  if (!box->Create(owner, title)) return;
  box->CenterWindow();
  box.release()->ShowWindow();
}

}  // namespace

void SetBoxMainWindow(kit::Window* window) { MainWindow() = window; }

void SetMessageBoxHooks(std::function<void()> onRequest, std::function<void()> onClosed) {
  RequestHook() = std::move(onRequest);
  MsgBox::SetClosedObserver(std::move(onClosed));
}

void ShowMessageBox(kit::Window* owner, const std::string& titleKey, const std::string& contentKey,
                    const std::string& noKey, const std::string& yesKey, BoxCompletion completion,
                    bool swapLook) {
  ShowMessageBoxTexts(owner, BoxText::Key(titleKey), BoxText::Key(contentKey), BoxText(),
                      BoxButtons{BoxText::Key(noKey), BoxText::Key(yesKey)}, std::move(completion),
                      swapLook);
}

void ShowMessageBoxTexts(kit::Window* owner, const BoxText& title, const BoxText& content,
                         const BoxText& detail, const BoxButtons& buttons, BoxCompletion completion,
                         bool swapLook) {
  // Runs on the requesting thread before queuing, even for a request that is later dropped.
  if (RequestHook()) RequestHook()();
  MsgBoxRequest request{title, content, detail, buttons.yes, buttons.no, swapLook,
                        std::move(completion)};
  // The button pair is either two keys or two literals.
  const bool keys = !buttons.yes.key.empty() || !buttons.no.key.empty();
  request.yes = keys ? BoxText::Key(buttons.yes.key) : BoxText::Literal(buttons.yes.literal);
  request.no = keys ? BoxText::Key(buttons.no.key) : BoxText::Literal(buttons.no.literal);
  PostTask(kUiThread, [owner, request = std::move(request)]() mutable {
    kit::Window* resolved = ResolveOwner(owner);
    if (!resolved) return;
    // The window caption comes from the title's literal field, not from its key.
    const QString caption = QString::fromStdString(request.title.literal);
    OpenBox(resolved, std::make_unique<MsgBox>(std::move(request)), caption);
  });
}

void ShowOptionsBox(const std::string& contentKey, const std::string& groupName,
                    const std::vector<std::string>& optionKeys, const std::string& buttonKey,
                    BoxCompletion completion) {
  OptionsBoxRequest request{BoxText::Key(contentKey), groupName, {}, 0, BoxText::Key(buttonKey),
                            std::move(completion)};
  for (const std::string& key : optionKeys) request.options.push_back(BoxText::Key(key));
  PostTask(kUiThread, [request = std::move(request)]() mutable {
    // Options boxes take no owner, so they open only while the main window is open and not
    // closing.
    kit::Window* owner = ResolveOwner(nullptr);
    if (!owner) return;
    OpenBox(owner, std::make_unique<OptionsBox>(std::move(request)), QString());
  });
}

}  // namespace vht::ui
