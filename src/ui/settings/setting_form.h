// SettingForm is the launcher's settings window: three pages (general settings, game
// resources, version) in one scrolling column, with a tab list that follows the scroll
// position. The general settings are edited on a private copy that only the confirm
// button applies; the game folder, the repair and the two update buttons act at once.
// Closing answers once through the completion, queued on the UI thread: true after
// confirm, false otherwise. One at a time, owned by the main window, which stays
// disabled meanwhile. UI thread; the window deletes itself when it closes.
#pragma once

#include <array>
#include <functional>

#include "context/launcher_context.h"
#include "kit/window.h"
#include "update/pipeline.h"

namespace vht::kit {
class ListBox;
}

namespace vht::ui {

namespace SettingComponents {
class TabPage;
}

class SettingForm : public kit::Window {
 public:
  static constexpr int kPageCount = 3;

  SettingForm(LauncherContext& context, PipelinePoster poster, std::function<void(bool)> completion);
  std::string SkinFolder() const override { return "setting"; }
  std::string SkinFile() const override { return "skin.xml"; }
  std::string WindowClassName() const override { return "SettingForm"; }

  // The copy the general page edits.
  UserSettings& Working() { return working_; }
  LauncherContext& Context() const { return context_; }
  const PipelinePoster& Poster() const { return poster_; }

  // Brings page `index` to the top of the column and marks its tab.
  void SelectTab(int index);
  int CurrentTab() const { return currentTab_; }
  // Re-evaluates every page's enabled states and texts.
  void Refresh();
  void Confirm();
  void Cancel();

 protected:
  void OnInitWindow() override;
  bool OnKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
  bool OnEvent(const kit::Event& event) override;
  void OnCloseRequest() override { Cancel(); }

 private:
  // The speed edit that has the keyboard, or empty.
  std::string FocusedEditName() const;
  void ClearEditFocus();
  void BuildTabsAndPages();
  void MarkTab(int index);
  void FollowScroll();
  int PageStart(int index) const;
  void Finish(bool confirmed);

  LauncherContext& context_;
  PipelinePoster poster_;
  std::function<void(bool)> completion_;
  UserSettings working_;
  kit::ListBox* tabs_ = nullptr;
  kit::ListBox* pages_ = nullptr;
  std::array<SettingComponents::TabPage*, kPageCount> pageControls_{};
  int currentTab_ = -1;
  bool tabScroll_ = false;  // the page list scrolls because a tab was chosen
};

// Opens the settings window owned by `owner`, centred over it.
void OpenSettingForm(kit::Window& owner, LauncherContext& context, PipelinePoster poster,
                     std::function<void(bool confirmed)> completion);
// The main window's status refresh reaches the open settings window, if any.
void RefreshOpenSettingForm();
// The main window hides to the tray: the open settings window closes as if cancelled.
void CloseOpenSettingForm();

}  // namespace vht::ui
