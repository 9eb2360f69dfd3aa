/*
 * Builds the settings window's tab list and page column, keeps the two in step, and turns its
 * buttons and keys into a confirm or a cancel. OnInitWindow copies the settings into working_,
 * finds both list boxes, and creates one tab and one page per index. It then selects the first tab
 * and refreshes every page. A chosen tab scrolls the column to its page, and scrolling the column
 * re-marks the tab whose page is on top, with tabScroll_ keeping the two apart. Confirm applies
 * working_ to the context, and either ending closes the window and queues the completion once.
 */
#include "ui/settings/setting_form.h"

#include <QApplication>
#include <QLineEdit>

#include "base/thread_registry.h"
#include "kit/edit.h"
#include "kit/list_box.h"
#include "kit/resources.h"
#include "ui/settings/setting_pages.h"

namespace vht::ui {
namespace {

using namespace SettingComponents;

// These keys are indexed by page number, in the same order as the pages MakePage builds.
constexpr const char* kTabKeys[SettingForm::kPageCount] = {"STRING_TAB_NORMAL", "STRING_TAB_RESOURCE",
                                                           "STRING_TAB_VERSION"};
constexpr const char* kSpeedEdits[] = {"text_speed", "predlc_text_speed"};

// Any index other than 0 or 1 yields the version page.
std::unique_ptr<TabPage> MakePage(int index) {
  switch (index) {
    case 0:
      return std::make_unique<TabPageNormal>();
    case 1:
      return std::make_unique<TabPageResource>();
    default:
      return std::make_unique<TabPageVersion>();
  }
}

// Returns the first open settings window that is not already closing, so opening stays limited to
// one window at a time.
SettingForm* OpenForm() {
  for (kit::Window* window : kit::Window::OpenWindows()) {
    if (auto* form = dynamic_cast<SettingForm*>(window); form && !form->IsClosing()) return form;
  }
  return nullptr;
}

}  // namespace

SettingForm::SettingForm(LauncherContext& context, PipelinePoster poster, std::function<void(bool)> completion)
    : context_(context), poster_(std::move(poster)), completion_(std::move(completion)) {}

void SettingForm::OnInitWindow() {
  working_ = context_.SettingsSnapshot();
  tabs_ = Find<kit::ListBox>("setting_btns");
  pages_ = Find<kit::ListBox>("setting_pages");
  // Without either list the window still shows, but with no tabs, no pages and no scroll tracking.
  if (!tabs_ || !pages_) return;
  tabs_->AttachBubbledEvent(kit::EventType::kClick, [this](const kit::Event& event) {
    const int index = tabs_->IndexOf(event.sender);
    if (index < 0) return false;
    SelectTab(index);
    return true;
  });
  pages_->AttachEvent(kit::EventType::kScroll, [this](const kit::Event&) {
    FollowScroll();
    return true;
  });
  BuildTabsAndPages();
  SelectTab(0);
  Refresh();
}

void SettingForm::BuildTabsAndPages() {
  for (int i = 0; i < kPageCount; ++i) {
    const std::string name = std::to_string(i);
    auto entry = std::make_unique<kit::ListContainerElement>();
    FillBox(entry.get(), "setting/tab_label.xml");
    entry->SetName(name);
    if (auto* label = dynamic_cast<kit::Label*>(entry->FindByName("tab_name"))) label->SetTextId(kTabKeys[i]);
    tabs_->Add(std::move(entry));
    std::unique_ptr<TabPage> page = MakePage(i);
    // Each page's skin is chosen by its index; for example, page 1 loads "setting/tab_page1.xml".
    // The raw pointer is kept before the unique_ptr moves into the list.
    FillBox(page.get(), "setting/tab_page" + name + ".xml");
    pageControls_[i] = page.get();
    pages_->Add(std::move(page));
    // Init runs only after the page has been filled from its skin and added to the column.
    pageControls_[i]->Init(name, *this);
  }
}

void SettingForm::SelectTab(int index) {
  if (index < 0 || index >= kPageCount || !pages_) return;
  MarkTab(index);
  // Layout is forced first, so the page rectangles that PageStart reads are current.
  LayoutNow();
  tabScroll_ = true;
  // The scroll may raise scroll events on its way; tabScroll_ makes FollowScroll ignore them. If
  // the offset already equals the target, no such event is awaited, so the flag is cleared here.
  pages_->ScrollTo(PageStart(index), true);
  if (pages_->ScrollOffset() == pages_->ScrollTarget()) tabScroll_ = false;
}

void SettingForm::MarkTab(int index) {
  tabs_->SelectItem(index, false);
  for (int i = 0; i < tabs_->Count(); ++i) {
    // The chosen tab's name is disabled, which the skin shows in the strong colour.
    if (auto* label = dynamic_cast<kit::Label*>(tabs_->ItemAt(i)->FindByName("tab_name"))) {
      label->SetEnabled(i != index);
    }
  }
  currentTab_ = index;
}

int SettingForm::PageStart(int index) const {
  // Offsets are relative to the first page. For example, a first page top of 40 and a third page
  // top of 640 give 600, the scroll offset that brings the third page to the top.
  return pageControls_[index]->Rect().top() - pageControls_[0]->Rect().top();
}

// The tab follows the page at the top of the view, except while a tab's own scroll
// runs towards its page.
void SettingForm::FollowScroll() {
  if (tabScroll_) {
    if (pages_->ScrollOffset() == pages_->ScrollTarget()) tabScroll_ = false;
    return;
  }
  int index = 0;
  // The scan runs from the last page down and picks the first page whose start is at or above the
  // offset. For example, starts of 0, 300 and 600 with an offset of 450 select page 1; if no page
  // qualifies, page 0 is kept.
  for (int i = kPageCount - 1; i >= 0; --i) {
    if (PageStart(i) <= pages_->ScrollOffset()) {
      index = i;
      break;
    }
  }
  if (index != currentTab_) MarkTab(index);
}

void SettingForm::Refresh() {
  for (TabPage* page : pageControls_) {
    if (page) page->Refresh();
  }
}

bool SettingForm::OnEvent(const kit::Event& event) {
  if (event.type != kit::EventType::kClick) return false;
  const std::string& name = event.sender->Name();
  if (name == "btn_confirm") {
    Confirm();
  } else if (name == "btn_cancel" || name == "btn_close") {
    Cancel();
  } else {
    return false;
  }
  return true;
}

std::string SettingForm::FocusedEditName() const {
  const QWidget* focus = QApplication::focusWidget();
  for (const char* name : kSpeedEdits) {
    auto* edit = Find<kit::Edit>(name);
    // An edit counts as focused either as the toolkit's focus control or when Qt's focus widget is
    // its line field.
    if (edit && (FocusControl() == edit || (focus && edit->Field() == focus))) return name;
  }
  return {};
}

void SettingForm::ClearEditFocus() {
  // Taking Qt focus from a line edit ends its editing, which emits editingFinished, and the speed
  // edit's handler then stores the corrected value.
  if (QWidget* focus = QApplication::focusWidget(); focus && qobject_cast<QLineEdit*>(focus)) {
    focus->clearFocus();
  }
  SetFocusControl(nullptr);
}

// The download speed's edit keeps Enter and Escape for itself: both only leave it.
bool SettingForm::OnKeyDown(int key, Qt::KeyboardModifiers /*modifiers*/) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (!enter && key != Qt::Key_Escape) return false;
  // Only the first speed edit (text_speed) keeps the keys. In the pre-download speed edit, Enter
  // still confirms and Escape still cancels.
  if (FocusedEditName() == kSpeedEdits[0]) {
    ClearEditFocus();
  } else if (enter) {
    Confirm();
  } else {
    Cancel();
  }
  return true;
}

