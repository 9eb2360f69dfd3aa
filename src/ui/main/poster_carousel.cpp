/*
 * Runs the poster carousel. SetUp finds the two lists and the scroll buttons, wires their clicks,
 * starts the worker tick chain and fills one page and one dot per poster through Rebuild. Every
 * page change goes through ShowPage, which selects and marks the dot, scrolls the page list and
 * enables the buttons. A change the player makes also sets the AutoAdvance skip counter. The
 * worker's Tick counts that counter down and, once it is below zero, posts AdvanceFromTick to the
 * UI thread, guarded by the window's weak token. Clear drops the AutoAdvance, which ends the
 * chain.
 */
#include "ui/main/poster_carousel.h"

#include "base/thread_registry.h"
#include "kit/button.h"
#include "kit/window.h"

namespace vht::ui {
namespace {

constexpr char kPageFragment[] = "main/scroll_page.xml";
constexpr char kDotFragment[] = "main/scroll_dot.xml";

// Ticks again one period from now for as long as the carousel holds its AutoAdvance.
void ScheduleTick(std::weak_ptr<AutoAdvance> ticker) {
  // Reschedules itself after each Tick. Once the carousel resets ticker_, the lock fails at the
  // next period and the chain stops.
  PostDelayedTask(
      kWorkerThread,
      [ticker] {
        std::shared_ptr<AutoAdvance> alive = ticker.lock();
        if (!alive) return;
        alive->Tick();
        ScheduleTick(ticker);
      },
      AutoAdvance::kPeriodMicros);
}

// Right to left the two buttons trade sides; their chevrons keep pointing outwards.
void TradeChevrons(kit::Button& left, kit::Button& right) {
  // Swaps every state's image between the two buttons. A second call restores them, which lets
  // Rebuild track the current arrangement with chevronsTraded_ alone.
  for (int state = 0; state < kit::kStateCount; ++state) {
    const kit::ImageRef leftImage = left.StateImage(kit::ControlState(state));
    left.SetStateImage(kit::ControlState(state), right.StateImage(kit::ControlState(state)));
    right.SetStateImage(kit::ControlState(state), leftImage);
  }
}

}  // namespace

void ScrollPage::Show(const PosterRecord& poster) {
  linkKey_ = poster.linkKey;
  if (Control* image = FindByName("bk_image")) image->SetBkImage(poster.image);
}

void ScrollDot::Init() {
  dot_ = dynamic_cast<kit::Button*>(FindByName("btn_dot"));
  if (!dot_) return;
  dot_->AttachClick([this](const kit::Event&) {
    // The dot finds its own index in its parent list, so a dot stores no index of its own.
    if (auto* list = dynamic_cast<kit::ListBox*>(Parent())) list->SelectItem(list->IndexOf(this));
    return true;
  });
}

void ScrollDot::Mark(bool shown) {
  // The shown dot's button is disabled, so a click on the current dot does nothing.
  SetSelected(shown);
  if (dot_) dot_->SetEnabled(!shown);
}

void AutoAdvance::Tick() {
  // Counted down in one step: a player's action may set the counter meanwhile.
  int32_t ticks = skipTicks_.load();
  // On failure compare_exchange_weak reloads ticks, so the loop retries with the fresh value; a
  // counter already below zero is left alone. Example: an action sets 3, and the next four ticks
  // count 3→2, 2→1, 1→0 and 0→-1 without advancing; the fifth tick reads -1 and advances.
  while (ticks >= 0 && !skipTicks_.compare_exchange_weak(ticks, ticks - 1)) {
  }
  if (ticks < 0) advanceOnUi_();
}

void PosterCarousel::SetUp(kit::Window& window) {
  window_ = &window;
  pages_ = window.Find<kit::ListBox>("scroll_pages");
  dots_ = window.Find<kit::ListBox>("dot_list");
  // Without either list both pointers are nulled, so IsOn stays false, no ticker is made and the
  // other methods return early.
  if (!IsOn()) {
    pages_ = dots_ = nullptr;
    return;
  }
  left_ = window.Find<kit::Button>("btn_scroll_left");
  right_ = window.Find<kit::Button>("btn_scroll_right");
  // Only ShowPage's ScrollTo moves the page list; with no scrollbar or wheel it cannot drift from
  // the selected dot.
  pages_->ApplyAttributes({{"scrollbar", "false"}, {"wheelscroll", "false"}});
  dots_->AttachEvent(kit::EventType::kSelect, [this](const kit::Event& event) {
    ShowPageByPlayer(event.index);
    return true;
  });
  if (left_) {
    left_->AttachClick([this](const kit::Event&) {
      // The buttons step one page from the dot selection and stop at the ends; only the
      // auto-advance wraps around.
      if (dots_->CurrentSelection() > 0) ShowPageByPlayer(dots_->CurrentSelection() - 1);
      return true;
    });
  }
  if (right_) {
    right_->AttachClick([this](const kit::Event&) {
      if (dots_->CurrentSelection() < PageCount() - 1) ShowPageByPlayer(dots_->CurrentSelection() + 1);
      return true;
    });
  }
  StartTicks(window);
  Rebuild();
}

void PosterCarousel::StartTicks(kit::Window& window) {
  // The callback runs on the worker. It hops to the UI thread and checks the window's token there,
  // so an advance queued after the window is gone does nothing.
  ticker_ = std::make_shared<AutoAdvance>([token = window.Weak().Token(), this] {
    PostTask(kUiThread, [token, this] {
      if (!token.expired()) AdvanceFromTick();
    });
  });
  ScheduleTick(ticker_);
}

void PosterCarousel::AdvanceFromTick() {
  if (!IsOn() || PageCount() == 0) return;
  // Wraps after the last page: with 3 pages, page 2 gives (2+1)%3 = 0, and the starting -1 gives
  // 0.
  ShowPage((currentPage_ + 1) % PageCount(), true);
}

void PosterCarousel::ShowPageByPlayer(int index) {
  ShowPage(index, true);
  // Setting the counter after every action of the player restarts the wait each time.
  ticker_->SetSkipTicks(AutoAdvance::kTicksToSkipAfterAction);
}

void PosterCarousel::Rebuild() {
  if (!IsOn()) return;
  // Resets the lists, the selection, the scroll and the counter first, so a rebuild with no
  // posters leaves nothing selected. The counter value -1 lets the auto-advance resume at the next
  // tick.
  pages_->RemoveAll();
  dots_->RemoveAll();
  dots_->SelectItem(-1, false);
  pages_->ScrollTo(0, false);
  currentPage_ = -1;
  ticker_->SetSkipTicks(-1);
  const std::vector<PosterRecord>& posters = context_.ui.posters;
  for (size_t i = 0; i < posters.size(); ++i) AddPoster(int(i), posters[i]);
  for (kit::Button* button : {left_, right_}) {
    if (button) button->SetVisible(!posters.empty());
  }
  // Swaps the images only when their current arrangement differs from the window's direction, so
  // repeated rebuilds in one direction swap nothing.
  if (left_ && right_ && chevronsTraded_ != window_->IsRightToLeft()) {
    TradeChevrons(*left_, *right_);
    chevronsTraded_ = !chevronsTraded_;
  }
  // Page 0 is shown without animation because the list was just scrolled to 0.
  if (!posters.empty()) ShowPage(0, false);
}

void PosterCarousel::AddPoster(int index, const PosterRecord& poster) {
  auto dot = std::make_unique<ScrollDot>();
  window_->FillBox(dot.get(), kDotFragment);
  // Each dot and page is filled from its fragment before Add. Init or Show then runs on the
  // list-owned object that Add returns.
  static_cast<ScrollDot*>(dots_->Add(std::move(dot), index))->Init();

  auto page = std::make_unique<ScrollPage>();
  window_->FillBox(page.get(), kPageFragment);
  auto* added = static_cast<ScrollPage*>(pages_->Add(std::move(page), index));
  added->Show(poster);
  // The handler captures the list-owned page and reads its link key at the moment of the press.
  added->AttachEvent(kit::EventType::kButtonDown, [this, added](const kit::Event&) {
    context_.OpenLink(added->LinkKey(), true);
    return true;
  });
}

void PosterCarousel::ShowPage(int index, bool animated) {
  const int count = PageCount();
  // An out-of-range index, including any index on an empty carousel, changes nothing.
  if (index < 0 || index >= count) return;
  dots_->SelectItem(index, false);
  for (int i = 0; i < dots_->Count(); ++i) {
    if (auto* dot = dynamic_cast<ScrollDot*>(dots_->ItemAt(i))) dot->Mark(i == index);
  }
  // The scroll offset is the index times the list's horizontal unit; for example, page 2 sits at 2
  // units.
  pages_->ScrollTo(index * pages_->HScrollUnit(), animated);
  currentPage_ = index;
  // With a single page both buttons stay disabled. On the first of several pages only the right
  // button is enabled.
  if (left_) left_->SetEnabled(count > 1 && index > 0);
  if (right_) right_->SetEnabled(count > 1 && index < count - 1);
}

void PosterCarousel::Clear() {
  // The tick chain ends with the AutoAdvance it holds weakly.
  ticker_.reset();
  // The controls themselves are not removed. After Clear, IsOn is false, so Rebuild and
  // AdvanceFromTick do nothing.
  pages_ = dots_ = nullptr;
  left_ = right_ = nullptr;
  window_ = nullptr;
}

}  // namespace vht::ui
