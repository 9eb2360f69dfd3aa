// The main window's news tabs: one label per news category in tab_labels, one page of
// its newest four lines per category in tab_pages; a pressed line opens its link.
// Without tab_labels (a list box) or tab_pages (a tab box) the tabs stay off. UI
// thread; the labels and pages are owned by their boxes.
#pragma once

#include <functional>
#include <string>

#include "context/launcher_context.h"
#include "kit/list_box.h"

namespace vht::kit {
class Label;
class TabBox;
class Window;
}  // namespace vht::kit

namespace vht::ui {

// One category's tab: its name, lit while hot or selected, and the bar under it.
class TabLabel : public kit::ListContainerElement {
 public:
  // Finds its parts and shows `name`; `onPress` runs when a mouse button goes down on it.
  void Init(const std::string& name, std::function<void()> onPress);
  void Mark(bool selected);

 private:
  void SetNameHot(bool hot);

  kit::Label* name_ = nullptr;
  kit::Control* line_ = nullptr;
};

// One category's lines, the newest last.
class TabPage : public kit::ListBox {
 public:
  static constexpr int kShownItems = 4;

  // One news line: its title (with the tooltip), which opens its link, and its date.
  class NewsItem : public kit::ListContainerElement {
   public:
    void Show(const NewsItemRecord& record);
  };

  // Appends a line and drops the oldest beyond the last four.
  void AddNewsItem(kit::Window& window, LauncherContext& context, const NewsItemRecord& record);
};

class NewsTabs {
 public:
  explicit NewsTabs(LauncherContext& context) : context_(context) {}

  void SetUp(kit::Window& window);
  // Fills the labels and pages again from the context's news categories.
  void Rebuild();
  // Selects the label and the page at `index`; nothing outside them.
  void SelectTab(int index);
  void Clear();

  bool IsOn() const { return labels_ && pages_; }
  int TabCount() const;

 private:
  void AddCategory(int index, const NewsCategory& category);

  LauncherContext& context_;
  kit::Window* window_ = nullptr;
  kit::ListBox* labels_ = nullptr;
  kit::TabBox* pages_ = nullptr;
};

}  // namespace vht::ui