void SettingForm::Confirm() {
  // Once closing has begun, a repeated confirm neither applies the settings again nor answers
  // twice.
  if (IsClosing()) return;
  // Leaving an edit stores its corrected speed in the working copy.
  ClearEditFocus();
  context_.ApplySettings(working_);
  Finish(true);
}

void SettingForm::Cancel() { Finish(false); }

void SettingForm::Finish(bool confirmed) {
  if (IsClosing()) return;
  Close();
  // The completion is copied into the task, so it still runs after the window deletes itself. The
  // IsClosing check above keeps it to a single call.
  if (completion_) PostTask(kUiThread, [completion = completion_, confirmed] { completion(confirmed); });
}

void OpenSettingForm(kit::Window& owner, LauncherContext& context, PipelinePoster poster,
                     std::function<void(bool confirmed)> completion) {
  // A second open request only activates the existing window; the new poster and completion are
  // dropped without being called.
  if (SettingForm* open = OpenForm()) {
    open->activateWindow();
    return;
  }
  auto form = std::make_unique<SettingForm>(context, std::move(poster), std::move(completion));
  // If Create fails, the unique_ptr destroys the form and no completion ever runs.
  if (!form->Create(&owner, kit::Resources::Instance().Text("STRING_SETTING"))) return;
  form->CenterWindow();
  form.release()->ShowWindow();
}

void RefreshOpenSettingForm() {
  if (SettingForm* form = OpenForm()) form->Refresh();
}

void CloseOpenSettingForm() {
  // Cancel goes through Finish, so the completion is still queued, with false.
  if (SettingForm* form = OpenForm()) form->Cancel();
}

}  // namespace vht::ui
