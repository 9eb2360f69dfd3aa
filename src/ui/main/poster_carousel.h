// The main window's poster carousel: one page per poster in scroll_pages (a pressed
// page opens the poster's link), one dot per poster in dot_list, the optional scroll
// buttons, and an auto-advance that moves to the next page every two seconds unless
// the player moved the carousel in the last four ticks. Without scroll_pages or
// dot_list the carousel stays off.
//
// The carousel and its controls live on the UI thread; only the auto-advance tick runs
// on the worker, where it reads and counts down the shared skip counter (an atomic)
// and queues the page change on the UI thread, bound weakly to the window. The tick
// chain holds the carousel's AutoAdvance weakly and ends once the carousel is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "context/launcher_context.h"
#include "kit/list_box.h"

namespace vht::kit {
class Button;
class Window;
}  // namespace vht::kit

namespace vht::ui {

// One carousel page; the poster is the background of its bk_image.
class ScrollPage : public kit::ListContainerElement {
 public:
  void Show(const PosterRecord& poster);
  const std::string& LinkKey() const { return linkKey_; }

 private:
  std::string linkKey_;
};

// One page dot: filled, and not clickable, for the page shown.
class ScrollDot : public kit::ListContainerElement {
 public:
  // Finds btn_dot; a click on it selects the dot in its list.
  void Init();
  void Mark(bool shown);
  kit::Button* DotButton() const { return dot_; }

 private:
  kit::Button* dot_ = nullptr;
};

// The worker's side of the carousel: a player's action sets the skip counter, each
// tick counts it down or, once it is below zero, asks for the next page.
class AutoAdvance {
 public:
  static constexpr int64_t kPeriodMicros = 2'000'000;
  static constexpr int32_t kTicksToSkipAfterAction = 3;  // so the next four ticks pass

  explicit AutoAdvance(std::function<void()> advanceOnUi) : advanceOnUi_(std::move(advanceOnUi)) {}
  // Worker thread.
  void Tick();
  void SetSkipTicks(int32_t ticks) { skipTicks_ = ticks; }
  int32_t SkipTicks() const { return skipTicks_; }

 private:
  const std::function<void()> advanceOnUi_;
  std::atomic<int32_t> skipTicks_{-1};
};

class PosterCarousel {
 public:
  explicit PosterCarousel(LauncherContext& context) : context_(context) {}

  // Looks the controls up, wires them, starts the auto-advance and fills the pages.
  void SetUp(kit::Window& window);
  // Fills the pages and dots again from the context's posters.
  void Rebuild();
  // Shows page `index` (nothing outside the pages), its dot filled, the scroll buttons
  // enabled where there is a page to go to.
  void ShowPage(int index, bool animated);
  void Clear();

  bool IsOn() const { return pages_ && dots_; }
  int CurrentPage() const { return currentPage_; }
  int PageCount() const { return pages_ ? pages_->Count() : 0; }
  // Held weakly by the tick chain on the worker.
  std::weak_ptr<AutoAdvance> Ticker() const { return ticker_; }

 private:
  void StartTicks(kit::Window& window);
  void AdvanceFromTick();
  // A page change the player asked for: shown animated, and the auto-advance waits.
  void ShowPageByPlayer(int index);
  void AddPoster(int index, const PosterRecord& poster);

  LauncherContext& context_;
  kit::Window* window_ = nullptr;
  kit::ListBox* pages_ = nullptr;
  kit::ListBox* dots_ = nullptr;
  kit::Button* left_ = nullptr;
  kit::Button* right_ = nullptr;
  int currentPage_ = -1;
  bool chevronsTraded_ = false;  // the scroll buttons wear each other's images (right to left)
  std::shared_ptr<AutoAdvance> ticker_;
};

}  // namespace vht::ui
