/*
 * Builds the news tabs from the context's categories. Rebuild empties both boxes and adds each
 * category's label and page at the same index, so label i always goes with page i. SelectTab keeps
 * the list selection, each label's mark and the shown page in step. Each label, page and line is
 * filled from its XML fragment before it is added to its box.
 */
#include "ui/main/news_tabs.h"

#include "kit/label.h"
#include "kit/window.h"

namespace vht::ui {
namespace {

constexpr char kLabelFragment[] = "main/tab_label.xml";
constexpr char kPageFragment[] = "main/tab_page.xml";
constexpr char kItemFragment[] = "main/news_item.xml";

}  // namespace

void TabLabel::Init(const std::string& name, std::function<void()> onPress) {
  name_ = dynamic_cast<kit::Label*>(FindByName("tab_name"));
  line_ = FindByName("tab_line");
  if (name_) name_->SetUtf8Text(name);
  // The pointer may be over the label itself or over the box inside it.
  for (auto attach : {&Control::AttachEvent, &Control::AttachBubbledEvent}) {
    (this->*attach)(kit::EventType::kMouseEnter, [this](const kit::Event&) {
      SetNameHot(true);
      return false;
    });
    (this->*attach)(kit::EventType::kMouseLeave, [this](const kit::Event&) {
      if (!IsSelected()) SetNameHot(false);
      return false;
    });
    (this->*attach)(kit::EventType::kButtonDown, [onPress](const kit::Event&) {
      onPress();
      return true;
    });
  }
}

void TabLabel::SetNameHot(bool hot) {
  if (!name_) return;
  if (hot) {
    name_->OnMouseEnter();
  } else {
    name_->OnMouseLeave();
  }
}

void TabLabel::Mark(bool selected) {
  SetSelected(selected);
  // A disabled name wears the selected colour.
  if (name_) name_->SetEnabled(!selected);
  if (line_) line_->SetVisible(selected);
}

void TabPage::NewsItem::Show(const NewsItemRecord& record) {
  if (auto* content = dynamic_cast<kit::Label*>(FindByName("news_content"))) {
    content->SetUtf8Text(record.title);
    content->SetToolTip(QString::fromStdString(record.tooltip));
  }
  if (auto* date = dynamic_cast<kit::Label*>(FindByName("news_date"))) date->SetUtf8Text(record.date);
}

void TabPage::AddNewsItem(kit::Window& window, LauncherContext& context, const NewsItemRecord& record) {
  auto item = std::make_unique<NewsItem>();
  window.FillBox(item.get(), kItemFragment);
  // The cast holds because a NewsItem was just added, and from here the page owns it.
  auto* added = static_cast<NewsItem*>(Add(std::move(item)));
  added->Show(record);
  if (kit::Control* content = added->FindByName("news_content")) {
    // The handler holds a reference to the context, so the context must outlive the page. The link
    // key is copied.
    content->AttachEvent(kit::EventType::kButtonDown, [&context, key = record.linkKey](const kit::Event&) {
      context.OpenLink(key, true);
      return true;
    });
  }
  while (Count() > kShownItems) RemoveAt(0);
}

void NewsTabs::SetUp(kit::Window& window) {
  window_ = &window;
  labels_ = window.Find<kit::ListBox>("tab_labels");
  pages_ = window.Find<kit::TabBox>("tab_pages");
  // If either box is missing, both pointers are dropped, so IsOn stays false and every later call
  // returns early.
  if (!IsOn()) {
    labels_ = nullptr;
    pages_ = nullptr;
    return;
  }
  labels_->AttachEvent(kit::EventType::kSelect, [this](const kit::Event& event) {
    SelectTab(event.index);
    return true;
  });
  Rebuild();
}

int NewsTabs::TabCount() const { return pages_ ? pages_->Count() : 0; }

void NewsTabs::Rebuild() {
  if (!IsOn()) return;
  labels_->RemoveAll();
  // Clearing the selection first means no stale index survives the removal of the items.
  labels_->SelectItem(-1, false);
  pages_->RemoveAll();
  const std::vector<NewsCategory>& categories = context_.ui.newsCategories;
  for (size_t i = 0; i < categories.size(); ++i) AddCategory(int(i), categories[i]);
  // A rebuild from a language change or a news fetch always brings the shown tab back to the first
  // one.
  if (!categories.empty()) SelectTab(0);
}

void NewsTabs::AddCategory(int index, const NewsCategory& category) {
  auto label = std::make_unique<TabLabel>();
  window_->FillBox(label.get(), kLabelFragment);
  auto* added = static_cast<TabLabel*>(labels_->Add(std::move(label), index));
  // The index is looked up from the label's place in the list when it is pressed.
  added->Init(category.name, [this, added] { SelectTab(labels_->IndexOf(added)); });

  auto page = std::make_unique<TabPage>();
  window_->FillBox(page.get(), kPageFragment);
  auto* shown = static_cast<TabPage*>(pages_->Add(std::move(page), index));
  for (const NewsItemRecord& item : category.items) shown->AddNewsItem(*window_, context_, item);
}

void NewsTabs::SelectTab(int index) {
  // Indexes outside the pages, such as -1 when the selection is empty, are ignored.
  if (index < 0 || index >= TabCount()) return;
  labels_->SelectItem(index, false);
  for (int i = 0; i < labels_->Count(); ++i) {
    if (auto* label = dynamic_cast<TabLabel*>(labels_->ItemAt(i))) label->Mark(i == index);
  }
  pages_->SelectItem(index);
}

// This only forgets the boxes; their labels and pages stay with the window's controls.
void NewsTabs::Clear() {
  labels_ = nullptr;
  pages_ = nullptr;
  window_ = nullptr;
}

}  // namespace vht::ui
