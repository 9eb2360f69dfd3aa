// The launcher's way to ask a question or show a notice: requests from any thread are
// queued to the UI thread, which opens a MsgBox or OptionsBox owned by the given
// window (null = the main window). A box is shown only while its owner is open, and
// never before the main window has registered itself; the completion then never runs.
// This header is free of Qt so that the core's forwarding hooks can include it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/dialogs/box_text.h"

namespace vht::kit {
class Window;
}

namespace vht::ui {

using BoxCompletion = std::function<void(int)>;

// Both button texts are keys or both literals.
struct BoxButtons {
  BoxText no;
  BoxText yes;
};

// UI thread: the window that owns boxes requested without an owner (null when it
// goes away).
void SetBoxMainWindow(kit::Window* window);

// Bookkeeping of the launcher: `onRequest` runs on the requesting thread for every
// message box request, `onClosed` on the UI thread when a message box closes.
void SetMessageBoxHooks(std::function<void()> onRequest, std::function<void()> onClosed);

// An empty `noKey` gives a box with the yes button only.
void ShowMessageBox(kit::Window* owner, const std::string& titleKey, const std::string& contentKey,
                    const std::string& noKey, const std::string& yesKey, BoxCompletion completion,
                    bool swapLook = false);
void ShowMessageBoxTexts(kit::Window* owner, const BoxText& title, const BoxText& content,
                         const BoxText& detail, const BoxButtons& buttons, BoxCompletion completion,
                         bool swapLook = false);
// Options and texts are language keys; owned by the main window.
void ShowOptionsBox(const std::string& contentKey, const std::string& groupName,
                    const std::vector<std::string>& optionKeys, const std::string& buttonKey,
                    BoxCompletion completion);

}  // namespace vht::ui
